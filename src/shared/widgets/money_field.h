#pragma once

#include "shared/widgets/text_field.h"

#include <optional>

namespace vovavev {

// A text field for an amount of money: the money typing filter, and the sign of the currency (from the
// currency table) at the right end inside it. The line edit carries the key:
//
//     auto* opening = new MoneyField(QStringLiteral("Начальный остаток"), QStringLiteral("account-opening"),
//                                    QStringLiteral("RUB"), this);
//     opening->setAmount(account.openingMinor);
//     connect(currencyMenu, &QComboBox::currentIndexChanged, ...,
//             [=] { opening->setCurrency(currencyMenu->currentData().toString()); });
//     std::optional<qint64> typed = opening->amount();   // none when the text is not money
class MoneyField final : public TextField {
    Q_OBJECT
public:
    MoneyField(const QString& label, const QString& key, const QString& currencyCode,
               QWidget* parent = nullptr);

    void setCurrency(const QString& currencyCode);
    QString currency() const { return m_currency; }

    // The typed amount in minor units; none when the text is empty or not money.
    std::optional<qint64> amount() const;
    // Shows the amount as money input text ("1 234,50").
    void setAmount(qint64 amountMinor);

private:
    QString m_currency;
};

} // namespace vovavev
