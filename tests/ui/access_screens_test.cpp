// The sign-in, registration, code, recovery and new-password pages: their own refusals are shown at
// once, without a call to the server; the rest goes to a scripted server on 127.0.0.1.
#include "data/api_client.h"
#include "data/backup_files.h"
#include "data/database/app_database.h"
#include "data/database_provider.h"
#include "features/access/server_address_line.h"
#include "support/app_fixture.h"
#include "support/ledger_data.h"
#include "support/scripted_account_server.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

using namespace vovavev;
using namespace vovavev::test;

// Every refusal here is read straight after the click, with no waiting in between, so the page has
// to decide it by itself. The button being enabled at that same moment is the evidence that no
// call is under way, as this test sets up no scripted server to count requests on.
TEST(GateScreen, RefusesABadLoginAnEmptyPasswordAndABlankDeviceNameWithoutCallingTheServer) {
    AppFixture::Options options;
    options.testRun = false; // a device with no name yet
    AppFixture app(options);
    ASSERT_EQ(app.location(), "/access");
    EXPECT_TRUE(app.isShown("access-device-name"));

    // Each row spoils one field and leaves the other two good, so the error text alone tells which
    // check refused. The last row shows that a name of three blanks counts as no name.
    struct Case {
        const char* login;
        const char* password;
        const char* deviceName;
        const char* error;
    };
    for (const Case& c : {Case{"ab", "пароль", "Ноутбук", "Укажите логин"},
                          Case{"anna01", "", "Ноутбук", "Неверный логин или пароль"},
                          Case{"anna01", "пароль", "   ", "Укажите название устройства"}}) {
        SCOPED_TRACE(c.error);
        // All rows run on the same page, so what the row before typed has to go first. Otherwise
        // the empty password of the second row would still be the "пароль" of the first.
        app.get<QLineEdit>("access-login-name")->clear();
        app.get<QLineEdit>("access-password")->clear();
        app.get<QLineEdit>("access-device-name")->clear();
        app.type("access-login-name", c.login);
        app.type("access-password", c.password);
        app.type("access-device-name", c.deviceName);
        app.click("access-login");
        EXPECT_EQ(app.text("access-error"), c.error);
        // Not busy: no call was started.
        EXPECT_TRUE(app.get<QPushButton>("access-login")->isEnabled());
    }
    // Three refused attempts leave the device where it started, outside both the account and the
    // local mode.
    EXPECT_EQ(app.providers().accessModeProvider.read(), AccessMode::gate);
}

// The default options stand for a device that already has a name, in contrast to the test above,
// which turns testRun off. The notice is put into its provider by hand, so the test covers the
// page alone and not the steps that produce such a text.
TEST(GateScreen, ADeviceWithANameIsNotAskedForItAndTheNoticeIsShown) {
    AppFixture app;
    EXPECT_FALSE(app.isShown("access-device-name"));
    EXPECT_FALSE(app.isShown("access-notice"));
    app.providers().accessNoticeProvider.set("Аккаунт удалён");
    app.settle();
    EXPECT_TRUE(app.isShown("access-notice"));
    EXPECT_EQ(app.text("access-notice"), "Аккаунт удалён");
}

namespace {

// For fields that still hold text from an earlier step. On the code page, for example, "123456"
// typed on after the "1234" already there would fill the six places as "123412". Typing goes
// through the fixture and not through setText, so the field's own input rules apply.
void clearAndType(AppFixture& app, const QString& key, const QString& text) {
    app.get<QLineEdit>(key)->clear();
    app.type(key, text);
}

// Signs in with a password the server wants changed; true once the new-password page is open.
bool signInWithTheInitialPassword(AppFixture& app, ScriptedAccountServer& server) {
    // The answer has to be in place before the click. Its mustChangePassword is what leads to the
    // new-password page instead of into the account, and "token-1" is the token that later checks
    // look for in the request headers. The helper types without clearing, so it expects an
    // untouched sign-in page.
    server.answer(
        "/v1/login",
        {200, QByteArray(R"({"accessToken":"token-1","userId":"user-1","mustChangePassword":true})")});
    app.type("access-login-name", "anna01");
    app.type("access-password", "Qw7rty12");
    app.click("access-login");
    return app.waitFor([&] { return app.location() == "/access/password"; });
}

} // namespace

// Takes one page through three stages: refusals it decides itself, a refusal from the server, and
// a request that succeeds. Each stage goes on from the fields the former one left, so their order
// matters.
TEST(RegisterScreen, RefusesABadEmailOrLoginThenRequestsTheCodeAndOpensTheCodePage) {
    // Declared before the app and therefore destroyed after it, so the app does not outlive the
    // server it talks to. The other tests with a scripted server keep the same order.
    ScriptedAccountServer server;
    AppFixture app;
    app.click("access-register");
    ASSERT_EQ(app.location(), "/access/register");
    EXPECT_TRUE(app.showsText("Регистрация"));
    // Focus is polled because it may arrive only after the page has been opened. A single check
    // right after the click could come too early.
    ASSERT_TRUE(app.waitFor([&] { return QApplication::focusWidget() == app.find("access-email"); }));
    EXPECT_TRUE(app.showsText(
        "Английские буквы и цифры, от 6 до 12 символов. Регистр не важен. Спецсимволы нельзя."));

    struct Case {
        const char* email;
        const char* login;
        const char* error;
    };
    // "anna@" has the sign but no domain, and the login "anna" has four characters where the hint
    // asks for at least six. Only one field is wrong in each row, so the test does not fix which
    // of the two is checked first.
    for (const Case& c :
         {Case{"", "anna01", "Укажите почту"}, Case{"anna@", "anna01", "Укажите почту"},
          Case{"anna@mail.ru", "", "Укажите логин"}, Case{"anna@mail.ru", "anna", "Укажите логин"}}) {
        SCOPED_TRACE(c.email + std::string(" / ") + c.login);
        clearAndType(app, "access-email", c.email);
        clearAndType(app, "access-login-name", c.login);
        app.click("access-request-code");
        EXPECT_EQ(app.text("access-error"), c.error);
        EXPECT_TRUE(app.get<QPushButton>("access-request-code")->isEnabled());
    }
    // Checked once after the loop: the four refused clicks together must have sent nothing.
    EXPECT_TRUE(server.requests().isEmpty());

    // A refusal of the server is shown and nothing moves on.
    server.answer("/v1/register/code", {409, QByteArray(R"({"error":"Логин занят"})")});
    // The e-mail field still holds the good address of the last row, so only the login is typed
    // again. "Anna01" has six characters and passes the page's own check, and its capital letter
    // lets the last lines of the test see the change to lower case.
    clearAndType(app, "access-login-name", "Anna01");
    app.click("access-request-code");
    ASSERT_TRUE(app.waitFor([&] { return app.text("access-error") == "Логин занят"; }));
    EXPECT_EQ(app.location(), "/access/register");
    EXPECT_TRUE(app.get<QPushButton>("access-request-code")->isEnabled());

    // Enter in the login field asks again; the login goes in its normal form.
    server.answer("/v1/register/code", {});
    // The last click was on the button, so the field gets the focus back before Enter is pressed.
    // Otherwise the key would not test the field.
    app.get<QLineEdit>("access-login-name")->setFocus();
    app.key(Qt::Key_Return);
    ASSERT_TRUE(app.waitFor([&] { return app.location() == "/access/code"; }));
    // Two requests have gone out by now. The location changed only after the second was answered,
    // so last() is the one sent by Enter and not the refused one.
    EXPECT_TRUE(server.last().body.contains("\"login\":\"anna01\"")) << server.last().body.toStdString();
    EXPECT_EQ(app.text("access-pending-login"), "anna01");
}

TEST(CodeScreen, RefusesAShortCodeThenConfirmsAndShowsTheInitialPasswordOnSignIn) {
    ScriptedAccountServer server;
    AppFixture app;
    // Does the work of the registration page: the code page takes the login it shows from this
    // provider. The next test leaves it empty to see the other case.
    app.providers().pendingRegistrationProvider.set(PendingRegistration{"anna@mail.ru", "anna01"});
    app.push("/access/code");
    ASSERT_TRUE(app.waitFor([&] { return QApplication::focusWidget() == app.find("access-code"); }));
    EXPECT_EQ(app.text("access-pending-login"), "anna01");

    // Only digits get in, at most six of them.
    app.type("access-code", "12a3-4");
    EXPECT_EQ(app.text("access-code"), "1234");
    // The letter and the dash were dropped, which leaves four digits, two short of a full code.
    // The refusal must come from the page, and the empty request list below confirms it.
    app.click("access-confirm-code");
    EXPECT_EQ(app.text("access-error"), "Код неверный или устарел");
    EXPECT_TRUE(server.requests().isEmpty());

    server.answer("/v1/register/confirm", {400, QByteArray(R"({"error":"Код неверный или устарел"})")});
    clearAndType(app, "access-code", "123456");
    app.click("access-confirm-code");
    // The server's refusal has the same words as the page's own refusal already on the screen, so
    // waiting for the text would succeed at once and prove nothing. The test waits for the request
    // to arrive and then for the button to be enabled again, which marks the end of the call.
    ASSERT_TRUE(app.waitFor([&] { return server.requests().size() == 1; }));
    ASSERT_TRUE(app.waitFor([&] { return app.get<QPushButton>("access-confirm-code")->isEnabled(); }));
    EXPECT_EQ(app.text("access-error"), "Код неверный или устарел");
    EXPECT_EQ(app.location(), "/access/code");

    server.answer("/v1/register/confirm", {200, QByteArray(R"({"initialPassword":"Qw7rty12"})")});
    // Ctrl+Enter submits as the button does. The field still holds "123456", so the same code goes
    // out again and only the server's answer differs.
    app.key(Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(app.waitFor([&] { return app.location() == "/access"; }));
    ASSERT_TRUE(app.waitFor([&] { return app.isShown("access-notice"); }));
    EXPECT_TRUE(app.text("access-notice").contains("Qw7rty12"));
}

TEST(CodeScreen, WithoutARegistrationUnderWayAsksForTheLogin) {
    ScriptedAccountServer server;
    AppFixture app;
    app.push("/access/code");
    EXPECT_EQ(app.text("access-pending-login"), "Укажите логин");
    // A full six-digit code, so the refusal that follows can only be about the missing login and
    // not about the code.
    app.type("access-code", "123456");
    app.click("access-confirm-code");
    ASSERT_TRUE(app.waitFor([&] { return app.text("access-error") == "Укажите логин"; }));
    EXPECT_TRUE(server.requests().isEmpty());
    app.click("access-register");
    EXPECT_EQ(app.location(), "/access/register");
}

TEST(ForgotScreen, RefusesABadEmailAndShowsWhatTheServerAnswers) {
    ScriptedAccountServer server;
    AppFixture app;
    app.click("access-forgot");
    ASSERT_EQ(app.location(), "/access/forgot");
    ASSERT_TRUE(app.waitFor([&] { return QApplication::focusWidget() == app.find("access-email"); }));

    app.type("access-email", "anna");
    app.click("access-send-link");
    EXPECT_EQ(app.text("access-error"), "Укажите почту");
    EXPECT_TRUE(server.requests().isEmpty());

    server.answer("/v1/password/forgot", {200, QByteArray(R"({"message":"Ссылка отправлена на почту"})")});
    clearAndType(app, "access-email", "Anna@Mail.ru");
    app.key(Qt::Key_Return);
    // The page uses the same label for good news and for errors, so a sent link also appears under
    // "access-error". The text is the one from the answer's message field.
    ASSERT_TRUE(app.waitFor([&] { return app.text("access-error") == "Ссылка отправлена на почту"; }));
    EXPECT_TRUE(server.last().body.contains("anna@mail.ru")) << server.last().body.toStdString();

    // The address stays in the field from the step before, so a click is enough to ask again. The
    // new text replaces the old one in the same label, and the button must be free for another
    // try.
    server.answer("/v1/password/forgot", {429, QByteArray(R"({"error":"Слишком много попыток"})")});
    app.click("access-send-link");
    ASSERT_TRUE(app.waitFor([&] { return app.text("access-error") == "Слишком много попыток"; }));
    EXPECT_TRUE(app.get<QPushButton>("access-send-link")->isEnabled());
    app.click("access-sign-in");
    EXPECT_EQ(app.location(), "/access");
}

TEST(ChangePasswordScreen, OpensAfterASignInWithTheInitialPasswordShowsRefusalsAndSignsOut) {
    ScriptedAccountServer server;
    AppFixture app;
    ASSERT_TRUE(signInWithTheInitialPassword(app, server));
    ASSERT_TRUE(app.waitFor([&] { return QApplication::focusWidget() == app.find("access-new-password"); }));
    EXPECT_EQ(app.get<QLineEdit>("access-new-password")->echoMode(), QLineEdit::Password);

    // The texts go as typed; the server judges them.
    server.answer("/v1/password", {400, QByteArray(R"({"error":"Пароли не совпадают"})")});
    // The blanks at both ends are deliberate. The check below looks for them inside the quotes of
    // the request, which a trimmed password would fail. The two passwords differ as well, and the
    // page must still send them.
    app.type("access-new-password", " secret1 ");
    app.type("access-repeat-password", "secret2");
    app.key(Qt::Key_Return);
    ASSERT_TRUE(app.waitFor([&] { return app.text("access-error") == "Пароли не совпадают"; }));
    EXPECT_TRUE(server.last().body.contains("\" secret1 \"")) << server.last().body.toStdString();
    EXPECT_TRUE(server.last().headers.contains("Bearer token-1"));
    EXPECT_EQ(app.providers().accessModeProvider.read(), AccessMode::mustChange);

    // Deleting the account asks for the password; cancelled, nothing goes to the server.
    const qsizetype asked = server.requests().size();
    app.click("access-delete");
    ASSERT_TRUE(app.waitFor([&] { return app.isShown("access-delete-password"); }));
    app.click("access-delete-cancel");
    ASSERT_TRUE(app.waitFor([&] { return !app.isShown("access-delete-password"); }));
    // The count was taken before the dialog opened, so this covers opening it as well as
    // cancelling it.
    EXPECT_EQ(server.requests().size(), asked);

    server.answer("/v1/account/delete", {403, QByteArray(R"({"error":"Неверный пароль"})")});
    app.click("access-delete");
    ASSERT_TRUE(app.waitFor([&] { return app.isShown("access-delete-password"); }));
    app.type("access-delete-password", "wrong");
    app.click("access-delete-forever");
    ASSERT_TRUE(app.waitFor([&] { return app.text("access-error") == "Неверный пароль"; }));
    EXPECT_TRUE(server.last().body.contains("\"wrong\"")) << server.last().body.toStdString();
    // A 403 for a wrong password refuses the deletion only. The session stays, still waiting for
    // its new password.
    EXPECT_EQ(app.providers().accessModeProvider.read(), AccessMode::mustChange);

    app.click("access-logout");
    ASSERT_TRUE(app.waitFor([&] { return app.location() == "/access"; }));
    EXPECT_EQ(app.providers().accessModeProvider.read(), AccessMode::gate);
}

namespace {

// Compares the whole path, so "/v1/sync" does not count calls to "/v1/sync/changes". Tests take
// the number before an action and look at the difference after it, because signing in has already
// made calls of its own.
qsizetype requestsTo(const ScriptedAccountServer& server, const QString& path) {
    return std::count_if(server.requests().begin(), server.requests().end(),
                         [&](const ScriptedAccountServer::Request& r) { return r.path == path; });
}

} // namespace

TEST(ChangePasswordScreen, HasNoWayBackAndASavedPasswordGoesOnToTheExchange) {
    ScriptedAccountServer server;
    AppFixture app;
    ASSERT_TRUE(signInWithTheInitialPassword(app, server));
    EXPECT_FALSE(app.isShown("page-back")) << "the sign-in page is not below while a new password is due";

    // Both answers are set before the button is pressed, because saving the password goes on to
    // the exchange by itself and leaves no moment in between to set the second one.
    server.answer(
        "/v1/password",
        {200, QByteArray(R"({"accessToken":"token-2","userId":"user-1","mustChangePassword":false})")});
    server.answer("/v1/sync", {200, emptyAccountState});
    app.type("access-new-password", "secret12");
    app.type("access-repeat-password", "secret12");
    app.click("access-save-password");
    ASSERT_TRUE(app.waitFor([&] { return app.location() == "/"; })) << app.location().toStdString();
    EXPECT_EQ(app.providers().accessModeProvider.read(), AccessMode::account);
    // The account opens with an exchange under the new session's token.
    EXPECT_EQ(server.last().path, "/v1/sync");
    // "token-2" comes only in the answer to the password change, while the sign-in gave "token-1".
    // Its presence here shows that the client took over the new session before it started the
    // exchange.
    EXPECT_TRUE(server.last().headers.contains("Bearer token-2"));
    // The mode alone would not show that the data moved too: the open file must be the account's
    // own database.
    EXPECT_TRUE(app.providers().databaseProvider.read().filePath().endsWith("/vovavev-account.sqlite"));
}

// Visits the same page twice in one app, first on this device only and then in an account, and
// compares which sections are there. The erase section belongs to both.
TEST(AccountSettings, TheSettingsPageShowsTheAccountPiecesOnlyInTheirMode) {
    ScriptedAccountServer server;
    AppFixture app;
    app.useThisDevice();
    app.go("/more/settings");
    EXPECT_TRUE(app.isShown("settings-back-to-sign-in"));
    for (const char* key : {"settings-devices", "settings-delete-account", "settings-sync-status"})
        EXPECT_FALSE(app.isShown(key)) << key;
    EXPECT_TRUE(app.isShown("erase-word"));
    EXPECT_TRUE(server.requests().isEmpty()) << "nothing asks the server on this device only";

    app.click("settings-back-to-sign-in");
    ASSERT_TRUE(app.waitFor([&] { return app.location() == "/access"; }));
    // Set before the page is opened in account mode, since showing the page asks for the device
    // list.
    server.answer("/v1/devices", {200, QByteArray(R"({"devices":[]})")});
    signIn(app, server);
    app.go("/more/settings");
    EXPECT_FALSE(app.isShown("settings-back-to-sign-in"));
    EXPECT_TRUE(app.isShown("settings-devices"));
    EXPECT_TRUE(app.isShown("settings-delete-account"));
    EXPECT_TRUE(app.isShown("erase-word"));
    // Signing in was the first exchange; the fixture's clock says when.
    EXPECT_EQ(app.text("settings-sync-status"), "Синхронизировано 09.03.2024, 12:00");
}

// "Выйти" exchanges first: the account database is emptied on the way out. When the exchange fails the
// user is told why and asked; "Отмена" keeps the account.
TEST(AccountSettings, SigningOutExchangesFirstAndAsksWhenThatFails) {
    // Signs out three ways in one app: with a good exchange, with a failed one that is cancelled,
    // and with a failed one that is confirmed.
    ScriptedAccountServer server;
    AppFixture app;
    server.answer("/v1/devices", {200, QByteArray(R"({"devices":[]})")});
    signIn(app, server);
    app.go("/more/settings");
    ASSERT_TRUE(app.isShown("settings-logout"));
    const qsizetype syncs = requestsTo(server, "/v1/sync");
    app.click("settings-logout");
    ASSERT_TRUE(app.waitFor([&] { return app.location() == "/access"; })) << app.location().toStdString();
    EXPECT_EQ(requestsTo(server, "/v1/sync"), syncs + 1);

    signIn(app, server);
    app.go("/more/settings");
    // Set only after signing in, because signing in is an exchange too and needs a good answer on
    // this path.
    server.answer("/v1/sync", {503, QByteArray(R"({"error":"Сервер на обслуживании"})")});
    app.click("settings-logout");
    ASSERT_TRUE(app.waitFor([&] { return shownDialog() != nullptr; }));
    EXPECT_TRUE(shownDialogTexts().join("\n").contains("Сервер на обслуживании"))
        << shownDialogTexts().join("\n").toStdString();
    pressDialogButton(app, "settings-logout-cancel");
    EXPECT_EQ(app.providers().accessModeProvider.read(), AccessMode::account);

    // The server still answers 503, so this second attempt fails in the same way. Confirming the
    // question must lead out of the account all the same.
    app.click("settings-logout");
    ASSERT_TRUE(app.waitFor([&] { return shownDialog() != nullptr; }));
    pressDialogButton(app, "settings-logout-confirm");
    ASSERT_TRUE(app.waitFor([&] { return app.location() == "/access"; })) << app.location().toStdString();
}

// Another device that signed in meanwhile shows up when the settings page is shown again.
TEST(AccountSettings, TheDeviceListIsReadAgainEachTimeThePageIsShown) {
    ScriptedAccountServer server;
    AppFixture app;
    signIn(app, server);
    server.answer("/v1/devices", {200, QByteArray(R"({"devices":[
        {"id":"s1","platform":"windows","name":"Ноутбук","current":true}]})")});
    app.go("/more/settings");
    ASSERT_TRUE(app.waitFor([&] { return app.isShown("settings-device-s1"); }));
    // Replaces the answer for the same path while the page is open. The page learns of the second
    // device only by asking again, which leaving and coming back has to cause.
    server.answer("/v1/devices", {200, QByteArray(R"({"devices":[
        {"id":"s1","platform":"windows","name":"Ноутбук","current":true},
        {"id":"s2","platform":"android","name":"Телефон","current":false}]})")});
    app.go("/");
    app.go("/more/settings");
    EXPECT_TRUE(app.waitFor([&] { return app.isShown("settings-device-s2"); }));
}

TEST(AccountSettings, TheDeviceListMarksThisDeviceAndRemovesTheOthers) {
    ScriptedAccountServer server;
    AppFixture app;
    signIn(app, server);
    // The third row carries the odd values: a name that is null, and a "current" that is the text
    // "true" and not the boolean. It must be listed without a name and stay removable.
    server.answer("/v1/devices", {200, QByteArray(R"({"devices":[
        {"id":"s1","platform":"windows","name":"Ноутбук","current":true},
        {"id":"s2","platform":"android","name":"Телефон","current":false},
        {"id":"s3","platform":"web","name":null,"current":"true"}]})")});
    app.go("/more/settings");
    // Waits for the last row of the list, because the checks below look only once.
    ASSERT_TRUE(app.waitFor([&] { return app.isShown("settings-device-s3"); }));
    EXPECT_TRUE(app.showsText("Windows · Это устройство"));
    EXPECT_TRUE(app.showsText("Android"));
    EXPECT_TRUE(app.showsText("веб")) << "a \"current\" that is not true is another device";
    EXPECT_TRUE(app.showsText("Без названия"));
    // find() and not isShown(): the button must not exist at all, not merely be hidden.
    EXPECT_FALSE(app.find("settings-remove-s1")) << "this device cannot be removed from here";
    EXPECT_TRUE(app.isShown("settings-remove-s2"));
    EXPECT_TRUE(app.isShown("settings-remove-s3"));

    // A refusal is shown and the list stays.
    server.answer("/v1/devices/remove", {404, QByteArray(R"({"error":"Устройство не найдено"})")});
    app.click("settings-remove-s2");
    ASSERT_TRUE(app.waitFor([&] { return app.lastSnackMessage() == "Устройство не найдено"; }));
    EXPECT_TRUE(app.isShown("settings-device-s2"));
    EXPECT_TRUE(app.get<QPushButton>("settings-remove-s2")->isEnabled());

    // Removed: the server is asked for that session, and the list is read again.
    server.answer("/v1/devices/remove", {200, QByteArray("{}")});
    server.answer("/v1/devices", {200, QByteArray(R"({"devices":[
        {"id":"s1","platform":"windows","name":"Ноутбук","current":true},
        {"id":"s3","platform":"web","name":null,"current":false}]})")});
    // Counted after the page has read its list for the first time and after the refused removal.
    // One more means that the successful removal caused a single new reading.
    const qsizetype listed = requestsTo(server, "/v1/devices");
    app.click("settings-remove-s2");
    ASSERT_TRUE(
        app.waitFor([&] { return !app.find("settings-device-s2") && app.isShown("settings-device-s3"); }));
    EXPECT_EQ(requestsTo(server, "/v1/devices"), listed + 1);
    // last() would not do here, since the list has been read again after the removal. The search
    // runs from the end because the refused attempt used the same path, and the newest one is
    // wanted.
    const auto removal = std::find_if(server.requests().rbegin(), server.requests().rend(),
                                      [](const auto& r) { return r.path == "/v1/devices/remove"; });
    ASSERT_NE(removal, server.requests().rend());
    EXPECT_TRUE(removal->body.contains("\"s2\"")) << removal->body.toStdString();
    EXPECT_TRUE(removal->headers.contains("Bearer token-1"));
    EXPECT_TRUE(app.isShown("settings-device-s3"));
}

TEST(AccountSettings, DeletingTheAccountFromTheSettingsPageSignsOutWithTheNotice) {
    ScriptedAccountServer server;
    AppFixture app;
    signIn(app, server);
    server.answer("/v1/devices", {200, QByteArray(R"({"devices":[]})")});
    app.go("/more/settings");

    server.answer("/v1/account/delete", {403, QByteArray(R"({"error":"Неверный пароль"})")});
    app.click("settings-delete-account");
    ASSERT_TRUE(app.waitFor([&] { return app.isShown("access-delete-password"); }));
    app.type("access-delete-password", "wrong");
    app.click("access-delete-forever");
    ASSERT_TRUE(app.waitFor([&] { return app.lastSnackMessage() == "Неверный пароль"; }));
    EXPECT_EQ(app.providers().accessModeProvider.read(), AccessMode::account);
    // The dialog has closed; the keyboard is back on the button that opened it.
    EXPECT_TRUE(
        app.waitFor([&] { return QApplication::focusWidget() == app.find("settings-delete-account"); }));

    server.answer("/v1/account/delete", {200, QByteArray("{}")});
    app.click("settings-delete-account");
    ASSERT_TRUE(app.waitFor([&] { return app.isShown("access-delete-password"); }));
    app.type("access-delete-password", "secret12");
    app.click("access-delete-forever");
    ASSERT_TRUE(app.waitFor([&] { return app.location() == "/access"; })) << app.location().toStdString();
    EXPECT_EQ(app.providers().accessModeProvider.read(), AccessMode::gate);
    // That the deletion is still the last request also shows that leaving the account sent nothing
    // after it.
    EXPECT_TRUE(server.last().body.contains("\"secret12\"")) << server.last().body.toStdString();
    ASSERT_TRUE(app.waitFor([&] { return app.isShown("access-notice"); }));
    EXPECT_EQ(app.text("access-notice"), "Аккаунт удалён");
    // Besides the mode, the stored owner must be gone, so nothing on the device names the deleted
    // account any more.
    EXPECT_EQ(app.providers().accountOwnerProvider.read().read(), std::nullopt);
}

// The window's state changes start an exchange while an account is open: it sends the chosen theme, and
// the server's answer reaches the screens. Failures show on the settings page and keep the device in.
TEST(AccountSettings, AChangeOfTheWindowsStateExchangesAndTheStatusLineFollows) {
    ScriptedAccountServer server;
    AppFixture app;
    signIn(app, server);
    server.answer("/v1/devices", {200, QByteArray(R"({"devices":[]})")});
    app.go("/more/settings");
    // The stored theme is loaded in the background. Choosing another one before it has arrived
    // would make the outcome depend on which came first.
    ASSERT_TRUE(app.waitFor([&] { return !app.providers().themeChoiceProvider.peek().loading; }));
    app.click("settings-theme-dark");
    EXPECT_EQ(app.window().brightness(), Brightness::dark);

    // The server holds a newer choice of its own.
    const QByteArray lightState = emptyAccountStateWith(
        R"({"theme":"light","showKopecks":true,"updatedAt":"2099-01-01T00:00:00.000Z"})");
    // The stamp of 2099 is later than the one the dark choice has just received, so the server's
    // light theme must win when the two are compared.
    server.answer("/v1/sync", {200, lightState});
    // Half an hour on from the time of the sign-in. Without it the status line would already read
    // "09.03.2024, 12:00", and the wait for the new time could not tell this exchange from the
    // first.
    app.clock().set(QDateTime(QDate(2024, 3, 9), QTime(12, 30)));
    const qsizetype syncs = requestsTo(server, "/v1/sync");
    // The signal is emitted directly, so the test needs no real change of focus on the desktop.
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    ASSERT_TRUE(app.waitFor([&] { return requestsTo(server, "/v1/sync") > syncs; }));
    // Looks through all the requests and not just the last, so it does not matter which exchange
    // carried the choice. The text searched for ends at the opening quote of updatedAt: the stamp
    // may have any value, but it must be a string and not null.
    const bool sentDark = std::any_of(server.requests().begin(), server.requests().end(), [](const auto& r) {
        return r.path == "/v1/sync" &&
               r.body.contains(R"("settings":{"theme":"dark","showKopecks":true,"updatedAt":")");
    });
    EXPECT_TRUE(sentDark) << server.last().body.toStdString();
    EXPECT_TRUE(server.last().headers.contains("Bearer token-1"));
    // The answer replaced the open database, and the screens read it again.
    ASSERT_TRUE(app.waitFor([&] { return app.get<QRadioButton>("settings-theme-light")->isChecked(); }));
    EXPECT_EQ(app.window().brightness(), Brightness::light);
    ASSERT_TRUE(app.waitFor([&] {
        return app.text("settings-sync-status") == "Синхронизировано 09.03.2024, 12:30";
    })) << app.text("settings-sync-status").toStdString();

    // The first case has words of its own from the server, and these are shown. The other two come
    // with status 200 but cannot be used: an array in place of the object, and an object in place
    // of the accounts list. Both show the same general text, so without the good exchange between
    // cases the third would pass on the message of the second.
    const struct {
        int status;
        const char* body;
        const char* shown;
    } failures[] = {{503, R"({"error":"Сервер на обслуживании"})", "Сервер на обслуживании"},
                    {200, "[1,2]", "Не удалось синхронизировать"},
                    {200, R"({"accounts":{"id":"a1"}})", "Не удалось синхронизировать"}};
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.body);
        server.answer("/v1/sync", {failure.status, QByteArray(failure.body)});
        emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
        ASSERT_TRUE(app.waitFor([&] { return app.text("settings-sync-status") == failure.shown; }))
            << app.text("settings-sync-status").toStdString();
        // A failed exchange neither signs the device out nor applies part of an unusable answer:
        // the theme stays as the last good one left it.
        EXPECT_EQ(app.providers().accessModeProvider.read(), AccessMode::account);
        EXPECT_TRUE(app.get<QRadioButton>("settings-theme-light")->isChecked());
        // Cleared for the next case, so that each one is seen to arrive.
        server.answer("/v1/sync", {200, lightState});
        emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
        ASSERT_TRUE(
            app.waitFor([&] { return app.text("settings-sync-status").startsWith("Синхронизировано"); }));
    }
}

// A server row this device cannot store is set aside, the rest is applied, and the status line says which
// row once; the next exchange that leaves nothing out clears the note.
TEST(AccountSettings, ARowTheDeviceCannotStoreIsNamedUnderTheStatusLine) {
    ScriptedAccountServer server;
    AppFixture app;
    signIn(app, server);
    server.answer("/v1/devices", {200, QByteArray(R"({"devices":[]})")});
    app.go("/more/settings");
    // Two banks on a single page. The first has a name of 41 letters, which this device does not
    // store, and the second is ordinary. The bad one comes first, so the test also shows that it
    // does not stop the rows behind it.
    const QByteArray page =
        R"({"serverTime":"2024-03-09T09:30:00.000Z","epoch":"e1","full":true,)"
        R"("settings":{"theme":"system","showKopecks":true,"updatedAt":null},"refused":[],)"
        R"("rows":[{"kind":"banks","seq":1,"body":{"id":"b-long","name":")" +
        QByteArray(41, 'x') +
        R"(","createdAt":"2024-03-01T10:00:00.000Z","updatedAt":"2024-03-01T10:00:00.000Z"}},)"
        R"({"kind":"banks","seq":2,"body":{"id":"b-ok","name":"Банк",)"
        R"("createdAt":"2024-03-01T10:00:00.000Z","updatedAt":"2024-03-01T10:00:00.000Z"}}],)"
        R"("cursor":2,"more":false})";
    server.answer("/v1/sync/changes", {200, page});
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    ASSERT_TRUE(app.waitFor([&] { return app.text("settings-sync-status").contains("b-long"); }))
        << app.text("settings-sync-status").toStdString();
    const QString line = app.text("settings-sync-status");
    EXPECT_TRUE(line.startsWith("Синхронизировано")) << line.toStdString();
    EXPECT_TRUE(line.contains("«banks»")) << line.toStdString();
    // The repository is read through a future, so the result is waited for before it is used.
    auto banks = app.providers().onDatabase(app.providers().accountsRepositoryProvider,
                                            [](AccountsRepository& r) { return r.listBanks(); });
    ASSERT_TRUE(app.waitFor([&] { return banks.isFinished(); }));
    // One row exactly: the long name was not cut to fit and stored, and the good row was not
    // dropped along with it.
    ASSERT_EQ(banks.result().size(), 1);
    EXPECT_EQ(banks.result().first().name, "Банк");

    // Continues from the page before, with the same epoch and with the cursor still at 2. It has
    // no rows, so there is nothing to set aside and the note has no reason to stay.
    server.answer("/v1/sync/changes",
                  {200, QByteArray(R"({"serverTime":"2024-03-09T09:31:00.000Z","epoch":"e1","full":false,)"
                                   R"("settings":{"theme":"system","showKopecks":true,"updatedAt":null},)"
                                   R"("refused":[],"rows":[],"cursor":2,"more":false})")});
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    ASSERT_TRUE(app.waitFor([&] { return !app.text("settings-sync-status").contains("b-long"); }))
        << app.text("settings-sync-status").toStdString();
}

// Only the word itself erases; the lists and the theme are read again afterwards.
TEST(AccountSettings, TheEraseSectionNeedsTheWordAndResetsTheOpenDatabase) {
    AppFixture app;
    app.useThisDevice();
    app.go("/more/settings");
    ASSERT_TRUE(app.waitFor([&] { return !app.providers().themeChoiceProvider.peek().loading; }));
    app.click("settings-theme-dark");

    // Lower case, a capital first letter, more words after, more words before, and nothing at all:
    // the word must match exactly, in capitals and alone. Only blanks around it are forgiven, as
    // the accepted entry further down shows.
    for (const char* typed : {"стереть", "Стереть", "СТЕРЕТЬ ВСЁ", "да, СТЕРЕТЬ", ""}) {
        SCOPED_TRACE(typed);
        clearAndType(app, "erase-word", QString::fromUtf8(typed));
        app.click("erase-submit");
        EXPECT_EQ(app.text("erase-word"), QString::fromUtf8(typed)) << "the field keeps what was typed";
        EXPECT_EQ(app.text("erase-word-error"), "Чтобы стереть данные, введите слово СТЕРЕТЬ");
        EXPECT_TRUE(app.lastSnackMessage().isEmpty());
    }
    EXPECT_FALSE(QDir(safetyCopyFolder()).exists()) << "no copy is written for a wrong word";
    // Nothing was erased: the stored theme is still the chosen one.
    app.providers().themeChoiceProvider.invalidate();
    // The provider was made to forget its value, so what arrives now has been read from the
    // database again. The value kept in memory would have been dark even after an erase.
    ASSERT_TRUE(app.waitFor([&] { return !app.providers().themeChoiceProvider.peek().loading; }));
    EXPECT_EQ(app.providers().themeChoiceProvider.peek().data, AppThemeChoice::dark);

    clearAndType(app, "erase-word", "  СТЕРЕТЬ  ");
    EXPECT_FALSE(app.isShown("erase-word-error")) << "typing again takes the error away";
    app.click("erase-submit");
    ASSERT_TRUE(app.waitFor([&] { return app.lastSnackMessage() == "Данные стёрты"; }));
    EXPECT_EQ(app.text("erase-word"), "");
    // What was there before is kept as a safety copy, as before a replace: the chosen theme among it.
    const QStringList copies = QDir(safetyCopyFolder()).entryList({"*.json"}, QDir::Files);
    // One copy only, from the erase that went through. The five refused attempts left none.
    ASSERT_EQ(copies.size(), 1);
    QFile copy(QDir(safetyCopyFolder()).filePath(copies.first()));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    // The text has a blank after the colon, so this check depends on how the copy is laid out as
    // well as on what it holds.
    EXPECT_TRUE(copy.readAll().contains("\"theme\": \"dark\"")) << "the copy holds the data before the erase";
    ASSERT_TRUE(app.waitFor([&] { return app.get<QRadioButton>("settings-theme-system")->isChecked(); }));
    EXPECT_EQ(app.window().brightness(), Brightness::light);
    EXPECT_EQ(app.providers().accessModeProvider.read(), AccessMode::local);
}

// In an account the erase refills the database from the server and sends nothing of the reset state.
TEST(AccountSettings, ErasingAnAccountRefillsItWithoutSendingAnything) {
    // The count is taken after the sign-in's own exchange, so the erase must account for exactly
    // one more.
    ScriptedAccountServer server;
    AppFixture app;
    signIn(app, server);
    server.answer("/v1/devices", {200, QByteArray(R"({"devices":[]})")});
    app.go("/more/settings");
    const qsizetype syncs = requestsTo(server, "/v1/sync");
    app.type("erase-word", "СТЕРЕТЬ");
    app.key(Qt::Key_Return);
    ASSERT_TRUE(app.waitFor([&] { return app.lastSnackMessage() == "Данные стёрты"; }));
    EXPECT_EQ(requestsTo(server, "/v1/sync"), syncs + 1);
    EXPECT_EQ(server.last().path, "/v1/sync");
    // The whole body is compared, so nothing may stand beside the empty list. Settings sent along
    // here would carry the theme the erase has just reset and could replace the one chosen in the
    // account.
    EXPECT_EQ(server.last().body, R"({"changes":[]})");
    EXPECT_FALSE(app.providers().accountRestoreProvider.read().pending());
    EXPECT_EQ(app.providers().accessModeProvider.read(), AccessMode::account);
}

TEST(ServerAddress, TypedAddressesAreCheckedAsHttpOrHttpsToThisComputer) {
    const struct {
        const char* typed;
        const char* problem; // empty: accepted
    } cases[] = {{"https://cash.example.org", ""},
                 {"http://127.0.0.1:8080", ""},
                 {"http://localhost:9000", ""},
                 {"http://192.168.1.5:8080", "Адрес сервера должен начинаться с https://"},
                 {"ftp://cash.example.org", "Укажите адрес вида https://example.org"},
                 {"cash.example.org", "Укажите адрес вида https://example.org"},
                 {"   ", "Укажите адрес вида https://example.org"}};
    // The function returns no value for a good address. value_or turns that into an empty string,
    // which equals the empty text in the table.
    for (const auto& c : cases)
        EXPECT_EQ(serverAddressProblem(QString::fromUtf8(c.typed)).value_or(QString()),
                  QString::fromUtf8(c.problem))
            << c.typed;
}

// "Изменить" on the sign-in page: a wrong address stays in the dialog with its error; a good one is kept
// and the next calls go there.
TEST(ServerAddress, ChangedOnTheSignInPageAndKeptForTheNextCalls) {
    // The old value is kept so that it can be put back for the tests that run later in this
    // process. With the variable unset the page starts from the address checked below, and the one
    // saved in the dialog takes effect.
    const QByteArray previous = qgetenv("VOVAVEV_SERVER_URL");
    qunsetenv("VOVAVEV_SERVER_URL");
    {
        // The inner block ends the app's life before the variable is restored, so the app does not
        // see it change.
        AppFixture app;
        ASSERT_TRUE(app.waitFor([&] { return app.isShown("access-server-change"); }));
        EXPECT_EQ(app.text("access-server-address"), "Сервер: http://127.0.0.1:8080");
        app.click("access-server-change");
        auto* url = app.get<QLineEdit>("access-server-url");
        ASSERT_TRUE(url);
        url->setText("http://192.168.1.5:8080");
        app.click("access-server-save");
        EXPECT_TRUE(app.isShown("access-server-url")) << "a refused address keeps the dialog open";
        EXPECT_TRUE(app.showsText("Адрес сервера должен начинаться с https://"));
        // The blank at the end is deliberate: it must be gone from the line on the page, from the
        // stored address and from the client. The pointer to the field is still good because the
        // refused save left the dialog open.
        url->setText("https://cash.example.org ");
        app.click("access-server-save");
        EXPECT_TRUE(app.waitFor([&] { return !app.isShown("access-server-url"); }));
        EXPECT_EQ(app.text("access-server-address"), "Сервер: https://cash.example.org");
        EXPECT_EQ(app.providers().serverAddressProvider.read().read(), "https://cash.example.org");
        // No request is sent to the new address. It is enough that the client now handed out by
        // the provider has it as its base.
        EXPECT_EQ(app.providers().apiClientProvider.read().baseUrl(), QUrl("https://cash.example.org"));
    }
    // A null value means the variable was not set before, and then it stays unset.
    if (!previous.isNull())
        qputenv("VOVAVEV_SERVER_URL", previous);
}
