/*
 * Adds money typing and a currency sign to a text field; the text itself holds the amount, which
 * is parsed afresh on each read and formatted on each write.
 */
#include "shared/widgets/money_field.h"

#include "core/input_format.h"
#include "core/money.h"
#include "shared/widgets/typed_line_edit.h"

#include <QLineEdit>

namespace vovavev {

MoneyField::MoneyField(const QString& label, const QString& key, const QString& currencyCode, QWidget* parent)
    : TextField(label, key, parent), m_currency(currencyCode) {
    attachMoneyInputFormatter(edit());
    attachSuffix(edit(), currencyByCode(currencyCode).sign);
}

// Replaces the sign the constructor attached; the typed amount is not converted.
void MoneyField::setCurrency(const QString& currencyCode) {
    m_currency = currencyCode;
    setSuffix(edit(), currencyByCode(currencyCode).sign);
}

std::optional<qint64> MoneyField::amount() const {
    return parseMoney(text().trimmed());
}

void MoneyField::setAmount(qint64 amountMinor) {
    setText(formatMoneyInputValue(amountMinor));
}

} // namespace vovavev
