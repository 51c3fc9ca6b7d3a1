/*
 * Checks how a list of expenses is summed up per currency: a total, and the three largest rows in
 * a fixed order. Rows are built by a small helper with defaults, and a test then changes the one
 * field that should keep a row out. Results are compared through their ids, so a wrong order fails
 * as clearly as a wrong row.
 */
#include "domain/week_spend.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

using namespace vovavev;

namespace {

WeekExpense expense(const char* id, qint64 amount, const char* day, int minute = 0,
                    const char* currency = "RUB") {
    WeekExpense e;
    e.id = id;
    e.type = "expense";
    e.amountMinor = amount;
    e.currencyCode = currency;
    e.happenedOn = day;
    e.happenedMinute = minute;
    return e;
}

QStringList idsOf(const QList<WeekExpense>& expenses) {
    QStringList ids;
    for (const auto& e : expenses)
        ids << e.id;
    return ids;
}

TEST(WeekSpendOf, TotalAndThreeLargestInTieOrder) {
    auto voided = expense("voided", 10000, "2024-03-05");
    voided.voided = true;
    auto deleted = expense("deleted", 10000, "2024-03-05");
    deleted.deleted = true;
    auto income = expense("income", 10000, "2024-03-05");
    income.type = "income";
    auto transfer = expense("transfer", 10000, "2024-03-05");
    transfer.type = "transfer";

    // The four 300s compete for three places. f and g share 6 March and minute 600, so the id
    // decides; c is the same day at minute 60; b is a day earlier and drops out.
    const auto spends =
        weekSpendOf({expense("a", 100, "2024-03-04"), expense("b", 300, "2024-03-05", 600),
                     expense("c", 300, "2024-03-06", 60), expense("d", 50, "2024-03-07"),
                     expense("e", 200, "2024-03-08"), expense("f", 300, "2024-03-06", 600),
                     expense("g", 300, "2024-03-06", 600), voided, deleted, income, transfer});
    ASSERT_EQ(spends.size(), 1);
    EXPECT_EQ(spends[0].currencyCode, "RUB");
    // 100 + 300 + 300 + 50 + 200 + 300 + 300 = 1550. The four rows to be left out carry 10000
    // each, so letting in even one would show.
    EXPECT_EQ(spends[0].totalMinor, 1550);
    // Same amount: the later day, then the later minute, then the smaller id.
    EXPECT_EQ(idsOf(spends[0].largest), QStringList({"f", "g", "c"}));

    const auto five = weekSpendOf({expense("1", 100, "2024-03-04"), expense("2", 300, "2024-03-05", 10),
                                   expense("3", 300, "2024-03-05", 20), expense("4", 50, "2024-03-06"),
                                   expense("5", 200, "2024-03-03")});
    // 100 + 300 + 300 + 50 + 200 = 950. Amount comes before day: 5 takes third place with 200
    // although its day is the earliest.
    EXPECT_EQ(five[0].totalMinor, 950);
    EXPECT_EQ(idsOf(five[0].largest), QStringList({"3", "2", "5"}));
}

TEST(WeekSpendOf, CurrenciesByCodeAndShortGroups) {
    const auto spends =
        weekSpendOf({expense("r", 100, "2024-03-04", 0, "RUB"), expense("u", 7, "2024-03-04", 0, "USD"),
                     expense("e", 5, "2024-03-04", 0, "EUR"), expense("e2", 6, "2024-03-05", 0, "EUR")});
    // Groups follow the currency code, not the input order or the amount: RUB has the largest sum
    // and still stands second. A group of fewer than three rows lists just those it has.
    ASSERT_EQ(spends.size(), 3);
    EXPECT_EQ(spends[0].currencyCode, "EUR");
    EXPECT_EQ(idsOf(spends[0].largest), QStringList({"e2", "e"}));
    EXPECT_EQ(spends[1].currencyCode, "RUB");
    EXPECT_EQ(spends[2].currencyCode, "USD");
    EXPECT_TRUE(weekSpendOf({}).isEmpty());
}

} // namespace
