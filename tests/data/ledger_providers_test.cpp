#include "data/database_provider.h"
#include "support/scoped_data_home.h"
#include "support/wait.h"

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
        providers->accessModeProvider.useThisDevice();
    }

    template <typename Provider> static auto settled(Provider& provider) {
        provider.read();
        EXPECT_TRUE(waitUntil([&] { return !provider.peek().loading; }));
        return provider.peek().data;
    }

    QString cashId() {
        const auto balances = settled(providers->accountListProvider("2024-03-09"));
        return balances.value().first().account.id;
    }

    QString addCategory() {
        return providers->categoriesRepositoryProvider.read()
            .insert({.color = "green", .iconKey = "food", .kind = "expense", .name = "Еда", .sortOrder = 0})
            .id;
    }

    void addExpense(const QString& account, const QString& category, qint64 amount, const QString& day) {
        providers->transactionsRepositoryProvider.read().create({.accountId = account,
                                                                 .amountMinor = amount,
                                                                 .categoryId = category,
                                                                 .happenedMinute = 600,
                                                                 .happenedOn = day,
                                                                 .type = "expense"});
    }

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
    auto& page = providers->operationPageProvider({0, byAmount});
    EXPECT_EQ(settled(page)->total, 1);
    EXPECT_EQ(settled(providers->transactionListProvider)->size(), 1);

    addExpense(cash, food, 15000, "2024-03-09");
    addExpense(cash, food, 999, "2024-03-09");
    EXPECT_EQ(page.peek().data->total, 1) << "nothing watches the database";

    providers->invalidateLedger();
    EXPECT_TRUE(waitUntil([&] { return !page.read().loading && page.peek().data->total == 2; }));
    EXPECT_EQ(settled(providers->transactionListProvider)->size(), 3);
    const auto balances = settled(providers->accountListProvider("2024-03-09"));
    EXPECT_EQ(balances->first().balanceMinor, -(15000 + 15000 + 999));
}

TEST_F(LedgerProviders, RepositoriesAndListsAreMadeAnewWhenTheFileChanges) {
    addCategory();
    EXPECT_EQ(settled(providers->categoryListProvider)->size(), 1);
    std::weak_ptr<CategoriesRepository> before = providers->categoriesRepositoryProvider.shared();

    providers->accessModeProvider.backToSignIn();
    providers->accessModeProvider.useThisDevice();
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
    ASSERT_EQ(settled(ledger)->entries.size(), 1);
    EXPECT_EQ(ledger.peek().data->entries.first().categoryName, "Еда");
    auto& sheet = providers->summarySheetProvider({"2024-03-09", "2024-03-01", "2024-03-09"});
    EXPECT_EQ(settled(sheet)->accounts.first().expenseMinor, 15000);

    addExpense(cash, food, 500, "2024-03-09");
    providers->invalidateLedger();
    EXPECT_TRUE(waitUntil([&] { return !ledger.read().loading && ledger.peek().data->entries.size() == 2; }));
    EXPECT_TRUE(waitUntil([&] {
        return !sheet.read().loading && sheet.peek().data->accounts.first().expenseMinor == 15500;
    }));

    // A new deposit shows in the analytics ledger and in the summary once the accounts are read again.
    AccountValues deposit;
    deposit.name = "Вклад";
    deposit.type = "deposit";
    deposit.currencyCode = "RUB";
    deposit.color = "blue";
    deposit.bankName = "Банк";
    deposit.openingMinor = 100000;
    providers->accountsRepositoryProvider.read().create(deposit);
    providers->accountListProvider.invalidate();
    providers->invalidateReports();
    EXPECT_TRUE(waitUntil([&] { return !ledger.read().loading && ledger.peek().data->deposits.size() == 1; }));
    EXPECT_EQ(ledger.peek().data->deposits.first().balanceMinor, 100000);
    EXPECT_TRUE(waitUntil([&] { return !sheet.read().loading && sheet.peek().data->accounts.size() == 2; }));
}
