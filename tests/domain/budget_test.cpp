/*
 * Checks the budget arithmetic: the month around a day, what counts as spent in one currency, and
 * the per-currency lines with their limits. Tables of cases feed entries in one at a time and then
 * all together, so both the filter and the sum are covered. The finished lines are compared once
 * more with budgetSpentMinor, which ties the two functions to one rule. Days are ISO texts and
 * amounts are whole numbers.
 */
#include "domain/budget.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>
#include <limits>

using namespace vovavev;

namespace {

BudgetSpendEntry spend(const char* type, qint64 amount, const char* day, const char* currency = "RUB",
                       bool voided = false) {
    return {type, amount, day, currency, voided};
}

TEST(CalendarMonthOf, FirstAndLastDay) {
    const struct {
        const char* day;
        DateRange month;
    } cases[] = {
        {"2024-02-15", {"2024-02-01", "2024-02-29"}},
        {"2023-02-01", {"2023-02-01", "2023-02-28"}},
        {"2024-12-31", {"2024-12-01", "2024-12-31"}},
        {"2024-04-30", {"2024-04-01", "2024-04-30"}},
        {"0999-01-05", {"0999-01-01", "0999-01-31"}},
        {"2024-02-30", {}},
        {"", {}},
    };
    // A day that does not exist (2024-02-30) and an empty text both expect a default DateRange,
    // not a neighbouring month. February ends on the 29th in 2024 and on the 28th in 2023.
    for (const auto& c : cases)
        EXPECT_EQ(calendarMonthOf(c.day), c.month) << c.day;
}

TEST(BudgetSpentMinor, CountsOnlyThisMonthsExpensesUpToToday) {
    const struct {
        const char* name;
        BudgetSpendEntry entry;
        qint64 counted;
    } cases[] = {
        {"expense today", spend("expense", 100, "2024-06-15"), 100},
        {"first of the month", spend("expense", 100, "2024-06-01"), 100},
        {"deposit top-up is an expense", spend("expense", 1000, "2024-06-03"), 1000},
        {"voided", spend("expense", 100, "2024-06-10", "RUB", true), 0},
        {"income (and a withdrawal)", spend("income", 100, "2024-06-10"), 0},
        {"transfer", spend("transfer", 100, "2024-06-10"), 0},
        {"other currency", spend("expense", 100, "2024-06-10", "USD"), 0},
        {"later this month", spend("expense", 100, "2024-06-16"), 0},
        {"previous month", spend("expense", 100, "2024-05-31"), 0},
        {"same day next year", spend("expense", 100, "2025-06-10"), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(budgetSpentMinor("RUB", {c.entry}, "2024-06-15"), c.counted) << c.name;

    QList<BudgetSpendEntry> all;
    for (const auto& c : cases)
        all << c.entry;
    // The first three cases count, 100 + 100 + 1000 = 1200, and the other seven add nothing even
    // when mixed in.
    EXPECT_EQ(budgetSpentMinor("RUB", all, "2024-06-15"), 1200);
}

TEST(BudgetSpentMinor, HeldAtTheTopInsteadOfWrapping) {
    // Two of these add up to twice the maximum less 20, which no longer fits in qint64, so the sum
    // has to stop at the maximum.
    const qint64 big = std::numeric_limits<qint64>::max() - 10;
    EXPECT_EQ(budgetSpentMinor("RUB",
                               {spend("expense", big, "2024-06-01"), spend("expense", big, "2024-06-02")},
                               "2024-06-15"),
              std::numeric_limits<qint64>::max());
}

TEST(BudgetLines, RoubleFirstThenByCodeWithLimitsAndSpending) {
    const QList<BudgetSpendEntry> entries{
        spend("expense", 500, "2024-06-02", "USD"), spend("expense", 700, "2024-06-03"),
        spend("expense", 900, "2024-06-20", "USD"), spend("expense", 40, "2024-06-04", "GBP")};
    // Accounts in USD, RUB, EUR (two in RUB) and limits for GBP only, twice (the first one wins).
    const auto lines =
        budgetLines({"USD", "RUB", "EUR", "RUB"}, entries, {{"GBP", 3000}, {"GBP", 9999}}, "2024-06-15");
    // USD expects 500 and not 1400 because the 900 falls on the 20th, after today. EUR has an
    // account but no entries, so its line shows 0. GBP has no account and still gets a line.
    const QList<BudgetLine> expected{
        {"RUB", "Российский рубль", std::nullopt, 700},
        {"EUR", "Евро", std::nullopt, 0},
        {"GBP", "Фунт стерлингов", 3000, 40},
        {"USD", "Доллар США", std::nullopt, 500},
    };
    // Has to stop the test on a mismatch, as the loop indexes expected by the size of lines.
    ASSERT_EQ(lines.size(), expected.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].currencyCode, expected[i].currencyCode);
        EXPECT_EQ(lines[i].currencyName, expected[i].currencyName);
        EXPECT_EQ(lines[i].limitMinor, expected[i].limitMinor) << i;
        EXPECT_EQ(lines[i].spentMinor, expected[i].spentMinor) << i;
        EXPECT_EQ(lines[i].spentMinor, budgetSpentMinor(lines[i].currencyCode, entries, "2024-06-15"));
    }
    // Entries in three currencies but no account and no limit: spending alone does not make a
    // line.
    EXPECT_TRUE(budgetLines({}, entries, {}, "2024-06-15").isEmpty());
}

} // namespace
