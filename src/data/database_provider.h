#pragma once

#include "core/clock.h"
#include "data/access_controller.h"
#include "data/access_stores.h"
#include "data/account_entry.h"
#include "data/account_sync.h"
#include "data/accounts_repository.h"
#include "data/api_client.h"
#include "data/budgets_repository.h"
#include "data/categories_repository.h"
#include "data/ledger_store.h"
#include "data/plan_payments_repository.h"
#include "data/recurring_repository.h"
#include "data/run_on_database.h"
#include "data/settings_repository.h"
#include "data/tasks_repository.h"
#include "data/theme_choice_controller.h"
#include "data/transactions_repository.h"
#include "domain/analytics.h"
#include "domain/ledger_hints.h"
#include "domain/operation_query.h"
#include "domain/summary.h"
#include "state/future_provider.h"
#include "state/notifier.h"
#include "state/provider.h"

#include <array>
#include <iterator>
#include <vector>

class QSettings;

namespace vovavev {

class AppDatabase;
class AppRouter;
class BackupFiles;
class ExportFiles;
class BackupRepository;

// The kinds of write after which providers read again (Providers::invalidate). Every provider that holds
// read data belongs to at least one group (a test holds it so), so reading everything again after the
// whole database changed is invalidating every group.
enum class WriteGroup { operations, accounts, categories, banks, facts, plan, recurring, budgets, settings };
inline constexpr WriteGroup allWriteGroups[] = {
    WriteGroup::operations, WriteGroup::accounts, WriteGroup::categories,
    WriteGroup::banks,      WriteGroup::facts,    WriteGroup::plan,
    WriteGroup::recurring,  WriteGroup::budgets,  WriteGroup::settings,
};

struct ProvidersOptions {
    // The system clock when empty.
    std::shared_ptr<const Clock> clock;
    // Under the test runner the identity stores live in memory.
    bool testRun = isTestRun();
    // The preferences file; the user's configuration folder when empty.
    QString preferencesFile;
    // The account server's client as it is, address included; else the address comes from
    // VOVAVEV_SERVER_URL, the "server_url" preference or the default.
    std::optional<ApiClientOptions> api;
    // The folder of the database files; the application-support folder when empty. Tests run two
    // devices in one process this way.
    QString dataFolder;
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

    // One provider of a write group; whenRead: it computes again only when it is next read.
    struct GroupMember {
        ProviderBase* provider;
        bool whenRead = false;
        // Its values hold a ledger snapshot: one nobody reads again is let go at the write, so that the
        // old ledger does not stay in memory beside the new one.
        bool releasesStale = false;
    };
    const std::vector<GroupMember>& groupMembers(WriteGroup group) const {
        return m_groups[std::size_t(group)];
    }
    // Every provider made with the container, in the order they were declared.
    const std::vector<ProviderBase*>& allProviders() const { return m_collection.providers(); }

    // The preferences file (QSettings), opened on first use.
    std::shared_ptr<QSettings> preferences();

private:
    void defineWriteGroups();
    std::shared_ptr<AppDatabase> openDatabase();
    std::shared_ptr<AppDatabase> openAccountFile();
    ApiClientOptions apiOptions();
    QFuture<BudgetSheet> computeBudgetSheet(const QString& today);
    QFuture<QList<AccountDevice>> accountDevices();

    // First, so that it sees every provider below being made.
    ProviderCollection m_collection;
    ProvidersOptions m_options;
    std::shared_ptr<const Clock> m_clock;
    std::array<std::vector<GroupMember>, std::size(allWriteGroups)> m_groups;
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
    ValueProvider<ServerAddressStore> serverAddressProvider{[this] {
        return m_options.testRun ? makeMemoryServerAddressStore()
                                 : makePreferencesServerAddressStore(preferences());
    }};
    // Made anew when the server address changes (invalidate it after writing serverAddressProvider).
    ValueProvider<ApiClient> apiClientProvider{[this] { return std::make_shared<ApiClient>(apiOptions()); },
                                               {&serverAddressProvider}};
    ValueProvider<AccountDatabaseOpener> accountDatabaseOpenerProvider{
        [this] { return std::make_shared<AccountDatabaseOpener>([this] { return openAccountFile(); }); }};
    ValueProvider<AccountEntry> accountEntryProvider{[this] {
        return std::make_shared<AccountEntry>(apiClientProvider, accountDatabaseOpenerProvider.read());
    }};
    PendingRegistrationNotifier pendingRegistrationProvider;
    AccessNoticeNotifier accessNoticeProvider;
    AccessController accessModeProvider{{accessStoreProvider, accountOwnerProvider, accountRestoreProvider,
                                         apiClientProvider, accountEntryProvider, pendingRegistrationProvider,
                                         accessNoticeProvider}};
    // The account's devices as the server lists them; empty outside account mode or without a token.
    FutureProvider<QList<AccountDevice>> accountDevicesProvider{[this] { return accountDevices(); },
                                                                {&accessModeProvider, &apiClientProvider}};

    ValueProvider<AppDatabase> databaseProvider{[this] { return openDatabase(); }, {&accessModeProvider}};
    ValueProvider<SettingsRepository> settingsRepositoryProvider{
        [this] { return std::make_shared<SettingsRepository>(databaseProvider.read()); },
        {&databaseProvider}};

    ValueProvider<AccountsRepository> accountsRepositoryProvider{
        [this] { return std::make_shared<AccountsRepository>(databaseProvider.read()); },
        {&databaseProvider}};
    // The ledger snapshot of the open database, kept on its worker; operation writes update it.
    ValueProvider<LedgerStore> ledgerStoreProvider{
        [this] { return std::make_shared<LedgerStore>(databaseProvider.read()); }, {&databaseProvider}};
    ValueProvider<TransactionsRepository> transactionsRepositoryProvider{
        [this] {
            return std::make_shared<TransactionsRepository>(databaseProvider.read(),
                                                            ledgerStoreProvider.shared());
        },
        {&ledgerStoreProvider}};
    ValueProvider<CategoriesRepository> categoriesRepositoryProvider{
        [this] { return std::make_shared<CategoriesRepository>(databaseProvider.read()); },
        {&databaseProvider}};
    ValueProvider<RecurringRepository> recurringRepositoryProvider{
        [this] { return std::make_shared<RecurringRepository>(databaseProvider.read()); },
        {&databaseProvider}};
    ValueProvider<BudgetsRepository> budgetsRepositoryProvider{
        [this] { return std::make_shared<BudgetsRepository>(databaseProvider.read()); }, {&databaseProvider}};

    // Every live operation in display order, compact and shared: what lists, balances and reports read
    // (see LedgerSnapshot for how to go through it). Made on the database worker; after a write of
    // operations it changes only for the rows the write touched.
    FutureProvider<std::shared_ptr<const LedgerSnapshot>> ledgerSnapshotProvider{
        [this] {
            return runOnDatabase(databaseProvider, ledgerStoreProvider,
                                 [](LedgerStore& store) { return store.snapshot(); });
        },
        {&ledgerStoreProvider}};

    // Balances of every account on a day (an ISO day).
    FutureFamily<QString, QList<AccountBalance>> accountListProvider{
        [this](const QString& day) {
            std::shared_ptr<LedgerStore> ledger = ledgerStoreProvider.shared();
            // Kept by the store and moved by each save's amounts.
            return runOnDatabase(databaseProvider, accountsRepositoryProvider,
                                 [day, ledger](AccountsRepository& r) {
                                     ledger->snapshot(); // the local user's rows first
                                     return ledger->balances(r.liveAccounts(), day, r.balanceFacts());
                                 });
        },
        {&accountsRepositoryProvider, &ledgerStoreProvider}};
    FutureProvider<QList<BankName>> bankListProvider{
        [this] {
            return runOnDatabase(databaseProvider, accountsRepositoryProvider,
                                 [](AccountsRepository& r) { return r.listBanks(); });
        },
        {&accountsRepositoryProvider}};
    // The whole list as records; screens read pages and the snapshot instead.
    FutureProvider<QList<Operation>> transactionListProvider{
        [this] {
            return runOnDatabase(databaseProvider, ledgerStoreProvider,
                                 [](LedgerStore& store) { return store.snapshot()->operations(); });
        },
        {&ledgerStoreProvider}};
    FutureFamily<OperationPageQuery, RecordPage<Operation>> operationPageProvider{
        [this](const OperationPageQuery& query) {
            return runOnDatabase(databaseProvider, ledgerStoreProvider, [query](LedgerStore& store) {
                return selectPage(*store.snapshot(), query);
            });
        },
        {&ledgerStoreProvider}};
    // Description suggestions and recent categories of the operation form.
    FutureProvider<std::shared_ptr<const OperationFormHints>> operationFormHintsProvider{
        [this] {
            return runOnDatabase(databaseProvider, ledgerStoreProvider,
                                 [](LedgerStore& store) { return store.formHints(); });
        },
        {&ledgerStoreProvider}};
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

    // The reports: every live operation as an analytics entry with the deposits' balances of a day, and
    // the summary of some days with the accounts as on a day; both from the ledger snapshot.
    FutureFamily<QString, AnalyticsLedger> analyticsLedgerProvider{
        [this](const QString& day) {
            std::shared_ptr<LedgerStore> ledger = ledgerStoreProvider.shared();
            return runOnDatabase(databaseProvider, accountsRepositoryProvider,
                                 [day, ledger](AccountsRepository& r) {
                                     const auto snapshot = ledger->snapshot();
                                     return analyticsLedgerOf(snapshot, r.listBalances(day, *snapshot));
                                 });
        },
        {&accountsRepositoryProvider, &ledgerStoreProvider}};
    FutureFamily<SummaryQuery, SummarySheet> summarySheetProvider{
        [this](const SummaryQuery& query) {
            std::shared_ptr<LedgerStore> ledger = ledgerStoreProvider.shared();
            return runOnDatabase(databaseProvider, accountsRepositoryProvider,
                                 [query, ledger](AccountsRepository& r) {
                                     const auto snapshot = ledger->snapshot();
                                     return summarySheetOf(r.listBalances(query.accountsDay, *snapshot),
                                                           *snapshot, query.from, query.to);
                                 });
        },
        {&accountsRepositoryProvider, &ledgerStoreProvider}};
    FutureProvider<QList<RecurringRuleView>> recurringRulesProvider{
        [this] {
            return runOnDatabase(databaseProvider, recurringRepositoryProvider,
                                 [](RecurringRepository& r) { return r.listLive(); });
        },
        {&recurringRepositoryProvider}};
    // The budgets of the month of a day (an ISO day, today).
    FutureFamily<QString, BudgetSheet> budgetSheetProvider{
        [this](const QString& today) { return computeBudgetSheet(today); },
        {&accountsRepositoryProvider, &ledgerStoreProvider, &budgetsRepositoryProvider}};
    FutureFamily<ReconciliationSpan, QList<ReconciliationLine>> reconciliationProvider{
        [this](const ReconciliationSpan& span) {
            std::shared_ptr<LedgerStore> ledger = ledgerStoreProvider.shared();
            return runOnDatabase(databaseProvider, accountsRepositoryProvider,
                                 [span, ledger](AccountsRepository& r) {
                                     return r.listReconciliation(span.start, span.end, *ledger->snapshot());
                                 });
        },
        {&accountsRepositoryProvider, &ledgerStoreProvider}};
    // The spending of the week that ends on a day (none unless it is a Sunday with a counted balance).
    FutureFamily<QString, std::optional<SundayWeekView>> reconciliationWeekProvider{
        [this](const QString& day) {
            return runOnDatabase(databaseProvider, accountsRepositoryProvider,
                                 [day](AccountsRepository& r) { return r.weekFor(day); });
        },
        {&accountsRepositoryProvider}};

    // What reads again after a write, one group per kind of write. The screen that wrote (through
    // writeOnDatabase) and tests that write behind the screens name the group:
    //     providers.invalidate(WriteGroup::accounts);
    void invalidate(WriteGroup group) {
        for (const GroupMember& member : groupMembers(group)) {
            member.provider->refresh(member.whenRead);
            if (member.releasesStale)
                member.provider->releaseStale();
        }
    }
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
    // list and its pages, the balances of every day, the reports, the budgets and the reconciliation views.
    void invalidateLedger() { invalidate(WriteGroup::operations); }
    void invalidateOperations() { invalidate(WriteGroup::operations); }

    // The exchange of the open account database that the window's lifecycle changes start.
    AccountSyncController accountSyncProvider{accessModeProvider, databaseProvider, accountRestoreProvider,
                                              accountEntryProvider, m_clock};

    ThemeChoiceController themeChoiceProvider{accessModeProvider, databaseProvider,
                                              settingsRepositoryProvider};

    // Made in the constructor, which keeps the backup format's headers out of this one.
    ValueProvider<BackupRepository> backupRepositoryProvider;
    // The system file dialogs, which the window side sets at start (installSystemFileDialogs); tests set
    // their own.
    ValueProvider<BackupFiles> backupFilesProvider;
    // Where exports (the CSV of the operation list) are saved; set the same way.
    ValueProvider<ExportFiles> exportFilesProvider;

    // The router is a window object: the window side sets its factory at start (installAppRouter).
    ValueProvider<AppRouter> appRouterProvider;
};

} // namespace vovavev
