// The exchange that follows the changes: what travels after one edit, a large account in pages, an answer
// lost on the way, rows this device cannot store, a server of an older version, a replace restore, and the
// character set of an answer.
#include "account_device.h"
#include "data/transactions_repository.h"

#include <atomic>

using namespace vovavev;
using namespace vovavev::test;
using Json = nlohmann::ordered_json;

namespace {

// Stands between the devices and the real server: passes every call on, keeps what went through
// /v1/sync/changes, and can lose the next answer of that call after the server handled it.
class RecordingProxy {
public:
    // The sizes count the bodies as text, without HTTP headers, so a test can put a limit on what
    // one exchange costs.
    struct Call {
        Json request;
        Json answer;
        size_t requestBytes = 0;
        size_t answerBytes = 0;
    };

    explicit RecordingProxy(int serverPort)
        : m_serverPort(serverPort),
          m_server([this](const httplib::Request& request, httplib::Response& response) {
              pass(request, response);
          }) {}

    int port() const { return m_server.port(); }
    // Returns a copy made under the lock. A test can go on reading it while the server's handler
    // adds more calls, and after clear() has emptied the list.
    std::vector<Call> calls() {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    void clear() {
        std::lock_guard lock(m_mutex);
        m_calls.clear();
    }
    // Atomic because a test sets it without taking the mutex that pass() holds. It stays set until
    // a call to /v1/sync/changes uses it up; calls to other paths leave it alone.
    std::atomic<bool> loseNextAnswer{false};

private:
    void pass(const httplib::Request& request, httplib::Response& response) {
        // A new client for each call, so the handler shares no connection state between requests.
        // Every request goes on as a POST with a JSON body, whatever its method was.
        httplib::Client client("127.0.0.1", m_serverPort);
        client.set_read_timeout(60, 0);
        httplib::Headers headers;
        // Of the request's headers only the authorization is handed on, and only if the device
        // sent one. A call without it reaches the server without it too.
        if (request.has_header("Authorization"))
            headers.emplace("Authorization", request.get_header_value("Authorization"));
        const auto result = client.Post(request.path, headers, request.body, "application/json");
        // No result means the transport failed, not that the server answered with an error. The
        // device gets 502, nothing is recorded, and loseNextAnswer keeps its value.
        if (!result) {
            response.status = 502;
            return;
        }
        // Sign-up, login and other calls pass through unrecorded, so the counts in the tests are
        // counts of exchanges alone.
        if (request.path == "/v1/sync/changes") {
            std::lock_guard lock(m_mutex);
            // Parsing with exceptions off turns a body that is not JSON into a discarded value
            // instead of throwing inside the handler.
            m_calls.push_back({Json::parse(request.body, nullptr, false),
                               Json::parse(result->body, nullptr, false), request.body.size(),
                               result->body.size()});
            // By now the server has handled the request and the call is recorded; only the device
            // is kept from the answer. exchange(false) reads and resets the flag in one step, so
            // the repeated request gets through.
            if (loseNextAnswer.exchange(false)) {
                response.status = 503;
                return;
            }
        }
        response.status = result->status;
        response.set_content(result->body, "application/json");
    }

    int m_serverPort;
    std::mutex m_mutex;
    std::vector<Call> m_calls;
    // Declared last, so it is constructed after the mutex and the list its handler uses, and
    // destroyed before them. Moving it up would let the handler outlive what it touches.
    ScriptedServer m_server;
};

// Opens the database file separately from the device's own objects, so the number is what is
// really stored there. The query has to return one row with the count in its first column.
int countIn(const QString& file, const std::string& sql) {
    AppDatabase db(file);
    return db.connection().execAndGet(sql).getInt();
}

std::string categoryIdOf(Device& device, const std::string& name) {
    // The first row with this name wins, and an unknown name gives an empty id. Look the id up
    // before renaming the category, since the old name finds nothing afterwards.
    for (const auto& row : device.openRows().categories)
        if (row["name"] == name)
            return row["id"];
    return {};
}

// The account's state on the server without its moment.
Json serverState(server::test::ServerHarness& server, Device& device) {
    // An empty list of changes makes the full call a plain read. It goes through the harness and
    // not the proxy, so it is neither recorded nor lost.
    Json state =
        server.post("/v1/sync", {{"changes", Json::array()}}, device.access().accessToken().toStdString())
            .body;
    // This field is the moment of the answer, so two reads of an unchanged account would compare
    // unequal with it left in.
    state.erase("serverTime");
    return state;
}

class ChangesExchange : public AccountFlow {
protected:
    // The base class is constructed before this member, so the server already has its port here.
    // Devices built on proxy.port() are recorded; those built on server.port() bypass it.
    RecordingProxy proxy{server.port()};
};

// An answer of the new call from a scripted server.
std::string changesAnswer(const Json& rows, qint64 cursor, bool full) {
    // With "refused" empty and "more" false, one answer completes an exchange. The epoch is fixed
    // so that a test can check that the device sends it back.
    return Json{{"serverTime", "2024-05-01T10:00:00.000Z"},
                {"epoch", "e1"},
                {"full", full},
                {"settings", {{"theme", "system"}, {"showKopecks", true}, {"updatedAt", nullptr}}},
                {"refused", Json::array()},
                {"rows", rows},
                {"cursor", cursor},
                {"more", false}}
        .dump();
}

Json row(const char* kind, qint64 seq, Json body) {
    return {{"kind", kind}, {"seq", seq}, {"body", std::move(body)}};
}

// A live account with all its fields, deletedAt being null. The same record serves as the body of
// a row in the new call and as an entry of the full answer.
Json accountRecord(const std::string& id, const std::string& name) {
    return {{"id", id},
            {"name", name},
            {"type", "card"},
            {"currencyCode", "RUB"},
            {"openingMinor", 0},
            {"color", "blue"},
            {"sortOrder", 0},
            {"createdAt", "2024-05-01T10:00:00.000Z"},
            {"updatedAt", "2024-05-01T10:00:00.000Z"},
            {"deletedAt", nullptr}};
}

} // namespace

TEST_F(ChangesExchange, AfterOneEditOnlyThatRowTravelsAndNothingComesBackToItsSender) {
    Device first(proxy.port(), "device-a");
    Device second(proxy.port(), "device-b");
    signUp(first, "anna01", "anna@example.ru");
    ASSERT_EQ(second.login("anna01", kPassword), std::nullopt);
    first.addIncome("Карта", 150000);
    first.sync();
    second.sync();
    // Both devices must start equal, otherwise the single row counted below could be a leftover of
    // the setup.
    ASSERT_EQ(second.openRows(), first.openRows());

    const QString category = QString::fromStdString(categoryIdOf(second, "Зарплата"));
    second.on(second.p().categoriesRepositoryProvider,
              [&](CategoriesRepository& r) { r.update("red", "work", category, "Премия"); });
    proxy.clear();
    second.sync();
    std::vector<RecordingProxy::Call> calls = proxy.calls();
    // One call is the whole exchange: no second request follows to fetch what the first one
    // stored.
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_EQ(calls[0].request["changes"].size(), 1u);
    EXPECT_EQ(calls[0].request["changes"][0]["kind"], "categories");
    EXPECT_EQ(calls[0].request["changes"][0]["body"]["name"], "Премия");
    EXPECT_TRUE(calls[0].answer["rows"].empty()) << "the sender has its row already";
    EXPECT_EQ(calls[0].answer["refused"], Json::array());
    // The limit covers both bodies together. Sending the whole state along with the edit would be
    // the kind of growth it is there to catch.
    EXPECT_LT(calls[0].requestBytes + calls[0].answerBytes, 4096u);

    proxy.clear();
    first.sync();
    calls = proxy.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(calls[0].request["changes"].empty());
    // The first device sends nothing and receives the renamed category alone, not the rows it
    // already holds.
    ASSERT_EQ(calls[0].answer["rows"].size(), 1u);
    EXPECT_TRUE(first.categoryNames().contains("Премия"));

    // And the other way: a deletion on the first device reaches the second.
    const QString operation = first.operations()[0].id;
    first.on(first.p().transactionsRepositoryProvider,
             [&](TransactionsRepository& r) { r.softDelete(operation); });
    first.sync();
    second.sync();
    EXPECT_TRUE(second.operations().isEmpty());
    EXPECT_EQ(second.openRows(), first.openRows());
    // An empty outbox on both sides shows that the server's answer cleared what was waiting, the
    // deletion included.
    EXPECT_EQ(countIn(first.accountFile(), "SELECT count(*) FROM sync_outbox"), 0);
    EXPECT_EQ(countIn(second.accountFile(), "SELECT count(*) FROM sync_outbox"), 0);
}

// One exchange of a large account, given more time than an ordinary call: it runs many rounds.
void syncAtLength(Device& device) {
    QFuture<void> done = device.p().accountSyncProvider.sync();
    // Fifteen minutes in milliseconds. Finishing says nothing about success, so the caller looks
    // at syncStatus() afterwards. ASSERT_TRUE leaves only this function, which is why it returns
    // void.
    ASSERT_TRUE(waitUntil([&] { return done.isFinished(); }, 15 * 60 * 1000));
}

// Straight to the server: the pages are large, and the proxy passes large answers on slowly.
TEST_F(AccountFlow, ALargeAccountTravelsInPagesAndEditsStillTravelBothWays) {
    constexpr int operations = 120000;
    Device first(server.port(), "device-a");
    signUp(first, "anna01", "anna@example.ru");
    first.addIncome("Карта", 100);
    const BackupDocument start = first.openRows();
    ASSERT_EQ(start.accounts.size(), 1u);
    BackupDocument document;
    // A real operation serves as the pattern, so the copies refer to an account that exists. Only
    // the id and the amount differ: bulk-0 has 100, bulk-119999 has 120099.
    Json operation = start.transactions[0];
    for (int i = 0; i < operations; ++i) {
        operation["id"] = "bulk-" + std::to_string(i);
        operation["amountMinor"] = 100 + i;
        document.transactions.push_back(operation);
    }
    first.on(first.p().backupRepositoryProvider,
             [&](BackupRepository& r) { r.apply(document, BackupMode::merge); });
    // The merge queues each bulk row, and four other entries are waiting beside them: 120004 in
    // all.
    ASSERT_EQ(countIn(first.accountFile(), "SELECT count(*) FROM sync_outbox"), operations + 4);
    syncAtLength(first);
    EXPECT_EQ(first.syncStatus().failure, std::nullopt);
    EXPECT_EQ(countIn(first.accountFile(), "SELECT count(*) FROM sync_outbox"), 0);

    // The second device's first exchange is a full pull of many pages.
    Device second(server.port(), "device-b");
    // The login is started by hand to give it the long limit. No sync() stands between it and the
    // counts below, so the full pull is part of the login.
    QFuture<AccessController::Outcome> signedIn =
        second.access().login(second.id(), QStringLiteral("Устройство b"), "anna01", kPassword);
    ASSERT_TRUE(waitUntil([&] { return signedIn.isFinished(); }, 15 * 60 * 1000));
    ASSERT_EQ(signedIn.result(), std::nullopt);
    // The bulk rows and the one income added at the start: 120001.
    EXPECT_EQ(countIn(second.accountFile(), "SELECT count(*) FROM transactions"), operations + 1);
    // The pull is marked finished, and the cursor has moved at least as far as the number of bulk
    // rows.
    EXPECT_EQ(countIn(second.accountFile(), "SELECT count(*) FROM sync_state WHERE fullPull = 0 AND "
                                            "cursor >= " +
                                                std::to_string(operations)),
              1);
    EXPECT_EQ(countIn(second.accountFile(), "SELECT count(*) FROM sync_seen"), 0);

    // An edit on each side travels to the other.
    const QString category = QString::fromStdString(categoryIdOf(second, "Зарплата"));
    second.on(second.p().categoriesRepositoryProvider,
              [&](CategoriesRepository& r) { r.update("red", "work", category, "Премия"); });
    first.on(first.p().transactionsRepositoryProvider,
             [&](TransactionsRepository& r) { r.softDelete(QStringLiteral("bulk-7")); });
    // The order matters. The second device sends the rename, the first takes it and sends its
    // deletion, and the second needs another turn to fetch that deletion.
    second.sync();
    first.sync();
    second.sync();
    EXPECT_TRUE(first.categoryNames().contains("Премия"));
    // A deleted operation stays in the table with deletedAt set, so one such row on each device is
    // bulk-7 and nothing else.
    for (Device* device : {&first, &second})
        EXPECT_EQ(
            countIn(device->accountFile(), "SELECT count(*) FROM transactions WHERE deletedAt IS NOT NULL"),
            1)
            << device->id().toStdString();
}

TEST_F(ChangesExchange, AnAnswerLostOnTheWayIsAskedForAgainToTheSameEffect) {
    Device first(proxy.port(), "device-a");
    Device second(proxy.port(), "device-b");
    signUp(first, "anna01", "anna@example.ru");
    ASSERT_EQ(second.login("anna01", kPassword), std::nullopt);

    first.addIncome("Карта", 4200);
    // Set only after both devices have signed in, so that the exchange carrying the income is the
    // one that loses its answer.
    proxy.loseNextAnswer = true;
    first.sync();
    ASSERT_TRUE(first.syncStatus().failure.has_value());
    const Json stored = serverState(server, first);
    ASSERT_EQ(stored["transactions"].size(), 1u) << "the server took the request";
    // Without an answer the device cannot know that its rows arrived, so they must stay queued for
    // the next attempt.
    EXPECT_GT(countIn(first.accountFile(), "SELECT count(*) FROM sync_outbox"), 0);

    first.sync();
    EXPECT_EQ(first.syncStatus().failure, std::nullopt);
    // The whole state is compared, so a second copy of the operation or a changed time in a row
    // would show as well.
    EXPECT_EQ(serverState(server, first), stored) << "sent again, it changed nothing more";
    EXPECT_EQ(countIn(first.accountFile(), "SELECT count(*) FROM sync_outbox"), 0);
    second.sync();
    EXPECT_EQ(second.operations().size(), 1);
    EXPECT_EQ(second.openRows(), first.openRows());
}

TEST_F(ChangesExchange, AReplaceRestoreTakesTheWholeStateAgainAndSendsItsRows) {
    Device device(proxy.port(), "device-a");
    signUp(device, "anna01", "anna@example.ru");
    device.addIncome("Карта", 4200);
    device.sync();

    // A copy without the operation, with a category of its own.
    BackupDocument copy = device.openRows();
    // The operation is simply absent from the copy, not marked as deleted. That difference decides
    // what the exchange does with it later.
    copy.transactions.clear();
    Json gift = copy.categories[0];
    gift["id"] = "cat-gift";
    gift["name"] = "Подарки";
    copy.categories.push_back(gift);
    device.on(device.p().backupRepositoryProvider,
              [&](BackupRepository& r) { r.apply(copy, BackupMode::replace); });
    // The operation is gone locally before the exchange, so the one found after it can only have
    // come from the server.
    ASSERT_TRUE(device.operations().isEmpty());

    device.sync();
    EXPECT_EQ(device.operations().size(), 1) << "the server's rows came back";
    EXPECT_TRUE(device.categoryNames().contains("Подарки"));
    bool sent = false;
    const Json state = serverState(server, device);
    for (const auto& category : state["categories"])
        sent = sent || category["name"] == "Подарки";
    EXPECT_TRUE(sent);
}

// A scripted server that speaks the new call: rows this device cannot store are held apart, the rest goes in,
// the status names what was left out once, and later exchanges go on.
TEST(ChangesExchangeScripted, RowsThisDeviceCannotStoreAreHeldAndTheRestGoesIn) {
    // The handler and the test both use the list of requests, so each takes this mutex first.
    std::mutex mutex;
    std::vector<Json> requests;
    // Its accountId names an account that is in no answer, which is what keeps the device from
    // storing it.
    const Json operationWithoutAccount = {{"id", "t-orphan"},
                                          {"type", "income"},
                                          {"accountId", "nowhere"},
                                          {"categoryId", nullptr},
                                          {"amountMinor", 5},
                                          {"happenedOn", "2024-05-01"},
                                          {"createdAt", "2024-05-01T10:00:00.000Z"},
                                          {"updatedAt", "2024-05-01T10:00:00.000Z"}};
    ScriptedServer server([&](const httplib::Request& request, httplib::Response& response) {
        if (answerLogin(request, response))
            return;
        std::lock_guard lock(mutex);
        const Json body = Json::parse(request.body);
        requests.push_back(body);
        // A null cursor marks the first exchange, answered with the full state up to cursor 2.
        // Later requests get their own cursor back and no rows, so the device stays at 2.
        if (body["cursor"].is_null())
            response.set_content(
                changesAnswer(Json::array({row("accounts", 1, accountRecord("a1", "Карта Сбера")),
                                           row("transactions", 2, operationWithoutAccount)}),
                              2, true),
                // JSON is UTF-8 whatever the label says.
                "application/json; charset=iso-8859-1");
        else
            response.set_content(changesAnswer(Json::array(), body["cursor"], false), "application/json");
    });
    Device device(server.port(), "device-a");
    ASSERT_EQ(device.login("anna01", kPassword), std::nullopt);
    ASSERT_EQ(device.mode(), AccessMode::account);
    EXPECT_EQ(device.liveAccountNames(), QStringList{"Карта Сбера"});
    const std::optional<QString> leftOut = device.syncStatus().leftOut;
    ASSERT_TRUE(leftOut.has_value());
    EXPECT_TRUE(leftOut->contains("«t-orphan»") && leftOut->contains("«transactions»"))
        << leftOut->toStdString();
    EXPECT_EQ(device.syncStatus().failure, std::nullopt);

    device.sync();
    EXPECT_EQ(device.syncStatus().failure, std::nullopt);
    // The notice goes away with the next exchange, yet the row itself stays in sync_held, as the
    // count at the end shows.
    EXPECT_EQ(device.syncStatus().leftOut, std::nullopt) << "told once";
    std::lock_guard lock(mutex);
    // One request came from the login and one from sync(). The second continues from the cursor
    // and epoch of the first answer.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1]["cursor"], 2);
    EXPECT_EQ(requests[1]["epoch"], "e1");
    EXPECT_EQ(countIn(device.accountFile(), "SELECT count(*) FROM sync_held"), 1);
}

// The program against a server without the new call: the full exchange, after which nothing waits.
TEST(ChangesExchangeScripted, AServerWithoutTheNewCallGetsTheFullExchange) {
    std::mutex mutex;
    std::vector<std::string> fullBodies;
    ScriptedServer server([&](const httplib::Request& request, httplib::Response& response) {
        // Both helpers return true when they have answered the request themselves. What falls
        // through is the full exchange, so fullBodies holds nothing else.
        if (answerLogin(request, response) || answerAsOldServer(request, response))
            return;
        std::lock_guard lock(mutex);
        fullBodies.push_back(request.body);
        Json state = Json::parse(emptyAccountAnswer());
        state["accounts"] = Json::array({accountRecord("a1", "Карта с сервера")});
        response.set_content(state.dump(), "application/json");
    });
    Device device(server.port(), "device-a");
    ASSERT_EQ(device.login("anna01", kPassword), std::nullopt);
    device.addIncome("Карта", 100);
    EXPECT_GT(countIn(device.accountFile(), "SELECT count(*) FROM sync_outbox"), 0);
    device.sync();
    EXPECT_EQ(device.syncStatus().failure, std::nullopt);
    // The full answer decides what the device holds: the local account is not in it and is no
    // longer among the live ones.
    EXPECT_EQ(device.liveAccountNames(), QStringList{"Карта с сервера"});
    EXPECT_EQ(countIn(device.accountFile(), "SELECT count(*) FROM sync_outbox"), 0);
    // The full exchange brings no cursor, so the state row remains without one.
    EXPECT_EQ(countIn(device.accountFile(), "SELECT count(*) FROM sync_state WHERE cursor IS NULL"), 1);
    std::lock_guard lock(mutex);
    // The login made the first full exchange, before the income existed; the second belongs to
    // sync().
    ASSERT_EQ(fullBodies.size(), 2u);
    EXPECT_NE(fullBodies[1].find("Карта"), std::string::npos) << "the local rows went with it";
}
