/*
 * Runs a small fixed ledger through the operation filters and checks which ids come back, then
 * checks month ranges, the limits on a custom period, the page that holds a given day and page
 * queries as hash keys. The filter table feeds each changed selection both to the list function
 * and to the single-operation check, so the two have to agree. Days are ISO strings and today is
 * passed in as data, so the expected results do not move with the clock.
 */
#include "domain/operation_query.h"
#include "ledger_builders.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

using namespace vovavev;
using namespace vovavev::test;

namespace {

// A small ledger in display order: cards, a deposit and a USD account.
QList<Operation> ledger() {
    // Amounts are in minor units: the search for 150 goes with 15000. Three rows share that
    // amount, so the amount filter has to return several at once, whatever their type or currency.
    auto lunch = makeOperation("lunch", "expense", "2024-03-20", 780, 15000);
    lunch.description = "Обед в столовой";
    lunch.categoryId = "food";
    lunch.categoryName = "Еда";
    auto salary = makeOperation("salary", "income", "2024-03-05", 600, 1000000);
    salary.description = "Зарплата";
    salary.categoryId = "pay";
    salary.categoryName = "Работа";
    auto move = makeOperation("move", "transfer", "2024-02-29", std::nullopt, 15000);
    move.toAccountId = "cash";
    auto topUp = makeOperation("topup", "expense", "2024-02-10", 60, 500000);
    topUp.depositId = "deposit";
    topUp.categoryId = "save";
    topUp.categoryName = "Накопления";
    // 15050 is a near miss for the 150 search, and the upper-case Cyrillic text needs case folding
    // beyond ASCII.
    auto voidedCoffee = makeOperation("coffee", "expense", "2023-12-31", 500, 15050);
    voidedCoffee.description = "КОФЕ с собой";
    voidedCoffee.categoryId = "food";
    voidedCoffee.categoryName = "Еда";
    // Voiding does not hide a row from selection: this one is still expected in the unfiltered
    // list and under its category.
    voidedCoffee.voidedAt = stamp("2024-01-01T00:00:00.000Z");
    auto dollars = makeOperation("dollars", "expense", "2023-12-01", 10, 15000);
    dollars.accountId = "usd";
    dollars.currencyCode = "USD";
    dollars.description = "книги";
    return {lunch, salary, move, topUp, voidedCoffee, dollars};
}

// Starting point of each filter case, with no filter set. Today is 15 March, yet "this month" also
// takes lunch of 20 March, because that period runs to the end of the month and not to today.
OperationSelection selection() {
    OperationSelection s;
    s.today = "2024-03-15";
    return s;
}

struct SelectCase {
    const char* name;
    std::function<void(OperationSelection&)> change;
    QStringList expected;
};

TEST(SelectOperations, FiltersCombineAndKeepTheOrder) {
    const SelectCase cases[] = {
        {"nothing set", [](auto&) {}, {"lunch", "salary", "move", "topup", "coffee", "dollars"}},
        // An amount replaces the text search, even when the text would match nothing.
        {"amount 150",
         [](auto& s) {
             s.query = "150";
             s.amountMinor = 15000;
         },
         {"lunch", "move", "dollars"}},
        {"amount 0",
         [](auto& s) {
             // Zero is a set amount, not a missing one. No row has it, so the result is empty
             // instead of the whole ledger.
             s.query = "0";
             s.amountMinor = 0;
         },
         {}},
        {"text in any case", [](auto& s) { s.query = "  коФе "; }, {"coffee"}},
        {"text in category name", [](auto& s) { s.query = "еда"; }, {"lunch", "coffee"}},
        {"text inside a word", [](auto& s) { s.query = "столов"; }, {"lunch"}},
        {"blank text",
         [](auto& s) { s.query = "   "; },
         {"lunch", "salary", "move", "topup", "coffee", "dollars"}},
        {"type expense includes top-ups",
         [](auto& s) { s.type = "expense"; },
         {"lunch", "topup", "coffee", "dollars"}},
        {"type transfer", [](auto& s) { s.type = "transfer"; }, {"move"}},
        {"account as destination", [](auto& s) { s.accountId = "cash"; }, {"move"}},
        {"account as deposit", [](auto& s) { s.accountId = "deposit"; }, {"topup"}},
        {"account as source", [](auto& s) { s.accountId = "usd"; }, {"dollars"}},
        {"category", [](auto& s) { s.categoryId = "food"; }, {"lunch", "coffee"}},
        {"this month", [](auto& s) { s.period = OperationPeriod::thisMonth; }, {"lunch", "salary"}},
        {"last month ends on the leap day",
         [](auto& s) { s.period = OperationPeriod::lastMonth; },
         {"move", "topup"}},
        {"custom, both ends included",
         [](auto& s) {
             // Coffee lies exactly on the first bound and the top-up on the last, while dollars of
             // 1 December and the transfer of 29 February fall outside.
             s.period = OperationPeriod::custom;
             s.from = "2023-12-31";
             s.to = "2024-02-10";
         },
         {"topup", "coffee"}},
        {"custom reversed is ignored",
         [](auto& s) {
             // The dates are dropped but the other filters stay: salary of 5 March lies outside
             // both dates and is still found by its type.
             s.period = OperationPeriod::custom;
             s.from = "2024-02-10";
             s.to = "2024-02-09";
             s.type = "income";
         },
         {"salary"}},
        {"custom too long is ignored",
         [](auto& s) {
             // Counted with both ends this is 367 days, one over the limit. Lunch of 20 March 2024
             // lies after the end and is still returned, so the range is dropped and not
             // shortened.
             s.period = OperationPeriod::custom;
             s.from = "2023-01-01";
             s.to = "2024-01-02";
             s.categoryId = "food";
         },
         {"lunch", "coffee"}},
        {"custom with one end is ignored",
         [](auto& s) {
             // A lone start does not become an open range: coffee of 31 December 2023 is older
             // than it and still selected.
             s.period = OperationPeriod::custom;
             s.from = "2024-03-01";
             s.categoryId = "food";
         },
         {"lunch", "coffee"}},
        {"all filters together",
         [](auto& s) {
             s.query = "обед";
             s.type = "expense";
             s.accountId = "card";
             s.categoryId = "food";
             s.period = OperationPeriod::thisMonth;
         },
         {"lunch"}},
    };
    const auto operations = ledger();
    for (const auto& c : cases) {
        // A fresh selection for each case keeps one case's filters from leaking into the next.
        OperationSelection s = selection();
        c.change(s);
        const auto selected = selectOperations(operations, s);
        EXPECT_EQ(idsOf(selected), c.expected) << c.name;
        // Ids are unique in the ledger, so membership in the expected list gives the answer the
        // single-operation check owes for each row.
        for (const auto& operation : operations)
            EXPECT_EQ(operationSelected(operation, s), c.expected.contains(operation.id)) << c.name;
    }
}

TEST(MonthRanges, CoverWholeMonths) {
    // The cases sit where month arithmetic tends to slip: 31 March has no counterpart in February,
    // January steps back into the previous year, 2100 is divisible by four but not a leap year,
    // and year 999 must keep its leading zero.
    const std::tuple<const char*, DateRange, DateRange> cases[] = {
        {"2024-03-15", {"2024-03-01", "2024-03-31"}, {"2024-02-01", "2024-02-29"}},
        {"2024-03-31", {"2024-03-01", "2024-03-31"}, {"2024-02-01", "2024-02-29"}},
        {"2024-01-10", {"2024-01-01", "2024-01-31"}, {"2023-12-01", "2023-12-31"}},
        {"2023-03-01", {"2023-03-01", "2023-03-31"}, {"2023-02-01", "2023-02-28"}},
        {"2100-03-01", {"2100-03-01", "2100-03-31"}, {"2100-02-01", "2100-02-28"}},
        {"2024-04-30", {"2024-04-01", "2024-04-30"}, {"2024-03-01", "2024-03-31"}},
        {"0999-01-05", {"0999-01-01", "0999-01-31"}, {"0998-12-01", "0998-12-31"}},
    };
    for (const auto& [day, month, previous] : cases) {
        EXPECT_EQ(monthRange(day), month) << day;
        EXPECT_EQ(previousMonthRange(day), previous) << day;
    }
}

TEST(PeriodProblem, ReversedOrLongerThan366Days) {
    // Both ends count towards the length, so 1 January to 31 December 2024 is exactly 366 days and
    // one more day is refused. Equal ends make a valid one-day period.
    const std::tuple<const char*, const char*, std::optional<PeriodProblem>> cases[] = {
        {"2024-01-01", "2024-12-31", std::nullopt}, // 366 days of a leap year
        {"2024-01-01", "2025-01-01", PeriodProblem::tooLong},
        {"2023-01-01", "2023-12-31", std::nullopt},
        {"2023-01-01", "2024-01-01", std::nullopt}, // 366 days
        {"2023-01-01", "2024-01-02", PeriodProblem::tooLong},
        {"2024-02-10", "2024-02-09", PeriodProblem::endBeforeStart},
        {"2024-02-10", "2024-02-10", std::nullopt},
        {"2020-01-01", "2019-01-01", PeriodProblem::endBeforeStart},
    };
    for (const auto& [from, to, problem] : cases)
        EXPECT_EQ(periodProblem(from, to), problem) << from << ".." << to;
}

TEST(PageIndexForDay, PageOfTheFirstOperationOfThatDay) {
    QList<Operation> operations;
    // Days run backwards from the 30th, as in the newest-first display: index 119 gives 30 - 23,
    // the 7th.
    for (int i = 0; i < 120; ++i)
        operations << makeOperation(QString::number(i), "expense",
                                    QString("2024-03-%1").arg(30 - i / 5, 2, 10, QChar('0')), 0);
    // Days hold five operations each: index 45..49 is day 21, index 50 starts day 20.
    EXPECT_EQ(pageIndexForDay(operations, "2024-03-21"), 0);
    EXPECT_EQ(pageIndexForDay(operations, "2024-03-20"), 1);
    // The 7th starts at index 115, which is on the third page of fifty.
    EXPECT_EQ(pageIndexForDay(operations, "2024-03-07"), 2);
    // A day newer than the whole list, like an empty list, leads to the first page.
    EXPECT_EQ(pageIndexForDay(operations, "2024-03-31"), 0);
    EXPECT_EQ(pageIndexForDay({}, "2024-03-20"), 0);
}

TEST(OperationPageQueryKey, PageAndSelectionBothCount) {
    OperationPageQuery a{1, selection()};
    OperationPageQuery b = a;
    EXPECT_EQ(a, b);
    // Equal keys must hash alike for hash lookups to work. Unequal keys may collide, so the
    // changes below are checked with comparison alone.
    EXPECT_EQ(qHash(a), qHash(b));
    b.page = 2;
    EXPECT_NE(a, b);
    // Restores the page, so that the selection alone makes the difference in the next check.
    b = a;
    b.selection.query = "x";
    EXPECT_NE(a, b);
}

} // namespace
