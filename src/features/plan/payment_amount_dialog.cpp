/*
 * Asks for one amount in a modal dialog and hands it on through amount(). The save button and
 * Enter both lead to submit(), which either shows a refusal at the field and stays open, or stores
 * the amount and accepts. Until then m_amount is empty, so a cancelled dialog has no amount to
 * give.
 */
#include "features/plan/payment_amount_dialog.h"

#include "core/money.h"
#include "features/plan/plan_form.h"
#include "shared/widgets/confirm_dialog.h"
#include "shared/widgets/money_field.h"
#include "shared/widgets/text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vovavev {

PaymentAmountDialog::PaymentAmountDialog(std::optional<qint64> amountMinor, const QString& currencyCode,
                                         QWidget* parent)
    : QDialog(parent), m_field(new MoneyField(QStringLiteral("Сумма"),
                                              QStringLiteral("payment-complete-amount"), currencyCode)),
      m_cancel(makeButton(QStringLiteral("Отмена"), ButtonStyle::text, this)),
      m_save(makeButton(QStringLiteral("Сохранить"), ButtonStyle::filled, this)) {
    setObjectName(QStringLiteral("payment-complete-dialog"));
    setWindowTitle(QStringLiteral("Выполнено"));
    setModal(true);
    // The dialog deletes itself once closed. It must be created with new, and its amount read
    // while accepted() is handled, not later.
    setAttribute(Qt::WA_DeleteOnClose);
    m_cancel->setObjectName(QStringLiteral("payment-complete-cancel"));
    m_save->setObjectName(QStringLiteral("payment-complete-save"));
    m_save->setDefault(true);

    QLineEdit* edit = m_field->edit();
    edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    showPaymentCurrency(m_field, currencyCode);
    if (amountMinor)
        m_field->setAmount(*amountMinor);

    // textEdited is sent for typing but not for text set by code, so a refusal stays until the
    // user changes the amount.
    connect(edit, &QLineEdit::textEdited, this, [this] { m_field->setErrorText({}); });
    connect(edit, &QLineEdit::returnPressed, this, &PaymentAmountDialog::submit);
    connect(m_save, &QPushButton::clicked, this, &PaymentAmountDialog::submit);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 16, 16);
    column->setSpacing(16);
    column->addWidget(makeText(QStringLiteral("Выполнено"), TextStyle::titleLarge, this));
    column->addWidget(m_field);
    column->addLayout(dialogButtonRow({m_cancel, m_save}));
    setMinimumWidth(380);
    edit->setFocus();
}

void PaymentAmountDialog::submit() {
    // Enter in the field also reaches the default button: the amount is handed on once.
    if (m_amount)
        return;
    if (const std::optional<QString> refusal = positiveAmountRefusal(m_field->text())) {
        m_field->setErrorText(*refusal);
        return;
    }
    // Set before accept(), which sends accepted() at once: the listeners already need the amount.
    // It also arms the check at the top against a second call.
    m_amount = m_field->amount();
    accept();
}

} // namespace vovavev
