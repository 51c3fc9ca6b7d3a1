/*
 * Draws one payment as a card and turns clicks into signals that carry the line it holds. The
 * constructor builds the widgets and connections once, then calls setLine, which fills in what
 * depends on the data, so a tile can take fresh data later. The click handlers read m_line when
 * they run, so they send the line set last. A click changes nothing by itself: a new state appears
 * only through setLine.
 */
#include "features/plan/payment_tile.h"

#include "core/money.h"
#include "shared/widgets/text.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vovavev {

QString paymentWhereText(const PlanPaymentLine& line) {
    const QString amount = line.amountMinor ? formatAccountMoney(*line.amountMinor, line.currencyCode)
                                            : QStringLiteral("Сумма при выполнении");
    return line.accountLabel + QStringLiteral(" · ") + amount;
}

PaymentTile::PaymentTile(const PlanPaymentLine& line, QWidget* parent) : QFrame(parent) {
    setProperty("card", true);
    // The id goes into the object names once and setLine does not rename them, so a tile must stay
    // with one payment.
    const QString id = line.paymentId;
    setObjectName(QStringLiteral("plan-payment-") + id);

    m_title = makeText({}, TextStyle::titleMedium, this);
    m_title->setWordWrap(true);
    m_edit = makeButton(QStringLiteral("Изменить"), ButtonStyle::text, this);
    m_edit->setObjectName(QStringLiteral("plan-payment-edit-") + id);
    connect(m_edit, &QPushButton::clicked, this, [this] { emit editRequested(m_line.paymentId); });
    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    top->addWidget(m_title, 1);
    top->addWidget(m_edit, 0, Qt::AlignTop);

    m_comment = makeText({}, TextStyle::bodyMedium, this);
    m_comment->setWordWrap(true);
    setMuted(m_comment);
    m_where = makeText({}, TextStyle::bodyLarge, this);
    m_where->setWordWrap(true);

    m_check = new QCheckBox(this);
    m_check->setObjectName(QStringLiteral("plan-payment-check-") + id);
    // Listens to clicked, not toggled: setChecked, here and in setLine, does not emit clicked, so
    // showing a state never sends a request.
    connect(m_check, &QCheckBox::clicked, this, [this] {
        // The box shows what is stored until the screen has done or undone the payment.
        m_check->setChecked(m_line.done);
        // Example: a click on an open payment ticks the box, the line above unticks it again, and
        // doRequested goes out.
        if (m_line.done)
            emit undoRequested(m_line);
        else
            emit doRequested(m_line);
    });
    m_doneText = makeText(QStringLiteral("Выполнено"), TextStyle::labelLarge, this);
    m_doneText->setObjectName(QStringLiteral("plan-payment-done-") + id);
    m_do = makeButton(QStringLiteral("Выполнено"), ButtonStyle::text, this);
    m_do->setObjectName(QStringLiteral("plan-payment-do-") + id);
    connect(m_do, &QPushButton::clicked, this, [this] { emit doRequested(m_line); });
    m_delete = makeButton(QStringLiteral("Удалить"), ButtonStyle::text, this);
    m_delete->setObjectName(QStringLiteral("plan-payment-delete-") + id);
    connect(m_delete, &QPushButton::clicked, this, [this] { emit deleteRequested(m_line); });
    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(8);
    bottom->addWidget(m_check);
    bottom->addWidget(m_doneText);
    bottom->addWidget(m_do);
    bottom->addStretch(1);
    bottom->addWidget(m_delete);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 10);
    column->setSpacing(6);
    column->addLayout(top);
    column->addWidget(m_comment);
    column->addWidget(m_where);
    column->addLayout(bottom);
    // Comes last because setLine writes to the widgets made above.
    setLine(line);
}

void PaymentTile::setLine(const PlanPaymentLine& line) {
    m_line = line;
    m_title->setText(line.title);
    m_comment->setText(line.comment);
    // A hidden label takes no room in the column, so an empty comment leaves no gap.
    m_comment->setVisible(!line.comment.isEmpty());
    m_where->setText(paymentWhereText(line));
    m_check->setChecked(line.done);
    m_check->setAccessibleName(line.title);
    m_doneText->setVisible(line.done);
    m_do->setVisible(!line.done);
}

// setLine leaves the enabled state alone, so fresh data does not end a wait; the caller has to
// pass false itself.
void PaymentTile::setBusy(bool busy) {
    for (QWidget* widget : {static_cast<QWidget*>(m_check), static_cast<QWidget*>(m_do),
                            static_cast<QWidget*>(m_delete), static_cast<QWidget*>(m_edit)})
        widget->setEnabled(!busy);
}

} // namespace vovavev
