// What one sync exchange costs as the account grows: for each size, a device database filled with the
// synthetic ledger makes its first exchange (everything up, in batches, as a file of an older program
// does once), then one operation is edited and the exchange after that edit is measured: bytes up and down on
// the wire and the time until it is stored. At the largest size a new device (an empty account database) then
// makes its first sync. Beside them, the floor: the server's rows of the account read with one plain
// statement and written as one JSON text. The server runs in this process on 127.0.0.1 behind a relay that
// counts the bytes.
//
//     vovavev_bench_sync [--operations 10000,100000,1000000]
#include "data/account_entry.h"
#include "data/database/app_database.h"
#include "server/api.h"
#include "server/http_server.h"
#include "server/mailer.h"
#include "server/secrets.h"
#include "server/server_log.h"
#include "server/sqlite_storage.h"
#include "synthetic_ledger.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QTemporaryDir>
#include <SQLiteCpp/SQLiteCpp.h>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace vovavev;

namespace {

// The API is built with a mailer; this one drops every message, so a run sends no mail.
class NoMail final : public server::Mailer {
public:
    void send(const server::MailMessage&) override {}
};

// The token is kept in clear for the client to present, while the store gets only its digest. The
// account id is kept for floorOf, which selects that account's rows.
struct SignedIn {
    std::string accountId;
    std::string token;
};

// An account with one signed-in device, made straight in the store.
SignedIn signedInAccount(server::Storage& storage) {
    SignedIn made{server::newUuid(), server::newAccessToken()};
    // Both records go through one transaction object, the account first, because the session
    // carries its id.
    storage.write([&](server::StorageTransaction& tx) {
        server::AccountRecord account;
        account.id = made.accountId;
        account.login = "syncbench";
        account.email = "sync@example.com";
        // Nothing here signs in with a password: the exchanges present the token, so this text is
        // never meant to match one.
        account.passwordHash = "unused";
        tx.insertAccount(account);
        server::SessionRecord session;
        session.id = server::newUuid();
        session.accountId = account.id;
        session.tokenDigest = server::secretDigest(made.token);
        session.deviceId = "bench";
        session.platform = "windows";
        session.deviceName = "Bench";
        tx.putSession(session);
    });
    return made;
}

// The address is zeroed, so its port is 0 and the kernel picks a free one; getsockname then reads
// back which. The port handed out is in host byte order. A failure at any step ends the program,
// since nothing can be measured without the relay.
int loopbackListener(int& port) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(listener, 64) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::perror("relay");
        std::exit(1);
    }
    port = ntohs(address.sin_port);
    return listener;
}

// Passes connections from 127.0.0.1:port() on to the server's port and counts the bytes each way.
class CountingRelay {
public:
    // The port is known before the thread starts, so port() is valid as soon as the object exists.
    // The thread is started in the body, when all members, including the mutex and the list of
    // pipes declared after it, are already built.
    explicit CountingRelay(int serverPort) : m_serverPort(serverPort) {
        m_listener = loopbackListener(m_port);
        m_accepting = std::thread([this] { acceptLoop(); });
    }

    // The accepting thread is joined first, so no pipe can be added while the list is walked. The
    // pipes never take the mutex, so joining them while holding it cannot deadlock. The listener
    // is closed last, when no thread polls it any more.
    ~CountingRelay() {
        m_stopping = true;
        m_accepting.join();
        std::lock_guard lock(m_mutex);
        for (auto& pipe : m_pipes)
            pipe.join();
        ::close(m_listener);
    }

    int port() const { return m_port; }
    std::uint64_t up() const { return m_up; }
    std::uint64_t down() const { return m_down; }
    // The counters are shared by all connections and run on until reset, so a reset belongs
    // between exchanges, when no traffic is passing.
    void reset() { m_up = m_down = 0; }

private:
    void acceptLoop() {
        while (!m_stopping) {
            pollfd ready{m_listener, POLLIN, 0};
            // The 100 ms limit lets the loop look at m_stopping again even when nobody connects.
            if (::poll(&ready, 1, 100) <= 0)
                continue;
            const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            // Each accepted client gets its own connection to the server, and the pair gets its
            // own thread. That thread stays in m_pipes after its connection ends and is joined
            // only by the destructor.
            const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(std::uint16_t(m_serverPort));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
                ::close(client);
                ::close(server);
                continue;
            }
            std::lock_guard lock(m_mutex);
            m_pipes.emplace_back([this, client, server] { pass(client, server); });
        }
    }

    // Until either side closes (or the relay stops).
    void pass(int client, int server) {
        // One buffer serves both directions, because a piece that was read is sent on in full
        // before the next read.
        std::vector<char> buffer(256 * 1024);
        pollfd ends[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        bool open = true;
        while (open && !m_stopping) {
            if (::poll(ends, 2, 100) <= 0)
                continue;
            for (int side = 0; side < 2 && open; ++side) {
                // poll reports POLLHUP and POLLERR even though only POLLIN was asked for. They are
                // let through to recv, whose 0 or -1 then ends the pipe; otherwise a broken
                // connection would keep the loop spinning.
                if (!(ends[side].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                // Bytes are counted as they are read, before they are sent on, so whatever the
                // client has received is already in the count. This is the raw stream, HTTP
                // headers included.
                const ssize_t got = ::recv(ends[side].fd, buffer.data(), buffer.size(), 0);
                if (got <= 0) {
                    open = false;
                    break;
                }
                (side == 0 ? m_up : m_down) += std::uint64_t(got);
                // send may take only part of the piece: of 1000 bytes it may take 600, and the
                // next turn sends the other 400 from offset 600. An error returns -1, which closes
                // the pipe and must not move the offset back, hence the max with 0.
                for (ssize_t sent = 0; sent < got && open;) {
                    // Without MSG_NOSIGNAL, writing to a connection the other side has closed
                    // would raise SIGPIPE and end the whole process.
                    const ssize_t n = ::send(ends[1 - side].fd, buffer.data() + sent, std::size_t(got - sent),
                                             MSG_NOSIGNAL);
                    open = n > 0;
                    sent += std::max<ssize_t>(n, 0);
                }
            }
        }
        ::close(client);
        ::close(server);
    }

    const int m_serverPort;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<std::uint64_t> m_up{0};
    std::atomic<std::uint64_t> m_down{0};
    std::thread m_accepting;
    std::mutex m_mutex;
    std::vector<std::thread> m_pipes;
};

// kB here means 1000 bytes. A field that does not apply keeps its 0, such as upKB for the floor.
struct Measured {
    double ms = 0;
    double upKB = 0;
    double downKB = 0;
    bool failed = false;
};

Measured exchangeOnce(AccountEntry& entry, const std::shared_ptr<AppDatabase>& database, const QString& token,
                      CountingRelay& relay) {
    relay.reset();
    Measured measured;
    QElapsedTimer clock;
    QEventLoop loop;
    QFutureWatcher<void> watcher;
    // Connected before setFuture, so the finished signal cannot be missed. It arrives through the
    // event loop, so even a future that is already done ends loop.exec().
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    // The clock starts before the call to exchange, so work done inside that call counts too.
    clock.start();
    watcher.setFuture(entry.exchange(database, token, true));
    loop.exec();
    measured.ms = double(clock.nsecsElapsed()) / 1e6;
    try {
        // The future is already finished, so this does not wait; it rethrows an exception stored
        // in it, which is how a failure is noticed. The time and bytes are still filled in for a
        // failed exchange.
        watcher.future().waitForFinished();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "the exchange failed: %s\n", error.what());
        measured.failed = true;
    }
    measured.upKB = double(relay.up()) / 1e3;
    measured.downKB = double(relay.down()) / 1e3;
    return measured;
}

// One operation changed as the user would change it: a new description and a new updatedAt.
void editOneOperation(AppDatabase& database) {
    // Waits for the update to finish, so the edit is stored before the next measurement begins and
    // the captured references stay valid. The lowest id not marked deleted is picked, which makes
    // it exactly one row.
    database
        .run([&] {
            const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
            SQLite::Statement edit(
                database.connection(),
                "UPDATE transactions SET description = ?, updatedAt = ? WHERE id = "
                "(SELECT id FROM transactions WHERE deletedAt IS NULL ORDER BY id LIMIT 1)");
            edit.bind(1, "изменено для замера");
            edit.bind(2, now.toStdString());
            edit.exec();
        })
        .waitForFinished();
}

// The floor: every row the server holds for the account, read with one statement and spliced into one
// JSON text.
Measured floorOf(const std::string& serverFile, const std::string& accountId) {
    // Opened before the clock starts, so the time covers preparing the statement, reading and
    // splicing, but not opening the file.
    SQLite::Database db(serverFile, SQLite::OPEN_READONLY);
    QElapsedTimer clock;
    clock.start();
    SQLite::Statement read(db, "SELECT body FROM rows WHERE accountId = ?");
    read.bind(1, accountId);
    std::string out = "{\"rows\":[";
    bool first = true;
    while (read.executeStep()) {
        // The stored bodies are joined as they are, without parsing: {"a":1} and {"b":2} give
        // {"rows":[{"a":1},{"b":2}]}, and no rows give {"rows":[]}.
        if (!first)
            out += ',';
        out += read.getColumn(0).getString();
        first = false;
    }
    out += "]}";
    Measured measured;
    measured.ms = double(clock.nsecsElapsed()) / 1e6;
    // The size of the text in memory; nothing crosses the relay here.
    measured.downKB = double(out.size()) / 1e3;
    return measured;
}

void print(const char* what, const Measured& m) {
    std::printf("    %-44s %9.1f ms %12.1f kB up %12.1f kB down%s\n", what, m.ms, m.upKB, m.downKB,
                m.failed ? "  FAILED" : "");
}

std::vector<int> sizesFrom(int argc, char** argv) {
    std::vector<int> sizes = {10000, 100000, 1000000};
    // Stops one short of the end because the option needs a value; a trailing --operations leaves
    // the defaults. If it is given twice, the later list replaces the earlier one.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--operations") {
            sizes.clear();
            std::stringstream list(argv[i + 1]);
            // An item that is not a positive number becomes 1: "10000,abc,0" gives 10000, 1, 1.
            for (std::string item; std::getline(list, item, ',');)
                sizes.push_back(std::max(1, std::atoi(item.c_str())));
        }
    return sizes;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const std::vector<int> sizes = sizesFrom(argc, argv);
    server::initSecrets();
    server::setLogEnabled(false);
    int status = 0;
    for (const int operations : sizes) {
        // A new folder for each size, so the server and the device start from empty files. It is
        // declared first and so removed last, after the objects using its files are gone.
        QTemporaryDir folder;
        const std::string serverFile = folder.filePath(QStringLiteral("server.sqlite")).toStdString();
        server::SqliteStorage storage(serverFile);
        NoMail mail;
        server::ApiOptions options;
        options.passwordCost = server::PasswordCost::minimal();
        server::Api api(storage, mail, options);
        server::HttpOptions http;
        server::HttpServer httpServer(api, http);
        // Port 0 asks for any free port; the relay needs the real one, so bind comes before it.
        const int port = httpServer.bind("127.0.0.1", 0);
        std::thread serving([&] { httpServer.serve(); });
        httpServer.waitUntilReady();
        CountingRelay relay(port);
        const SignedIn account = signedInAccount(storage);
        const QString token = QString::fromStdString(account.token);
        // The client is pointed at the relay, not at the server, or no bytes would be counted. The
        // relay is captured by reference and is declared earlier, so it outlives the provider.
        ValueProvider<ApiClient> client([&relay] {
            ApiClientOptions clientOptions;
            clientOptions.baseUrl = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(relay.port()));
            return std::make_shared<ApiClient>(clientOptions);
        });

        const QString file = folder.filePath(QStringLiteral("vovavev-account.sqlite"));
        auto database = std::make_shared<AppDatabase>(file);
        // Both settings are on before the fill, so the ledger's rows are written under them. The
        // factory given to the entry below sets the same two on the same file.
        database->setKeepsDeletions(true);
        database->setTracksSync(true);
        database
            ->run([&] {
                bench::SyntheticLedgerShape shape;
                shape.operations = operations;
                bench::fillSyntheticLedger(*database, shape);
            })
            .waitForFinished();
        AccountEntry entry(client, [file] {
            auto opened = std::make_shared<AppDatabase>(file);
            opened->setKeepsDeletions(true);
            opened->setTracksSync(true);
            return opened;
        });

        std::printf("%d operations\n", operations);
        const Measured first = exchangeOnce(entry, database, token, relay);
        print("first exchange (everything up)", first);
        editOneOperation(*database);
        const Measured edit = exchangeOnce(entry, database, token, relay);
        print("exchange after one edit", edit);
        // A failure at one size stays in the exit status, but the remaining sizes still run.
        status |= first.failed || edit.failed ? 1 : 0;
        database->close();

        // Compares with the last size listed, which is the largest only if the list is ascending.
        if (operations == sizes.back()) {
            const QString fresh = folder.filePath(QStringLiteral("new-device.sqlite"));
            auto newDevice = std::make_shared<AppDatabase>(fresh);
            newDevice->setKeepsDeletions(true);
            newDevice->setTracksSync(true);
            // The new device differs only in its empty database: it uses the same client and
            // token, and receives what the two exchanges above left on the server.
            AccountEntry newEntry(client, [fresh] {
                auto opened = std::make_shared<AppDatabase>(fresh);
                opened->setKeepsDeletions(true);
                opened->setTracksSync(true);
                return opened;
            });
            const Measured pulled = exchangeOnce(newEntry, newDevice, token, relay);
            print("first sync of a new device", pulled);
            status |= pulled.failed ? 1 : 0;
            newDevice->close();
        }
        // Read after the exchanges, when the server holds the rows, and through a separate
        // read-only connection while the server still runs.
        print("floor: the account's rows read and spliced", floorOf(serverFile, account.accountId));
        // stop() lets serve() return so that the join can end. The thread must be joined before it
        // goes out of scope, as destroying a joinable std::thread terminates the program.
        httpServer.stop();
        serving.join();
    }
    return status;
}
