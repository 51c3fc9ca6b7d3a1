#pragma once

#include "core/money.h"

#include <QtGlobal>
#include <QtNumeric>
#include <optional>

namespace vovavev {

// A sum of amounts in minor units; none once it has left the 64-bit range, so a report never shows a
// wrapped number. Adding to an out-of-range sum keeps it out of range.
//
// Two rules keep sums from wrapping: reports (analytics, the summary) add with MoneySum and say
// "Слишком большая сумма" where a sum left the range; balances, limits and counted balances use
// addMinor / subtractMinor (core/money.h), which hold a sum at the end of the range, because their
// figures feed comparisons (over the limit, short or over) that must still come out right. Amounts
// are capped at entry, so either takes thousands of the largest operations to reach.
using MoneySum = std::optional<qint64>;

inline void addToSum(MoneySum& sum, qint64 amountMinor) {
    if (sum && qAddOverflow(*sum, amountMinor, &*sum))
        sum.reset();
}

inline MoneySum sumPlus(MoneySum a, const MoneySum& b) {
    if (!b)
        return std::nullopt;
    addToSum(a, *b);
    return a;
}

inline MoneySum sumMinus(const MoneySum& a, const MoneySum& b) {
    qint64 difference = 0;
    if (!a || !b || qSubOverflow(*a, *b, &difference))
        return std::nullopt;
    return difference;
}

// The money text of a sum in the currency; a sum out of range says so instead of showing a number.
inline QString formatMoneySum(const MoneySum& sum, const QString& currencyCode) {
    return sum ? formatAccountMoney(*sum, currencyCode) : QStringLiteral("Слишком большая сумма");
}

} // namespace vovavev
