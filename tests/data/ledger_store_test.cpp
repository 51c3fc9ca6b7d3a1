/*
 * Checks that a store's snapshot, form hints and balances stay equal to what a fresh read of the
 * database gives. Two repositories write to the same database: one is given the store and tells it
 * of its writes, the fixture's own is not. The count of full reads separates the two paths, since
 * a told write must be taken in without a read and an untold one must cause exactly one. The store
 * is lazy, so a test asks for a snapshot or hints first to set the starting count.
 */
#include "data/ledger_store.h"
#include "ledger_fixture.h"

#include <QRandomGenerator>

using namespace vovavev;

namespace {

class LedgerStoreTest : public test::LedgerTest {
protected:
    // Has to stay above the tracked repository, which takes this pointer when members are
    // initialised in order of declaration.
    std::shared_ptr<LedgerStore> store = std::make_shared<LedgerStore>(db);
    TransactionsRepository tracked{db, store};

    // Compares three answers of the store with ones worked out from the tables. Asking the store
    // may itself cause a full read, so this shows equality only; tests that care how the answer
    // came about check fullReads() as well. The balance day stays the same between calls, so
    // balances kept from the previous call are put to the test.
    void expectFresh(const char* after) {
        EXPECT_EQ(store->snapshot()->operations(), transactions.listLive()) << "after " << after;
        // The form's hints are kept in step with the writes, not worked out again.
        EXPECT_EQ(*store->formHints(), operationFormHintsOf(*readLedgerSnapshot(db))) << "after " << after;
        // So are the balances last asked for.
        const QList<Account> live = accounts.liveAccounts();
        const QList<BalanceFact> facts = accounts.balanceFacts();
        EXPECT_EQ(store->balances(live, "2024-05-02", facts),
                  balancesFor(live, "2024-05-02", *readLedgerSnapshot(db), facts))
            << "after " << after;
    }
};

} // namespace

TEST_F(LedgerStoreTest, OwnWritesChangeTheSnapshotWithoutReadingItAgain) {
    const QString cash = cashId();
    const Account card = addAccount("Карта");
    const Category food = addCategory("Еда");
    // Taken before the first operation and held to the end, so the test can see whether later
    // writes alter a snapshot already handed out.
    const auto first = store->snapshot();
    EXPECT_EQ(store->fullReads(), 1);

    const Operation lunch = tracked.create(expense(cash, food.id, 1500, "2024-05-01", 720));
    expectFresh("a new operation");
    const Operation move = tracked.create(transfer(cash, card.id, 700, "2024-04-30"));
    expectFresh("a transfer");
    // Changes the account, day, minute, amount and description at once, so the operation must move
    // within the order and between two balances.
    OperationValues later = expense(card.id, food.id, 99, "2024-05-02", 5);
    later.description = "Кофе";
    tracked.update(lunch.id, later);
    expectFresh("a change of day, account and description");
    tracked.setVoided(move.id, true);
    expectFresh("voiding");
    tracked.setVoided(move.id, false);
    expectFresh("restoring");
    tracked.softDelete(lunch.id);
    expectFresh("deleting");
    // Six writes were taken in since the first snapshot, and the count has not moved. The fresh
    // reads in expectFresh() go past the store and are not counted.
    EXPECT_EQ(store->fullReads(), 1);
    EXPECT_TRUE(first->isEmpty()) << "a snapshot handed out never changes";

    try {
        tracked.create(expense(cash, food.id, 0));
        FAIL() << "a zero amount is refused";
    } catch (const OperationSaveException&) {
    }
    // The refused operation must leave no trace in the store, although the repository was on its
    // way to saving it.
    expectFresh("a refused save");
}

TEST_F(LedgerStoreTest, WritesItWasNotToldAboutMakeItReadAgainOnce) {
    const QString cash = cashId();
    const Category food = addCategory("Еда");
    tracked.create(expense(cash, food.id, 100));
    // Brings the store up to date, so that the count taken next is a true starting point.
    store->snapshot();
    const int reads = store->fullReads();

    struct Case {
        const char* what;
        std::function<void()> write;
    };
    // The cases run in this order on one database, and each starts from what the earlier ones
    // left.
    const std::vector<Case> cases{
        {"another repository's save", [&] { transactions.create(expense(cash, food.id, 200)); }},
        {"a renamed category", [&] { categories.update("red", "cart", food.id, "Продукты"); }},
        {"a renamed account",
         [&] {
             const Account account = *accounts.find(cash);
             // Only the name differs; the other values are copied from the stored account so that
             // the update changes nothing else.
             AccountValues values{.color = account.color,
                                  .currencyCode = account.currencyCode,
                                  .name = "Кошелёк",
                                  .openingMinor = account.openingMinor,
                                  .type = account.type};
             accounts.update(account, values);
         }},
        {"a save inside another transaction that rolls back",
         [&] {
             // The inner save succeeds and only then is undone by the outer transaction. A store
             // that simply added the operation would show 300 that the table does not have.
             try {
                 db.transaction([&] {
                     tracked.create(expense(cash, food.id, 300));
                     throw std::runtime_error("abandoned");
                 });
             } catch (const std::runtime_error&) {
             }
         }},
        {"closing the file", [&] { db.close(); }},
    };
    int expectedReads = reads;
    for (const Case& c : cases) {
        c.write();
        expectFresh(c.what);
        // The expected count grows by one per case, so both a missed change and a needless second
        // read fail. The snapshot asked for next must come without reading.
        EXPECT_EQ(store->fullReads(), ++expectedReads) << c.what;
        store->snapshot();
        EXPECT_EQ(store->fullReads(), expectedReads) << c.what << ": read once";
    }
}

TEST_F(LedgerStoreTest, RandomWritesKeepTheSnapshotEqualToAFreshRead) {
    const QString cash = cashId();
    const QStringList accountIds{cash, addAccount("Карта").id, addAccount("Счёт", "card", "USD").id};
    const QStringList categoryIds{addCategory("Еда").id, addCategory("Кафе").id};
    QRandomGenerator random(8);
    QStringList live;
    // Loaded before the first write, so that the writes have a snapshot to change.
    store->snapshot();
    for (int step = 0; step < 120; ++step) {
        const int what = live.isEmpty() ? 0 : int(random.bounded(5));
        const QString day = QStringLiteral("2024-04-%1").arg(random.bounded(1, 29), 2, 10, QChar('0'));
        const QString account = accountIds[random.bounded(int(accountIds.size()))];
        const QString category = categoryIds[random.bounded(int(categoryIds.size()))];
        const qint64 amount = random.bounded(1, 100000);
        if (what == 0) {
            live.append(tracked
                            .create(random.bounded(4) == 0
                                        ? transfer(cash, accountIds[1], amount, day)
                                        : expense(account, category, amount, day, int(random.bounded(1440))))
                            .id);
        } else {
            const QString id = live[random.bounded(int(live.size()))];
            if (what == 1) {
                tracked.update(id, expense(account, category, amount, day, int(random.bounded(1440))));
            } else if (what == 2) {
                tracked.setVoided(id, random.bounded(2) == 0);
            } else if (what == 3) {
                tracked.softDelete(id);
                live.removeAll(id);
            } else {
                // The id is not added to the list, so these operations are never updated or
                // deleted later; they only force the store to notice a foreign write.
                transactions.create(expense(account, category, amount, day, 0)); // unannounced
            }
        }
        // Stops at the first step that differs, since later differences would only follow from it.
        ASSERT_EQ(store->snapshot()->operations(), transactions.listLive()) << "step " << step;
    }
}

TEST_F(LedgerStoreTest, AnImportOfAnySizeIsTakenInAsAFreshReadWouldShowIt) {
    const QString cash = cashId();
    const QString card = addAccount("Карта").id;
    const QStringList categoryIds{addCategory("Еда").id, addCategory("Кафе").id};
    OperationValues coffee = expense(cash, categoryIds[0], 350, "2024-04-10", 540);
    coffee.description = "Кофе";
    tracked.create(coffee);
    tracked.create(transfer(cash, card, 1000, "2024-04-12"));
    // Builds the hints before the import, so the imported descriptions must be merged into
    // existing ones.
    store->formHints();
    // A few rows and many: descriptions the ledger has, new ones (repeated within the file), padded
    // ones, rows on the same day and minute as stored ones.
    for (const int size : {3, 700}) {
        QList<ImportedOperation> rows;
        for (int i = 0; i < size; ++i) {
            // Most rows get minute 540, the minute of the stored coffee. Row 37, for example,
            // falls on day 1 + 37 % 28 = 10 at 540, exactly beside it, which tests the order of
            // equal times.
            OperationValues values = expense(i % 2 ? cash : card, categoryIds[i % 2], 100 + i,
                                             QStringLiteral("2024-04-%1").arg(1 + i % 28, 2, 10, QChar('0')),
                                             i % 3 ? 540 : i % 1440);
            values.description = i % 5 == 0   ? QStringLiteral("Кофе")
                                 : i % 5 == 1 ? QStringLiteral("  Магазин %1 ").arg(i % 40)
                                              : QStringLiteral("Строка %1 из %2").arg(i).arg(size);
            rows.append({i + 2, values, {}});
        }
        ASSERT_EQ(tracked.importOperations(rows), size);
        expectFresh(size > 100 ? "a large import" : "a small import");
    }
    // The texts the import brought are found again by the next single save.
    OperationValues again = expense(card, categoryIds[1], 77, "2024-04-20");
    again.description = "Строка 5 из 700";
    tracked.create(again);
    expectFresh("a save after the imports");
    // Both imports and the save after them were taken in without another full read, whatever the
    // number of rows.
    EXPECT_EQ(store->fullReads(), 1);
}
