// Two program instances (each with its own data folder and preferences) and the real sync server on a
// loopback port: registration, sign-in, the exchange of the ledger, and every way out of an account.
#include "account_device.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <set>

using namespace vovavev;
using namespace vovavev::test;
using Json = nlohmann::ordered_json;

// One device passes through the access modes in order: gate without a session, mustChange after
// signing in with the issued password, account once the user has set a password, and gate again
// after a restart. Each step relies on the state left by the one before it, so the calls cannot be
// reordered.
TEST_F(AccountFlow, RegistrationSignInAndThePasswordChangeOpenTheAccountDatabase) {
    Device device(server.port(), "device-a");
    EXPECT_EQ(device.mode(), AccessMode::gate);

    // Refused before any call: nothing reaches the server's outbox.
    EXPECT_EQ(resultOf(device.access().requestCode("not-an-address", "anna01")), "Укажите почту");
    // Each refusal comes from one bad argument. Above, the login is fine and the address is not;
    // here the address is fine and a login of two letters is too short, so the message shows which
    // check answered.
    EXPECT_EQ(resultOf(device.access().requestCode("anna@example.ru", "ab")), "Укажите логин");
    // confirmCode takes no login, so it depends on the pending registration that a successful
    // requestCode stores. Both requests above were refused, nothing is pending, and a code of six
    // digits still gets the message about a missing login.
    EXPECT_EQ(resultOf(device.access().confirmCode("123456")), "Укажите логин");
    EXPECT_TRUE(server.mailer().letters().empty());

    EXPECT_EQ(resultOf(device.access().requestCode(" Anna@Example.ru ", "Anna01")), std::nullopt);
    EXPECT_EQ(device.p().pendingRegistrationProvider.read(),
              (PendingRegistration{"anna@example.ru", "anna01"}));
    // A code of the wrong length and a wrong code of six digits get the same answer. Two failed
    // attempts do not use up the registration: the real code from the letter is still accepted
    // afterwards.
    EXPECT_EQ(resultOf(device.access().confirmCode("12345")), "Код неверный или устарел");
    EXPECT_EQ(resultOf(device.access().confirmCode("000000")), "Код неверный или устарел");
    const std::string code = server::test::sixDigitsIn(server.mailer().lastTo("anna@example.ru").body);
    EXPECT_EQ(resultOf(device.access().confirmCode(QString::fromStdString(code))), std::nullopt);
    const QString notice = device.p().accessNoticeProvider.read().value_or(QString());
    // The notice carries the initial password between two fixed pieces of text, so only its
    // beginning and its end are compared here.
    EXPECT_TRUE(notice.startsWith("Регистрация подтверждена. Начальный пароль: ")) << notice.toStdString();
    EXPECT_TRUE(notice.endsWith(". После входа задайте свой.")) << notice.toStdString();
    const QString initial = initialPassword(device);

    // A login of four letters is refused for its form, with a different message from the one for a
    // wrong password. A device name made of spaces counts as missing in the same way, even though
    // the login and password next to it are right.
    EXPECT_EQ(device.login("anna", initial), "Укажите логин");
    EXPECT_EQ(resultOf(device.access().login("device-a", "   ", "anna01", initial)),
              "Укажите название устройства");
    EXPECT_EQ(device.login("anna01", "не тот"), "Неверный логин или пароль");
    EXPECT_EQ(device.mode(), AccessMode::gate);
    // The login is matched without regard to case. The password is the issued one, so the session
    // opens in mustChange and the account is not usable until changePassword succeeds.
    EXPECT_EQ(device.login("ANNA01", initial), std::nullopt);
    EXPECT_EQ(device.mode(), AccessMode::mustChange);
    // The mismatch is reported and leaves the mode as it was, so the user can try again without a
    // new sign-in. The accepted change then moves the device to account mode by itself, with no
    // second login.
    EXPECT_EQ(resultOf(device.access().changePassword("короткий", "другой")), "Пароли не совпадают");
    EXPECT_EQ(device.mode(), AccessMode::mustChange);
    EXPECT_EQ(resultOf(device.access().changePassword(kPassword, kPassword)), std::nullopt);
    EXPECT_EQ(device.mode(), AccessMode::account);

    const QString userId = device.access().session()->userId;
    EXPECT_FALSE(userId.isEmpty());
    // The preferences are read through a separate QSettings on the same file, so the check covers
    // what is on disk and not a value held in memory. The test about another user on the device
    // relies on this stored owner.
    EXPECT_EQ(QSettings(device.folder() + "/vovavev.conf", QSettings::IniFormat).value("account_user_id"),
              userId);
    // The open database is now the account's own file, not the local vovavev.sqlite that is used
    // outside an account.
    EXPECT_EQ(device.p().databaseProvider.read().filePath(), device.accountFile());
    // An empty account: the exchange sent nothing and stored the server's empty state.
    EXPECT_TRUE(device.openRows().accounts.empty());
    // No password or token is kept between runs.
    QFile preferences(device.folder() + "/vovavev.conf");
    // The raw bytes are searched because a lookup by key would miss a secret stored under another
    // name. The ASSERT matters: a file that could not be opened would read as empty, and both
    // negative checks below would pass without testing anything.
    ASSERT_TRUE(preferences.open(QIODevice::ReadOnly));
    const QByteArray stored = preferences.readAll();
    EXPECT_FALSE(stored.contains(kPassword.toUtf8()));
    EXPECT_FALSE(stored.contains(device.access().accessToken().toUtf8()));

    // The owner's id outlives the restart but the token does not, so the device starts at the gate
    // and needs the password. This sign-in goes straight to account mode, because the initial
    // password has already been replaced.
    device.restart();
    EXPECT_EQ(device.mode(), AccessMode::gate);
    EXPECT_EQ(device.login("anna01", kPassword), std::nullopt);
    EXPECT_EQ(device.mode(), AccessMode::account);
}

TEST_F(AccountFlow, TwoDevicesSeeTheSameLedgerAndADeletionTravelsBack) {
    Device first(server.port(), "device-a");
    Device second(server.port(), "device-b");
    signUp(first, "anna01", "anna@example.ru");
    ASSERT_EQ(second.login("anna01", kPassword), std::nullopt);
    // The second device skips mustChange: signUp has already replaced the initial password on the
    // first one, and that state belongs to the account, not to the device.
    ASSERT_EQ(second.mode(), AccessMode::account);

    const QString id = first.addIncome("Карта", 150000);
    // The order of the exchanges matters: the first device has to send the income before the
    // second one asks for it. The other way round, the second would still see an empty list.
    first.sync();
    second.sync();
    QList<Operation> seen = second.operations();
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].id, id);
    EXPECT_EQ(seen[0].amountMinor, 150000);
    // Whole documents are compared, not just the operation, so ids, stamps and the account created
    // along with the income must arrive unchanged as well.
    EXPECT_EQ(second.openRows(), first.openRows());

    // The deletion is made on the device that did not create the row, to show that either side may
    // delete. resultOf waits for the database job, so the row is marked before the exchange below
    // collects the changes.
    resultOf(second.p().onDatabase(second.p().transactionsRepositoryProvider,
                                   [id](TransactionsRepository& r) { r.softDelete(id); }));
    second.sync();
    first.sync();
    // operations() leaves a deleted row out, while openRows() still returns it with deletedAt
    // filled in. The row has to stay as a mark of the deletion; if it simply disappeared, an
    // exchange would have nothing to pass on to the other device.
    EXPECT_TRUE(first.operations().isEmpty());
    const BackupDocument rows = first.openRows();
    ASSERT_EQ(rows.transactions.size(), 1u);
    EXPECT_FALSE(rows.transactions[0]["deletedAt"].is_null());
    EXPECT_EQ(second.openRows(), rows);
    EXPECT_EQ(first.p().accountSyncProvider.read().failure, std::nullopt);
    EXPECT_TRUE(first.p().accountSyncProvider.read().lastSuccess.has_value());
}

TEST_F(AccountFlow, AThemeChosenOnOneDeviceSurvivesTheExchangeAndTheNewerChoiceWins) {
    Device first(server.port(), "device-a");
    Device second(server.port(), "device-b");
    signUp(first, "anna01", "anna@example.ru");
    ASSERT_EQ(second.login("anna01", kPassword), std::nullopt);
    // Saves the theme through the settings repository and waits for the job, so that the choice is
    // stored before the next exchange starts.
    auto choose = [](Device& device, const QString& theme) {
        resultOf(device.p().onDatabase(device.p().settingsRepositoryProvider,
                                       [theme](SettingsRepository& r) { r.saveTheme(theme); }));
    };

    choose(first, "dark");
    first.sync();
    EXPECT_EQ(first.openRows().settings.theme, "dark");
    second.sync();
    EXPECT_EQ(second.openRows().settings.theme, "dark");
    // Having taken the server's settings, the second device sends them back without winning over anything.
    second.sync();
    EXPECT_EQ(second.openRows().settings.theme, "dark");

    // A later choice on the second device wins; an exchange of the first with its older stamp changes
    // nothing on the server.
    choose(second, "light");
    // At this moment "light" exists only on the second device and the server still holds "dark".
    // The first device's exchange must not renew the stamp of its "dark"; if it did, the second
    // device's "light" would look older and lose. The first device then receives "light" at its
    // next exchange.
    first.sync();
    second.sync();
    EXPECT_EQ(second.openRows().settings.theme, "light");
    first.sync();
    EXPECT_EQ(first.openRows().settings.theme, "light");

    // The theme chosen while a restore waits is not sent: the server's comes back.
    choose(first, "dark");
    // The flag has to be set before the exchange. Without it, this "dark", being the newest
    // choice, would be sent and would win, just as "light" did above.
    first.p().accountRestoreProvider.read().mark();
    first.sync();
    EXPECT_EQ(first.openRows().settings.theme, "light");
}

TEST_F(AccountFlow, RemovingADeviceSignsItOutAtItsNextExchange) {
    Device first(server.port(), "device-a");
    Device second(server.port(), "device-b");
    signUp(first, "anna01", "anna@example.ru");
    ASSERT_EQ(second.login("anna01", kPassword), std::nullopt);
    first.addIncome("Карта", 500);
    first.sync();
    second.sync();
    ASSERT_EQ(second.operations().size(), 1);

    // A missing connection keeps the device signed in.
    resultOf(second.access().noteSyncError(noInternetMessage));
    // The error is handed over directly instead of breaking the connection. The session must
    // survive it, since being offline says nothing about whether the account still accepts this
    // device.
    EXPECT_EQ(second.mode(), AccessMode::account);

    ApiClient& api = first.p().apiClientProvider.read();
    const QList<AccountDevice> devices = resultOf(api.devices(first.access().accessToken()));
    // Both entries are indexed below, so a list of another length has to stop the test here.
    ASSERT_EQ(devices.size(), 2);
    // The flag current marks the session whose token made the request, here the first device's.
    // Choosing by the flag keeps the test independent of the order in which the server lists the
    // devices.
    const AccountDevice other = devices[0].current ? devices[1] : devices[0];
    resultOf(api.removeDevice(first.access().accessToken(), other.id));

    // The removal takes place on the server alone, and the second device learns of it when its
    // next exchange is refused. It then leaves the account completely: session, account rows and
    // stored owner id are gone, and the notice gives the reason.
    second.sync();
    EXPECT_EQ(second.mode(), AccessMode::gate);
    EXPECT_EQ(second.p().accessNoticeProvider.read(), deviceRemovedMessage);
    EXPECT_EQ(second.access().session(), std::nullopt);
    // An account file that has been emptied reads as nullopt, not as an empty document. After a
    // plain restart the same call returns a value, because a restart does not clear the file.
    EXPECT_EQ(second.accountFileRows(), std::nullopt);
    EXPECT_FALSE(
        QSettings(second.folder() + "/vovavev.conf", QSettings::IniFormat).contains("account_user_id"));
    // The local database is open again, untouched by the account.
    EXPECT_EQ(second.p().databaseProvider.read().filePath(), second.folder() + "/vovavev.sqlite");
    EXPECT_EQ(first.mode(), AccessMode::account);
}

TEST_F(AccountFlow, DeletingTheAccountEmptiesBothAccountDatabases) {
    Device first(server.port(), "device-a");
    Device second(server.port(), "device-b");
    signUp(first, "anna01", "anna@example.ru");
    ASSERT_EQ(second.login("anna01", kPassword), std::nullopt);
    first.addIncome("Карта", 700);
    first.sync();
    second.sync();

    // A wrong password must change nothing on either side; the device stays in the account and the
    // next call, with the right password, can still delete it.
    EXPECT_EQ(resultOf(first.access().deleteAccount("не тот")), "Неверный пароль");
    EXPECT_EQ(first.mode(), AccessMode::account);
    EXPECT_EQ(resultOf(first.access().deleteAccount(kPassword)), std::nullopt);
    EXPECT_EQ(first.mode(), AccessMode::gate);
    EXPECT_EQ(first.p().accessNoticeProvider.read(), "Аккаунт удалён");
    EXPECT_EQ(first.accountFileRows(), std::nullopt);

    second.sync();
    EXPECT_EQ(second.mode(), AccessMode::gate);
    // The reason differs from that of a removed device: the account itself no longer exists, so
    // the notice is wrongLoginMessage and not deviceRemovedMessage. The clean-up is the same.
    EXPECT_EQ(second.p().accessNoticeProvider.read(), wrongLoginMessage);
    EXPECT_EQ(second.accountFileRows(), std::nullopt);
    EXPECT_EQ(resultOf(first.access().deleteAccount(kPassword)), "Неверный пароль");
}

TEST_F(AccountFlow, SignOutEmptiesTheAccountDatabaseAndTellsTheServer) {
    Device device(server.port(), "device-a");
    signUp(device, "anna01", "anna@example.ru");
    device.addIncome("Карта", 900);
    device.sync();
    // The token is copied before the sign-out because the session that holds it is gone
    // afterwards. Using it directly against the server shows that the server has ended the session
    // too: a sign-out known only to the device would not give 401.
    const QString token = device.access().accessToken();
    resultOf(device.access().logout());
    EXPECT_EQ(device.mode(), AccessMode::gate);
    EXPECT_EQ(device.accountFileRows(), std::nullopt);
    EXPECT_EQ(server.post("/v1/devices", Json::object(), token.toStdString()).status, 401);

    // Without a session the operations that need one refuse.
    EXPECT_EQ(resultOf(device.access().deleteAccount(kPassword)), "Неверный пароль");
    // The two operations refuse with different messages. Equal passwords are passed on purpose, so
    // that the check for a mismatch cannot answer before the check for a session.
    EXPECT_EQ(resultOf(device.access().changePassword(kPassword, kPassword)), wrongLoginMessage);
    // Signing in again brings the account's rows back from the server.
    EXPECT_EQ(device.login("anna01", kPassword), std::nullopt);
    // No sync() is called here: signing in runs an exchange of its own, and the income comes back
    // through it.
    EXPECT_EQ(device.operations().size(), 1);
}

TEST_F(AccountFlow, AnotherUserOnTheDeviceNeverReceivesThePreviousUsersRows) {
    Device device(server.port(), "device-a");
    signUp(device, "anna01", "anna@example.ru");
    device.addIncome("Карта Анны", 100);
    device.sync();

    // The next run: the account file still holds Anna's rows, and her id is the stored owner.
    device.restart();
    // A restart is not a sign-out, so the rows stay in the file. The test needs this starting
    // point; with an empty file there would be nothing to keep apart.
    ASSERT_TRUE(device.accountFileRows().has_value());
    const std::string initial = server.registerAccount("boris01", "boris@example.ru");
    // The second user is registered on the server directly, so the device first meets the new
    // login here, while the stored owner is still the previous user. The initial password leads to
    // mustChange, hence the password change on the next line.
    ASSERT_EQ(device.login("boris01", QString::fromStdString(initial)), std::nullopt);
    ASSERT_EQ(resultOf(device.access().changePassword(kPassword, kPassword)), std::nullopt);
    ASSERT_EQ(device.mode(), AccessMode::account);
    EXPECT_TRUE(device.operations().isEmpty());
    EXPECT_TRUE(device.openRows().accounts.empty());

    // An empty list of changes asks for the server's state without altering it. An empty screen
    // would not be enough: the previous user's rows could have been sent into the new account
    // before they were cleared, and only the server's answer shows that they were not.
    const server::test::Reply state =
        server.post("/v1/sync", {{"changes", Json::array()}}, device.access().accessToken().toStdString());
    EXPECT_TRUE(state.body["accounts"].empty());
    EXPECT_TRUE(state.body["transactions"].empty());
}

TEST_F(AccountFlow, EraseInAccountModeRefillsFromTheServerWithoutSendingTheResetRows) {
    Device device(server.port(), "device-a");
    signUp(device, "anna01", "anna@example.ru");
    device.addIncome("Карта", 100);
    device.sync();
    const BackupDocument before = device.openRows();

    // Erasing resets the open database, which creates a default cash account, and then refills it
    // by an exchange. The restore flag keeps those fresh rows from being sent. It must be clear
    // again at the end, or later changes would not be sent either.
    resultOf(device.p().accountEntryProvider.read().eraseOpenDatabase(
        device.access().accessToken(), true, device.p().databaseProvider.shared(),
        device.p().accountRestoreProvider.shared()));
    EXPECT_FALSE(device.p().accountRestoreProvider.read().pending());
    // After the refill the document equals the one taken before, so the account's rows are back
    // and the reset's own rows are gone.
    EXPECT_EQ(device.openRows(), before);
    const server::test::Reply state =
        server.post("/v1/sync", {{"changes", Json::array()}}, device.access().accessToken().toStdString());
    EXPECT_EQ(state.body["accounts"].size(), 1u); // the card only: the reset's cash account never left
}

TEST_F(AccountFlow, WhileARestoreIsPendingTheExchangeOnlyReceivesAndThenClearsTheFlag) {
    Device device(server.port(), "device-a");
    signUp(device, "anna01", "anna@example.ru");
    // The flag is set before the income is added, so the new row is a local change made while a
    // restore is waiting. The exchange drops it in favour of the server's state, and the last
    // check confirms that it did not reach the server.
    device.p().accountRestoreProvider.read().mark();
    device.addIncome("Карта", 100);
    device.sync();
    EXPECT_FALSE(device.p().accountRestoreProvider.read().pending());
    EXPECT_TRUE(device.operations().isEmpty());
    const server::test::Reply state =
        server.post("/v1/sync", {{"changes", Json::array()}}, device.access().accessToken().toStdString());
    EXPECT_TRUE(state.body["transactions"].empty());
}

TEST(AccountSync, ARefusedAnswerKeepsTheDeviceSignedInAndIsShownAsTheLastFailure) {
    // The handler runs on the server's own thread while the test replaces syncAnswer, so both
    // sides take this mutex.
    std::mutex mutex;
    std::string syncAnswer = emptyAccountAnswer(R"({"theme":"light","showKopecks":true})");
    ScriptedServer server([&](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard lock(mutex);
        // The two helpers return true when they have answered the request. What they leave is the
        // exchange, and it gets whatever syncAnswer holds at that moment.
        if (!answerLogin(request, response) && !answerAsOldServer(request, response))
            response.set_content(syncAnswer, "application/json");
    });
    Device device(server.port(), "device-a");
    ASSERT_EQ(device.login("anna01", kPassword), std::nullopt);
    ASSERT_EQ(device.mode(), AccessMode::account);
    device.sync();
    const auto synced = device.p().accountSyncProvider.read();
    EXPECT_TRUE(synced.lastSuccess.has_value());
    EXPECT_EQ(synced.failure, std::nullopt);
    const BackupDocument before = device.openRows();
    EXPECT_EQ(before.settings.theme, "light");

    {
        // The block releases the lock before the exchange starts. If the test still held it during
        // device.sync(), the handler would wait for the mutex and no answer would come.
        std::lock_guard lock(mutex);
        // The settings in this answer are readable, but the account has nothing except an id and
        // the other lists are absent. It must be refused as a whole: taking only the theme would
        // turn "light" into "dark" and break the comparison with the earlier document.
        syncAnswer = R"({"settings":{"theme":"dark"},"accounts":[{"id":"a1"}]})";
    }
    device.sync();
    EXPECT_EQ(device.mode(), AccessMode::account);
    EXPECT_EQ(device.p().accountSyncProvider.read().failure, syncFailedMessage);
    // A failure is recorded beside the last success and does not erase it, so the time of the last
    // good exchange can still be shown.
    EXPECT_EQ(device.p().accountSyncProvider.read().lastSuccess, synced.lastSuccess);
    EXPECT_EQ(device.openRows(), before);
}

// A server that keeps no settings of its own: a chosen theme goes with the request once, the server's
// answer replaces it as before, and with no stamp in the answer the device stops sending it.
TEST(AccountSync, AServerThatIgnoresTheSettingsStillGetsItsWay) {
    std::mutex mutex;
    std::vector<Json> syncRequests;
    ScriptedServer server([&](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard lock(mutex);
        if (answerLogin(request, response) || answerAsOldServer(request, response))
            return;
        // Requests answered by the helpers are not recorded, so the number of entries equals the
        // number of exchanges.
        syncRequests.push_back(Json::parse(request.body));
        response.set_content(emptyAccountAnswer(R"({"theme":"light","showKopecks":true})"),
                             "application/json");
    });
    Device device(server.port(), "device-a");
    ASSERT_EQ(device.login("anna01", kPassword), std::nullopt);
    resultOf(device.p().onDatabase(device.p().settingsRepositoryProvider,
                                   [](SettingsRepository& r) { r.saveTheme("dark"); }));
    device.sync();
    device.sync();

    std::lock_guard lock(mutex);
    ASSERT_EQ(syncRequests.size(), 3u); // at sign-in and twice after
    EXPECT_FALSE(syncRequests[0].contains("settings")) << "nobody had chosen a theme";
    // The first exchange after the choice carries the whole settings block: the theme, the
    // unchanged showKopecks and the stamp of the choice. The answer holds "light" and no
    // updatedAt, so the device takes "light", drops its own stamp and leaves the block out of the
    // third request.
    ASSERT_TRUE(syncRequests[1].contains("settings"));
    EXPECT_EQ(syncRequests[1]["settings"]["theme"], "dark");
    EXPECT_EQ(syncRequests[1]["settings"]["showKopecks"], true);
    EXPECT_TRUE(syncRequests[1]["settings"]["updatedAt"].is_string());
    EXPECT_FALSE(syncRequests[2].contains("settings"));
    EXPECT_EQ(device.openRows().settings.theme, "light");
}

// A deletion of an account (with its counted balances), a category or a bank travels like an edit: the
// server keeps it, the other device loses the row, and an older edit made elsewhere does not revive it.
TEST_F(AccountFlow, DeletedAccountsCategoriesAndBanksStayDeletedOnEveryDevice) {
    Device first(server.port(), "device-a");
    Device second(server.port(), "device-b");
    signUp(first, "anna01", "anna@example.ru");
    ASSERT_EQ(second.login("anna01", kPassword), std::nullopt);

    const Account temporary = first.on(first.p().accountsRepositoryProvider, [](AccountsRepository& r) {
        const Account account = r.create({.bankName = "Временный банк",
                                          .color = "blue",
                                          .currencyCode = "RUB",
                                          .name = "Временный",
                                          .type = "card"});
        // The counted balance gives the account a dependent row, so the test can check that
        // deleting the account marks that row as deleted too.
        r.saveFact(account.id, 500, "", "2024-05-01");
        return account;
    });
    const Category spare = first.on(first.p().categoriesRepositoryProvider, [](CategoriesRepository& r) {
        return r.insert({.color = "green", .iconKey = "work", .kind = "income", .name = "Разное"});
    });
    first.sync();
    second.sync();
    ASSERT_TRUE(second.liveAccountNames().contains("Временный"));
    ASSERT_TRUE(second.categoryNames().contains("Разное"));

    // The second device edits both before the first deletes them, and exchanges only afterwards.
    second.on(second.p().accountsRepositoryProvider,
              [&](AccountsRepository& r) { r.setArchived(temporary.id, true); });
    second.on(second.p().categoriesRepositoryProvider,
              [&](CategoriesRepository& r) { r.setArchived(spare.id, true); });
    // Stamps have a precision of milliseconds. The pause makes the deletions strictly later than
    // the second device's edits; with equal stamps the test would not show that the later change
    // wins.
    QThread::msleep(5);
    EXPECT_EQ(first.on(first.p().accountsRepositoryProvider,
                       [&](AccountsRepository& r) { return r.deleteForever(temporary.id); }),
              AccountDeleteResult::deleted);
    EXPECT_EQ(first.on(first.p().categoriesRepositoryProvider,
                       [&](CategoriesRepository& r) { return r.deleteForever(spare.id); }),
              CategoryDeleteResult::deleted);
    // The bank was created along with the account from its bankName, so bankId is set. It is
    // deleted last, once the account that refers to it is gone.
    EXPECT_TRUE(first.on(first.p().accountsRepositoryProvider,
                         [&](AccountsRepository& r) { return r.deleteBank(*temporary.bankId); }));
    // The deletions reach the server first. The second exchange then brings the older archive
    // edits and takes the deletions back, and the third would bring a revived row to the first
    // device if one of those edits had won.
    first.sync();
    second.sync();
    first.sync();

    for (Device* device : {&first, &second}) {
        SCOPED_TRACE(device->id().toStdString());
        EXPECT_FALSE(device->liveAccountNames().contains("Временный"));
        EXPECT_FALSE(device->bankNames().contains("Временный банк"));
        EXPECT_FALSE(device->categoryNames().contains("Разное"));
        const BackupDocument rows = device->openRows();
        for (const auto& fact : rows.actualBalances)
            EXPECT_FALSE(fact["deletedAt"].is_null()) << fact.dump();
    }
    EXPECT_EQ(first.openRows(), second.openRows());
    const server::test::Reply state =
        server.post("/v1/sync", {{"changes", Json::array()}}, first.access().accessToken().toStdString());
    const std::set<std::string> deleted = {temporary.id.toStdString(), spare.id.toStdString(),
                                           temporary.bankId->toStdString()};
    // The counter guards the check inside the loop. If the server had dropped the three rows
    // instead of keeping them with deletedAt, no row would match and the inner EXPECT would not
    // run at all.
    int found = 0;
    for (const char* list : {"accounts", "categories", "banks"}) {
        for (const auto& row : state.body[list]) {
            if (deleted.count(row["id"].get<std::string>())) {
                ++found;
                EXPECT_FALSE(row["deletedAt"].is_null()) << row.dump();
            }
        }
    }
    EXPECT_EQ(found, 3);

    // What names a deleted account cannot be made live by the protections either: the deletion holds.
    EXPECT_EQ(first.on(first.p().accountsRepositoryProvider,
                       [&](AccountsRepository& r) { return r.deleteForever(temporary.id); }),
              AccountDeleteResult::missing);
}

// An answer with status 200 that is not the state of an account ({"ok":true}, an error under 200) changes
// nothing, at an exchange and at sign-in.
TEST(AccountSync, AnAnswerWithoutTheListsChangesNothing) {
    std::mutex mutex;
    Json state = Json::parse(emptyAccountAnswer(R"({"theme":"dark","showKopecks":false})"));
    // One real account gives the document something to lose. If a broken answer were read as empty
    // lists, this row would vanish and the comparison with the earlier document would fail.
    state["accounts"] = Json::array({Json{{"id", "a1"},
                                          {"name", "Карта"},
                                          {"type", "card"},
                                          {"openingMinor", 100034},
                                          {"color", "blue"},
                                          {"sortOrder", 0},
                                          {"createdAt", "2024-05-01T10:00:00.000Z"},
                                          {"updatedAt", "2024-05-01T10:00:00.000Z"}}});
    std::string syncAnswer = state.dump();
    ScriptedServer server([&](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard lock(mutex);
        if (!answerLogin(request, response) && !answerAsOldServer(request, response))
            response.set_content(syncAnswer, "application/json");
    });
    Device device(server.port(), "device-a");
    ASSERT_EQ(device.login("anna01", kPassword), std::nullopt);
    const BackupDocument before = device.openRows();
    ASSERT_EQ(before.accounts.size(), 1u);
    ASSERT_EQ(before.settings.theme, "dark");

    for (const char* broken : {R"({"ok":true})", R"({"error":"Сервер занят"})", "{}", "[1,2]"}) {
        SCOPED_TRACE(broken);
        {
            std::lock_guard lock(mutex);
            syncAnswer = broken;
        }
        device.sync();
        EXPECT_EQ(device.mode(), AccessMode::account);
        EXPECT_EQ(device.syncStatus().failure, syncFailedMessage);
        EXPECT_EQ(device.openRows(), before);
    }

    // At sign-in too: the account file stays as it was.
    device.restart();
    // Here the sign-in itself fails, unlike in the test with one unreadable row, where the lists
    // are present and the account opens on its old data. An answer without the lists is no account
    // state at all.
    EXPECT_EQ(device.login("anna01", kPassword), syncFailedMessage);
    EXPECT_EQ(device.mode(), AccessMode::gate);
    EXPECT_EQ(device.accountFileRows(), before);
}

// The server refuses a row that the program could not read, alone and naming it; and a row of an older
// server that the program cannot read never locks the user out: the data stays and the status line names
// the row.
TEST_F(AccountFlow, AMalformedRowIsRefusedByTheServerAndNeverLocksTheDeviceOut) {
    Device device(server.port(), "device-a");
    signUp(device, "anna01", "anna@example.ru");
    device.addIncome("Карта", 100034);
    device.sync();
    // The row is complete except that amountMinor holds a word instead of a number, so the refusal
    // can be traced to that field.
    const Json bad = {{"id", "bad-row"},
                      {"type", "expense"},
                      {"accountId", "x"},
                      {"amountMinor", "много"},
                      {"happenedOn", "2024-05-01"},
                      {"createdAt", "2024-05-01T10:00:00.000Z"},
                      {"updatedAt", "2024-05-01T10:00:00.000Z"}};
    const Json change = {{"kind", "transactions"},        {"id", "bad-row"},
                         {"createdAt", bad["createdAt"]}, {"updatedAt", bad["updatedAt"]},
                         {"deletedAt", nullptr},          {"body", bad}};
    // The change is posted directly, past the device's own database. The call still answers 200,
    // because a refusal concerns a single row and must not fail the rest of the exchange.
    const server::test::Reply refused = server.post("/v1/sync", {{"changes", Json::array({change})}},
                                                    device.access().accessToken().toStdString());
    EXPECT_EQ(refused.status, 200);
    ASSERT_EQ(refused.body["refused"].size(), 1u) << refused.body.dump();
    for (const char* named : {"«transactions»", "«bad-row»", "«amountMinor»"})
        EXPECT_NE(refused.body["refused"][0]["error"].get<std::string>().find(named), std::string::npos)
            << refused.body["refused"].dump();
    device.sync();
    EXPECT_EQ(device.syncStatus().failure, std::nullopt);
    EXPECT_EQ(device.operations().size(), 1);
}

TEST(AccountSync, ARowOfAnOlderServerThatCannotBeReadKeepsTheDataAndNamesTheRow) {
    std::mutex mutex;
    const std::string good = emptyAccountAnswer();
    Json withBadRow = Json::parse(good);
    withBadRow["transactions"] = Json::array({Json{{"id", "bad-row"},
                                                   {"type", "expense"},
                                                   {"accountId", "x"},
                                                   {"amountMinor", "много"},
                                                   {"happenedOn", "2024-05-01"},
                                                   {"createdAt", "2024-05-01T10:00:00.000Z"},
                                                   {"updatedAt", "2024-05-01T10:00:00.000Z"}}});
    std::string syncAnswer = good;
    ScriptedServer server([&](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard lock(mutex);
        if (!answerLogin(request, response) && !answerAsOldServer(request, response))
            response.set_content(syncAnswer, "application/json");
    });
    Device device(server.port(), "device-a");
    ASSERT_EQ(device.login("anna01", kPassword), std::nullopt);
    // This income exists on the device alone, as no exchange follows before the answer is
    // switched. It is therefore the data most easily lost if the unreadable answer were applied.
    device.addIncome("Карта", 100034);
    const BackupDocument before = device.openRows();
    {
        std::lock_guard lock(mutex);
        syncAnswer = withBadRow.dump();
    }
    // The message starts with the usual failure text and goes on to name the row and its list, so
    // a plain syncFailedMessage does not pass.
    auto namesTheRow = [](const std::optional<QString>& failure) {
        return failure && failure->startsWith(syncFailedMessage) && failure->contains("«bad-row»") &&
               failure->contains("«transactions»");
    };
    device.sync();
    EXPECT_TRUE(namesTheRow(device.syncStatus().failure))
        << device.syncStatus().failure.value_or("").toStdString();
    EXPECT_EQ(device.openRows(), before);

    // A fresh sign-in opens the account on the data it had instead of ending on the sign-in page.
    device.restart();
    EXPECT_EQ(device.login("anna01", kPassword), std::nullopt);
    EXPECT_EQ(device.mode(), AccessMode::account);
    EXPECT_TRUE(namesTheRow(device.syncStatus().failure))
        << device.syncStatus().failure.value_or("").toStdString();
    // The status belongs to the new run, in which no exchange has succeeded yet. The sign-in is
    // nevertheless accepted, and the income that was never sent is still there.
    EXPECT_EQ(device.syncStatus().lastSuccess, std::nullopt);
    EXPECT_EQ(device.operations().size(), 1);
}

// A device whose clock runs a day ahead cannot freeze its rows: the server stores its stamps as the
// server's now, a later real edit elsewhere wins, and the device is told that its clock is off.
TEST_F(AccountFlow, AClockADayAheadCannotFreezeARowAndIsPointedOut) {
    auto ahead = std::make_shared<FixedClock>(QDateTime::currentDateTimeUtc().addDays(1));
    // Only this device gets the shifted clock; the other one and the server use the real time.
    Device fast(server.port(), "device-a", {}, ahead);
    Device right(server.port(), "device-b");
    signUp(fast, "anna01", "anna@example.ru");
    ASSERT_EQ(right.login("anna01", kPassword), std::nullopt);

    const Category category = fast.on(fast.p().categoriesRepositoryProvider, [](CategoriesRepository& r) {
        return r.insert({.color = "green", .iconKey = "work", .kind = "expense", .name = "Еда"});
    });
    fast.sync();
    // The server keeps its own now; the device keeps its row as it wrote it until a newer version comes.
    const server::test::Reply state =
        server.post("/v1/sync", {{"changes", Json::array()}}, fast.access().accessToken().toStdString());
    QString stored;
    for (const auto& row : state.body["categories"])
        if (row["id"] == category.id.toStdString())
            stored = QString::fromStdString(row["updatedAt"].get<std::string>());
    // The device wrote a stamp about 24 hours ahead. Five minutes leave room for a slow run while
    // still telling the server's own time from the device's.
    EXPECT_LT(parseStamp(stored), QDateTime::currentDateTimeUtc().addSecs(5 * 60)) << stored.toStdString();

    right.sync();
    QThread::msleep(5);
    // The second device has received the category and now edits it under the real time. Had the
    // server kept the stamp from a day ahead, this edit would count as older and the name
    // "Продукты" would not reach the fast device.
    right.on(right.p().categoriesRepositoryProvider,
             [&](CategoriesRepository& r) { r.update("red", "food", category.id, "Продукты"); });
    right.sync();
    fast.sync();
    EXPECT_TRUE(fast.categoryNames().contains("Продукты")) << fast.categoryNames().join(", ").toStdString();

    const SyncStatus status = fast.syncStatus();
    ASSERT_TRUE(status.clockSkewSeconds.has_value());
    // The skew is the server's time minus the device's: a clock one day ahead gives -(24 * 60 *
    // 60) = -86400 seconds. The status line turns that into 24 hours, with two minutes allowed for
    // the time the test takes.
    EXPECT_NEAR(double(*status.clockSkewSeconds), -86400.0, 120.0);
    const QString line =
        syncStatusText(status.lastSuccess, status.failure, status.clockSkewSeconds).value_or("");
    EXPECT_TRUE(line.contains("Часы этого компьютера спешат на 24 ч")) << line.toStdString();
    EXPECT_FALSE(syncStatusText(right.syncStatus().lastSuccess, right.syncStatus().failure,
                                right.syncStatus().clockSkewSeconds)
                     ->contains("Часы"));
}

// Signing out empties the account database: the changes made since the last exchange go to the server
// first; when that exchange fails, the device stays signed in until the user decides.
TEST_F(AccountFlow, SigningOutSendsTheOfflineChangesFirst) {
    Device device(server.port(), "device-a");
    Device other(server.port(), "device-b");
    signUp(device, "anna01", "anna@example.ru");
    ASSERT_EQ(other.login("anna01", kPassword), std::nullopt);
    const QString id = device.addIncome("Карта", 4200);

    // The income has not been exchanged yet. No error from syncBeforeSignOut means that it is on
    // the server, and only then may logout empty the account database.
    EXPECT_EQ(resultOf(device.p().accountSyncProvider.syncBeforeSignOut()), std::nullopt);
    resultOf(device.access().logout());
    EXPECT_EQ(device.mode(), AccessMode::gate);
    other.sync();
    ASSERT_EQ(other.operations().size(), 1);
    EXPECT_EQ(other.operations()[0].id, id);
}

TEST(AccountSync, ASignOutWhoseExchangeFailsSaysWhyAndKeepsTheAccount) {
    ScriptedServer server([&](const httplib::Request& request, httplib::Response& response) {
        if (answerLogin(request, response) || answerAsOldServer(request, response))
            return;
        // Only an exchange that carries the new account's name fails, so the one made at sign-in
        // passes and the 503 hits exactly the one that tries to send the offline change.
        if (request.path == "/v1/sync" && request.body.find("Карта") != std::string::npos) {
            response.status = 503;
            response.set_content(R"({"error":"Сервер на обслуживании"})", "application/json");
        } else {
            response.set_content(emptyAccountAnswer(), "application/json");
        }
    });
    Device device(server.port(), "device-a");
    ASSERT_EQ(device.login("anna01", kPassword), std::nullopt);
    device.addIncome("Карта", 4200);
    // The server's own text is returned as the reason. The call does not sign the device out by
    // itself, so the mode and the unsent income stay as they were.
    EXPECT_EQ(resultOf(device.p().accountSyncProvider.syncBeforeSignOut()), "Сервер на обслуживании");
    EXPECT_EQ(device.mode(), AccessMode::account);
    EXPECT_EQ(device.operations().size(), 1);
}
