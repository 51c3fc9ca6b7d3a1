/*
 * Checks the daily figure per currency, which is expenses minus incomes, and the grouping of a
 * page of operations into days that carry those figures. Operations come from makeOperation in
 * roubles, and inCurrency moves some to another currency. The results are compared in order as
 * well as in value.
 */
#include "domain/day_delta.h"
#include "ledger_builders.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

using namespace vovavev;
using namespace vovavev::test;

namespace {

// Works on its own copy, so the operation passed in keeps its currency.
Operation inCurrency(Operation operation, const QString& code) {
    operation.currencyCode = code;
    return operation;
}

TEST(DayDeltas, ExpensesMinusIncomesPerCurrencyRoubleFirst) {
    auto voided = makeOperation("v", "expense", "2024-03-09", 10, 100000);
    voided.voidedAt = stamp("2024-03-09T12:00:00.000Z");
    auto topUp = makeOperation("t", "expense", "2024-03-09", 10, 7000);
    topUp.depositId = "deposit";
    auto withdrawal = inCurrency(makeOperation("w", "income", "2024-03-09", 10, 300), "EUR");
    withdrawal.depositId = "deposit";
    const QList<Operation> day{
        inCurrency(makeOperation("usd", "transfer", "2024-03-09", std::nullopt, 5000), "USD"),
        makeOperation("e", "expense", "2024-03-09", 10, 50000),
        makeOperation("i", "income", "2024-03-09", 10, 20000),
        voided,
        inCurrency(makeOperation("voided-only", "expense", "2024-03-09", 10, 900), "AMD"),
        topUp,
        withdrawal,
    };
    // Index 4 is "voided-only". Once voided, AMD has no live operation left, yet a row of 0 is
    // still expected for it.
    auto amdVoided = day;
    amdVoided[4].voidedAt = stamp("2024-03-09T12:00:00.000Z");
    // The voided 100000 is left out of RUB, leaving 37000. The withdrawal is an income, so EUR
    // goes below zero, and the USD transfer adds 0 but keeps its row.
    const QList<DayDelta> expected{{"RUB", 50000 - 20000 + 7000}, {"AMD", 0}, {"EUR", -300}, {"USD", 0}};
    EXPECT_EQ(dayDeltas(amdVoided), expected);
    EXPECT_TRUE(dayDeltas({}).isEmpty());
}

TEST(GroupVisibleDays, GroupsInOrderOfFirstAppearance) {
    const QList<Operation> page{
        makeOperation("a", "expense", "2024-03-10", 10, 100),
        makeOperation("b", "income", "2024-03-10", 5, 40),
        inCurrency(makeOperation("c", "expense", "2024-03-09", 10, 7), "USD"),
        makeOperation("d", "expense", "2024-03-10", 1, 1), // out of order on purpose: joins its day
    };
    const auto groups = groupVisibleDays(page);
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].day, "2024-03-10");
    EXPECT_EQ(idsOf(groups[0].operations), QStringList({"a", "b", "d"}));
    // "d" counts with its day although it comes after another one: 100 - 40 + 1 = 61.
    EXPECT_EQ(groups[0].deltas, QList<DayDelta>({{"RUB", 61}}));
    EXPECT_EQ(groups[1].day, "2024-03-09");
    EXPECT_EQ(groups[1].deltas, QList<DayDelta>({{"USD", 7}}));
    EXPECT_TRUE(groupVisibleDays({}).isEmpty());
}

} // namespace
