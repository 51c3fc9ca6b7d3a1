// What only a shared store has to show: several processes on one PostgreSQL database, writes that meet
// on the same row or the same limit, and the copy of a SQLite server's data.
#include "pg_cluster.h"
#include "running_server.h"
#include "server/pg_storage.h"
#include "server_harness.h"

#include <atomic>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sys/wait.h>
#include <thread>

using namespace vovavev::server;
using namespace vovavev::server::test;

namespace {

#define SKIP_WITHOUT_POSTGRES()                                                                              \
    if (!testsUsePostgres())                                                                                 \
    GTEST_SKIP() << "runs in the ctest entry server_tests.postgresql"

std::string readFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// The registration letter for that login in the outbox folder of a real server.
std::string codeFromOutbox(const std::filesystem::path& data, const std::string& login) {
    for (const auto& entry : std::filesystem::directory_iterator(data / "outbox")) {
        const std::string letter = readFile(entry.path());
        if (letter.find("логина " + login + ":") != std::string::npos)
            return sixDigitsIn(letter);
    }
    ADD_FAILURE() << "no code letter for " << login;
    return {};
}

// Registers through `codeFrom` and confirms through `confirmAt`; answers the initial password.
std::string registerAcross(RunningServer& codeFrom, RunningServer& confirmAt,
                           const std::filesystem::path& data, const std::string& login) {
    const Reply code =
        codeFrom.post("/v1/register/code", {{"email", login + "@example.com"}, {"login", login}});
    EXPECT_EQ(code.status, 200) << code.error();
    const Reply confirmed =
        confirmAt.post("/v1/register/confirm", {{"login", login}, {"code", codeFromOutbox(data, login)}});
    EXPECT_EQ(confirmed.status, 200) << confirmed.error();
    return confirmed.body.value("initialPassword", "");
}

std::string signIn(RunningServer& server, const std::string& login, const std::string& password,
                   const std::string& device) {
    const Reply reply = server.post("/v1/login", loginBody(login, password, device));
    EXPECT_EQ(reply.status, 200) << reply.error();
    return reply.body.value("accessToken", "");
}

Json bank(const std::string& id, const std::string& updatedAt, const std::string& name) {
    const Json body = {{"id", id},
                       {"name", name},
                       {"createdAt", "2024-05-01T08:00:00.000Z"},
                       {"updatedAt", updatedAt},
                       {"deletedAt", nullptr}};
    return {{"kind", "banks"},      {"id", id},    {"createdAt", body["createdAt"]}, {"updatedAt", updatedAt},
            {"deletedAt", nullptr}, {"body", body}};
}

Json syncWith(RunningServer& server, const std::string& token, const Json& changes) {
    const Reply reply = server.post("/v1/sync", {{"changes", changes}}, token);
    EXPECT_EQ(reply.status, 200) << reply.error();
    return reply.body;
}

TEST(Postgres, TwoServerProcessesOnOneDatabaseConvergeAndShareTheirLimits) {
    SKIP_WITHOUT_POSTGRES();
    const std::string url = PgCluster::shared().newDatabase();
    TempFolder folder;
    const auto data = folder.path() / "data";
    RunningServer one(data, {"--store", url});
    RunningServer two(data, {"--store", url});
    ASSERT_NE(one.post("/v1/devices", Json::object()).status, 0);
    ASSERT_NE(two.post("/v1/devices", Json::object()).status, 0);

    // A code asked of one process is confirmed by the other, and a session made by one opens the other.
    const std::string initial = registerAcross(one, two, data, "anna2024");
    const Reply changed = two.post(
        "/v1/password", {{"password", ServerHarness::kPassword}, {"repeat", ServerHarness::kPassword}},
        signIn(one, "anna2024", initial, "device-a"));
    ASSERT_EQ(changed.status, 200) << changed.error();
    const std::string deviceA = changed.body["accessToken"];
    const std::string deviceB = signIn(two, "anna2024", ServerHarness::kPassword, "device-b");

    // Device A talks to one process and device B to the other; an edit made on both keeps the newer.
    syncWith(
        one, deviceA,
        {bank("a-only", "2024-05-02T08:00:00.000Z", "Из A"), bank("both", "2024-05-03T08:00:00.000Z", "A")});
    syncWith(
        two, deviceB,
        {bank("b-only", "2024-05-02T09:00:00.000Z", "Из B"), bank("both", "2024-05-04T08:00:00.000Z", "B")});
    syncWith(one, deviceA, Json::array({bank("both", "2024-05-03T12:00:00.000Z", "A позже, но старше B")}));
    const Json seenByA = syncWith(one, deviceA, Json::array());
    const Json seenByB = syncWith(two, deviceB, Json::array());
    EXPECT_EQ(seenByA["banks"], seenByB["banks"]);
    ASSERT_EQ(seenByA["banks"].size(), 3u);
    EXPECT_EQ(seenByA["banks"][2]["id"], "both");
    EXPECT_EQ(seenByA["banks"][2]["name"], "B");

    // Wrong passwords sent to either process count together: ten from one client close the door on both.
    for (int i = 0; i < 10; ++i) {
        RunningServer& target = i % 2 == 0 ? one : two;
        EXPECT_EQ(target.post("/v1/login", loginBody("anna2024", "wrong guess", "device-c")).status, 401)
            << i;
    }
    EXPECT_EQ(one.post("/v1/login", loginBody("anna2024", ServerHarness::kPassword, "device-c")).status, 429);
    EXPECT_EQ(two.post("/v1/login", loginBody("anna2024", ServerHarness::kPassword, "device-c")).status, 429);

    // A device removed through one process is refused by the other.
    const Reply devices = one.post("/v1/devices", Json::object(), deviceA);
    ASSERT_EQ(devices.status, 200);
    std::string sessionB;
    for (const auto& device : devices.body["devices"])
        if (!device["current"].get<bool>())
            sessionB = device["id"];
    ASSERT_EQ(one.post("/v1/devices/remove", {{"sessionId", sessionB}}, deviceA).status, 200);
    EXPECT_EQ(two.post("/v1/sync", {{"changes", Json::array()}}, deviceB).status, 401);
}

// Two stores on one database stand for two processes; many threads write at once.
class SharedDatabase : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testsUsePostgres())
            GTEST_SKIP() << "runs in the ctest entry server_tests.postgresql";
        const std::string url = PgCluster::shared().newDatabase();
        first = std::make_unique<PgStorage>(url, 8);
        second = std::make_unique<PgStorage>(url, 8);
        AccountRecord account{"u1", "anna2024", "anna@example.com", "h"};
        first->write([&](StorageTransaction& tx) { tx.insertAccount(account); });
    }
    template <typename Work> void onManyThreads(int threads, Work work) {
        std::vector<std::thread> running;
        for (int t = 0; t < threads; ++t)
            running.emplace_back([&, t] { work(t, t % 2 == 0 ? *first : *second); });
        for (auto& thread : running)
            thread.join();
    }
    std::unique_ptr<PgStorage> first;
    std::unique_ptr<PgStorage> second;
};

TEST_F(SharedDatabase, TheNewestEditOfARowWinsWhateverOrderConcurrentWritesCommitInAndEachVersionHasItsSeq) {
    constexpr int kThreads = 8;
    constexpr int kWrites = 40;
    std::atomic<Micros> newest{0};
    std::atomic<int> versions{0};
    onManyThreads(kThreads, [&](int t, Storage& storage) {
        std::mt19937 random(static_cast<unsigned>(t));
        for (int i = 0; i < kWrites; ++i) {
            const Micros stamp = 1 + Micros(random() % 1'000'000) * kThreads + t;
            for (Micros seen = newest.load(); stamp > seen && !newest.compare_exchange_weak(seen, stamp);) {
            }
            const std::string body = "{\"id\":\"b1\",\"v\":" + std::to_string(stamp) + "}";
            int stored = 0;
            storage.write([&](StorageTransaction& tx) {
                // Two rows in one request: both are kept or neither.
                stored = 0;
                for (const char* kind : {"banks", "accounts"})
                    stored += tx.mergeRow("u1", {kind, "b1", "c", "u", stamp, std::nullopt, body}, 0) ==
                              MergeOutcome::stored;
            });
            versions += stored;
        }
    });
    // Every stored version took the next number, whichever process stored it.
    AccountHead head;
    RowPage page;
    first->read([&](StorageTransaction& tx) {
        head = tx.accountHead("u1");
        page = tx.rowsAfter("u1", 0, head.lastSeq, 10, 1 << 20);
    });
    EXPECT_EQ(head.lastSeq, versions.load());
    ASSERT_EQ(page.rows.size(), 2u);
    EXPECT_EQ(page.rows.back().seq, head.lastSeq);
    for (const char* kind : {"banks", "accounts"}) {
        std::string stored;
        first->read([&](StorageTransaction& tx) {
            tx.forEachRow("u1", kind, [&](std::string_view body) { stored = body; });
        });
        EXPECT_EQ(stored, "{\"id\":\"b1\",\"v\":" + std::to_string(newest.load()) + "}") << kind;
    }
}

TEST_F(SharedDatabase, ALimitCheckedAndCountedInOneWriteIsNeverOvershotByConcurrentWrites) {
    constexpr int kLimit = 10;
    std::atomic<int> admitted{0};
    onManyThreads(16, [&](int, Storage& storage) {
        for (int i = 0; i < 4; ++i) {
            bool counted = false;
            storage.write([&](StorageTransaction& tx) {
                counted = tx.loginFailuresSince("anna2024", "127.0.0.1", 0).total < kLimit;
                if (counted)
                    tx.addLoginFailure("anna2024", "127.0.0.1", 1000 + i, 0);
            });
            admitted += counted ? 1 : 0;
        }
    });
    EXPECT_EQ(admitted.load(), kLimit);
    LoginFailures failures;
    first->read(
        [&](StorageTransaction& tx) { failures = tx.loginFailuresSince("anna2024", "127.0.0.1", 0); });
    EXPECT_EQ(failures.total, kLimit);
}

int runServer(const std::vector<std::string>& arguments, const std::filesystem::path& output) {
    std::string command = std::string("'") + VOVAVEV_SERVER_EXE + "'";
    for (const auto& argument : arguments)
        command += " '" + argument + "'";
    command += " > '" + output.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Postgres, ASqliteServersDataMovesIntoAnEmptyDatabaseOnceAndWholly) {
    SKIP_WITHOUT_POSTGRES();
    TempFolder folder;
    const auto data = folder.path() / "data";
    const auto output = folder.path() / "output.txt";
    std::string token;
    {
        RunningServer sqlite(data);
        const std::string initial = registerAcross(sqlite, sqlite, data, "anna2024");
        token = sqlite
                    .post("/v1/password",
                          {{"password", ServerHarness::kPassword}, {"repeat", ServerHarness::kPassword}},
                          signIn(sqlite, "anna2024", initial, "device-a"))
                    .body.value("accessToken", "");
        syncWith(
            sqlite, token,
            {bank("b1", "2024-05-02T08:00:00.000Z", "Сбер"), bank("b2", "2024-05-02T08:00:00.000Z", "ВТБ")});
        // A failure on record keeps counting after the move.
        sqlite.post("/v1/login", loginBody("anna2024", "wrong guess", "device-c"));
    }
    const Json before = [&] {
        RunningServer sqlite(data);
        return syncWith(sqlite, token, Json::array());
    }();

    const std::string url = PgCluster::shared().newDatabase();
    ASSERT_EQ(runServer({"--data", data.string(), "--migrate-to", url}, output), 0) << readFile(output);
    EXPECT_NE(readFile(output).find("1 accounts, 1 sessions and 2 rows"), std::string::npos)
        << readFile(output);
    EXPECT_EQ(PgCluster::value(url, "SELECT count(*) FROM sign_in_failures"), "1");

    // A second copy would mix two servers' data: it is refused and changes nothing.
    EXPECT_EQ(runServer({"--data", data.string(), "--migrate-to", url}, output), 1);
    EXPECT_NE(readFile(output).find("already holds accounts"), std::string::npos) << readFile(output);
    EXPECT_EQ(PgCluster::value(url, "SELECT count(*) FROM rows"), "2");

    // The device's session and the password carry over.
    RunningServer moved(data, {"--store", url});
    const Json after = syncWith(moved, token, Json::array());
    EXPECT_EQ(after["banks"], before["banks"]);
    EXPECT_EQ(after["settings"], before["settings"]);
    signIn(moved, "anna2024", ServerHarness::kPassword, "device-b");

    // Nothing to copy is a clear failure, not an empty success.
    EXPECT_EQ(runServer({"--data", (folder.path() / "none").string(), "--migrate-to", url}, output), 1);
    EXPECT_NE(readFile(output).find("there is no"), std::string::npos) << readFile(output);
}

TEST(Postgres, AnUnreachableDatabaseOrAnUnreadableUrlStopsTheServerWithAMessageThatKeepsThePasswordOut) {
    SKIP_WITHOUT_POSTGRES();
    TempFolder folder;
    const auto output = folder.path() / "output.txt";
    const std::pair<std::string, std::string> cases[] = {
        {"postgresql://vovavev:s3cret@127.0.0.1:1/nothing", "cannot connect to PostgreSQL"},
        {"postgresql://vovavev:s3cret%zz@127.0.0.1:1/nothing", "URL cannot be read"},
        {"postgresql://vovavev:s3cret@127.0.0.1:1/nothing?sslmode=s3cret", "cannot connect to PostgreSQL"},
    };
    for (const auto& [url, message] : cases) {
        EXPECT_EQ(runServer({"--data", (folder.path() / "data").string(), "--store", url}, output), 1) << url;
        EXPECT_NE(readFile(output).find(message), std::string::npos) << readFile(output);
        EXPECT_EQ(readFile(output).find("s3cret"), std::string::npos) << readFile(output);
    }
}

} // namespace
