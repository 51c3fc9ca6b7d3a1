// The sync server over real HTTP on 127.0.0.1, run as its own process (the real program with its
// production settings), so that its CPU time and resident memory are its own:
// - one account holding 100 000 rows: the answer alone and the whole exchange as the program makes it,
//   against a plain read of the same rows written as JSON; resident memory over ten such exchanges;
// - the server's peak memory per request for the largest bodies it takes (honest, and 63 MB of empty
//   arrays), and the same bodies read in this process by the streaming reader and by a whole parse;
// - 8 and 32 clients at once making small syncs, sign-ins and device lists: requests per second,
//   p50 and p99, and the server's CPU per request against the same work called in a plain loop;
// - a first upload of new rows, 1000 in one exchange of changes and 100 000 in one sync, on both stores;
// - small syncs, sign-ins and the 100 000-row exchange again on PostgreSQL (a throw-away cluster on a
//   Unix socket), served by one process and by two processes sharing the database.
#include "free_port.h"
#include "pg_cluster.h"
#include "server/api.h"
#include "server/mailer.h"
#include "server/open_storage.h"
#include "server/request_stream.h"
#include "server/secrets.h"
#include "server/server_log.h"
#include "server/sqlite_storage.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <httplib.h>
#include <libpq-fe.h>
#include <malloc.h>
#include <mutex>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <sstream>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace vovavev::server;
using vovavev::server::test::freeLoopbackPort;
using Json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

constexpr int kRows = 100000;
constexpr int kMostClients = 32;
constexpr std::size_t kUploadAccounts = 16;
constexpr auto kRunTimeLimit = std::chrono::seconds(120);
const std::string kSignInPassword = "пароль для замера";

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

// The account and the category every transaction refers to, sent with the transactions: a transaction
// whose rows are missing is refused and never reaches the merge.
Json referredRows() {
    const Json stamps = {{"createdAt", "2024-01-01T00:00:00.000Z"},
                         {"updatedAt", "2024-01-01T00:00:00.000Z"},
                         {"deletedAt", nullptr}};
    Json cardAccount = {{"id", "a1"},      {"name", "Карта"}, {"type", "card"},       {"openingMinor", 0},
                        {"color", "blue"}, {"sortOrder", 0},  {"currencyCode", "RUB"}};
    Json food = {{"id", "c1"},     {"name", "Еда"},     {"kind", "expense"},
                 {"color", "red"}, {"iconKey", "cart"}, {"sortOrder", 0}};
    cardAccount.update(stamps);
    food.update(stamps);
    Json changes = Json::array();
    changes.push_back(changeOf(cardAccount));
    changes.back()["kind"] = "accounts";
    changes.push_back(changeOf(food));
    changes.back()["kind"] = "categories";
    return changes;
}

// Five changed rows, as a device sends after a few edits (and the two unchanged rows they refer to).
std::string smallSync(int n) {
    Json changes = referredRows();
    for (int r = 0; r < 5; ++r) {
        Json body = transactionRecord(r);
        char stamp[40];
        std::snprintf(stamp, sizeof stamp, "2025-01-01T00:%02d:%02d.%03dZ", (n / 60000) % 60, (n / 1000) % 60,
                      n % 1000);
        body["updatedAt"] = stamp;
        changes.push_back(changeOf(body));
    }
    return Json{{"changes", changes}}.dump();
}

// A number from /proc/PID/status, in kB.
long statusKb(pid_t pid, const std::string& key) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key + ":", 0) == 0)
            return std::stol(line.substr(key.size() + 1));
    return 0;
}

// User and system CPU seconds of a process.
double cpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; fields >> field && i <= 15; ++i)
        if (i == 14 || i == 15)
            ticks += std::stod(field);
    return ticks / double(sysconf(_SC_CLK_TCK));
}

// Where the data is and how many server processes share it.
enum Setup { kSqlite = 0, kPostgres = 1, kPostgresTwoProcesses = 2 };
const char* const kSetupNames[] = {"sqlite, 1 process", "postgresql, 1 process", "postgresql, 2 processes"};

struct Account {
    std::string id;
    std::string login;
    std::string token;
};

// The server processes of one setup, shared by its benchmarks; accounts are made straight in the store
// before they start.
class Bench {
public:
    static Bench& instance(Setup setup = kSqlite) {
        static std::unique_ptr<Bench> benches[3];
        if (!benches[setup])
            benches[setup].reset(new Bench(setup));
        return *benches[setup];
    }

    // Clients are spread over the processes in turn.
    int port(int client = 0) const { return m_ports[std::size_t(client) % m_ports.size()]; }
    pid_t pid() const { return m_pids.front(); }
    // CPU seconds of every server process of the setup.
    double cpu() const {
        double total = 0;
        for (const pid_t pid : m_pids)
            total += cpuSeconds(pid);
        return total;
    }
    const std::filesystem::path& file() const { return m_file; }
    const std::string& url() const { return m_url; }
    const Account& big() const { return m_big; }
    const std::vector<Account>& small() const { return m_small; }
    // Empty accounts for uploads of new rows, one for each measured upload.
    const Account& upload(std::size_t n) const { return m_uploads.at(n); }
    const std::string& fullExchange() const { return m_fullExchange; }

private:
    explicit Bench(Setup setup) {
        initSecrets();
        setLogEnabled(false);
        char pattern[] = "/tmp/vovavev-server-bench-XXXXXX";
        m_folder = mkdtemp(pattern);
        m_file = m_folder / "vovavev-server.sqlite";
        if (setup != kSqlite)
            m_url = vovavev::server::test::PgCluster::shared().newDatabase();
        {
            const auto storage = openStorage(m_url, m_folder, 4);
            const std::string hash = hashPassword(kSignInPassword, PasswordCost::interactive());
            m_big = account(*storage, "bigaccount", hash);
            for (int c = 0; c < kMostClients; ++c)
                m_small.push_back(account(*storage, "client" + std::to_string(100 + c), hash));
            for (std::size_t u = 0; u < kUploadAccounts; ++u)
                m_uploads.push_back(account(*storage, "upload" + std::to_string(100 + u), hash));
        }
        for (int p = 0; p < (setup == kPostgresTwoProcesses ? 2 : 1); ++p) {
            const int port = freeLoopbackPort();
            std::vector<std::string> arguments = {VOVAVEV_SERVER_EXE, "--listen",
                                                  "127.0.0.1:" + std::to_string(port), "--data",
                                                  m_folder.string()};
            if (!m_url.empty())
                arguments.insert(arguments.end(), {"--store", m_url});
            std::vector<char*> argv;
            for (auto& argument : arguments)
                argv.push_back(argument.data());
            argv.push_back(nullptr);
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::freopen("/dev/null", "w", stderr);
                ::execv(argv[0], argv.data());
                ::_exit(127);
            }
            m_ports.push_back(port);
            m_pids.push_back(pid);
            httplib::Client probe("127.0.0.1", port);
            for (int i = 0; i < 500 && !probe.Post("/v1/devices", "{}", "application/json"); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }

        Json changes = referredRows();
        for (int i = 0; i < kRows; ++i)
            changes.push_back(changeOf(transactionRecord(i)));
        m_fullExchange = Json{{"changes", std::move(changes)}}.dump();
        httplib::Client client("127.0.0.1", port());
        client.set_read_timeout(600, 0);
        client.Post("/v1/sync", {{"Authorization", "Bearer " + m_big.token}}, m_fullExchange,
                    "application/json");
    }

public:
    ~Bench() {
        for (const pid_t pid : m_pids) {
            ::kill(pid, SIGTERM);
            int status = 0;
            ::waitpid(pid, &status, 0);
        }
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

private:
    static Account account(Storage& storage, const std::string& login, const std::string& hash) {
        Account made{newUuid(), login, newAccessToken()};
        storage.write([&](StorageTransaction& tx) {
            AccountRecord a;
            a.id = made.id;
            a.login = login;
            a.email = login + "@example.com";
            a.passwordHash = hash;
            tx.insertAccount(a);
            SessionRecord s;
            s.id = newUuid();
            s.accountId = a.id;
            s.tokenDigest = secretDigest(made.token);
            s.deviceId = "bench";
            s.platform = "windows";
            s.deviceName = "Bench";
            tx.putSession(s);
        });
        return made;
    }

    std::filesystem::path m_folder;
    std::filesystem::path m_file;
    std::string m_url;
    std::vector<int> m_ports;
    std::vector<pid_t> m_pids;
    Account m_big;
    std::vector<Account> m_small;
    std::vector<Account> m_uploads;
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
        syncOver(client, bench.big().token, R"({"changes": []})", state);
}
BENCHMARK(BM_SyncAnswer100k)->Unit(benchmark::kMillisecond)->Iterations(5);

// The exchange as the program makes it: every one of the 100 000 rows sent (all unchanged) and the whole
// state back.
// Argument: the store (0 SQLite, 1 PostgreSQL).
void BM_SyncFullExchange100k(benchmark::State& state) {
    auto& bench = Bench::instance(Setup(state.range(0)));
    httplib::Client client("127.0.0.1", bench.port());
    client.set_read_timeout(600, 0);
    for (auto _ : state)
        syncOver(client, bench.big().token, bench.fullExchange(), state);
    state.SetLabel(kSetupNames[state.range(0)]);
}
BENCHMARK(BM_SyncFullExchange100k)
    ->Arg(kSqlite)
    ->Arg(kPostgres)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// A device uploading rows the server has never seen (as after a file of the previous program version),
// into an empty account each time so that only the merge and the answer of those rows are timed:
// 1000 new rows in one exchange of changes (the most it takes), or 100 000 in one old-style sync.
// Arguments: the number of changes, the store (0 SQLite, 1 PostgreSQL).
void BM_UploadNewRows(benchmark::State& state) {
    const int count = int(state.range(0));
    auto& bench = Bench::instance(Setup(state.range(1)));
    static std::size_t nextAccount[3] = {};
    Json changes = referredRows();
    for (int i = 2; i < count; ++i)
        changes.push_back(changeOf(transactionRecord(i)));
    const std::string path = count <= 1000 ? "/v1/sync/changes" : "/v1/sync";
    const std::string body =
        count <= 1000 ? Json{{"epoch", nullptr}, {"cursor", nullptr}, {"changes", std::move(changes)}}.dump()
                      : Json{{"changes", std::move(changes)}}.dump();
    httplib::Client client("127.0.0.1", bench.port());
    client.set_read_timeout(600, 0);
    for (auto _ : state) {
        state.PauseTiming();
        std::size_t& next = nextAccount[state.range(1)];
        if (next >= kUploadAccounts) {
            state.SkipWithError("no empty account left");
            break;
        }
        const Account& account = bench.upload(next++);
        state.ResumeTiming();
        const auto answer =
            client.Post(path, {{"Authorization", "Bearer " + account.token}}, body, "application/json");
        if (!answer || answer->status != 200 || answer->body.find("\"refused\":[]") == std::string::npos) {
            const std::string what = answer
                                         ? std::to_string(answer->status) + " " + answer->body.substr(0, 300)
                                         : std::string("no answer");
            state.SkipWithError(("the upload failed or was refused: " + what).c_str());
            break;
        }
    }
    state.SetLabel(kSetupNames[state.range(1)]);
}
BENCHMARK(BM_UploadNewRows)
    ->Args({1000, kSqlite})
    ->Args({1000, kPostgres})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_UploadNewRows)
    ->Args({100000, kSqlite})
    ->Args({100000, kPostgres})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// Ten full exchanges in a row: the server's resident memory after the first and after the tenth, and the
// highest it reached during one exchange, against the size of what was sent.
void BM_MemoryOverTenFullExchanges100k(benchmark::State& state) {
    auto& bench = Bench::instance();
    httplib::Client client("127.0.0.1", bench.port());
    client.set_read_timeout(600, 0);
    const std::string clearRefs = "/proc/" + std::to_string(bench.pid()) + "/clear_refs";
    for (auto _ : state) {
        double afterFirst = 0;
        double highest = 0;
        for (int i = 0; i < 10; ++i) {
            std::ofstream(clearRefs) << "5"; // the peak starts again from the present size
            const double before = double(statusKb(bench.pid(), "VmRSS")) / 1024;
            syncOver(client, bench.big().token, bench.fullExchange(), state);
            highest = std::max(highest, double(statusKb(bench.pid(), "VmHWM")) / 1024 - before);
            if (i == 0)
                afterFirst = double(statusKb(bench.pid(), "VmRSS")) / 1024;
        }
        state.counters["rss_after_first_MB"] = afterFirst;
        state.counters["rss_after_tenth_MB"] = double(statusKb(bench.pid(), "VmRSS")) / 1024;
        state.counters["peak_above_start_MB"] = highest;
        state.counters["payload_MB"] = double(bench.fullExchange().size()) / 1e6;
    }
}
BENCHMARK(BM_MemoryOverTenFullExchanges100k)->Unit(benchmark::kMillisecond)->Iterations(1);

// The largest bodies the server takes, one request at a time (and three of the first at once): the
// highest resident memory of the server process during the request, above what it held before, against
// the size of the body. The goal: under 3 times the body, and under 300 MB for 64 MB of honest changes.
enum PeakBody { kEmptyArrays = 0, kHonestSync = 1, kLargestChanges = 2, kThreeEmptyArraysAtOnce = 3 };
const char* const kPeakBodyNames[] = {
    "63 MB of empty arrays to /v1/sync", "honest 100 000 changes to /v1/sync",
    "16 MB of changes to /v1/sync/changes", "three times 63 MB of empty arrays at once"};

std::string emptyArraysBody() {
    std::string body = R"({"changes":[[])";
    body.reserve(63u * 1000 * 1000 + 16);
    while (body.size() < 63u * 1000 * 1000)
        body += ",[]";
    return body + "]}";
}

// 1000 changes (the most one request may carry), each with a long description, up to 16 MB in all.
std::string largestChangesBody() {
    Json changes = Json::array();
    const std::string description(15000, 'a');
    for (int i = 0; i < 1000; ++i) {
        Json body = transactionRecord(i);
        body["description"] = description;
        changes.push_back(changeOf(body));
    }
    return Json{{"epoch", nullptr}, {"cursor", nullptr}, {"changes", std::move(changes)}}.dump();
}

void BM_PeakMemoryPerRequest(benchmark::State& state) {
    auto& bench = Bench::instance();
    const auto which = PeakBody(state.range(0));
    static const std::string emptyArrays = emptyArraysBody();
    static const std::string largest = largestChangesBody();
    const std::string& body = which == kHonestSync       ? bench.fullExchange()
                              : which == kLargestChanges ? largest
                                                         : emptyArrays;
    const std::string path = which == kLargestChanges ? "/v1/sync/changes" : "/v1/sync";
    const std::string& token = which == kHonestSync ? bench.big().token : bench.small().front().token;
    const int requests = which == kThreeEmptyArraysAtOnce ? 3 : 1;
    const std::string clearRefs = "/proc/" + std::to_string(bench.pid()) + "/clear_refs";
    for (auto _ : state) {
        std::ofstream(clearRefs) << "5"; // the peak starts again from the present size
        const double before = double(statusKb(bench.pid(), "VmRSS")) / 1024;
        std::vector<int> statuses(std::size_t(requests), 0);
        std::vector<std::thread> clients;
        for (int r = 0; r < requests; ++r)
            clients.emplace_back([&, r] {
                httplib::Client client("127.0.0.1", bench.port());
                client.set_read_timeout(600, 0);
                client.set_write_timeout(600, 0);
                const auto answer =
                    client.Post(path, {{"Authorization", "Bearer " + token}}, body, "application/json");
                statuses[std::size_t(r)] = answer ? answer->status : -1;
            });
        for (auto& client : clients)
            client.join();
        const double peak = double(statusKb(bench.pid(), "VmHWM")) / 1024 - before;
        state.counters["peak_above_start_MB"] = peak;
        state.counters["body_MB"] = double(body.size()) / 1048576;
        state.counters["peak_per_body"] = peak / (double(body.size() * std::size_t(requests)) / 1048576);
        state.counters["status"] = statuses.front();
        if (which == kLargestChanges && statuses.front() == 404)
            state.SkipWithError("this server has no /v1/sync/changes yet");
    }
    state.SetLabel(kPeakBodyNames[which]);
}
BENCHMARK(BM_PeakMemoryPerRequest)
    ->DenseRange(kEmptyArrays, kThreeEmptyArraysAtOnce)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The same bodies read in this process, by the streaming reader and by a whole parse as before: the
// highest resident memory of this process above what it held, against the size of the body.
void BM_ReadSyncBodyPeak(benchmark::State& state) {
    const bool streaming = state.range(1) == 1;
    static const std::string emptyArrays = emptyArraysBody();
    const std::string& body = state.range(0) == kEmptyArrays ? emptyArrays : Bench::instance().fullExchange();
    for (auto _ : state) {
        std::ofstream("/proc/self/clear_refs") << "5";
        const double before = double(statusKb(::getpid(), "VmRSS")) / 1024;
        std::size_t changes = 0;
        bool refused = false;
        if (streaming) {
            Json rest;
            try {
                readSyncBody(body, {1'000'000, 64}, rest, [&](Json&& change, std::size_t) {
                    benchmark::DoNotOptimize(change.size());
                    ++changes;
                });
            } catch (const RequestShapeError&) {
                refused = true;
            }
        } else {
            const Json whole = Json::parse(body);
            changes = whole["changes"].size();
        }
        const double peak = double(statusKb(::getpid(), "VmHWM")) / 1024 - before;
        state.counters["peak_above_start_MB"] = peak;
        state.counters["body_MB"] = double(body.size()) / 1048576;
        state.counters["changes"] = double(changes);
        state.counters["refused"] = refused;
        malloc_trim(0);
    }
    state.SetLabel(
        std::string(state.range(0) == kEmptyArrays ? "63 MB of empty arrays" : "honest 100 000 changes") +
        (streaming ? ", streaming" : ", whole parse"));
}
BENCHMARK(BM_ReadSyncBodyPeak)
    ->ArgsProduct({{kEmptyArrays, kHonestSync}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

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
        benchmark::DoNotOptimize(readRowsAsJson(db, bench.big().id, false).data());
}
BENCHMARK(BM_Floor_ReadRowsSpliceJson100k)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Floor_ReadRowsWriteJson100k(benchmark::State& state) {
    auto& bench = Bench::instance();
    SQLite::Database db(bench.file().string(), SQLite::OPEN_READONLY);
    for (auto _ : state)
        benchmark::DoNotOptimize(readRowsAsJson(db, bench.big().id, true).data());
}
BENCHMARK(BM_Floor_ReadRowsWriteJson100k)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same floor on PostgreSQL: one plain statement through libpq, the bodies spliced into one text.
void BM_Floor_ReadRowsSpliceJson100kPostgres(benchmark::State& state) {
    auto& bench = Bench::instance(kPostgres);
    PGconn* connection = PQconnectdb(bench.url().c_str());
    const char* values[] = {bench.big().id.c_str()};
    for (auto _ : state) {
        PGresult* rows = PQexecParams(connection,
                                      "SELECT body FROM rows WHERE account_id = $1 AND kind = 'transactions' "
                                      "ORDER BY id",
                                      1, nullptr, values, nullptr, nullptr, 0);
        std::string out = "{\"transactions\":[";
        for (int i = 0; i < PQntuples(rows); ++i) {
            if (i > 0)
                out += ',';
            out.append(PQgetvalue(rows, i, 0), std::size_t(PQgetlength(rows, i, 0)));
        }
        out += "]}";
        if (PQntuples(rows) != kRows)
            state.SkipWithError("the rows are not all there");
        PQclear(rows);
        benchmark::DoNotOptimize(out.data());
    }
    PQfinish(connection);
}
BENCHMARK(BM_Floor_ReadRowsSpliceJson100kPostgres)->Unit(benchmark::kMillisecond)->Iterations(5);

// The floor of the full exchange: the 100 000 changes parsed as well.
void BM_Floor_ParseChangesReadRowsWriteJson100k(benchmark::State& state) {
    auto& bench = Bench::instance();
    SQLite::Database db(bench.file().string(), SQLite::OPEN_READONLY);
    for (auto _ : state) {
        const Json parsed = Json::parse(bench.fullExchange());
        benchmark::DoNotOptimize(parsed.size());
        benchmark::DoNotOptimize(readRowsAsJson(db, bench.big().id, true).data());
    }
}
BENCHMARK(BM_Floor_ParseChangesReadRowsWriteJson100k)->Unit(benchmark::kMillisecond)->Iterations(3);

// One kind of request, made by each of `clients` clients `perClient` times over one kept-alive
// connection each, all at once. Reports requests per second, p50 and p99 of the answer time, and the
// server's CPU per request; every request must be answered with `expected`.
struct Request {
    std::string path;
    std::string body;
    std::string token;
};

// Arguments: clients, setup.
void runClients(benchmark::State& state, int perClient, int expected,
                const std::function<Request(int client, int n)>& request) {
    const Setup setup = Setup(state.range(1));
    auto& bench = Bench::instance(setup);
    state.SetLabel(kSetupNames[setup]);
    const int clients = int(state.range(0));
    std::vector<double> millis;
    std::int64_t requests = 0;
    double cpu = 0;
    for (auto _ : state) {
        std::mutex mutex;
        std::string failure;
        std::vector<std::thread> threads;
        const auto deadline = Clock::now() + kRunTimeLimit;
        const double cpuBefore = bench.cpu();
        for (int c = 0; c < clients; ++c)
            threads.emplace_back([&, c] {
                httplib::Client client("127.0.0.1", bench.port(c));
                client.set_read_timeout(120, 0);
                std::vector<double> mine;
                for (int n = 0; n < perClient && Clock::now() < deadline; ++n) {
                    const Request r = request(c, n);
                    httplib::Headers headers;
                    if (!r.token.empty())
                        headers.emplace("Authorization", "Bearer " + r.token);
                    const auto start = Clock::now();
                    const auto answer = client.Post(r.path, headers, r.body, "application/json");
                    mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
                    if (!answer || answer->status != expected) {
                        std::lock_guard lock(mutex);
                        failure = answer ? std::to_string(answer->status) + " " + answer->body
                                         : "no answer: " + httplib::to_string(answer.error());
                    }
                }
                std::lock_guard lock(mutex);
                millis.insert(millis.end(), mine.begin(), mine.end());
            });
        for (auto& thread : threads)
            thread.join();
        cpu += bench.cpu() - cpuBefore;
        requests = std::int64_t(millis.size());
        if (!failure.empty())
            state.SkipWithError(("a request failed: " + failure).c_str());
    }
    std::sort(millis.begin(), millis.end());
    const auto at = [&](double share) {
        return millis.empty() ? 0 : millis[std::size_t(share * double(millis.size() - 1))];
    };
    state.counters["requests_per_second"] = benchmark::Counter(double(requests), benchmark::Counter::kIsRate);
    state.counters["p50_ms"] = at(0.5);
    state.counters["p99_ms"] = at(0.99);
    state.counters["server_cpu_ms_per_request"] = requests ? cpu * 1000 / double(requests) : 0;
}

void BM_SmallSyncs(benchmark::State& state) {
    const auto& accounts = Bench::instance(Setup(state.range(1))).small();
    runClients(state, 50, 200, [&](int c, int n) {
        return Request{"/v1/sync", smallSync(n), accounts[std::size_t(c)].token};
    });
}
BENCHMARK(BM_SmallSyncs)
    ->Args({1, kSqlite})
    ->ArgsProduct({{8, 32}, {kSqlite, kPostgres, kPostgresTwoProcesses}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

void BM_DeviceLists(benchmark::State& state) {
    const auto& accounts = Bench::instance().small();
    runClients(state, 100, 200, [&](int c, int) {
        return Request{"/v1/devices", "{}", accounts[std::size_t(c)].token};
    });
}
BENCHMARK(BM_DeviceLists)
    ->ArgsProduct({{1, 8, 32}, {kSqlite}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// Sign-ins with the production password cost: the hash dominates, and the server runs only as many at
// once as it has cores.
void BM_SignIns(benchmark::State& state) {
    const auto& accounts = Bench::instance(Setup(state.range(1))).small();
    runClients(state, 3, 200, [&](int c, int n) {
        return Request{"/v1/login",
                       Json{{"login", accounts[std::size_t(c)].login},
                            {"password", kSignInPassword},
                            {"deviceId", "bench-" + std::to_string(n)},
                            {"platform", "windows"},
                            {"deviceName", "Bench"}}
                           .dump(),
                       ""};
    });
}
BENCHMARK(BM_SignIns)
    ->ArgsProduct({{8, 32}, {kSqlite, kPostgres, kPostgresTwoProcesses}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// 20 clients, each with its own account, each making 50 small syncs (5 changed rows, a small answer).
void BM_TwentyClientsSmallSyncs(benchmark::State& state) {
    const auto& accounts = Bench::instance().small();
    runClients(state, 50, 200, [&](int c, int n) {
        return Request{"/v1/sync", smallSync(n), accounts[std::size_t(c)].token};
    });
}
BENCHMARK(BM_TwentyClientsSmallSyncs)
    ->Args({20, kSqlite})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

// The floor of the CPU per request: the same small syncs and device lists called on the Api in a plain
// loop, with no HTTP between, on a store of its own.
void BM_Floor_SmallSyncsInProcess(benchmark::State& state) {
    char pattern[] = "/tmp/vovavev-server-floor-XXXXXX";
    const std::filesystem::path folder = mkdtemp(pattern);
    {
        SqliteStorage storage(folder / "vovavev-server.sqlite");
        NoMail mail;
        Api api(storage, mail, ApiOptions{PasswordCost::minimal(), {}, {}});
        const std::string token = newAccessToken();
        storage.write([&](StorageTransaction& tx) {
            AccountRecord a;
            a.id = newUuid();
            a.login = "floor1";
            a.email = "floor1@example.com";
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
        });
        const std::string authorization = "Bearer " + token;
        int n = 0;
        const bool lists = state.range(0) == 1;
        const std::clock_t start = std::clock();
        for (auto _ : state) {
            const ApiReply reply = lists ? api.handle("/v1/devices", "{}", authorization)
                                         : api.handle("/v1/sync", smallSync(n++), authorization);
            if (reply.status != 200)
                state.SkipWithError("the request failed");
            benchmark::DoNotOptimize(reply.body.data());
        }
        state.counters["cpu_ms_per_request"] =
            double(std::clock() - start) * 1000 / CLOCKS_PER_SEC / double(state.iterations());
        state.SetLabel(lists ? "device lists" : "small syncs");
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
BENCHMARK(BM_Floor_SmallSyncsInProcess)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(400);

} // namespace

BENCHMARK_MAIN();
