// The sync server over real HTTP on 127.0.0.1: one account holding 100 000 rows (the answer alone and
// the whole exchange as the program makes it, which sends every row back), against a plain read of the
// same rows written as JSON; and 20 clients making small syncs of their own accounts at once.
#include "server/api.h"
#include "server/http_server.h"
#include "server/mailer.h"
#include "server/secrets.h"
#include "server/server_log.h"
#include "server/sqlite_storage.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <filesystem>
#include <httplib.h>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

namespace {

using namespace vovavev::server;
using Json = nlohmann::ordered_json;

constexpr int kRows = 100000;
constexpr int kClients = 20;
constexpr int kSyncsPerClient = 50;
constexpr auto kClientTimeLimit = std::chrono::seconds(60);

class NoMail final : public Mailer {
public:
    void send(const MailMessage&) override {}
};

Json transactionRecord(int i) {
    char stamp[40];
    std::snprintf(stamp, sizeof stamp, "2024-%02d-%02dT10:%02d:%02d.000Z", 1 + i % 12, 1 + i % 28, i % 60,
                  (i / 60) % 60);
    return {{"id", "00000000-0000-4000-8000-" + std::to_string(100000000000 + i)},
            {"type", "expense"},
            {"accountId", "a1"},
            {"toAccountId", nullptr},
            {"depositId", nullptr},
            {"categoryId", "c1"},
            {"amountMinor", 100 + i},
            {"happenedOn", "2024-05-07"},
            {"happenedMinute", i % 1440},
            {"description", "Покупка номер " + std::to_string(i)},
            {"isCorrection", false},
            {"voidedAt", nullptr},
            {"recurringRuleId", nullptr},
            {"createdAt", stamp},
            {"updatedAt", stamp},
            {"deletedAt", nullptr}};
}

Json changeOf(const Json& body) {
    return {{"kind", "transactions"},         {"id", body["id"]},     {"createdAt", body["createdAt"]},
            {"updatedAt", body["updatedAt"]}, {"deletedAt", nullptr}, {"body", body}};
}

// One server for all benchmarks; accounts are made straight in the store.
class Bench {
public:
    static Bench& instance() {
        static Bench bench;
        return bench;
    }

    // A signed-in account; answers its token.
    std::string account(const std::string& login) {
        const std::string token = newAccessToken();
        m_storage->write([&](StorageTransaction& tx) {
            AccountRecord a;
            a.id = newUuid();
            a.login = login;
            a.email = login + "@example.com";
            a.passwordHash = "unused";
            tx.insertAccount(a);
            SessionRecord s;
            s.id = newUuid();
            s.accountId = a.id;
            s.tokenDigest = secretDigest(token);
            s.deviceId = "bench";
            s.platform = "windows";
            s.deviceName = "Bench";
            tx.putSession(s);
            m_lastAccountId = a.id;
        });
        return token;
    }

    int port() const { return m_port; }
    const std::filesystem::path& file() const { return m_file; }
    const std::string& bigToken() const { return m_bigToken; }
    const std::string& bigAccountId() const { return m_bigAccountId; }
    const std::string& fullExchange() const { return m_fullExchange; }

private:
    Bench() {
        initSecrets();
        setLogEnabled(false);
        char pattern[] = "/tmp/vovavev-server-bench-XXXXXX";
        m_folder = mkdtemp(pattern);
        m_file = m_folder / "vovavev-server.sqlite";
        m_storage = std::make_unique<SqliteStorage>(m_file);
        ApiOptions options;
        options.passwordCost = PasswordCost::minimal();
        m_api = std::make_unique<Api>(*m_storage, m_mail, options);
        m_http = std::make_unique<HttpServer>(*m_api, HttpOptions{{}, {}, 32});
        m_port = m_http->bind("127.0.0.1", 0);
        m_thread = std::thread([this] { m_http->serve(); });
        m_http->waitUntilReady();

        m_bigToken = account("bigaccount");
        m_bigAccountId = m_lastAccountId;
        Json changes = Json::array();
        for (int i = 0; i < kRows; ++i)
            changes.push_back(changeOf(transactionRecord(i)));
        m_fullExchange = Json{{"changes", std::move(changes)}}.dump();
        httplib::Client client("127.0.0.1", m_port);
        client.set_read_timeout(600, 0);
        client.Post("/v1/sync", {{"Authorization", "Bearer " + m_bigToken}}, m_fullExchange,
                    "application/json");
    }
    ~Bench() {
        m_http->stop();
        m_thread.join();
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    std::filesystem::path m_folder;
    std::filesystem::path m_file;
    NoMail m_mail;
    std::unique_ptr<SqliteStorage> m_storage;
    std::unique_ptr<Api> m_api;
    std::unique_ptr<HttpServer> m_http;
    std::thread m_thread;
    int m_port = 0;
    std::string m_bigToken;
    std::string m_bigAccountId;
    std::string m_lastAccountId;
    std::string m_fullExchange;
};

void syncOver(httplib::Client& client, const std::string& token, const std::string& body,
              benchmark::State& state) {
    const auto answer =
        client.Post("/v1/sync", {{"Authorization", "Bearer " + token}}, body, "application/json");
    if (!answer || answer->status != 200) {
        state.SkipWithError("the sync failed");
        return;
    }
    benchmark::DoNotOptimize(answer->body.data());
    state.counters["answer_MB"] = double(answer->body.size()) / 1e6;
}

// The answer for an account of 100 000 rows to a device that sends nothing.
void BM_SyncAnswer100k(benchmark::State& state) {
    auto& bench = Bench::instance();
    httplib::Client client("127.0.0.1", bench.port());
    client.set_read_timeout(600, 0);
    for (auto _ : state)
        syncOver(client, bench.bigToken(), R"({"changes": []})", state);
}
BENCHMARK(BM_SyncAnswer100k)->Unit(benchmark::kMillisecond)->Iterations(5);

// The exchange as the program makes it: every one of the 100 000 rows sent (all unchanged) and the whole
// state back.
void BM_SyncFullExchange100k(benchmark::State& state) {
    auto& bench = Bench::instance();
    httplib::Client client("127.0.0.1", bench.port());
    client.set_read_timeout(600, 0);
    for (auto _ : state)
        syncOver(client, bench.bigToken(), bench.fullExchange(), state);
}
BENCHMARK(BM_SyncFullExchange100k)->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor: the same rows read with one plain statement and written as one JSON text, either spliced
// in as stored or parsed and written again by the JSON library.
std::string readRowsAsJson(SQLite::Database& db, const std::string& accountId, bool throughJsonLibrary) {
    SQLite::Statement read(db, "SELECT body FROM rows WHERE accountId = ? AND kind = 'transactions'");
    read.bind(1, accountId);
    if (throughJsonLibrary) {
        Json rows = Json::array();
        while (read.executeStep())
            rows.push_back(Json::parse(read.getColumn(0).getString()));
        return Json{{"transactions", std::move(rows)}}.dump();
    }
    std::string out = "{\"transactions\":[";
    bool first = true;
    while (read.executeStep()) {
        if (!first)
            out += ',';
        out += read.getColumn(0).getString();
        first = false;
    }
    return out + "]}";
}

void BM_Floor_ReadRowsSpliceJson100k(benchmark::State& state) {
    auto& bench = Bench::instance();
    SQLite::Database db(bench.file().string(), SQLite::OPEN_READONLY);
    for (auto _ : state)
        benchmark::DoNotOptimize(readRowsAsJson(db, bench.bigAccountId(), false).data());
}
BENCHMARK(BM_Floor_ReadRowsSpliceJson100k)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Floor_ReadRowsWriteJson100k(benchmark::State& state) {
    auto& bench = Bench::instance();
    SQLite::Database db(bench.file().string(), SQLite::OPEN_READONLY);
    for (auto _ : state)
        benchmark::DoNotOptimize(readRowsAsJson(db, bench.bigAccountId(), true).data());
}
BENCHMARK(BM_Floor_ReadRowsWriteJson100k)->Unit(benchmark::kMillisecond)->Iterations(5);

// The floor of the full exchange: the 100 000 changes parsed as well.
void BM_Floor_ParseChangesReadRowsWriteJson100k(benchmark::State& state) {
    auto& bench = Bench::instance();
    SQLite::Database db(bench.file().string(), SQLite::OPEN_READONLY);
    for (auto _ : state) {
        const Json parsed = Json::parse(bench.fullExchange());
        benchmark::DoNotOptimize(parsed.size());
        benchmark::DoNotOptimize(readRowsAsJson(db, bench.bigAccountId(), true).data());
    }
}
BENCHMARK(BM_Floor_ParseChangesReadRowsWriteJson100k)->Unit(benchmark::kMillisecond)->Iterations(3);

// 20 clients, each with its own account, each making 50 small syncs (5 changed rows, a small answer).
void BM_TwentyClientsSmallSyncs(benchmark::State& state) {
    auto& bench = Bench::instance();
    static std::vector<std::string> tokens;
    if (tokens.empty())
        for (int c = 0; c < kClients; ++c)
            tokens.push_back(bench.account("client" + std::to_string(c) + "x"));
    std::int64_t requests = 0;
    for (auto _ : state) {
        std::atomic<std::int64_t> done{0};
        std::atomic<bool> failed{false};
        std::mutex failureMutex;
        std::string failure;
        std::vector<std::thread> clients;
        const auto deadline = std::chrono::steady_clock::now() + kClientTimeLimit;
        for (int c = 0; c < kClients; ++c)
            clients.emplace_back([&, c] {
                httplib::Client client("127.0.0.1", bench.port());
                client.set_read_timeout(60, 0);
                for (int n = 0; n < kSyncsPerClient && std::chrono::steady_clock::now() < deadline; ++n) {
                    Json changes = Json::array();
                    for (int r = 0; r < 5; ++r) {
                        Json body = transactionRecord(r);
                        body["updatedAt"] = "2025-01-01T00:00:00." + std::to_string(100 + n) + "Z";
                        changes.push_back(changeOf(body));
                    }
                    const auto answer = client.Post("/v1/sync", {{"Authorization", "Bearer " + tokens[c]}},
                                                    Json{{"changes", changes}}.dump(), "application/json");
                    if (!answer || answer->status != 200) {
                        std::lock_guard lock(failureMutex);
                        failure = answer ? std::to_string(answer->status) + " " + answer->body
                                         : "no answer: " + httplib::to_string(answer.error());
                        failed = true;
                    }
                    else
                        ++done;
                }
            });
        for (auto& client : clients)
            client.join();
        if (failed)
            state.SkipWithError(("a sync failed: " + failure).c_str());
        requests += done;
    }
    state.counters["requests_per_second"] = benchmark::Counter(double(requests), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TwentyClientsSmallSyncs)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
