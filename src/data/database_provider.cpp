#include "data/database_provider.h"

#include "data/backup_files.h"
#include "data/backup_repository.h"
#include "data/database/app_database.h"
#include "data/local_lists.h"

#include <QDir>
#include <QSettings>

namespace vovavev {

Providers::Providers(ProvidersOptions options)
    : m_options(std::move(options)),
      m_clock(m_options.clock ? m_options.clock : std::make_shared<const SystemClock>()) {
    backupRepositoryProvider.setFactory(
        [this] { return std::make_shared<BackupRepository>(databaseProvider.read()); });
    backupRepositoryProvider.watch(databaseProvider);
    defineWriteGroups();
    m_collection.stop();
    accessModeProvider.start();
    // An exchange replaced the open account database under the screens: they read it again.
    accountSyncProvider.setAfterExchange([this] { refreshLocalLists(*this); });
}

void Providers::defineWriteGroups() {
    auto define = [this](WriteGroup group, std::vector<GroupMember> members) {
        m_groups[std::size_t(group)] = std::move(members);
    };
    // After any change of operations or balances: the operation list and its pages, the balances of every
    // day, the reports, the budgets and the reconciliation views; only what is read again is worked out
    // again, from the snapshot the write left behind. A deleted operation opens its planned payment again.
    const std::vector<GroupMember> ledger = {
        {&ledgerSnapshotProvider, true, true},
        {&transactionListProvider, true, true},
        {&operationFormHintsProvider, true},
        {&operationPageProvider},
        {&accountListProvider},
        {&budgetSheetProvider},
        {&reconciliationProvider},
        {&reconciliationWeekProvider},
        {&analyticsLedgerProvider, false, true},
        {&summarySheetProvider},
        {&planPaymentsDayProvider},
        {&upcomingPaymentsProvider},
    };
    auto with = [](std::vector<GroupMember> members, const std::vector<GroupMember>& more) {
        members.insert(members.end(), more.begin(), more.end());
        return members;
    };
    define(WriteGroup::operations, ledger);
    // Accounts and categories also name the rules that use them.
    define(WriteGroup::accounts, with(ledger, {{&recurringRulesProvider}}));
    define(WriteGroup::categories, with({{&categoryListProvider}, {&categoryPageProvider}},
                                        with(ledger, {{&recurringRulesProvider}})));
    define(WriteGroup::banks, {{&bankListProvider}});
    // Reconciliation facts anchor balances.
    define(WriteGroup::facts,
           {{&accountListProvider}, {&reconciliationProvider}, {&reconciliationWeekProvider}});
    define(WriteGroup::plan, {{&planDayProvider}, {&planPaymentsDayProvider}, {&upcomingPaymentsProvider}});
    define(WriteGroup::recurring, {{&recurringRulesProvider}});
    define(WriteGroup::budgets, {{&budgetSheetProvider}});
    define(WriteGroup::settings, {{&themeChoiceProvider}});
}

QFuture<QList<AccountDevice>> Providers::accountDevices() {
    const QString token = accessModeProvider.accessToken();
    if (accessModeProvider.read() != AccessMode::account || token.isEmpty())
        return QtFuture::makeReadyFuture(QList<AccountDevice>());
    return apiClientProvider.read().devices(token);
}

Providers::~Providers() = default;

std::shared_ptr<QSettings> Providers::preferences() {
    if (!m_preferences)
        m_preferences = openPreferences(m_options.preferencesFile.isEmpty() ? preferencesFilePath()
                                                                            : m_options.preferencesFile);
    return m_preferences;
}

std::shared_ptr<AppDatabase> Providers::openDatabase() {
    // The account's data lives in its own file, so signing in never mixes it with this device's data.
    if (accessModeProvider.read() == AccessMode::account)
        return openAccountFile();
    if (!m_options.dataFolder.isEmpty())
        return std::make_shared<AppDatabase>(
            QDir(m_options.dataFolder).filePath(QStringLiteral("vovavev.sqlite")), m_clock);
    return openAppDatabase(m_clock);
}

std::shared_ptr<AppDatabase> Providers::openAccountFile() {
    if (m_options.dataFolder.isEmpty())
        return openAccountDatabase(m_clock);
    auto database = std::make_shared<AppDatabase>(
        QDir(m_options.dataFolder).filePath(QStringLiteral("vovavev-account.sqlite")), m_clock);
    database->setKeepsDeletions(true);
    database->setTracksSync(true);
    return database;
}

ApiClientOptions Providers::apiOptions() {
    if (m_options.api)
        return *m_options.api;
    ApiClientOptions options;
    options.baseUrl =
        serverUrlFrom(qEnvironmentVariable("VOVAVEV_SERVER_URL"), serverAddressProvider.read().read());
    return options;
}

QFuture<BudgetSheet> Providers::computeBudgetSheet(const QString& today) {
    std::shared_ptr<AccountsRepository> accounts = accountsRepositoryProvider.shared();
    std::shared_ptr<LedgerStore> ledger = ledgerStoreProvider.shared();
    std::shared_ptr<BudgetsRepository> budgets = budgetsRepositoryProvider.shared();
    return databaseProvider.read().run([=] {
        QStringList currencies;
        for (const Account& account : accounts->liveAccounts())
            currencies.append(account.currencyCode);
        return budgetSheetOf(today, currencies, *ledger->snapshot(), budgets->listLive());
    });
}

} // namespace vovavev
