// Registration, sign-in, password change and recovery, devices and account deletion over real HTTP.
#include "pg_cluster.h"
#include "server/server_log.h"
#include "server_harness.h"

#include <fstream>
#include <gtest/gtest.h>

using namespace vovavev::server;
using namespace vovavev::server::test;

namespace {

// In milliseconds, the unit that advance() takes; the tests use it to cross resend limits and
// expiry times.
constexpr Millis kMinute = 60'000;
// One text answers a wrong password, an unknown login and an unknown token alike, so the reply
// does not tell which of them was wrong.
const std::string kWrongLogin = "Неверный логин или пароль";
// Only a token whose device was removed from the account gets this text; the tests below tell it
// apart from kWrongLogin to see how a session ended.
const std::string kRemoved = "Это устройство убрано из аккаунта. Войдите снова";

// Follows one person through the whole chain, where each step needs what the one before it gave:
// the mailed code, the initial password, a first token that is barely usable, and the full session
// after the password change.
TEST(AccountFlow, RegistrationLeadsToFirstSignInWithARequiredPasswordChange) {
    ServerHarness server;
    const Reply requested =
        server.post("/v1/register/code", {{"email", "  Anna@Example.COM "}, {"login", "Anna_2024"}});
    ASSERT_EQ(requested.status, 200) << requested.error();
    // The address and login are stored in their normal forms.
    const MailMessage codeLetter = server.mailer().lastTo("anna@example.com");
    const std::string code = sixDigitsIn(codeLetter.body);
    ASSERT_EQ(code.size(), 6u);

    const Reply confirmed = server.post("/v1/register/confirm", {{"login", "anna2024"}, {"code", code}});
    ASSERT_EQ(confirmed.status, 200) << confirmed.error();
    const std::string initial = confirmed.body["initialPassword"];
    EXPECT_GE(initial.size(), 8u);
    // The initial password comes back in the reply and also by mail, and the two must be the same
    // one.
    EXPECT_EQ(passwordIn(server.mailer().lastTo("anna@example.com").body), initial);

    const Json first = server.signIn("anna2024", initial);
    EXPECT_EQ(first["mustChangePassword"], true);
    EXPECT_EQ(first["accessToken"].get<std::string>().size(), 64u);
    EXPECT_FALSE(first["userId"].get<std::string>().empty());
    const std::string token = first["accessToken"];

    // Until the password is changed only password, logout and account deletion are open.
    for (const char* path : {"/v1/sync", "/v1/devices"}) {
        // The answer is 403 and not 401: the token is known and the session is open, but it may
        // not do this yet.
        const Reply blocked = server.post(path, {{"changes", Json::array()}}, token);
        EXPECT_EQ(blocked.status, 403) << path;
        EXPECT_EQ(blocked.error(), "Сначала задайте новый пароль");
    }
    // "пароль7" is seven characters but thirteen bytes in UTF-8, so a length check that counted
    // bytes would let it through.
    const std::pair<Json, std::string> refusals[] = {
        {{{"password", "12345678"}, {"repeat", "12345679"}}, "Пароли не совпадают"},
        {{{"password", "пароль7"}, {"repeat", "пароль7"}}, "Пароль должен быть не короче 8 символов"},
    };
    for (const auto& [body, message] : refusals) {
        const Reply refused = server.post("/v1/password", body, token);
        EXPECT_EQ(refused.status, 400);
        EXPECT_EQ(refused.error(), message);
    }

    // Eight Cyrillic letters are eight characters, not sixteen bytes.
    const Reply changed =
        server.post("/v1/password", {{"password", "пароль78"}, {"repeat", "пароль78"}}, token);
    ASSERT_EQ(changed.status, 200) << changed.error();
    EXPECT_EQ(changed.body["mustChangePassword"], false);
    EXPECT_EQ(changed.body["userId"], first["userId"]);
    // The change hands out a new token, and the client has to switch to it, because the old one
    // stops working with this very reply.
    const std::string fresh = changed.body["accessToken"];
    EXPECT_NE(fresh, token);
    EXPECT_EQ(server.post("/v1/sync", {{"changes", Json::array()}}, fresh).status, 200);
    // The fresh session replaces the one of the same device.
    EXPECT_EQ(server.post("/v1/devices", Json::object(), token).error(), kWrongLogin);

    // The initial password ends with the change, and signing in with the new one no longer asks
    // for another.
    EXPECT_EQ(server.post("/v1/login", loginBody("anna2024", initial)).status, 401);
    EXPECT_EQ(server.signIn("anna2024", "пароль78")["mustChangePassword"], false);
}

// The stages share one server and one clock, so the order matters: the clock is moved between them
// to keep the resend limit of one stage from answering for the next.
TEST(AccountFlow, RegistrationRefusals) {
    ServerHarness server;
    // An address without a dot in its domain, one with two at signs, a login of four letters and a
    // login in Cyrillic. In each row the other member is valid, so the message must name the bad
    // one.
    const std::pair<Json, std::string> malformed[] = {
        {{{"email", "anna@example"}, {"login", "anna2024"}}, "Укажите почту"},
        {{{"email", "a@b@example.com"}, {"login", "anna2024"}}, "Укажите почту"},
        {{{"email", "anna@example.com"}, {"login", "anna"}}, "Укажите логин"},
        {{{"email", "anna@example.com"}, {"login", "анна2024"}}, "Укажите логин"},
    };
    for (const auto& [body, message] : malformed) {
        const Reply refused = server.post("/v1/register/code", body);
        EXPECT_EQ(refused.status, 400) << body.dump();
        EXPECT_EQ(refused.error(), message);
    }
    // Checked before any valid request is made, so an empty mailbox proves that malformed ones are
    // refused before a letter goes out.
    EXPECT_TRUE(server.mailer().letters().empty());

    // A new code at most once a minute, for the login and for the address.
    ASSERT_EQ(server.post("/v1/register/code", {{"email", "anna@example.com"}, {"login", "anna2024"}}).status,
              200);
    // The clock has not moved since the first code. This repeats the same pair, and the next
    // request keeps the address but changes the login, so the address must be limited by itself.
    EXPECT_EQ(server.post("/v1/register/code", {{"email", "anna@example.com"}, {"login", "anna2024"}}).status,
              429);
    EXPECT_EQ(
        server.post("/v1/register/code", {{"email", "anna@example.com"}, {"login", "other2024"}}).status,
        429);
    // Exactly one minute is enough; the limit no longer holds at 60,000 ms.
    server.advance(kMinute);
    ASSERT_EQ(server.post("/v1/register/code", {{"email", "anna@example.com"}, {"login", "anna2024"}}).status,
              200);
    // The wrong code used below is 000000 unless that is the real one, and then 111111, so the
    // loop cannot confirm the registration by chance.
    const std::string code = sixDigitsIn(server.mailer().lastTo("anna@example.com").body);

    // Five wrong tries spend the code: the right one is refused afterwards.
    const std::string wrong = code == "000000" ? "111111" : "000000";
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(server.post("/v1/register/confirm", {{"login", "anna2024"}, {"code", wrong}}).error(),
                  "Код неверный или устарел");
    // No time has passed since the code was mailed, so only the spent tries can explain this
    // refusal.
    EXPECT_EQ(server.post("/v1/register/confirm", {{"login", "anna2024"}, {"code", code}}).status, 400);

    // An expired code is refused; an unused login has no code at all.
    server.advance(kMinute);
    // A spent code does not block the login: after the minute a new one can be asked for, with its
    // own tries.
    ASSERT_EQ(server.post("/v1/register/code", {{"email", "anna@example.com"}, {"login", "anna2024"}}).status,
              200);
    const std::string late = sixDigitsIn(server.mailer().lastTo("anna@example.com").body);
    // The code is already refused at exactly fifteen minutes, not only after them.
    server.advance(15 * kMinute);
    EXPECT_EQ(server.post("/v1/register/confirm", {{"login", "anna2024"}, {"code", late}}).status, 400);
    // A login that never asked for a code and a code of five digits get the same 400 as a wrong
    // code.
    EXPECT_EQ(server.post("/v1/register/confirm", {{"login", "nobody2024"}, {"code", "123456"}}).status, 400);
    EXPECT_EQ(server.post("/v1/register/confirm", {{"login", "anna2024"}, {"code", "12345"}}).status, 400);

    // Taken logins and addresses.
    server.registerAccount("boris2024", "boris@example.com");
    // Moves past the resend limit left by registering boris2024, so that the 409 below is about
    // the taken address and not hidden behind a 429.
    server.advance(kMinute);
    const Reply takenLogin =
        server.post("/v1/register/code", {{"email", "new@example.com"}, {"login", "boris2024"}});
    EXPECT_EQ(takenLogin.status, 409);
    EXPECT_EQ(takenLogin.error(), "Этот логин уже занят");
    const Reply takenEmail =
        server.post("/v1/register/code", {{"email", "boris@example.com"}, {"login", "vera2024"}});
    EXPECT_EQ(takenEmail.status, 409);
    EXPECT_EQ(takenEmail.error(), "Эта почта уже зарегистрирована");
}

// A code is kept only if its letter could be sent. Otherwise the person would have to wait out the
// resend limit for a letter that never came.
TEST(AccountFlow, ACodeThatCannotBeMailedIsWithdrawn) {
    ServerHarness server;
    server.mailer().failing = true;
    const Reply refused =
        server.post("/v1/register/code", {{"email", "anna@example.com"}, {"login", "anna2024"}});
    EXPECT_EQ(refused.status, 503);
    EXPECT_FALSE(refused.error().empty());
    // Nothing is left pending, so the person may ask again at once.
    server.mailer().failing = false;
    // The clock is not advanced here: had the failed request left its code behind, this one would
    // be answered with 429.
    EXPECT_EQ(server.post("/v1/register/code", {{"email", "anna@example.com"}, {"login", "anna2024"}}).status,
              200);
}

TEST(AccountFlow, SignInRefusalsAndTheLimitOfFailures) {
    ServerHarness server;
    server.readyAccount("anna2024", "anna@example.com");
    // A wrong password, an unknown login, an empty password and a login too short to exist all
    // look the same from outside. Only the first and the third count against anna2024.
    for (const auto& body : {loginBody("anna2024", "wrong password"), loginBody("nobody2024", "anything"),
                             loginBody("anna2024", ""), loginBody("ann", ServerHarness::kPassword)}) {
        const Reply refused = server.post("/v1/login", body);
        EXPECT_EQ(refused.status, 401) << body.dump();
        EXPECT_EQ(refused.error(), kWrongLogin);
    }
    // The password is right here, so the blank device name alone causes the refusal. It is not
    // counted as a failed sign-in, or the last of the eight tries below would already meet the
    // limit.
    const Reply unnamed =
        server.post("/v1/login", loginBody("anna2024", ServerHarness::kPassword, "device-a", "   "));
    EXPECT_EQ(unnamed.status, 400);
    EXPECT_EQ(unnamed.error(), "Укажите название устройства");

    // Two failures so far; eight more reach ten, and then even the right password waits.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(server.post("/v1/login", loginBody("anna2024", "wrong password")).status, 401);
    // The ten failures themselves were all answered 401; the limit shows from the eleventh try on
    // and is checked before the password can help.
    const Reply locked = server.post("/v1/login", loginBody("anna2024", ServerHarness::kPassword));
    EXPECT_EQ(locked.status, 429);
    EXPECT_NE(locked.error().find("15 минут"), std::string::npos);
    // One millisecond beyond the fifteen minutes the failures no longer count, and the same
    // password works without any other step.
    server.advance(15 * kMinute + 1);
    EXPECT_EQ(server.post("/v1/login", loginBody("anna2024", ServerHarness::kPassword)).status, 200);
}

// Two sessions of one account and one of another. The test tells apart three ends of a token:
// never issued, removed by another device, and signed out.
TEST(AccountFlow, TokensOfUnknownAndRemovedDevices) {
    ServerHarness server;
    const std::string laptop = server.readyAccount("anna2024", "anna@example.com", "device-a");
    const std::string desktop =
        server.signIn("anna2024", ServerHarness::kPassword, "device-b", "Кухня")["accessToken"];
    const std::string stranger = server.readyAccount("boris2024", "boris@example.com", "device-c");

    // No token, a malformed one, and one of the right length of 64 that was never issued. None of
    // them may get the text for a removed device.
    for (const std::string& token : {std::string(), std::string("not-a-token"), std::string(64, 'a')}) {
        const Reply refused = server.post("/v1/sync", {{"changes", Json::array()}}, token);
        EXPECT_EQ(refused.status, 401);
        EXPECT_EQ(refused.error(), kWrongLogin);
    }

    const Reply listed = server.post("/v1/devices", Json::object(), laptop);
    ASSERT_EQ(listed.status, 200);
    ASSERT_EQ(listed.body["devices"].size(), 2u);
    // The "current" mark belongs to the session whose token asked, so it is set for the laptop and
    // not for the desktop.
    EXPECT_EQ(listed.body["devices"][0]["name"], "Ноутбук");
    EXPECT_EQ(listed.body["devices"][0]["current"], true);
    EXPECT_EQ(listed.body["devices"][1]["name"], "Кухня");
    EXPECT_EQ(listed.body["devices"][1]["platform"], "windows");
    EXPECT_EQ(listed.body["devices"][1]["current"], false);
    const std::string desktopId = listed.body["devices"][1]["id"];

    // Another account cannot remove this account's device.
    EXPECT_EQ(server.post("/v1/devices/remove", {{"sessionId", desktopId}}, stranger).status, 404);
    // The stranger's 404 above must also have left the session in place, since the owner can still
    // remove it here.
    ASSERT_EQ(server.post("/v1/devices/remove", {{"sessionId", desktopId}}, laptop).status, 200);
    // Even signing out answers that the device was removed, so the person learns why the session
    // ended whichever call comes first.
    for (const char* path : {"/v1/sync", "/v1/devices", "/v1/logout"}) {
        const Reply removed = server.post(path, {{"changes", Json::array()}}, desktop);
        EXPECT_EQ(removed.status, 401) << path;
        EXPECT_EQ(removed.error(), kRemoved);
    }
    EXPECT_EQ(server.post("/v1/devices", Json::object(), laptop).body["devices"].size(), 1u);
    // A removed session has left the list, so removing it twice is a 404 like any id the account
    // does not have.
    EXPECT_EQ(server.post("/v1/devices/remove", {{"sessionId", desktopId}}, laptop).status, 404);

    // Signing in again on the removed device gives it a working session.
    const std::string again =
        server.signIn("anna2024", ServerHarness::kPassword, "device-b", "Кухня")["accessToken"];
    EXPECT_EQ(server.post("/v1/sync", {{"changes", Json::array()}}, again).status, 200);

    // Signing out ends the session: its token is then simply unknown.
    EXPECT_EQ(server.post("/v1/logout", Json::object(), again).status, 200);
    // A session ended by its own device leaves no mark, unlike one removed from elsewhere, which
    // keeps answering with kRemoved.
    EXPECT_EQ(server.post("/v1/sync", {{"changes", Json::array()}}, again).error(), kWrongLogin);
}

TEST(AccountFlow, RecoveryMailsATemporaryPasswordAndTheOldOneKeepsWorking) {
    ServerHarness server;
    server.readyAccount("anna2024", "anna@example.com");
    // Registration has already sent letters, so the test counts from here and not from zero.
    const std::size_t lettersBefore = server.mailer().letters().size();

    const Reply unknown = server.post("/v1/password/forgot", {{"email", "nobody@example.com"}});
    const Reply known = server.post("/v1/password/forgot", {{"email", "Anna@example.com"}});
    ASSERT_EQ(unknown.status, 200);
    ASSERT_EQ(known.status, 200);
    // The bodies must be equal as a whole: any difference would tell a stranger which addresses
    // have an account.
    EXPECT_EQ(unknown.body, known.body);
    EXPECT_FALSE(known.body["message"].get<std::string>().empty());
    // Two requests but one letter: only the registered address was written to.
    ASSERT_EQ(server.mailer().letters().size(), lettersBefore + 1);
    const std::string temporary = passwordIn(server.mailer().lastTo("anna@example.com").body);
    ASSERT_FALSE(temporary.empty());

    // A second request within the minute sends nothing new and says the same.
    EXPECT_EQ(server.post("/v1/password/forgot", {{"email", "anna@example.com"}}).body, known.body);
    EXPECT_EQ(server.mailer().letters().size(), lettersBefore + 1);

    // The temporary password opens a session that must change it first. Using it does not switch
    // the old password off, as the next sign-in shows, so a request made by a stranger does not
    // shut the owner out.
    EXPECT_EQ(server.signIn("anna2024", temporary, "device-b")["mustChangePassword"], true);
    EXPECT_EQ(server.signIn("anna2024", ServerHarness::kPassword, "device-c")["mustChangePassword"], false);
    // The temporary password is refused once exactly sixty minutes have passed, though it worked
    // before.
    server.advance(60 * kMinute);
    EXPECT_EQ(server.post("/v1/login", loginBody("anna2024", temporary, "device-b")).status, 401);
}

// The account has two sessions and one stored bank before it is deleted, so that sessions, sign-in
// and synced data can each be seen to go.
TEST(AccountFlow, AccountDeletionRemovesEverything) {
    ServerHarness server;
    const std::string token = server.readyAccount("anna2024", "anna@example.com");
    const std::string other = server.signIn("anna2024", ServerHarness::kPassword, "device-b")["accessToken"];
    const Json row = {{"id", "b1"},
                      {"name", "Банк"},
                      {"createdAt", "2024-05-07T10:00:00.000Z"},
                      {"updatedAt", "2024-05-07T10:00:00.000Z"},
                      {"deletedAt", nullptr}};
    // The change repeats the id and the times of the row beside the body, so both must be taken
    // from the same values.
    const Json change = {{"kind", "banks"},
                         {"id", "b1"},
                         {"createdAt", row["createdAt"]},
                         {"updatedAt", row["updatedAt"]},
                         {"deletedAt", nullptr},
                         {"body", row}};
    ASSERT_EQ(server.post("/v1/sync", {{"changes", {change}}}, token).status, 200);

    const Reply wrong = server.post("/v1/account/delete", {{"password", "not it"}}, token);
    // A wrong password here is 403, while 401 is kept for the session itself; the token goes on
    // working and is used again for the real deletion.
    EXPECT_EQ(wrong.status, 403);
    EXPECT_EQ(wrong.error(), "Неверный пароль");
    ASSERT_EQ(server.post("/v1/account/delete", {{"password", ServerHarness::kPassword}}, token).status, 200);

    // Both devices get kWrongLogin and not kRemoved: the sessions are gone with the account, not
    // marked as removed.
    for (const std::string& t : {token, other})
        EXPECT_EQ(server.post("/v1/sync", {{"changes", Json::array()}}, t).error(), kWrongLogin);
    EXPECT_EQ(server.post("/v1/login", loginBody("anna2024", ServerHarness::kPassword)).status, 401);

    // The login and address are free again, and the new account starts empty.
    server.advance(kMinute);
    // Had the old rows stayed, this registration would fail with 409, or the new account would see
    // the old bank in its first sync.
    const std::string fresh = server.readyAccount("anna2024", "anna@example.com");
    const Reply state = server.post("/v1/sync", {{"changes", Json::array()}}, fresh);
    EXPECT_TRUE(state.body["banks"].empty());
}

// Runs through the calls that handle a secret, collects what was logged and stored meanwhile, and
// then searches both for each secret as plain text.
TEST(AccountFlow, SecretsNeverReachTheLogOrTheDatabaseInTheClear) {
    std::mutex mutex;
    std::string log;
    ServerHarness server;
    setLogEnabled(true);
    // The sink holds references to the local mutex and text, so it has to be taken off before they
    // go out of scope. The lock is needed because lines may come from the server's own threads.
    setLogSink([&](const std::string& line) {
        std::lock_guard lock(mutex);
        log += line + "\n";
    });
    const std::string initial = server.registerAccount("anna2024", "anna@example.com");
    // The mailbox starts empty, so its first letter is the one with the registration code.
    const std::string code = sixDigitsIn(server.mailer().letters().front().body);
    const std::string first = server.signIn("anna2024", initial)["accessToken"];
    const std::string token =
        server
            .post("/v1/password",
                  {{"password", ServerHarness::kPassword}, {"repeat", ServerHarness::kPassword}}, first)
            .body["accessToken"];
    server.post("/v1/login", loginBody("anna2024", "a wrong guess"));
    server.post("/v1/password/forgot", {{"email", "anna@example.com"}});
    const std::string temporary = passwordIn(server.mailer().lastTo("anna@example.com").body);
    // The sink is removed before the text is read below, so nothing is appended during the search,
    // and before the ASSERT further down can leave the test early.
    setLogSink(nullptr);
    setLogEnabled(false);

    // Without this check an empty log would pass all the searches for secrets below. The address
    // looked up in the database text serves the same purpose.
    EXPECT_NE(log.find("anna2024"), std::string::npos) << "the log is being written";
    std::string database;
    // Files are read as raw bytes and not through SQL, so a secret left in a journal or a freed
    // page would be found too.
    for (const auto& entry : std::filesystem::directory_iterator(server.dataDir())) {
        std::ifstream file(entry.path(), std::ios::binary);
        database += std::string(std::istreambuf_iterator<char>(file), {});
    }
    // With a PostgreSQL store the rows are read as text instead. string_agg gives NULL for an
    // empty table, and concat_ws skips NULLs, so one empty table does not blank the whole result.
    if (!server.storeUrl().empty())
        database += PgCluster::value(
            server.storeUrl(), "SELECT concat_ws(' ', (SELECT string_agg(t::text, ' ') FROM accounts t), "
                               "(SELECT string_agg(t::text, ' ') FROM sessions t), "
                               "(SELECT string_agg(t::text, ' ') FROM codes t), "
                               "(SELECT string_agg(t::text, ' ') FROM sign_in_failures t))");
    EXPECT_NE(database.find("anna@example.com"), std::string::npos) << "the store is being read";
    EXPECT_EQ(log.find(code), std::string::npos) << "log holds the code";
    for (const std::string& secret : {initial, first, token, temporary, std::string(ServerHarness::kPassword),
                                      std::string("a wrong guess")}) {
        // An empty string is found at position 0 of any text, so a secret that was never captured
        // must stop the test here and not look like a leak.
        ASSERT_FALSE(secret.empty());
        EXPECT_EQ(log.find(secret), std::string::npos) << "log holds " << secret;
        EXPECT_EQ(database.find(secret), std::string::npos) << "database holds " << secret;
    }
}

} // namespace
