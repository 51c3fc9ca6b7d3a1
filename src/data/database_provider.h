#pragma once

#include "core/clock.h"
#include "data/access_controller.h"
#include "data/access_stores.h"
#include "data/accounts_repository.h"
#include "data/categories_repository.h"
#include "data/database/app_database.h"
#include "data/plan_payments_repository.h"
#include "data/recurring_repository.h"
#include "data/run_on_database.h"
#include "data/settings_repository.h"
#include "data/tasks_repository.h"
#include "data/theme_choice_controller.h"
#include "data/transactions_repository.h"
#include "domain/operation_query.h"
#include "state/future_provider.h"
#include "state/notifier.h"
#include "state/provider.h"

class QSettings;

namespace vovavev {

class AppRouter;

struct ProvidersOptions {
    // The system clock when empty.
    std::shared_ptr<const Clock> clock;
    // Under the test runner the identity stores live in memory.
    bool testRun = isTestRun();
    // The preferences file; the user's configuration folder when empty.
    QString preferencesFile;
};

// Every named provider of the program, for its whole life. Screens read, watch (changed()) and
// invalidate them by name: providers.themeChoiceProvider.read(), providers.databaseProvider.invalidate().
// A provider is declared after the providers it watches.
class Providers {
public:
    explicit Providers(ProvidersOptions options = {});
    ~Providers();
    Providers(const Providers&) = delete;
    Providers& operator=(const Providers&) = delete;

    const Clock& clock() const { return *m_clock; }
    std::shared_ptr<const Clock> sharedClock() const { return m_clock; }

    // fn(repository) on the open database's worker; continue with .then(context, ...).
    template <typename Repository, typename Fn>
    auto onDatabase(ValueProvider<Repository>& repository, Fn fn) {
        return runOnDatabase(databaseProvider, repository, std::move(fn));
    }

private:
    std::shared_ptr<QSettings> preferences();
    std::shared_ptr<AppDatabase> openDatabase();

    ProvidersOptions m_options;
    std::shared_ptr<const Clock> m_clock;
    std::shared_ptr<QSettings> m_preferences;

public:
    ValueProvider<AccessStore> accessStoreProvider{[this] {
        return m_options.testRun ? makeMemoryAccessStore() : makePreferencesAccessStore(preferences());
    }};
    ValueProvider<AccountOwnerStore> accountOwnerProvider{[this] {
        return m_options.testRun ? makeMemoryAccountOwnerStore()
                                 : makePreferencesAccountOwnerStore(preferences());
    }};
    ValueProvider<AccountRestoreStore> accountRestoreProvider{[this] {
        return m_options.testRun ? makeMemoryAccountRestoreStore()
                                 : makePreferencesAccountRestoreStore(preferences());
    }};
    ValueProvider<DeviceIdentityStore> deviceIdentityProvider{[this] {
        return m_options.testRun ? makeMemoryDeviceIdentityStore()
                                 : makePreferencesDeviceIdentityStore(preferences());
    }};
    AccessController accessModeProvider{accessStoreProvider};

    ValueProvider<AppDatabase> databaseProvider{[this] { return openDatabase(); }, {&accessModeProvider}};
    ValueProvider<SettingsRepository> settingsRepositoryProvider{
        [this] { return std::make_shared<SettingsRepository>(databaseProvider.read()); },
        {&databaseProvider}};

    ValueProvider<AccountsRepository> accountsRepositoryProvider{
        [this] { return std::make_shared<AccountsRepository>(databaseProvider.read()); },
        {&databaseProvider}};
    ValueProvider<TransactionsRepository> transactionsRepositoryProvider{
        [this] { return std::make_shared<TransactionsRepository>(databaseProvider.read()); },
        {&databaseProvider}};
    ValueProvider<CategoriesRepository> categoriesRepositoryProvider{
        [this] { return std::make_shared<CategoriesRepository>(databaseProvider.read()); },
        {&databaseProvider}};
    ValueProvider<RecurringRepository> recurringRepositoryProvider{
        [this] { return std::make_shared<RecurringRepository>(databaseProvider.read()); },
        {&databaseProvider}};

    // Balances of every account on a day (an ISO day).
    FutureFamily<QString, QList<AccountBalance>> accountListProvider{
        [this](const QString& day) {
            return runOnDatabase(databaseProvider, accountsRepositoryProvider,
                                 [day](AccountsRepository& r) { return r.listBalances(day); });
        },
        {&accountsRepositoryProvider}};
    FutureProvider<QList<BankName>> bankListProvider{
        [this] {
            return runOnDatabase(databaseProvider, accountsRepositoryProvider,
                                 [](AccountsRepository& r) { return r.listBanks(); });
        },
        {&accountsRepositoryProvider}};
    FutureProvider<QList<Operation>> transactionListProvider{
        [this] {
            return runOnDatabase(databaseProvider, transactionsRepositoryProvider,
                                 [](TransactionsRepository& r) { return r.listLive(); });
        },
        {&transactionsRepositoryProvider}};
    FutureFamily<OperationPageQuery, RecordPage<Operation>> operationPageProvider{
        [this](const OperationPageQuery& query) {
            return runOnDatabase(
                databaseProvider, transactionsRepositoryProvider, [query](TransactionsRepository& r) {
                    return slicePage(selectOperations(r.listLive(), query.selection), query.page);
                });
        },
        {&transactionsRepositoryProvider}};
    FutureProvider<QList<Category>> categoryListProvider{
        [this] {
            return runOnDatabase(databaseProvider, categoriesRepositoryProvider,
                                 [](CategoriesRepository& r) { return r.listLive(); });
        },
        {&categoriesRepositoryProvider}};
    FutureFamily<CategoryPageQuery, RecordPage<Category>> categoryPageProvider{
        [this](const CategoryPageQuery& query) {
            return runOnDatabase(
                databaseProvider, categoriesRepositoryProvider,
                [query](CategoriesRepository& r) { return r.pageByKind(query.kind, query.page); });
        },
        {&categoriesRepositoryProvider}};

    // The day plan: tasks and planned payments of a day (ISO), and the pages of a month's payments.
    ValueProvider<TasksRepository> tasksRepositoryProvider{
        [this] { return std::make_shared<TasksRepository>(databaseProvider.read()); }, {&databaseProvider}};
    ValueProvider<PlanPaymentsRepository> planPaymentsRepositoryProvider{
        [this] { return std::make_shared<PlanPaymentsRepository>(databaseProvider.read()); },
        {&databaseProvider}};
    FutureFamily<QString, QList<PlanDayLine>> planDayProvider{
        [this](const QString& day) {
            return runOnDatabase(databaseProvider, tasksRepositoryProvider,
                                 [day](TasksRepository& r) { return r.linesFor(day); });
        },
        {&tasksRepositoryProvider}};
    FutureFamily<QString, QList<PlanPaymentLine>> planPaymentsDayProvider{
        [this](const QString& day) {
            return runOnDatabase(databaseProvider, planPaymentsRepositoryProvider,
                                 [day](PlanPaymentsRepository& r) { return r.linesFor(day); });
        },
        {&planPaymentsRepositoryProvider}};
    FutureFamily<UpcomingQuery, UpcomingPage> upcomingPaymentsProvider{
        [this](const UpcomingQuery& query) {
            return runOnDatabase(
                databaseProvider, planPaymentsRepositoryProvider,
                [query](PlanPaymentsRepository& r) { return r.pageForMonth(query.month, query.page); });
        },
        {&planPaymentsRepositoryProvider}};

    // After any change of operations or balances every list and balance is read again: the operation
    // list and its pages, the balances of every day (and the reconciliation views once they exist).
    void invalidateLedger() {
        transactionListProvider.invalidate();
        operationPageProvider.invalidate();
        accountListProvider.invalidate();
        // A deleted operation opens its planned payment again.
        planPaymentsDayProvider.invalidate();
        upcomingPaymentsProvider.invalidate();
    }

    ThemeChoiceController themeChoiceProvider{accessModeProvider, databaseProvider,
                                              settingsRepositoryProvider};

    // The router is a window object: the window side sets its factory at start (installAppRouter).
    ValueProvider<AppRouter> appRouterProvider;
};

} // namespace vovavev
