/*
 * Exercises the storage of one budget limit per currency against a test database. Tests write
 * through setLimit and clearLimit, then check listLive() for the current limits or the table
 * itself, where soft-deleted rows remain. Time comes from the fixture's clock, so stored
 * timestamps can be compared exactly with db.nowUtc().
 */
#include "data/budgets_repository.h"
#include "ledger_fixture.h"

#include <stdexcept>

namespace vovavev {
namespace {

using test::LedgerTest;

class BudgetsRepositoryTest : public LedgerTest {
protected:
    BudgetsRepository budgets{db};

    // There is no filter on deletedAt, so soft-deleted rows are counted too; id settles the order
    // of rows created at the same moment.
    std::vector<BudgetRow> rows() {
        const Budgets& b = db.budgets();
        return db.select(b).orderBy(b.createdAt.asc(), b.id.asc()).all();
    }
    // The result is dereferenced unchecked, so the currency must already have a row, and just one
    // if the answer is to be unambiguous.
    BudgetRow rowOf(const QString& code) {
        const Budgets& b = db.budgets();
        return *db.select(b).where(b.currencyCode == code).one();
    }
};

TEST_F(BudgetsRepositoryTest, SetUpdatesTheSameRowAndClearSoftDeletes) {
    budgets.setLimit("USD", 5000);
    budgets.setLimit("RUB", 100);
    // Moving the clock makes the second save's updatedAt differ from the first one's.
    temp.clock().set(test::TempDatabase::defaultNow().addSecs(60));
    budgets.setLimit("USD", 7000);
    EXPECT_EQ(budgets.listLive(), (QList<BudgetLimit>{{"RUB", 100}, {"USD", 7000}}));
    ASSERT_EQ(rows().size(), 2u);
    EXPECT_EQ(rowOf("USD").updatedAt, db.nowUtc());
    EXPECT_EQ(rowOf("USD").limitMinor, 7000);

    budgets.clearLimit("USD");
    budgets.clearLimit("EUR"); // no limit: nothing happens
    EXPECT_EQ(budgets.listLive(), (QList<BudgetLimit>{{"RUB", 100}}));
    ASSERT_EQ(rows().size(), 2u);
    EXPECT_EQ(rowOf("USD").deletedAt, db.nowUtc());

    // A cleared currency gets a fresh row next time.
    budgets.setLimit("USD", 1);
    // These are RUB, the soft-deleted USD row and the new USD row.
    EXPECT_EQ(rows().size(), 3u);
}

TEST_F(BudgetsRepositoryTest, UnknownCurrencyIsStoredAsRouble) {
    budgets.setLimit("XXX", 300);
    budgets.setLimit("usd", 400); // codes are matched exactly
    EXPECT_EQ(budgets.listLive(), (QList<BudgetLimit>{{"RUB", 400}}));
    // An unknown code is cleared as RUB too, so this removes the 400.
    budgets.clearLimit("nope");
    EXPECT_TRUE(budgets.listLive().isEmpty());
}

TEST_F(BudgetsRepositoryTest, RefusesALimitOfZeroOrLess) {
    for (const qint64 limit : {qint64(0), qint64(-5)}) {
        // Caught by hand because the message, such as "limitMinor: -5", is checked along with the
        // type.
        try {
            budgets.setLimit("RUB", limit);
            ADD_FAILURE() << "accepted " << limit;
        } catch (const std::invalid_argument& error) {
            EXPECT_EQ(std::string(error.what()), "limitMinor: " + std::to_string(limit));
        }
    }
    EXPECT_TRUE(rows().empty());
}

// Restored or synchronised data may hold two live limits of one currency (older files had no unique
// index); a save keeps the first and soft-deletes the rest.
TEST_F(BudgetsRepositoryTest, SavingFoldsDuplicateLiveRows) {
    // With the index in place the second live EUR row could not be inserted.
    db.connection().exec("DROP INDEX budgets_live_currency");
    const QDateTime now = db.nowUtc();
    db.insert(db.budgets(),
              {.id = "b-first", .currencyCode = "EUR", .limitMinor = 10, .createdAt = now, .updatedAt = now});
    db.insert(db.budgets(), {.id = "b-second",
                             .currencyCode = "EUR",
                             .limitMinor = 20,
                             .createdAt = now.addSecs(1),
                             .updatedAt = now});
    // Listing does not fold duplicates; that waits for the next save.
    EXPECT_EQ(budgets.listLive(), (QList<BudgetLimit>{{"EUR", 10}, {"EUR", 20}}));

    budgets.setLimit("EUR", 99);
    EXPECT_EQ(budgets.listLive(), (QList<BudgetLimit>{{"EUR", 99}}));
    const auto stored = rows();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].id, "b-first");
    EXPECT_FALSE(stored[0].deletedAt);
    EXPECT_EQ(stored[1].limitMinor, 20);
    EXPECT_EQ(stored[1].deletedAt, db.nowUtc());
}

} // namespace
} // namespace vovavev
