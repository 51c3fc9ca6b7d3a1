/*
 * Checks the analytics calculations from end to end: choosing and validating a period, cutting it
 * into buckets, summing entries per bucket and category, and turning the results into axis steps
 * and labels. Most tests build AnalyticsEntry values by hand and pass them to one function, while
 * the ledger test starts from accounts and operations and goes through analyticsLedgerOf() and
 * analyticsView(). Days are ISO text and amounts are whole minor units. A sum that doesn't fit in
 * qint64 is an empty optional, and that state carries on into the totals built from it.
 */
#include "domain/analytics.h"
#include "ledger_builders.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

using namespace vovavev;
using namespace vovavev::test;

namespace {

// The defaults give a rouble entry without a category. Deposit fields and the voided flag stay at
// their own defaults, so tests that need them set them afterwards.
AnalyticsEntry entry(const QString& type, qint64 amount, const QString& day, const QString& currency = "RUB",
                     std::optional<QString> category = std::nullopt, const QString& categoryName = {}) {
    AnalyticsEntry e;
    e.type = type;
    e.amountMinor = amount;
    e.day = day;
    e.currency = currency;
    e.categoryId = category;
    e.categoryName = categoryName;
    return e;
}

// Works on its own copy, so one entry can appear in a list both live and voided.
AnalyticsEntry voided(AnalyticsEntry e) {
    e.voided = true;
    return e;
}

// Only the key and limits of a bucket, so tests of the cutting can compare whole lists without
// spelling out sums.
struct BucketShape {
    QString key;
    QString from;
    QString to;
};

QList<BucketShape> shapesOf(const AnalyticsReport& report) {
    QList<BucketShape> shapes;
    for (const auto& bucket : report.buckets)
        shapes.append({bucket.key, bucket.from, bucket.to});
    return shapes;
}

// Must stay in the same namespace as BucketShape: the comparison of QLists finds it by
// argument-dependent lookup.
bool operator==(const BucketShape& a, const BucketShape& b) {
    return a.key == b.key && a.from == b.from && a.to == b.to;
}

// GoogleTest finds this by name through the type's namespace and uses it to print shapes in
// failure messages, in place of raw bytes.
void PrintTo(const BucketShape& shape, std::ostream* out) {
    *out << shape.key.toStdString() << ' ' << shape.from.toStdString() << ".." << shape.to.toStdString();
}

// Weeks mode covers eight whole weeks ending with the Sunday of today's week: 2024-01-22 to
// 2024-03-17 is 56 days. Days mode covers today's calendar month, and months mode its calendar
// year.
TEST(AnalyticsRangeRules, DefaultRanges) {
    const struct {
        AnalyticsMode mode;
        const char* today;
        AnalyticsRange range;
    } cases[] = {
        {AnalyticsMode::weeks, "2024-03-13", {"2024-01-22", "2024-03-17"}},
        {AnalyticsMode::weeks, "2024-03-17", {"2024-01-22", "2024-03-17"}}, // a Sunday stays in its week
        {AnalyticsMode::weeks, "2024-03-18", {"2024-01-29", "2024-03-24"}},
        {AnalyticsMode::days, "2024-02-10", {"2024-02-01", "2024-02-29"}},
        {AnalyticsMode::days, "2023-02-28", {"2023-02-01", "2023-02-28"}},
        {AnalyticsMode::days, "2024-12-31", {"2024-12-01", "2024-12-31"}},
        {AnalyticsMode::months, "2024-07-01", {"2024-01-01", "2024-12-31"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(defaultAnalyticsRange(c.mode, c.today), c.range) << c.today;
}

// Both ends count. Days and weeks share a limit of 366 days, whether or not a leap day falls
// inside. Months mode counts the calendar months touched, up to 36: January 2022 to December 2024
// is exactly 36, however late in January it starts. An end before the start is reported as such in
// either kind of mode.
TEST(AnalyticsRangeRules, PeriodProblems) {
    using P = AnalyticsPeriodProblem;
    const struct {
        const char* from;
        const char* to;
        AnalyticsMode mode;
        std::optional<P> problem;
    } cases[] = {
        {"2024-01-01", "2024-12-31", AnalyticsMode::days, std::nullopt},  // 366 days of a leap year
        {"2023-01-01", "2024-01-01", AnalyticsMode::weeks, std::nullopt}, // 366 of a common year
        {"2023-01-01", "2024-01-02", AnalyticsMode::weeks, P::tooLong},   // 367
        {"2023-03-01", "2024-02-29", AnalyticsMode::weeks, std::nullopt},
        {"2023-03-01", "2024-03-01", AnalyticsMode::days, P::tooLong},
        {"2022-01-15", "2024-12-01", AnalyticsMode::months, std::nullopt}, // 36 months
        {"2022-01-15", "2025-01-01", AnalyticsMode::months, P::tooLong},
        {"2020-01-01", "2022-12-31", AnalyticsMode::months, std::nullopt},
        {"2024-05-02", "2024-05-01", AnalyticsMode::days, P::endBeforeStart},
        {"2024-05-02", "2020-05-01", AnalyticsMode::months, P::endBeforeStart},
        {"2024-05-01", "2024-05-01", AnalyticsMode::days, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(analyticsPeriodProblem(c.from, c.to, c.mode), c.problem) << c.from << ".." << c.to;
}

// Monday maps to itself and Sunday to the Monday six days earlier, so weeks run from Monday to
// Sunday.
TEST(AnalyticsRangeRules, WeekMonday) {
    EXPECT_EQ(weekMondayOf("2024-03-13"), "2024-03-11");
    EXPECT_EQ(weekMondayOf("2024-03-11"), "2024-03-11");
    EXPECT_EQ(weekMondayOf("2024-03-17"), "2024-03-11");
    EXPECT_EQ(weekMondayOf("2025-01-01"), "2024-12-30"); // across a year
}

// The key names the whole week or month, while from and to are cut to the period. The first week
// is keyed by Monday the 11th but starts on Wednesday the 13th. Buckets are made even when there
// are no entries.
TEST(AnalyticsReportBuckets, CutToThePeriodInEveryMode) {
    const QList<AnalyticsEntry> none;
    // Wednesday 2024-03-13 to the Tuesday after next.
    EXPECT_EQ(shapesOf(analyticsReport(none, AnalyticsMode::weeks, "2024-03-13", "2024-03-26", std::nullopt)),
              (QList<BucketShape>{{"2024-03-11", "2024-03-13", "2024-03-17"},
                                  {"2024-03-18", "2024-03-18", "2024-03-24"},
                                  {"2024-03-25", "2024-03-25", "2024-03-26"}}));
    EXPECT_EQ(
        shapesOf(analyticsReport(none, AnalyticsMode::months, "2024-01-31", "2024-03-01", std::nullopt)),
        (QList<BucketShape>{{"2024-01", "2024-01-31", "2024-01-31"},
                            {"2024-02", "2024-02-01", "2024-02-29"},
                            {"2024-03", "2024-03-01", "2024-03-01"}}));
    EXPECT_EQ(shapesOf(analyticsReport(none, AnalyticsMode::days, "2024-02-28", "2024-03-01", std::nullopt)),
              (QList<BucketShape>{{"2024-02-28", "2024-02-28", "2024-02-28"},
                                  {"2024-02-29", "2024-02-29", "2024-02-29"},
                                  {"2024-03-01", "2024-03-01", "2024-03-01"}}));
    EXPECT_EQ(
        analyticsReport(none, AnalyticsMode::days, "2024-01-01", "2024-12-31", std::nullopt).buckets.size(),
        366);
    // A reversed period gives no buckets, yet the report still carries the requested currency,
    // although no entry uses it.
    const auto reversed =
        analyticsReport(none, AnalyticsMode::days, "2024-03-02", "2024-03-01", QString("USD"));
    EXPECT_TRUE(reversed.buckets.isEmpty());
    EXPECT_EQ(reversed.currency, "USD");
}

// The entries of 12 and 27 March lie in weeks that the report shows, but outside the period
// itself. They must be dropped by date, not merely matched to a week. The transfer and the voided
// expense never count.
TEST(AnalyticsReportBuckets, SumsLandInTheirBucketAndOnlyWithinThePeriod) {
    const QList<AnalyticsEntry> entries{
        entry("expense", 100, "2024-03-12"), // before the cut first week
        entry("expense", 200, "2024-03-13"),  entry("income", 300, "2024-03-17"),
        entry("expense", 400, "2024-03-18"),  entry("income", 500, "2024-03-26"),
        entry("income", 600, "2024-03-27"), // after the period, in the last week
        entry("transfer", 700, "2024-03-20"), voided(entry("expense", 800, "2024-03-20")),
    };
    const auto weeks =
        analyticsReport(entries, AnalyticsMode::weeks, "2024-03-13", "2024-03-26", std::nullopt);
    ASSERT_EQ(weeks.buckets.size(), 3);
    EXPECT_EQ(weeks.buckets[0].expenseMinor, 200);
    EXPECT_EQ(weeks.buckets[0].incomeMinor, 300);
    EXPECT_EQ(weeks.buckets[1].expenseMinor, 400);
    EXPECT_EQ(weeks.buckets[2].incomeMinor, 500);
    // 300 + 500 of income, and 200 + 400 of expense below. The months report must reach the same
    // totals from its single bucket.
    EXPECT_EQ(weeks.incomeMinor(), 800);
    EXPECT_EQ(weeks.expenseMinor(), 600);

    const auto months =
        analyticsReport(entries, AnalyticsMode::months, "2024-03-13", "2024-03-26", std::nullopt);
    ASSERT_EQ(months.buckets.size(), 1);
    EXPECT_EQ(months.buckets[0].expenseMinor, 600);
    EXPECT_EQ(months.buckets[0].incomeMinor, 800);

    // Two days give two buckets, so the index is the distance in days from the start.
    const auto days = analyticsReport(entries, AnalyticsMode::days, "2024-03-17", "2024-03-18", std::nullopt);
    EXPECT_EQ(days.buckets[0].incomeMinor, 300);
    EXPECT_EQ(days.buckets[1].expenseMinor, 400);
}

// Currencies found in the period are listed with RUB first and the others by code, so RUB precedes
// AMD. The wanted currency is used if it is in that list. Otherwise the first one listed is taken,
// and RUB when the list is empty.
TEST(AnalyticsReportCurrency, ChoiceWithAndWithoutRouble) {
    const QString day = "2024-03-13";
    const struct {
        QList<AnalyticsEntry> entries;
        std::optional<QString> wanted;
        QString currency;
        QStringList currencies;
    } cases[] = {
        {{entry("expense", 1, day, "USD"), entry("income", 1, day, "EUR")},
         std::nullopt,
         "EUR",
         {"EUR", "USD"}},
        {{entry("expense", 1, day, "USD"), entry("income", 1, day, "RUB")},
         std::nullopt,
         "RUB",
         {"RUB", "USD"}},
        {{entry("expense", 1, day, "USD"), entry("income", 1, day, "RUB")}, "USD", "USD", {"RUB", "USD"}},
        {{entry("expense", 1, day, "USD")}, "GBP", "USD", {"USD"}},
        {{entry("expense", 1, day, "AMD"), entry("expense", 1, day, "RUB")}, "GBP", "RUB", {"RUB", "AMD"}},
        {{}, std::nullopt, "RUB", {}},
        // Transfers, voided entries and other days name no currency.
        {{entry("transfer", 1, day, "USD"), voided(entry("expense", 1, day, "EUR")),
          entry("expense", 1, "2024-03-14", "GBP")},
         std::nullopt,
         "RUB",
         {}},
    };
    // The period is the single day shared by most entries, so an entry dated the next day
    // contributes neither sums nor a currency.
    for (const auto& c : cases) {
        const auto report = analyticsReport(c.entries, AnalyticsMode::days, day, day, c.wanted);
        EXPECT_EQ(report.currency, c.currency);
        EXPECT_EQ(report.currencies, c.currencies);
    }
    const auto empty = analyticsReport({}, AnalyticsMode::days, day, day, std::nullopt);
    EXPECT_TRUE(empty.isEmpty());
    const auto mixed = analyticsReport({entry("expense", 5, day, "USD"), entry("income", 7, day, "RUB")},
                                       AnalyticsMode::days, day, day, std::nullopt);
    EXPECT_EQ(mixed.expenseMinor(), 0); // the dollars are not in the rouble report
    EXPECT_EQ(mixed.incomeMinor(), 7);
}

// One sum past the qint64 range makes the bucket and the report total out of range too, instead of
// giving a wrapped number.
TEST(AnalyticsSums, OverflowShowsAsOutOfRangeNeverWrapped) {
    // Fits on its own, but adding it to itself does not.
    const qint64 big = std::numeric_limits<qint64>::max() - 10;
    const QString day = "2024-03-13";
    const QList<AnalyticsEntry> entries{entry("expense", big, day, "RUB", "food", "Еда"),
                                        entry("expense", big, day, "RUB", "food", "Еда"),
                                        entry("expense", 5, day, "RUB", "car", "Авто")};
    const auto report = analyticsReport(entries, AnalyticsMode::days, day, day, std::nullopt);
    EXPECT_EQ(report.buckets[0].expenseMinor, std::nullopt);
    EXPECT_EQ(report.expenseMinor(), std::nullopt);
    // An out-of-range sum must not be taken for a report with nothing in it.
    EXPECT_FALSE(report.isEmpty());
    const auto amounts = categoryAmounts(entries, "RUB", day, day, "expense");
    ASSERT_EQ(amounts.size(), 2);
    EXPECT_EQ(amounts[0].categoryId, "food"); // an out-of-range sum counts as the largest
    EXPECT_EQ(amounts[0].amountMinor, std::nullopt);
    EXPECT_EQ(categoryTotal(amounts), std::nullopt);
    // Food is out of range, so the total is as well, and the share of the 5 spent on the car falls
    // back to 0.
    EXPECT_EQ(categoryShare(amounts[1].amountMinor, categoryTotal(amounts)), 0);
    // Subtraction is guarded at the lower end too: the smallest qint64 minus 1 has no
    // representation.
    EXPECT_EQ(sumMinus(MoneySum(std::numeric_limits<qint64>::min()), MoneySum(1)), std::nullopt);
}

// Categories are grouped by id, not by name, so the two called "Жильё" stay separate. They are
// ordered by amount from the largest, then by name, then by id.
TEST(CategoryAmounts, OrderNamesAndFilters) {
    const QString from = "2024-03-01";
    const QString to = "2024-03-31";
    // Every amount of 999 is one that the expense list must leave out, each for a different
    // reason. If one got in, the sums would be visibly off.
    const QList<AnalyticsEntry> entries{
        entry("expense", 300, "2024-03-02", "RUB", "b", "Бензин"),
        entry("expense", 300, "2024-03-03", "RUB", "a", "Аптека"),
        entry("expense", 200, "2024-03-04", "RUB", "z", "Жильё"),
        entry("expense", 200, "2024-03-04", "RUB", "y", "Жильё"),
        entry("expense", 100, "2024-03-05", "RUB", "food", "Еда"),
        entry("expense", 250, "2024-03-06", "RUB", "food", "Продукты"), // renamed: the last name wins
        entry("expense", 999, "2024-03-06"),                            // no category
        entry("expense", 999, "2024-04-01", "RUB", "food", "Продукты"),
        entry("expense", 999, "2024-03-06", "USD", "food", "Продукты"),
        voided(entry("expense", 999, "2024-03-06", "RUB", "food", "Продукты")),
        entry("income", 999, "2024-03-06", "RUB", "salary", "Зарплата"),
    };
    const auto amounts = categoryAmounts(entries, "RUB", from, to, "expense");
    QStringList order;
    for (const auto& amount : amounts)
        order << amount.categoryId + ":" + amount.name + ":" +
                     QString::number(amount.amountMinor.value_or(-1));
    // Food adds up to 100 + 250 = 350 under its later name. The 300s are ordered by name, and the
    // 200s share a name, so id y comes before z.
    EXPECT_EQ(order, (QStringList{"food:Продукты:350", "a:Аптека:300", "b:Бензин:300", "y:Жильё:200",
                                  "z:Жильё:200"}));
    // 350 + 300 + 300 + 200 + 200. The buckets further down reach 2349, because they also include
    // the uncategorised 999.
    EXPECT_EQ(categoryTotal(amounts), 1350);
    const auto incomes = categoryAmounts(entries, "RUB", from, to, "income");
    ASSERT_EQ(incomes.size(), 1);
    EXPECT_EQ(incomes[0].amountMinor, 999);
    // The uncategorised expense still counts in the buckets.
    EXPECT_EQ(analyticsReport(entries, AnalyticsMode::months, from, to, std::nullopt).expenseMinor(), 2349);
}

// A share is in hundredths of a percent and is truncated: 2 of 3 gives 6666, not 6667. A zero
// total gives 0 instead of a division by zero, and the sign is dropped, so -5 of 10 is 5000.
TEST(CategoryShares, TextsAndTruncation) {
    const struct {
        qint64 amount;
        qint64 total;
        qint64 share;
        const char* text;
    } cases[] = {
        {1234, 10000, 1234, "12,34 %"},
        {5, 10000, 5, "0,05 %"},
        {1, 3, 3333, "33,33 %"},
        {2, 3, 6666, "66,66 %"},
        {7, 7, 10000, "100,00 %"},
        {0, 0, 0, "0,00 %"},
        {5, 0, 0, "0,00 %"},
        {-5, 10, 5000, "50,00 %"},
        {std::numeric_limits<qint64>::max() / 2, std::numeric_limits<qint64>::max(), 4999, "49,99 %"},
    };
    for (const auto& c : cases) {
        const qint64 share = categoryShare(c.amount, c.total);
        EXPECT_EQ(share, c.share) << c.amount << "/" << c.total;
        EXPECT_EQ(formatCategoryShare(share), QString::fromUtf8(c.text));
    }
}

// An entry with a depositId moves money to or from a deposit: an expense tops it up and an income
// withdraws from it. An income without one that sits on a deposit account counts as other income.
TEST(DepositPeriodSums, TopUpsWithdrawalsAndOtherIncome) {
    const QString day = "2024-03-13";
    auto topUp = entry("expense", 1000, day);
    topUp.depositId = "dep";
    auto withdrawal = entry("income", 400, day);
    withdrawal.depositId = "dep";
    auto interest = entry("income", 30, day);
    interest.onDeposit = true;
    // Spending straight from a deposit goes into none of the three sums.
    auto spentFromDeposit = entry("expense", 70, day);
    spentFromDeposit.onDeposit = true;
    auto otherDay = interest;
    otherDay.day = "2024-03-14";
    // Copies of the top-up in another currency and in voided form would each raise 1000 to 2000 if
    // they were counted.
    auto dollars = topUp;
    dollars.currency = "USD";
    const QList<AnalyticsEntry> entries{topUp,    withdrawal, interest,      spentFromDeposit,
                                        otherDay, dollars,    voided(topUp), entry("income", 9, day)};
    const QList<DepositBalanceLine> candidates{
        {"d3", "Вклад Б", 500}, {"d1", "Вклад А", 0}, {"d2", "Вклад А", -20}, {"d0", "Вклад Б", 1}};
    // Deposits with a zero balance are left out and negative ones are kept. The rest are ordered
    // by name and then id, so d0 comes before d3.
    const DepositPeriod period = depositPeriod(entries, "RUB", day, day, candidates);
    EXPECT_EQ(period.toppedUpMinor, 1000);
    EXPECT_EQ(period.withdrawnMinor, 400);
    EXPECT_EQ(period.otherIncomeMinor, 30);
    EXPECT_EQ(period.balances, (QList<DepositBalanceLine>{
                                   {"d2", "Вклад А", -20}, {"d0", "Вклад Б", 1}, {"d3", "Вклад Б", 500}}));
}

// Follows operations through the ledger to the view, then changes one choice at a time to see
// which month the detail shows.
TEST(AnalyticsViewOfLedger, DepositsMonthDetailAndArchivedDeposits) {
    auto card = makeAccount("card");
    auto deposit = makeAccount("dep", "deposit");
    deposit.name = "Вклад";
    auto archived = makeAccount("old", "deposit");
    archived.archived = true;
    auto dollars = makeAccount("usdDep", "deposit", "USD");

    auto interest = makeOperation("i", "income", "2024-02-10");
    interest.accountId = "old";
    interest.amountMinor = 30;
    auto food = makeOperation("f", "expense", "2024-05-10");
    food.categoryId = "food";
    food.categoryName = "Еда";
    food.amountMinor = 250;
    // Entries keep the order of the operations passed in: the interest is at 0 and the food at 1.
    const AnalyticsLedger ledger =
        analyticsLedgerOf({interest, food}, {{card, 0}, {deposit, 700}, {archived, 900}, {dollars, 5}});
    EXPECT_FALSE(ledger.entries[1].onDeposit);
    EXPECT_TRUE(ledger.entries[0].onDeposit); // archived deposits still count as deposits

    AnalyticsChoice choice{AnalyticsMode::months, "2024-01-01", "2024-12-31",
                           std::nullopt,          std::nullopt, "2025-06-01"};
    AnalyticsView view = analyticsView(ledger, choice);
    EXPECT_EQ(view.deposits.otherIncomeMinor, 30);
    // The archived deposit's interest still counts in the sums, but its balance of 900 is not
    // listed. The dollar deposit is left out because the report is in roubles.
    EXPECT_EQ(view.deposits.balances, (QList<DepositBalanceLine>{{"dep", "Вклад", 700}}));
    ASSERT_TRUE(view.monthIndex);
    EXPECT_EQ(view.report.buckets[*view.monthIndex].key, "2024-12"); // today is outside: the last month
    // The only expense is in May, so December has none to show.
    EXPECT_TRUE(view.monthExpenses.isEmpty());

    choice.today = "2024-05-20";
    view = analyticsView(ledger, choice);
    EXPECT_EQ(view.report.buckets[*view.monthIndex].key, "2024-05");
    ASSERT_EQ(view.monthExpenses.size(), 1);
    EXPECT_EQ(view.monthExpenses[0].amountMinor, 250);

    // A selected month inside the period takes precedence over today's month.
    choice.selectedMonth = "2024-02";
    EXPECT_EQ(analyticsView(ledger, choice).report.buckets[*analyticsView(ledger, choice).monthIndex].key,
              "2024-02");
    choice.selectedMonth = "2023-02"; // no longer in the period
    // Falls back to the month of today, May, which is index 4 when January is 0.
    EXPECT_EQ(*analyticsView(ledger, choice).monthIndex, 4);
    choice.mode = AnalyticsMode::days;
    choice.from = choice.to = "2024-05-10";
    // Only months mode has a month detail, so there is no index here even though a selected month
    // is still set.
    EXPECT_FALSE(analyticsView(ledger, choice).monthIndex);
}

// Steps are 1, 2 or 5 times a power of ten, and the smallest that covers the value in at most four
// steps is taken. 8000 fits four steps of 2000, but 8001 needs 5000 and an axis up to 10000. The
// step never goes below 1, and a zero top still gets an axis of height 1.
TEST(AnalyticsChart, AxisStepAndTop) {
    const struct {
        qint64 top;
        double step;
        double axisTop;
    } cases[] = {
        {12345, 5000, 15000},           {0, 1, 1},          {1, 1, 1},           {4, 1, 4},
        {10000, 5000, 10000},           {8000, 2000, 8000}, {8001, 5000, 10000}, {100, 50, 100},
        {40000000, 10000000, 40000000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(analyticsAxis(c.top), (AnalyticsAxis{c.step, c.axisTop})) << c.top;
}

// A period of one day is written as a single date.
TEST(AnalyticsTexts, RangeAndBucketLabels) {
    EXPECT_EQ(analyticsRangeText("2024-03-01", "2024-03-01"), "01.03.2024");
    EXPECT_EQ(analyticsRangeText("2024-03-01", "2024-03-31"), "01.03.2024–31.03.2024");
    EXPECT_EQ(analyticsBucketLabel(AnalyticsMode::days, {"2024-03-05", "2024-03-05", "2024-03-05"}),
              "05.03.2024");
    // The week label uses the cut start, the 13th, and not the Monday in the key.
    EXPECT_EQ(analyticsBucketLabel(AnalyticsMode::weeks, {"2024-03-11", "2024-03-13", "2024-03-17"}),
              "13.03.2024–17.03.2024");
    // A month is named in full even when the bucket holds only its last day.
    EXPECT_EQ(analyticsBucketLabel(AnalyticsMode::months, {"2024-01", "2024-01-31", "2024-01-31"}),
              "Январь 2024");
    EXPECT_EQ(analyticsBucketLabel(AnalyticsMode::months, {"2024-12", "2024-12-01", "2024-12-31"}),
              "Декабрь 2024");
}

} // namespace
