/*
 * Runs whole instances of the program inside one test process, with their files in a folder and
 * their requests going to a server on a loopback port. A Device builds its Providers over that
 * folder, and its helpers pass work through those providers and turn the futures into plain values
 * with resultOf, so a test reads as a sequence of finished steps. Restarting replaces the
 * Providers and keeps the folder, which is how a test sees what survives a run. The fixture holds
 * the server and takes a Device from the code letter through the forced password change to account
 * mode.
 */
#pragma once

// One program instance (its own data folder and preferences) for the tests that run the account flows
// against a server on a loopback port, and the fixture that signs a device up on the real server.
#include "data/backup_repository.h"
#include "data/categories_repository.h"
#include "data/database/app_database.h"
#include "data/database_provider.h"
#include "domain/account_settings.h"
#include "server_harness.h"
#include "sync_support.h"

#include <QSettings>
#include <QTemporaryDir>

namespace vovavev::test {

// The password signUp leaves on the account, so later logins in a test use it. Its letters are not
// ASCII, so it also goes through text encoding on the way to the server.
inline const QString kPassword = QStringLiteral("длинный пароль");

// One program: its own data folder and preferences file, talking to the test server.
class Device {
public:
    // With no folder given the device lives in its own temporary one, removed with it. A given
    // folder is used as it is and outlives the device, so a later Device can be started over the
    // same files.
    Device(int port, QString deviceId, const QString& folder = {}, std::shared_ptr<const Clock> clock = {})
        : m_id(std::move(deviceId)), m_folder(folder.isEmpty() ? m_dir.path() : folder),
          m_clock(std::move(clock)) {
        start(port);
    }

    // Another run of the program over the same files: the session is gone, the preferences stay.
    void restart() {
        const int port = m_port;
        // The old Providers must go first: start() builds the new object before the assignment
        // drops the previous one, so without this two instances would briefly work over the same
        // files.
        m_providers.reset();
        start(port);
    }

    Providers& p() { return *m_providers; }
    AccessController& access() { return m_providers->accessModeProvider; }
    AccessMode mode() { return access().read(); }
    const QString& id() const { return m_id; }
    QString folder() const { return m_folder; }
    QString accountFile() const { return m_folder + "/vovavev-account.sqlite"; }

    // An empty outcome means the login succeeded, as signUp's checks rely on.
    AccessController::Outcome login(const QString& login, const QString& password) {
        return resultOf(access().login(m_id, QStringLiteral("Устройство ") + m_id, login, password));
    }
    void sync() { resultOf(p().accountSyncProvider.sync()); }

    // Every row of the open database, as a backup document without its moment.
    BackupDocument openRows() {
        return resultOf(p().onDatabase(p().backupRepositoryProvider, [](BackupRepository& r) {
            BackupDocument document = r.snapshot();
            document.exportedAt = {};
            return document;
        }));
    }
    // The account file's rows, read on a connection of the test's own (none when it has no settings row).
    std::optional<BackupDocument> accountFileRows() {
        // A separate object over the file, so the result shows what was really written there and
        // not what the running program holds in memory.
        AppDatabase db(accountFile());
        const Settings& settings = db.settings();
        if (!db.select(settings).one())
            return std::nullopt;
        BackupDocument document = BackupRepository(db).snapshot();
        document.exportedAt = {};
        return document;
    }

    // Makes a new category and a new account on each call, then the operation that joins them, and
    // returns the operation's id.
    QString addIncome(const QString& account, qint64 amountMinor) {
        const Category category =
            resultOf(p().onDatabase(p().categoriesRepositoryProvider, [](CategoriesRepository& r) {
                return r.insert({.color = "green", .iconKey = "work", .kind = "income", .name = "Зарплата"});
            }));
        const Account created =
            resultOf(p().onDatabase(p().accountsRepositoryProvider, [account](AccountsRepository& r) {
                return r.create({.bankName = "Банк",
                                 .color = "blue",
                                 .currencyCode = "RUB",
                                 .name = account,
                                 .type = "card"});
            }));
        // Runs last because it needs the ids of the two rows above. Capturing them by reference is
        // fine, since resultOf has the finished operation before these locals go.
        const Operation operation =
            resultOf(p().onDatabase(p().transactionsRepositoryProvider,
                                    [&created, &category, amountMinor](TransactionsRepository& r) {
                                        return r.create({.accountId = created.id,
                                                         .amountMinor = amountMinor,
                                                         .categoryId = category.id,
                                                         .happenedMinute = 600,
                                                         .happenedOn = "2024-05-01",
                                                         .type = "income"});
                                    }));
        // The rows were written straight through the repositories, so the providers have to be
        // told that operations changed.
        p().invalidate(WriteGroup::operations);
        return operation.id;
    }
    // Runs fn on the open database with the given repository and returns its plain result; fn
    // takes that repository by reference.
    template <typename Repository, typename Fn> auto on(ValueProvider<Repository>& repository, Fn fn) {
        return resultOf(p().onDatabase(repository, std::move(fn)));
    }
    QStringList liveAccountNames() {
        QStringList names;
        for (const Account& account :
             on(p().accountsRepositoryProvider, [](AccountsRepository& r) { return r.liveAccounts(); }))
            names.append(account.name);
        return names;
    }
    QStringList bankNames() {
        QStringList names;
        for (const BankName& bank :
             on(p().accountsRepositoryProvider, [](AccountsRepository& r) { return r.listBanks(); }))
            names.append(bank.name);
        return names;
    }
    QStringList categoryNames() {
        QStringList names;
        for (const Category& category :
             on(p().categoriesRepositoryProvider, [](CategoriesRepository& r) { return r.listLive(); }))
            names.append(category.name);
        return names;
    }
    SyncStatus syncStatus() { return p().accountSyncProvider.read(); }
    QList<Operation> operations() {
        return resultOf(p().onDatabase(p().transactionsRepositoryProvider,
                                       [](TransactionsRepository& r) { return r.listLive(); }));
    }

private:
    void start(int port) {
        m_port = port;
        ProvidersOptions options;
        options.testRun = false;
        options.preferencesFile = m_folder + "/vovavev.conf";
        options.dataFolder = m_folder;
        options.clock = m_clock;
        ApiClientOptions api;
        api.baseUrl = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
        options.api = api;
        m_providers = std::make_unique<Providers>(options);
    }

    // The order of the members matters: m_folder is initialised from m_dir's path, and
    // m_providers, being last, is destroyed first, before the temporary folder is removed.
    QTemporaryDir m_dir;
    QString m_id;
    QString m_folder;
    std::shared_ptr<const Clock> m_clock;
    int m_port = 0;
    std::unique_ptr<Providers> m_providers;
};

// The initial password that registration showed on the device, read from its notice.
inline QString initialPassword(Device& device) {
    const QString notice = device.p().accessNoticeProvider.read().value_or(QString());
    const QString start = QStringLiteral("Начальный пароль: ");
    const qsizetype at = notice.indexOf(start);
    if (at < 0)
        return {};
    // Takes the text between the label and the next full stop: "Начальный пароль: abc123. Дальше"
    // gives "abc123". The password itself must therefore hold no full stop. A missing notice or
    // label gives an empty string above.
    return notice.mid(at + start.size()).section(u'.', 0, 0);
}

class AccountFlow : public ::testing::Test {
protected:
    // Registered through the code letter and signed in on the device with its own password.
    void signUp(Device& device, const QString& login, const QString& email) {
        // A failed ASSERT leaves only signUp, not the test that called it, so the caller goes on
        // unless it checks for fatal failures itself.
        ASSERT_EQ(resultOf(device.access().requestCode(email, login)), std::nullopt);
        const std::string code = server::test::sixDigitsIn(server.mailer().lastTo(email.toStdString()).body);
        ASSERT_EQ(resultOf(device.access().confirmCode(QString::fromStdString(code))), std::nullopt);
        ASSERT_EQ(device.login(login, initialPassword(device)), std::nullopt);
        // The initial password only opens a session that still has to change it; account mode
        // comes after the change below.
        ASSERT_EQ(device.mode(), AccessMode::mustChange);
        ASSERT_EQ(resultOf(device.access().changePassword(kPassword, kPassword)), std::nullopt);
        ASSERT_EQ(device.mode(), AccessMode::account);
    }
    server::test::ServerHarness server;
};

} // namespace vovavev::test
