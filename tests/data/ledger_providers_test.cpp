/*
 * Runs the application's providers over a database in a scoped data directory and checks when the
 * answers they hold follow a write. A test writes through the repositories, calls an invalidation,
 * and then reads again until the new value has loaded; the order matters, because a provider keeps
 * its old answer until it is invalidated. The fixture's clock stands at noon on 2024-03-09, and
 * the tests pass the same day as their "today". The last test compares answers with fresh reads of
 * the database after each of eighty random writes.
 */
#include "data/database_provider.h"
#include "domain/description_hints.h"
#include "support/scoped_data_home.h"
#include "support/wait.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace vovavev;
using vovavev::test::waitUntil;

namespace {

class LedgerProviders : public ::testing::Test {
protected:
    LedgerProviders() {
        ProvidersOptions o;
        o.testRun = true;
        o.clock = std::make_shared<FixedClock>(QDateTime(QDate(2024, 3, 9), QTime(12, 0)));
        providers = std::make_unique<Providers>(o);
        // Chooses the local mode before any test asks for a repository; going back to sign-in and
        // choosing this mode again is how a later test changes the file.
        providers->accessModeProvider.useThisDevice();
    }

    // Asks for the value once, then polls with peek() until loading ends, and returns the data by
    // value, so the result outlives a later invalidation. A timeout is only recorded as a failed
    // expectation: the test goes on, and the data may then be empty.
    template <typename Provider> static auto settled(Provider& provider) {
        provider.read();
        EXPECT_TRUE(waitUntil([&] { return !provider.peek().loading; }));
        return provider.peek().data;
    }

    // No test creates the cash account: the id comes from the first entry of the balance list, so
    // that list must already hold an account in a new database.
    QString cashId() {
        const auto balances = settled(providers->accountListProvider("2024-03-09"));
        return balances.value().first().account.id;
    }

    QString addCategory() {
        return providers->categoriesRepositoryProvider.read()
            .insert({.color = "green", .iconKey = "food", .kind = "expense", .name = "Еда", .sortOrder = 0})
            .id;
    }

    // Saves through the providers' own repository but invalidates nothing, so the caller decides
    // when readers learn of it. Minute 600 is ten in the morning.
    void addExpense(const QString& account, const QString& category, qint64 amount, const QString& day) {
        providers->transactionsRepositoryProvider.read().create({.accountId = account,
                                                                 .amountMinor = amount,
                                                                 .categoryId = category,
                                                                 .happenedMinute = 600,
                                                                 .happenedOn = day,
                                                                 .type = "expense"});
    }

    // Declared before the providers so that the data directory exists first and is destroyed last,
    // after everything that may hold a file in it.
    test::ScopedDataHome home;
    std::unique_ptr<Providers> providers;
};

} // namespace

TEST_F(LedgerProviders, ListsAndPagesFollowWritesOnlyAfterInvalidation) {
    const QString cash = cashId();
    const QString food = addCategory();
    addExpense(cash, food, 15000, "2024-03-08");

    OperationSelection byAmount;
    byAmount.amountMinor = 15000;
    byAmount.today = "2024-03-09";
    // The reference is kept through the invalidation below, so the test follows one page, not a
    // newly looked-up one.
    auto& page = providers->operationPageProvider({0, byAmount});
    EXPECT_EQ(settled(page)->total, 1);
    EXPECT_EQ(settled(providers->transactionListProvider)->size(), 1);

    addExpense(cash, food, 15000, "2024-03-09");
    addExpense(cash, food, 999, "2024-03-09");
    // peek() shows the held answer without asking for another, hence still one operation although
    // two more are stored.
    EXPECT_EQ(page.peek().data->total, 1) << "nothing watches the database";

    providers->invalidateOperations();
    // read() inside the condition asks for the value again after the invalidation. Of three stored
    // operations, the two of 15000 match the selection and the one of 999 does not.
    EXPECT_TRUE(waitUntil([&] { return !page.read().loading && page.peek().data->total == 2; }));
    EXPECT_EQ(settled(providers->transactionListProvider)->size(), 3);
    const auto balances = settled(providers->accountListProvider("2024-03-09"));
    // The sum is -30999, which also shows that the account opened at zero.
    EXPECT_EQ(balances->first().balanceMinor, -(15000 + 15000 + 999));
}

TEST_F(LedgerProviders, RepositoriesAndListsAreMadeAnewWhenTheFileChanges) {
    addCategory();
    EXPECT_EQ(settled(providers->categoryListProvider)->size(), 1);
    // A weak pointer, so that the test does not itself keep the repository alive and expired()
    // tells whether the providers let go.
    std::weak_ptr<CategoriesRepository> before = providers->categoriesRepositoryProvider.shared();

    providers->accessModeProvider.backToSignIn();
    providers->accessModeProvider.useThisDevice();
    // One category is expected again, since changing the mode does not remove what was saved. The
    // wait reads instead of peeking, because the list has to be built anew over the reopened
    // database.
    EXPECT_TRUE(waitUntil([&] {
        const auto& state = providers->categoryListProvider.read();
        return !state.loading && state.data && state.data->size() == 1;
    }));
    EXPECT_TRUE(before.expired()) << "the old file's repository is released";
    EXPECT_EQ(settled(providers->categoryPageProvider({"expense", 0}))->total, 1);
    EXPECT_EQ(settled(providers->categoryPageProvider({"income", 0}))->total, 0);
}

TEST_F(LedgerProviders, ReportsReadTheStoreAgainAfterWritesToOperationsOrAccounts) {
    const QString cash = cashId();
    const QString food = addCategory();
    addExpense(cash, food, 15000, "2024-03-08");

    auto& ledger = providers->analyticsLedgerProvider("2024-03-09");
    ASSERT_EQ(settled(ledger)->snapshot->size(), 1);
    EXPECT_EQ(ledger.peek().data->snapshot->operation(0).categoryName, "Еда");
    auto& sheet = providers->summarySheetProvider({"2024-03-09", "2024-03-01", "2024-03-09"});
    EXPECT_EQ(settled(sheet)->accounts.first().expenseMinor, 15000);

    addExpense(cash, food, 500, "2024-03-09");
    // Without this call both reports would keep answering from before the second expense.
    // Afterwards the snapshot has two operations and the summary's expense is 15000 + 500 = 15500.
    providers->invalidateLedger();
    EXPECT_TRUE(
        waitUntil([&] { return !ledger.read().loading && ledger.peek().data->snapshot->size() == 2; }));
    EXPECT_TRUE(waitUntil(
        [&] { return !sheet.read().loading && sheet.peek().data->accounts.first().expenseMinor == 15500; }));

    // A new deposit shows in the analytics ledger and in the summary once the accounts are read again.
    AccountValues deposit;
    deposit.name = "Вклад";
    deposit.type = "deposit";
    deposit.currencyCode = "RUB";
    deposit.color = "blue";
    deposit.bankName = "Банк";
    deposit.openingMinor = 100000;
    providers->accountsRepositoryProvider.read().create(deposit);
    // Only the accounts group is invalidated here, with no invalidateLedger(), so the waits below
    // also prove that this group reaches both reports.
    providers->invalidate(WriteGroup::accounts);
    EXPECT_TRUE(
        waitUntil([&] { return !ledger.read().loading && ledger.peek().data->deposits.size() == 1; }));
    // No operation touches the deposit, so its balance is the opening sum.
    EXPECT_EQ(ledger.peek().data->deposits.first().balanceMinor, 100000);
    EXPECT_TRUE(waitUntil([&] { return !sheet.read().loading && sheet.peek().data->accounts.size() == 2; }));
}

TEST_F(LedgerProviders, AWriteLetsGoOfTheOldLedgerThatNoReaderAskedForAgain) {
    const QString cash = cashId();
    const QString food = addCategory();
    addExpense(cash, food, 15000, "2024-03-08");
    auto& snapshot = providers->ledgerSnapshotProvider;
    auto& report = providers->analyticsLedgerProvider("2024-03-09");
    // The optional returned by settled() is a temporary that dies with this statement, so from
    // here on only the providers own the ledger.
    std::weak_ptr<const LedgerSnapshot> old = *settled(snapshot);
    // Compares pointers, not contents: the report has to share the very object the snapshot
    // provider holds, otherwise two ledgers would be in memory.
    ASSERT_EQ(settled(report)->snapshot, old.lock());

    addExpense(cash, food, 500, "2024-03-09");
    providers->invalidateLedger();
    // Checked before anything is read again. If either provider kept its old value until the next
    // read, the pointer would still be alive here.
    EXPECT_TRUE(old.expired());
    // Read again, both give the ledger with the write.
    EXPECT_TRUE(
        waitUntil([&] { return !report.read().loading && report.peek().data->snapshot->size() == 2; }));
    EXPECT_TRUE(waitUntil([&] { return !snapshot.read().loading && (*snapshot.peek().data)->size() == 2; }));
}

// Writes of every kind, announced through the providers' repository or done behind the ledger's back,
// each followed by the invalidation a screen makes, interleaved with page, search, balance and hint
// reads: every answer equals what a fresh read of the whole database gives.
TEST_F(LedgerProviders, RandomWritesInterleavedWithReadsAnswerLikeAFreshRead) {
    const QString cash = cashId();
    AccountsRepository& accounts = providers->accountsRepositoryProvider.read();
    const QString card =
        accounts
            .create(
                {.bankName = "Банк", .color = "blue", .currencyCode = "RUB", .name = "Карта", .type = "card"})
            .id;
    const QStringList accountIds{cash, card};
    const QString food = addCategory();
    const QString cafe =
        providers->categoriesRepositoryProvider.read()
            .insert({.color = "red", .iconKey = "cafe", .kind = "expense", .name = "Кафе", .sortOrder = 1})
            .id;
    AppDatabase& db = providers->databaseProvider.read();
    // Built on the same database but given no store, so its writes reach the tables without being
    // announced to the ledger.
    TransactionsRepository unannounced(db);
    TransactionsRepository& tracked = providers->transactionsRepositoryProvider.read();
    const QStringList descriptions{"Хлеб", "хлеб к обеду", "Обед", ""};

    // The fixed seed repeats the same sequence in every run, so the step named in a failure can be
    // reached again.
    QRandomGenerator random(2024);
    QStringList live;
    int unannouncedWrites = 0;
    // The snapshot is loaded before the count is taken, so the first full read is not charged to
    // the writes below.
    providers->invalidateLedger();
    ASSERT_TRUE(settled(providers->ledgerSnapshotProvider));
    const int readsBefore = providers->ledgerStoreProvider.read().fullReads();
    for (int step = 0; step < 80; ++step) {
        // The upper bounds are exclusive: months 2 and 3, days 1 to 28, so each date exists. Some
        // fall after the "today" of 2024-03-09.
        const QString day = QStringLiteral("2024-%1-%2")
                                .arg(random.bounded(2, 4), 2, 10, QChar('0'))
                                .arg(random.bounded(1, 29), 2, 10, QChar('0'));
        const QString account = accountIds[random.bounded(2)];
        OperationValues values{.accountId = account,
                               .amountMinor = random.bounded(1, 3) * 500,
                               .categoryId = random.bounded(2) ? food : cafe,
                               .description = descriptions[random.bounded(4)],
                               .happenedMinute = int(random.bounded(1440)),
                               .happenedOn = day,
                               .type = "expense"};
        if (random.bounded(4) == 0)
            values = {.accountId = account,
                      .amountMinor = 300,
                      .happenedOn = day,
                      .type = "transfer",
                      .toAccountId = account == cash ? card : cash};
        // With no live operation there is nothing to change or delete, so the step has to create
        // one.
        const int what = live.isEmpty() ? 0 : int(random.bounded(7));
        const QString some = live.isEmpty() ? QString() : live[random.bounded(int(live.size()))];
        switch (what) {
        case 0:
            live << tracked.create(values).id;
            break;
        case 1:
            tracked.update(some, values);
            break;
        case 2:
            tracked.setVoided(some, random.bounded(2) == 0);
            break;
        case 3:
            // The id leaves the list with the deletion, so later steps do not change a deleted
            // operation. Voided ones stay in it.
            tracked.softDelete(some);
            live.removeAll(some);
            break;
        case 4:
            live << unannounced.create(values).id;
            ++unannouncedWrites;
            break;
        case 5:
            ++unannouncedWrites;
            providers->categoriesRepositoryProvider.read().update("red", "cafe", cafe,
                                                                  QStringLiteral("Кафе %1").arg(step));
            break;
        default:
            accounts.updateOpening(card, random.bounded(10000));
            ++unannouncedWrites;
            break;
        }
        providers->invalidateLedger();
        providers->categoryListProvider.invalidate();

        const QList<Operation> fresh = TransactionsRepository(db).listLive();
        OperationSelection selection;
        selection.today = "2024-03-09";
        switch (random.bounded(5)) {
        case 0:
            selection.query = "хлеб";
            break;
        case 1:
            // Of the texts written here, only the second category's name contains these letters,
            // and case 5 above keeps renaming it.
            selection.query = "каф";
            break;
        case 2:
            selection.query = "5,00";
            selection.amountMinor = 500;
            break;
        case 3:
            selection.accountId = card;
            selection.period = OperationPeriod::lastMonth;
            break;
        default:
            selection.type = "transfer";
            break;
        }
        OperationSelection everything;
        everything.today = "2024-03-09";
        for (const OperationSelection& s : {everything, selection}) {
            // The page may lie past the end of the selection; the expected side is sliced with the
            // same number, so that case is compared as well.
            const int page = int(random.bounded(3));
            const auto answer = settled(providers->operationPageProvider({page, s}));
            ASSERT_EQ(answer, slicePage(selectOperations(fresh, s), page)) << "step " << step;
        }
        const QString balanceDay = random.bounded(2) ? "2024-03-09" : "2024-02-15";
        ASSERT_EQ(settled(providers->accountListProvider(balanceDay)),
                  AccountsRepository(db).listBalances(balanceDay))
            << "step " << step;
        const auto hints = settled(providers->operationFormHintsProvider);
        ASSERT_TRUE(hints && *hints);
        EXPECT_EQ(descriptionSuggestions(food, (*hints)->descriptions, "expense", "х"),
                  descriptionSuggestions(food, descriptionSourcesOf(fresh), "expense", "х"));
    }
    // The loop asks for up to 18 different pages: three page numbers for each of six selections.
    // The family must drop unwatched ones instead of keeping a member for each key.
    constexpr int kept = FutureFamily<QString, int>::keptUnwatched;
    EXPECT_LE(providers->accountListProvider.memberCount(), kept);
    EXPECT_LE(providers->operationPageProvider.memberCount(), kept) << "pages and searches nobody watches go";
    // An upper bound, not an equality: each unannounced write may cost one full read, while
    // creating, updating, voiding and deleting through the tracked repository may cost none.
    EXPECT_LE(providers->ledgerStoreProvider.read().fullReads(), readsBefore + unannouncedWrites)
        << "announced writes change the snapshot without reading it again";
}
