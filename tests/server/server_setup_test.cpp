// Starting the server: options, the refusal of plain HTTP away from loopback, TLS, instants, the outbox.
#include "running_server.h"
#include "server/instant.h"
#include "server/mailer.h"
#include "server/open_storage.h"
#include "server/server_options.h"
#include "server/sqlite_storage.h"
#include "server_harness.h"

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace vovavev::server;
using namespace vovavev::server::test;

namespace {

std::string readFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

ServerOptions parse(const std::vector<std::string>& arguments,
                    std::map<std::string, std::string> environment = {}) {
    return parseServerOptions(arguments, [environment](const char* name) -> const char* {
        const auto found = environment.find(name);
        return found == environment.end() ? nullptr : found->second.c_str();
    });
}

TEST(ServerOptions, CommandLineWinsOverTheEnvironment) {
    const auto fromEnvironment = parse({}, {{"VOVAVEV_SERVER_LISTEN", "127.0.0.1:9000"},
                                            {"VOVAVEV_SERVER_DATA", "/srv/v"},
                                            {"VOVAVEV_SMTP_PASSWORD", "p"}});
    EXPECT_EQ(fromEnvironment.port, 9000);
    EXPECT_EQ(fromEnvironment.dataDir, "/srv/v");
    EXPECT_EQ(fromEnvironment.smtp.password, "p");
    const auto fromLine =
        parse({"--listen", "[::1]:8443", "--data=/tmp/d"}, {{"VOVAVEV_SERVER_LISTEN", "127.0.0.1:9000"}});
    EXPECT_EQ(fromLine.host, "::1");
    EXPECT_EQ(fromLine.port, 8443);
    EXPECT_EQ(fromLine.dataDir, "/tmp/d");

    for (const auto& arguments :
         std::vector<std::vector<std::string>>{{},
                                               {"--data"},
                                               {"--data", "d", "--listen", "127.0.0.1"},
                                               {"--data", "d", "--listen", "h:70000"},
                                               {"--data", "d", "--smtp-password", "p"},
                                               {"--data", "d", "--smtp-url", "smtp://mail"},
                                               {"--data", "d", "--bogus", "1"}})
        EXPECT_THROW(parse(arguments), OptionsError) << ::testing::PrintToString(arguments);
}

TEST(ServerOptions, TheStoreIsSqliteByDefaultOrAPostgresUrlThatNoMessageRepeats) {
    EXPECT_EQ(parse({"--data", "d"}).store, "");
    const std::string url = "postgresql://vovavev:s3cret@db.example/vovavev";
    EXPECT_EQ(parse({"--data", "d"}, {{"VOVAVEV_SERVER_STORE", url}}).store, url);
    EXPECT_EQ(parse({"--data", "d", "--store", "postgres://h/db"}, {{"VOVAVEV_SERVER_STORE", url}}).store,
              "postgres://h/db");
    EXPECT_EQ(parse({"--data", "d", "--migrate-to", url}).migrateTo, url);
    for (const auto& arguments :
         std::vector<std::vector<std::string>>{{"--data", "d", "--store", "mysql://u:s3cret@h/db"},
                                               {"--data", "d", "--migrate-to", "host=h password=s3cret"},
                                               {"--data", "d", "--migrate-to"}}) {
        try {
            parse(arguments);
            ADD_FAILURE() << "accepted " << ::testing::PrintToString(arguments);
        } catch (const OptionsError& error) {
            EXPECT_EQ(std::string(error.what()).find("s3cret"), std::string::npos) << error.what();
        }
    }
}

TEST(ServerOptions, PlainHttpOnlyOnLoopback) {
    for (const char* host : {"127.0.0.1", "127.1.2.3", "::1", "localhost"}) {
        ServerOptions options;
        options.host = host;
        EXPECT_FALSE(listenProblem(options)) << host;
    }
    for (const char* host : {"0.0.0.0", "::", "192.168.1.5", "example.com", "128.0.0.1"}) {
        ServerOptions options;
        options.host = host;
        EXPECT_TRUE(listenProblem(options)) << host;
        options.tlsCert = "cert.pem";
        options.tlsKey = "key.pem";
        EXPECT_FALSE(listenProblem(options)) << host;
        options.tlsKey.clear();
        EXPECT_TRUE(listenProblem(options)) << host;
    }
}

TEST(ServerOptions, TheProgramRefusesToListenOnAPublicAddressWithoutTls) {
    TempFolder folder;
    const auto errors = folder.path() / "stderr.txt";
    const std::string command = std::string("'") + VOVAVEV_SERVER_EXE + "' --listen 0.0.0.0:0 --data '" +
                                (folder.path() / "data").string() + "' 2> '" + errors.string() + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_NE(readFile(errors).find("without TLS"), std::string::npos) << readFile(errors);
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "data"));
}

unsigned modeOf(const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 0777 : 0;
}

TEST(DataFolder, WhatTheServerKeepsIsItsOwnersAloneAndItsKeyOutlivesARestart) {
    TempFolder folder;
    const auto data = folder.path() / "data";
    const auto database = data / "vovavev-server.sqlite";
    // As an older server left them: a folder and a database that every local user could read.
    std::filesystem::create_directory(data);
    ::chmod(data.c_str(), 0755);
    { SqliteStorage older(database); }
    ::chmod(database.c_str(), 0644);

    std::string code;
    {
        RunningServer server(data);
        ASSERT_EQ(
            server.post("/v1/register/code", {{"email", "anna@example.com"}, {"login", "anna2024"}}).status,
            200);
        code = sixDigitsIn(readFile(std::filesystem::directory_iterator(data / "outbox")->path()));
        EXPECT_EQ(modeOf(data), 0700u);
        for (const char* name : {"vovavev-server.sqlite", "vovavev-server.sqlite-wal",
                                 "vovavev-server.sqlite-shm", "vovavev-server.key"})
            EXPECT_EQ(modeOf(data / name), 0600u) << name;
    }
    // The code's digest is keyed with the file's secret, so a restarted server still knows the code.
    RunningServer again(data);
    EXPECT_EQ(again.post("/v1/register/confirm", {{"login", "anna2024"}, {"code", code}}).status, 200);
}

TEST(Tls, TheServerAnswersOverTlsWithACertificateMadeForTheTest) {
    TempFolder folder;
    const auto cert = folder.path() / "cert.pem";
    const auto key = folder.path() / "key.pem";
    const std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
                                "-addext subjectAltName=IP:127.0.0.1 -keyout '" +
                                key.string() + "' -out '" + cert.string() + "' > /dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << "openssl could not make a certificate";
    HarnessOptions options;
    options.tlsCert = cert.string();
    options.tlsKey = key.string();
    ServerHarness server(options);

    httplib::SSLClient client("127.0.0.1", server.port());
    client.set_ca_cert_path(cert.c_str());
    client.enable_server_certificate_verification(true);
    const auto answer = client.Post("/v1/login", R"({"login": "anna2024"})", "application/json");
    ASSERT_TRUE(answer) << httplib::to_string(answer.error());
    EXPECT_EQ(answer->status, 400);
    EXPECT_NE(Json::parse(answer->body)["error"].get<std::string>().find("password"), std::string::npos);

    // A client that does not trust the certificate gets no answer, nor does plain HTTP.
    httplib::SSLClient untrusting("127.0.0.1", server.port());
    untrusting.enable_server_certificate_verification(true);
    untrusting.set_ca_cert_path((folder.path() / "none.pem").c_str());
    EXPECT_FALSE(untrusting.Post("/v1/login", "{}", "application/json"));
    httplib::Client plain("127.0.0.1", server.port());
    plain.set_read_timeout(5, 0);
    const auto plainAnswer = plain.Post("/v1/login", "{}", "application/json");
    EXPECT_TRUE(!plainAnswer || plainAnswer->status != 400);
}

TEST(Instants, ReadLikeTheBackupRecordsWriteThem) {
    constexpr Micros day = 1715040000LL * 1'000'000; // 2024-05-07T00:00:00Z
    const std::pair<Json, std::optional<Micros>> cases[] = {
        {"2024-05-07T00:00:00.000Z", day},
        {"2024-05-07T10:15:30.123456Z", day + ((10 * 60 + 15) * 60 + 30) * 1'000'000LL + 123456},
        {"2024-05-07 03:00:00+03:00", day},
        {"2024-05-07T03:00+0300", day},
        {"2024-05-06T21:00:00.5-03", day + 500'000},
        {"2024-05-07T00:00:00.1234567Z", day + 123456},
        {1715040000000, day},
        {1715040000000.0, day},
        {"2024-02-29T00:00:00Z", 1709164800LL * 1'000'000},
        {"2023-02-29T00:00:00Z", std::nullopt},
        {"2024-13-01T00:00:00Z", std::nullopt},
        {"2024-05-07T24:00:00Z", std::nullopt},
        {"2024-05-07T10:00:00Zjunk", std::nullopt},
        {"2024-05-07T", std::nullopt},
        {"", std::nullopt},
        {"вчера", std::nullopt},
        {1.5, std::nullopt},
        {true, std::nullopt},
        {nullptr, std::nullopt},
        {1e300, std::nullopt},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(parseInstant(value), expected) << value.dump();
    EXPECT_EQ(formatInstant(day + 1'234), "2024-05-07T00:00:00.001Z");
}

TEST(Outbox, EachLetterIsOneFileReadableOnlyByItsOwner) {
    TempFolder folder;
    OutboxMailer outbox(folder.path() / "outbox");
    outbox.send({"anna@example.com", "Код регистрации в Vovavev", "Ваш код: 123456"});
    outbox.send({"boris@example.com", "Второе", "Текст\n"});
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path() / "outbox"))
        files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(readFile(files[0]),
              "To: anna@example.com\nSubject: Код регистрации в Vovavev\n\nВаш код: 123456\n");
    EXPECT_EQ(readFile(files[1]), "To: boris@example.com\nSubject: Второе\n\nТекст\n");
    struct stat info {};
    ASSERT_EQ(::stat(files[0].c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(Outbox, ARegistrationCodeCanBeReadFromTheOutbox) {
    TempFolder folder;
    OutboxMailer outbox(folder.path());
    HarnessOptions options;
    options.mailer = &outbox;
    ServerHarness server(options);
    ASSERT_EQ(server.post("/v1/register/code", {{"email", "anna@example.com"}, {"login", "anna2024"}}).status,
              200);
    const auto letter = std::filesystem::directory_iterator(folder.path())->path();
    const std::string code = sixDigitsIn(readFile(letter));
    EXPECT_EQ(server.post("/v1/register/confirm", {{"login", "anna2024"}, {"code", code}}).status, 200);
}

TEST(Storage, AWriteThatFailsHalfwayLeavesNothing) {
    TempFolder folder;
    const auto store = openStorage(testStore(), folder.path(), 4);
    auto& storage = *store;
    AccountRecord account;
    account.id = "u1";
    account.login = "anna2024";
    account.email = "anna@example.com";
    account.passwordHash = "h";
    storage.write([&](StorageTransaction& tx) { tx.insertAccount(account); });
    RowWrite row{"banks", "b1",         "2024-05-07T10:00:00Z", "2024-05-07T10:00:00Z",
                 1,       std::nullopt, R"({"id":"b1"})"};
    EXPECT_THROW(storage.write([&](StorageTransaction& tx) {
        tx.mergeRow("u1", row, 0);
        throw std::runtime_error("the process dies here");
    }),
                 std::runtime_error);
    std::size_t rows = 0;
    storage.read(
        [&](StorageTransaction& tx) { tx.forEachRow("u1", "banks", [&](std::string_view) { ++rows; }); });
    EXPECT_EQ(rows, 0u);
}

TEST(Storage, ManyRowsInOneWriteMergeInTheirOrderAndStayOneWrite) {
    TempFolder folder;
    const auto store = openStorage(testStore(), folder.path(), 4);
    AccountRecord account{"u1", "anna2024", "anna@example.com", "h"};
    store->write([&](StorageTransaction& tx) { tx.insertAccount(account); });
    const auto row = [](int id, Micros stamp, const std::string& mark) {
        const std::string key = "b" + std::to_string(100000 + id);
        return RowWrite{
            "banks", key, "c", "u", stamp, std::nullopt, R"({"id":")" + key + R"(","m":")" + mark + "\"}"};
    };
    // More rows than one batch, and ids that come again later in the same request.
    std::vector<RowWrite> rows;
    for (int i = 0; i < 1200; ++i)
        rows.push_back(row(i, 10, "first"));
    rows.push_back(row(5, 9, "older"));
    rows.push_back(row(7, 11, "newer"));
    rows.push_back(row(9, 10, "equal"));
    rows.push_back(row(1100, 12, "newer"));
    const auto mergeAll = [&](StorageTransaction& tx) {
        for (const auto& one : rows)
            tx.mergeRow("u1", one, 0);
    };
    store->write(mergeAll);
    std::map<std::string, int> marks;
    std::size_t count = 0;
    store->read([&](StorageTransaction& tx) {
        tx.forEachRow("u1", "banks", [&](std::string_view body) {
            ++count;
            ++marks[Json::parse(body)["m"].get<std::string>()];
        });
    });
    EXPECT_EQ(count, 1200u);
    EXPECT_EQ(marks["first"], 1198);
    EXPECT_EQ(marks["newer"], 2);

    // A failure after the batches were sent keeps none of them.
    for (auto& changed : rows)
        changed.updatedAtMicros = 20;
    EXPECT_THROW(store->write([&](StorageTransaction& tx) {
        mergeAll(tx);
        throw std::runtime_error("the process dies here");
    }),
                 std::runtime_error);
    marks.clear();
    store->read([&](StorageTransaction& tx) {
        tx.forEachRow("u1", "banks",
                      [&](std::string_view body) { ++marks[Json::parse(body)["m"].get<std::string>()]; });
    });
    EXPECT_EQ(marks["first"], 1198);
}

} // namespace
