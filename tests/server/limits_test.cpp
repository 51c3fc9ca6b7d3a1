// The server facing a hostile client: limits that overlapping or spread-out requests cannot get round,
// nothing stored or logged that a request could misuse, and slow or many clients that hold no one up.
#include "pg_cluster.h"
#include "server/secrets.h"
#include "server/server_log.h"
#include "server_harness.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <arpa/inet.h>
#include <chrono>
#include <gtest/gtest.h>
#include <latch>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace vovavev::server;
using namespace vovavev::server::test;

namespace {

constexpr Millis kMinute = 60'000;
const std::string kRight = ServerHarness::kPassword;

// A plain socket to the server, for requests that no HTTP client would send; from another loopback
// address when `source` is given, as another client.
int connectTo(int port, const char* source = nullptr) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (source) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, source, &local.sin_addr);
        EXPECT_EQ(::bind(s, reinterpret_cast<const sockaddr*>(&local), sizeof local), 0);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(std::uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    return s;
}

// A request from 127.0.0.1 that must be answered within five seconds, half the server's read timeout.
httplib::Result requestSoon(int port) {
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(5, 0);
    client.set_read_timeout(5, 0);
    return client.Post("/v1/devices", "{}", "application/json");
}

// Everything the server sends until it closes the connection (or 10 s pass).
std::string readToEnd(int s) {
    // The timeout holds for each recv, so a silent server makes the call fail and ends the loop
    // below just as a closed connection does.
    timeval timeout{10, 0};
    ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::recv(s, buffer, sizeof buffer, 0)) > 0;)
        text.append(buffer, std::size_t(n));
    return text;
}

// Wrong passwords sent at the same time must be counted as strictly as those sent in turn. If the
// limit were read before the slow check and the failure added only after it, several guesses could
// pass on the same old count.
TEST(Limits, OverlappingWrongPasswordsAllMeetTheSignInLimit) {
    HarnessOptions options;
    options.passwordCost = {1, 8u * 1024 * 1024}; // a check of some milliseconds, so that guesses overlap
    ServerHarness server(options);
    server.readyAccount("anna2024", "anna@example.com");
    std::atomic<int> refused{0};
    std::atomic<int> limited{0};
    std::vector<std::thread> guessers;
    // Holds the six threads until all are running, so that their first guesses really overlap.
    std::latch start(6);
    for (int t = 0; t < 6; ++t)
        guessers.emplace_back([&] {
            start.arrive_and_wait();
            for (int i = 0; i < 5; ++i) {
                const int status =
                    server.post("/v1/login", loginBody("anna2024", "guess " + std::to_string(i))).status;
                if (status == 401)
                    ++refused;
                else if (status == 429)
                    ++limited;
                else
                    ADD_FAILURE() << status;
            }
        });
    for (auto& guesser : guessers)
        guesser.join();
    // Six threads with five guesses make 30. Exactly ten get their password checked and the other
    // twenty are turned away, whichever threads they come from.
    EXPECT_EQ(refused, 10);
    EXPECT_EQ(limited, 20);
}

// Two limits work side by side: ten failures for a login from one address, and fifty for a login
// from all addresses together.
TEST(Limits, AStrangerCannotLockTheOwnerOutButAGuesserOnManyAddressesIsStopped) {
    ServerHarness server;
    server.readyAccount("anna2024", "anna@example.com");
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(server.postFrom("127.0.0.2", "/v1/login", loginBody("anna2024", "wrong")).status, 401);
    // The right password does not help from the address that used up its ten tries, while the next
    // line signs in from another address at the same moment.
    EXPECT_EQ(server.postFrom("127.0.0.2", "/v1/login", loginBody("anna2024", kRight)).status, 429);
    EXPECT_EQ(server.post("/v1/login", loginBody("anna2024", kRight)).status, 200);

    // Four more addresses bring the login to fifty failures in all: then every address waits.
    for (int a = 3; a <= 6; ++a)
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(
                server.postFrom("127.0.0." + std::to_string(a), "/v1/login", loginBody("anna2024", "wrong"))
                    .status,
                401);
    EXPECT_EQ(server.post("/v1/login", loginBody("anna2024", kRight)).status, 429);
    EXPECT_EQ(server.postFrom("127.0.0.7", "/v1/login", loginBody("anna2024", kRight)).status, 429);
    // Other logins are not touched, and the lock ends with its window.
    server.readyAccount("boris2024", "boris@example.com");
    // The clock moves only after boris2024 has signed in, so that sign-in took place while
    // anna2024 was still locked.
    server.advance(15 * kMinute + 1);
    EXPECT_EQ(server.post("/v1/login", loginBody("anna2024", kRight)).status, 200);
}

TEST(Limits, AnUnknownLoginCostsWhatAWrongPasswordCosts) {
    HarnessOptions options;
    // A costly check makes the time for the password stand out from that for the HTTP exchange
    // around it.
    options.passwordCost = {2, 32u * 1024 * 1024};
    ServerHarness server(options);
    server.readyAccount("anna2024", "anna@example.com");
    // Takes the fastest of five tries, the one least disturbed by other load. Five failures per
    // login stay below the limit of ten, so each try is a real 401 and not a quick 429.
    const auto quickest = [&](const std::string& login) {
        auto best = std::chrono::steady_clock::duration::max();
        for (int i = 0; i < 5; ++i) {
            const auto start = std::chrono::steady_clock::now();
            EXPECT_EQ(server.post("/v1/login", loginBody(login, "wrong password")).status, 401);
            best = std::min(best, std::chrono::steady_clock::now() - start);
        }
        return best;
    };
    const auto known = quickest("anna2024");
    const auto unknown = quickest("nobody2024");
    // Both answers wait for one password check; without it the unknown login answered about 25 times
    // sooner. The bound is loose, since other tests share the machine's cores while this one runs.
    EXPECT_GT(unknown * 6, known) << "known " << known.count() << " ns, unknown " << unknown.count() << " ns";
}

// Six digits allow only a million codes, so a plain digest could be undone by hashing them all.
// The test takes the stored value and checks that it is neither the digest of the code alone nor
// that of the code with its login.
TEST(Limits, TheStoredRegistrationCodeCannotBeFoundByTryingEveryCode) {
    ServerHarness server;
    ASSERT_EQ(server.post("/v1/register/code", {{"email", "anna@example.com"}, {"login", "anna2024"}}).status,
              200);
    const std::string code = sixDigitsIn(server.mailer().lastTo("anna@example.com").body);
    // Reads the digest directly from the store in use: the SQLite file, opened read-only, when
    // there is no store URL, and PostgreSQL otherwise.
    const std::string stored =
        server.storeUrl().empty()
            ? SQLite::Database((server.dataDir() / "vovavev-server.sqlite").string(), SQLite::OPEN_READONLY)
                  .execAndGet("SELECT codeDigest FROM codes")
                  .getString()
            : PgCluster::value(server.storeUrl(), "SELECT code_digest FROM codes");
    EXPECT_EQ(stored.size(), 64u);
    EXPECT_NE(stored, secretDigest("registration:anna2024:" + code));
    EXPECT_NE(stored, secretDigest(code));
    // The server itself can still match the code against what it stored, so the protection does
    // not get in the way of a real registration.
    EXPECT_EQ(server.post("/v1/register/confirm", {{"login", "anna2024"}, {"code", code}}).status, 200);
}

// Sends a path that decodes to a line break followed by what looks like a log entry of its own,
// and expects it to stay inside one line.
TEST(Limits, TextFromARequestCannotWriteLinesOfItsOwnIntoTheLog) {
    ServerHarness server;
    std::mutex mutex;
    std::vector<std::string> lines;
    setLogSink([&](const std::string& line) {
        std::lock_guard lock(mutex);
        lines.push_back(line);
    });
    setLogEnabled(true);
    const int s = connectTo(server.port());
    // %0A and %0D decode to line breaks and %1B to the escape character that starts terminal
    // commands; the backslash is sent as it is.
    const std::string request =
        "POST /v1/x%0A2026-01-01T00:00:00Z%20POST%20/v1/login%20200%0D%1B[2J\\ HTTP/1.1\r\n"
        "Host: 127.0.0.1\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}";
    ASSERT_EQ(::send(s, request.data(), request.size(), 0), ssize_t(request.size()));
    EXPECT_NE(readToEnd(s).find(" 404 "), std::string::npos);
    ::close(s);
    setLogEnabled(false);
    setLogSink(nullptr);
    std::lock_guard lock(mutex);
    ASSERT_FALSE(lines.empty());
    bool found = false;
    for (const auto& line : lines) {
        // Line breaks and the escape character must not appear in any captured line, not only in
        // the one about this request.
        EXPECT_EQ(line.find_first_of("\n\r\x1b"), std::string::npos) << line;
        // Control characters come out as \x0a, \x0d and \x1b and a backslash is doubled. So a
        // request that literally contains \x0a is logged as \\x0a and cannot be mistaken for a
        // real line break.
        found =
            found || line.find("/v1/x\\x0a2026-01-01T00:00:00Z POST /v1/login 200\\x0d\\x1b[2J\\\\ 404") !=
                         std::string::npos;
    }
    EXPECT_TRUE(found) << lines.front();
}

// Two hourly limits on letters: ten for one client address and a hundred for the whole server.
TEST(Limits, LettersAreLimitedPerClientAndInTotalEachHour) {
    ServerHarness server;
    int n = 0;
    const auto askCode = [&](const std::string& from) {
        // A new login and address for each request keeps the once-a-minute limit out of the way,
        // so a 429 here can only come from the hourly ones.
        const std::string name = "user" + std::to_string(1000 + n++);
        return server.postFrom(from, "/v1/register/code",
                               {{"email", name + "@example.com"}, {"login", name}});
    };
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(askCode("127.0.0.2").status, 200);
    const Reply perClient = askCode("127.0.0.2");
    EXPECT_EQ(perClient.status, 429);
    EXPECT_NE(perClient.error().find("Попробуйте через час"), std::string::npos) << perClient.error();
    // Recovery draws on the same allowance as registration, so a client cannot get more letters by
    // switching to the other call.
    EXPECT_EQ(server.postFrom("127.0.0.2", "/v1/password/forgot", {{"email", "user1000@example.com"}}).status,
              429);

    // Nine more clients ask for ten letters each: a hundred in all, and then the server sends no more.
    for (int client = 3; client <= 11; ++client)
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(askCode("127.0.0." + std::to_string(client)).status, 200);
    // This address has asked for nothing yet, so only the total, 10 + 9 × 10 = 100, can be what
    // refuses it. The message differs from the one for a single client.
    const Reply total = askCode("127.0.0.12");
    EXPECT_EQ(total.status, 429);
    EXPECT_NE(total.error().find("слишком много писем за этот час"), std::string::npos) << total.error();
    // The refused requests sent nothing: the mailbox holds exactly the hundred allowed.
    EXPECT_EQ(server.mailer().letters().size(), 100u);

    // Once the hour is over, both the total and the allowance of the first client are free again.
    server.advance(60 * kMinute + 1);
    EXPECT_EQ(askCode("127.0.0.12").status, 200);
    EXPECT_EQ(askCode("127.0.0.2").status, 200);
}

TEST(Limits, AHundredSlowClientsDoNotHoldUpARequest) {
    ServerHarness server;
    // Half stop inside their headers, from the same address as the request; half inside their bodies,
    // from another. None sends another byte.
    std::vector<int> slow;
    for (int i = 0; i < 100; ++i) {
        const int s = connectTo(server.port(), i % 2 ? nullptr : "127.0.0.2");
        const std::string part =
            i % 2 ? "POST /v1/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Le"
                  : "POST /v1/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1000\r\n"
                    "\r\n{\"login\": ";
        ::send(s, part.data(), part.size(), 0);
        slow.push_back(s);
    }
    const auto start = std::chrono::steady_clock::now();
    const auto answer = requestSoon(server.port());
    const auto waited = std::chrono::steady_clock::now() - start;
    for (const int s : slow)
        ::close(s);
    ASSERT_TRUE(answer) << httplib::to_string(answer.error());
    EXPECT_EQ(answer->status, 401);
    EXPECT_LT(waited, std::chrono::seconds(1));
}

TEST(Limits, IdleConnectionsBeyondTheThreadsDoNotDelayARequestFromTheSameAddress) {
    HarnessOptions options;
    options.threads = 4;
    ServerHarness server(options);
    std::vector<int> idle;
    for (int i = 0; i < 300; ++i)
        idle.push_back(connectTo(server.port()));
    const auto answer = requestSoon(server.port());
    ASSERT_TRUE(answer) << httplib::to_string(answer.error());
    EXPECT_EQ(answer->status, 401);
    // The address keeps its newest silent connections; the oldest were closed to make room.
    char byte = 0;
    timeval timeout{5, 0};
    ::setsockopt(idle.front(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    EXPECT_LE(::recv(idle.front(), &byte, 1, 0), 0);
    EXPECT_EQ(::recv(idle.back(), &byte, 1, MSG_DONTWAIT), -1);
    EXPECT_EQ(errno, EAGAIN);
    for (const int s : idle)
        ::close(s);
}

TEST(Limits, OneClientsSlowBodiesTakeOnlyItsShareOfTheThreads) {
    HarnessOptions options;
    options.threads = 8;
    ServerHarness server(options);
    // As many slow bodies as threads, all from one other address: it is served on four of them, and its
    // other connections wait their turn. (127.0.0.1, where a local proxy connects from, has no share.)
    std::vector<int> slow;
    for (int i = 0; i < 8; ++i) {
        const int s = connectTo(server.port(), "127.0.0.2");
        const std::string part = "POST /v1/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1000\r\n"
                                 "\r\n{\"login\": ";
        ::send(s, part.data(), part.size(), 0);
        slow.push_back(s);
    }
    // A whole request from the same address waits for its turn, which comes when a slow one ends.
    const int waiting = connectTo(server.port(), "127.0.0.2");
    const std::string request =
        "POST /v1/devices HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}";
    ASSERT_EQ(::send(waiting, request.data(), request.size(), 0), ssize_t(request.size()));
    const auto answer = requestSoon(server.port());
    for (const int s : slow)
        ::close(s);
    ASSERT_TRUE(answer) << httplib::to_string(answer.error());
    EXPECT_EQ(answer->status, 401);
    EXPECT_NE(readToEnd(waiting).find(" 401 "), std::string::npos);
    ::close(waiting);
}

// 64 connections opened at once must all get an answer, with none dropped or reset while the
// server is busy.
TEST(Limits, ABurstOfConnectionsIsAnsweredWhole) {
    ServerHarness server;
    constexpr int kClients = 64;
    std::atomic<int> answered{0};
    std::latch start(kClients);
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c)
        clients.emplace_back([&] {
            // Each thread has its own client and so its own connection; a shared one would not
            // make a burst.
            httplib::Client client("127.0.0.1", server.port());
            client.set_connection_timeout(10, 0);
            client.set_read_timeout(10, 0);
            start.arrive_and_wait();
            const auto answer = client.Post("/v1/devices", "{}", "application/json");
            // A failed connection adds 0 and does not stop the thread, so the final count shows
            // how many clients went without an answer.
            answered += answer && answer->status == 401;
        });
    for (auto& client : clients)
        client.join();
    EXPECT_EQ(answered, kClients);
}

} // namespace
