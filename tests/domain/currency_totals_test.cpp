/*
 * Checks how account balances are summed by currency, for the short home rows and for the detailed
 * breakdown of one currency. balance() pairs a built account with an amount, and each test hands a
 * list of such pairs to the function and compares the whole result. Archived accounts count
 * nowhere, and sums stay at the ends of the qint64 range instead of overflowing.
 */
#include "domain/currency_totals.h"
#include "ledger_builders.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>
#include <limits>

using namespace vovavev;
using namespace vovavev::test;

namespace {

// The code is the account's currency, and the archived flag is set on the account itself, since
// that is where the totals have to look for it.
AccountBalance balance(const QString& id, const QString& type, const QString& code, qint64 minor,
                       bool archived = false) {
    auto account = makeAccount(id, type, code);
    account.archived = archived;
    return {account, minor};
}

TEST(HomeCurrencyRows, NonZeroTotalsRoubleFirst) {
    // A zero total drops out when another currency has something to show: roubles 500 - 500 vanish
    // beside 20 USD. With nothing else to show, a RUB row of 0 remains, even for an empty list.
    const std::pair<QList<AccountBalance>, QList<CurrencyRow>> cases[] = {
        {{balance("cash", "cash", "RUB", 0)}, {{"RUB", 0}}},
        {{}, {{"RUB", 0}}},
        {{balance("a", "card", "RUB", 500), balance("b", "card", "RUB", -500),
          balance("u", "card", "USD", 20)},
         {{"USD", 20}}},
        {{balance("a", "card", "RUB", 500), balance("b", "card", "RUB", -500)}, {{"RUB", 0}}},
        {{balance("z", "card", "AMD", 1), balance("u", "card", "USD", 2), balance("r", "cash", "RUB", -3),
          balance("e", "deposit", "EUR", 4), balance("u2", "card", "USD", 5)},
         {{"RUB", -3}, {"AMD", 1}, {"EUR", 4}, {"USD", 7}}},
        // Archived accounts stay out of the totals.
        {{balance("r", "card", "RUB", 10), balance("old", "card", "RUB", 90, true),
          balance("oldusd", "card", "USD", 5, true)},
         {{"RUB", 10}}},
    };
    for (const auto& [balances, rows] : cases)
        EXPECT_EQ(homeCurrencyRows(balances), rows);
}

TEST(CurrencyBreakdown, SumsByKindAndListsNonZeroAccounts) {
    const QList<AccountBalance> balances{
        balance("cash", "cash", "RUB", 100),      balance("card", "card", "RUB", 0),
        balance("other", "other", "RUB", -30),    balance("dep", "deposit", "RUB", 5000),
        balance("card2", "card", "RUB", 7),       balance("usd", "card", "USD", 9),
        balance("old", "cash", "RUB", 999, true),
    };
    const auto breakdown = currencyBreakdown(balances, "RUB");
    EXPECT_EQ(breakdown.cashMinor, 100);
    // The "other" account counts with the cards: 0 - 30 + 7 = -23. The total is then 100 - 23 +
    // 5000 = 5077, without the archived 999.
    EXPECT_EQ(breakdown.bankMinor, -23);
    EXPECT_EQ(breakdown.depositMinor, 5000);
    EXPECT_EQ(breakdown.totalMinor, 5077);
    QStringList ids;
    for (const auto& b : breakdown.accounts)
        ids << b.account.id;
    // Input order is kept. Missing are "card" with its zero balance, the USD account and the
    // archived one.
    EXPECT_EQ(ids, QStringList({"cash", "other", "dep", "card2"}));
    EXPECT_EQ(currencyBreakdown(balances, "EUR"), CurrencyBreakdown{});
}

TEST(CurrencyTotals, HoldAtTheEndOfTheRangeInsteadOfWrapping) {
    const qint64 max = std::numeric_limits<qint64>::max();
    // The card alone is already at the maximum, so the cash and the deposit must leave the total
    // there.
    const QList<AccountBalance> balances{balance("a", "card", "USD", max), balance("b", "cash", "USD", 58450),
                                         balance("c", "deposit", "USD", max)};
    EXPECT_EQ(homeCurrencyRows(balances), (QList<CurrencyRow>{{"USD", max}}));
    const auto breakdown = currencyBreakdown(balances, "USD");
    EXPECT_EQ(breakdown.bankMinor, max);
    EXPECT_EQ(breakdown.totalMinor, max);
    // The same at the lower end: the minimum plus -1 stays the minimum.
    const QList<AccountBalance> negative{balance("a", "card", "EUR", std::numeric_limits<qint64>::min()),
                                         balance("b", "card", "EUR", -1)};
    EXPECT_EQ(currencyBreakdown(negative, "EUR").totalMinor, std::numeric_limits<qint64>::min());
}

} // namespace
