#include "features/plan/payment_amount_dialog.h"

#include "core/input_format.h"
#include "core/money.h"
#include "features/transactions/operation_form_model.h"
#include "shared/widgets/text.h"
#include "shared/widgets/text_field.h"
#include "shared/widgets/typed_line_edit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vovavev {

PaymentAmountDialog::PaymentAmountDialog(std::optional<qint64> amountMinor, const QString& currencyCode,
                                         QWidget* parent)
    : QDialog(parent),
      m_field(new TextField(QStringLiteral("Сумма"), QStringLiteral("payment-complete-amount"))),
      m_cancel(makeButton(QStringLiteral("Отмена"), ButtonStyle::text, this)),
      m_save(makeButton(QStringLiteral("Сохранить"), ButtonStyle::filled, this)) {
    setObjectName(QStringLiteral("payment-complete-dialog"));
    setWindowTitle(QStringLiteral("Выполнено"));
    setModal(true);
    setAttribute(Qt::WA_DeleteOnClose);
    m_cancel->setObjectName(QStringLiteral("payment-complete-cancel"));
    m_save->setObjectName(QStringLiteral("payment-complete-save"));
    m_save->setDefault(true);

    QLineEdit* edit = m_field->edit();
    edit->setPlaceholderText(QStringLiteral("0,00"));
    edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    attachMoneyInputFormatter(edit);
    if (amountMinor)
        edit->setText(formatMoneyInputValue(*amountMinor));
    auto* suffix = makeText(currencySuffix(currencyCode), TextStyle::bodyLarge, this);
    setMuted(suffix);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    row->addWidget(m_field, 1);
    row->addWidget(suffix, 0, Qt::AlignVCenter);

    connect(edit, &QLineEdit::textEdited, this, [this] { m_field->setErrorText({}); });
    connect(edit, &QLineEdit::returnPressed, this, &PaymentAmountDialog::submit);
    connect(m_save, &QPushButton::clicked, this, &PaymentAmountDialog::submit);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 16, 16);
    column->setSpacing(16);
    column->addWidget(makeText(QStringLiteral("Выполнено"), TextStyle::titleLarge, this));
    column->addLayout(row);
    column->addLayout(buttons);
    setMinimumWidth(380);
    edit->setFocus();
}

void PaymentAmountDialog::submit() {
    const std::optional<qint64> amount = parseMoney(m_field->text().trimmed());
    if (!amount || *amount < 1) {
        m_field->setErrorText(QStringLiteral("Укажите сумму больше нуля"));
        return;
    }
    m_amount = amount;
    accept();
}

} // namespace vovavev
