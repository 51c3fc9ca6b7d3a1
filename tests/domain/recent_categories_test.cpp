/*
 * Checks how arrangeCategories orders the categories of one operation type: up to four with the
 * latest counted operations come first, and the rest follow in catalog order. Both tests run the
 * same eight categories through it and reduce the result to ids, so a failure prints two short
 * lists.
 */
#include "domain/recent_categories.h"
#include "ledger_builders.h"
#include "support/qt_printers.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace vovavev;
using namespace vovavev::test;

namespace {

QStringList idsOf(const QList<Category>& categories) {
    QStringList ids;
    for (const auto& category : categories)
        ids << category.id;
    return ids;
}

// The id joins category, day and type, so operations that differ in any of the three get different
// ids.
Operation used(const QString& category, const QString& day, const QString& type = "expense") {
    auto operation = makeOperation(category + day + type, type, day, 600);
    operation.categoryId = category;
    return operation;
}

// N1 and N2 share position 1 and carry names in the reverse order of their ids, so a tie broken by
// name puts N2 ahead of N1.
QList<Category> expenseCategories() {
    auto never1 = makeCategory("N1", "expense", 1);
    never1.name = "Б";
    auto never2 = makeCategory("N2", "expense", 1);
    never2.name = "А";
    return {makeCategory("E", "expense", 9),
            makeCategory("D", "expense", 3),
            makeCategory("C", "expense", 2),
            makeCategory("B", "expense", 5),
            makeCategory("A", "expense", 4),
            never1,
            never2,
            makeCategory("Z", "expense", 0)};
}

TEST(ArrangeCategories, FourMostRecentThenCatalogOrder) {
    // Newest first: A, B, A, C, D, E.
    QList<Operation> operations{used("A", "2024-03-06"), used("B", "2024-03-05"), used("A", "2024-03-04"),
                                used("C", "2024-03-03"), used("D", "2024-03-02"), used("E", "2024-03-01")};
    // E is only fifth by recency, so it falls back to its catalog place 9, behind Z at 0.
    const QStringList expected{"A", "B", "C", "D", "Z", "N2", "N1", "E"};
    EXPECT_EQ(idsOf(arrangeCategories(expenseCategories(), "expense", operations)), expected);

    // The order of the given operations does not matter: they are put in display order first.
    std::reverse(operations.begin(), operations.end());
    EXPECT_EQ(idsOf(arrangeCategories(expenseCategories(), "expense", operations)), expected);
}

TEST(ArrangeCategories, SkipsWhatDoesNotCount) {
    auto voided = used("E", "2024-03-09");
    voided.voidedAt = stamp("2024-03-09T10:00:00.000Z");
    auto topUp = used("D", "2024-03-08");
    topUp.depositId = "deposit"; // a top-up is an expense, so its category counts
    auto transfer = makeOperation("t", "transfer", "2024-03-10");
    // Voided E, income C, the id missing from the catalog and the transfer all drop out, leaving D
    // (8 March) and B (7 March) as the recent ones.
    const QList<Operation> operations{voided,
                                      used("C", "2024-03-10", "income"),
                                      used("archived", "2024-03-10"),
                                      transfer,
                                      topUp,
                                      used("B", "2024-03-07")};
    EXPECT_EQ(idsOf(arrangeCategories(expenseCategories(), "expense", operations)),
              QStringList({"D", "B", "Z", "N2", "N1", "C", "A", "E"}));
    EXPECT_EQ(idsOf(arrangeCategories({}, "expense", operations)), QStringList());
}

} // namespace
