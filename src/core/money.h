#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace vovavev {

// One entry of the fixed currency table.
struct AppCurrency {
    QString code;
    QString sign;
    QString name;
    bool operator==(const AppCurrency&) const = default;
};

// The 27 currencies in the order they are offered for choice; the rouble first.
const QList<AppCurrency>& appCurrencies();

// "7 654,32 ₽": grouped whole part, two decimals, the sign (and the code when given) after a space;
// negatives start with U+2212.
QString formatMoney(qint64 amountMinor, const QString& sign = QStringLiteral("₽"),
                    const std::optional<QString>& code = std::nullopt);

// Exact, case-sensitive lookup; the rouble for any unknown code.
const AppCurrency& currencyByCode(const QString& code);

bool currencySignIsShared(const QString& sign);

// The amount in the currency's sign, adding the code when the sign alone is ambiguous ("kr SEK").
QString formatAccountMoney(qint64 amountMinor, const QString& currencyCode);

// The minor units a typed text denotes, or none; none also for values outside the signed 64-bit range.
std::optional<qint64> parseMoney(const QString& text);

// The largest amount, either way, that may be entered anywhere (operations, opening amounts, limits, counted
// balances): 10^13 units is beyond any personal ledger, and thousands of such amounts still add up inside
// 64 bits.
inline constexpr qint64 kMaxEnteredMinor = 1'000'000'000'000'000;
inline constexpr bool amountTooLarge(qint64 amountMinor) {
    return amountMinor > kMaxEnteredMinor || amountMinor < -kMaxEnteredMinor;
}
// Whether the text is written as an amount but one above kMaxEnteredMinor, also when it does not even fit
// 64 bits (what a field then says is "Слишком большая сумма", not that the amount is missing).
bool moneyTextTooLarge(const QString& text);
inline const QString kAmountTooLargeMessage = QStringLiteral("Слишком большая сумма");
// Why a typed amount that must be above zero is refused: kAmountTooLargeMessage, or "Укажите сумму больше
// нуля" for an empty text, one that is not money, or 0; none when it will do.
std::optional<QString> positiveAmountRefusal(const QString& text);

// A checked sum of amounts: held at the ends of the 64-bit range instead of wrapping round to the
// other sign, so that no total is ever shown as a wrapped number.
qint64 addMinor(qint64 a, qint64 b);
qint64 subtractMinor(qint64 a, qint64 b);

// Groups a digit string in threes from the right with ordinary spaces ("7654321" -> "7 654 321").
QString groupDigits(const QString& digits);

} // namespace vovavev
