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
    accessModeProvider.start();
    // An exchange replaced the open account database under the screens: they read it again.
    accountSyncProvider.setAfterExchange([this] { refreshLocalLists(*this); });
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
    if (!m_options.dataFolder.isEmpty())
        return std::make_shared<AppDatabase>(
            QDir(m_options.dataFolder).filePath(QStringLiteral("vovavev-account.sqlite")), m_clock);
    return openAccountDatabase(m_clock);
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
    std::shared_ptr<TransactionsRepository> operations = transactionsRepositoryProvider.shared();
    std::shared_ptr<BudgetsRepository> budgets = budgetsRepositoryProvider.shared();
    return databaseProvider.read().run([=] {
        QStringList currencies;
        for (const Account& account : accounts->liveAccounts())
            currencies.append(account.currencyCode);
        return budgetSheetOf(today, currencies, operations->listLive(), budgets->listLive());
    });
}

} // namespace vovavev
