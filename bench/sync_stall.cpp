// The window's event loop while the program exchanges a large account with the sync server on 127.0.0.1:
// the longest time between two turns of the loop (a 1 ms timer) during the whole exchange, which is what
// a keystroke would wait for. Two exchanges of an account of N operations: the first sends every row to
// an empty server account and stores its answer, the second sends and receives them all again.
//
//     vovavev_bench_sync_stall [--operations N]      (100 000 by default; the goal is under 50 ms)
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
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <thread>

using namespace vovavev;

namespace {

class NoMail final : public server::Mailer {
public:
    void send(const server::MailMessage&) override {}
};

// An account with one signed-in device, made straight in the store; answers the device's token.
std::string signedInAccount(server::Storage& storage) {
    const std::string token = server::newAccessToken();
    storage.write([&](server::StorageTransaction& tx) {
        server::AccountRecord account;
        account.id = server::newUuid();
        account.login = "stallbench";
        account.email = "stall@example.com";
        account.passwordHash = "unused";
        tx.insertAccount(account);
        server::SessionRecord session;
        session.id = server::newUuid();
        session.accountId = account.id;
        session.tokenDigest = server::secretDigest(token);
        session.deviceId = "bench";
        session.platform = "windows";
        session.deviceName = "Bench";
        tx.putSession(session);
    });
    return token;
}

struct Run {
    double wallMs = 0;
    double longestStallMs = 0;
    bool failed = false;
};

// One exchange, with the event loop's gaps measured the whole time.
Run exchangeOnce(AccountEntry& entry, const std::shared_ptr<AppDatabase>& database, const QString& token) {
    Run run;
    QElapsedTimer clock;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    qint64 last = 0;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        run.longestStallMs = std::max(run.longestStallMs, double(now - last) / 1e6);
        last = now;
    });
    QEventLoop loop;
    QFutureWatcher<void> watcher;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    clock.start();
    ticker.start();
    watcher.setFuture(entry.exchange(database, token, true));
    loop.exec();
    ticker.stop();
    const qint64 end = clock.nsecsElapsed();
    run.longestStallMs = std::max(run.longestStallMs, double(end - last) / 1e6);
    run.wallMs = double(end) / 1e6;
    try {
        watcher.future().waitForFinished();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "the exchange failed: %s\n", error.what());
        run.failed = true;
    }
    return run;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int operations = 100000;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--operations")
            operations = std::max(1, std::atoi(argv[i + 1]));

    QTemporaryDir folder;
    server::initSecrets();
    server::setLogEnabled(false);
    server::SqliteStorage storage(folder.filePath(QStringLiteral("server.sqlite")).toStdString());
    NoMail mail;
    server::ApiOptions options;
    options.passwordCost = server::PasswordCost::minimal();
    server::Api api(storage, mail, options);
    server::HttpOptions http;
    http.maxBodyBytes = 1024u * 1024 * 1024;
    server::HttpServer httpServer(api, http);
    const int port = httpServer.bind("127.0.0.1", 0);
    std::thread serving([&] { httpServer.serve(); });
    httpServer.waitUntilReady();
    const QString token = QString::fromStdString(signedInAccount(storage));

    const QString file = folder.filePath(QStringLiteral("vovavev-account.sqlite"));
    auto database = std::make_shared<AppDatabase>(file);
    database->setKeepsDeletions(true);
    database
        ->run([&] {
            bench::SyntheticLedgerShape shape;
            shape.operations = operations;
            bench::fillSyntheticLedger(*database, shape);
        })
        .waitForFinished();

    ValueProvider<ApiClient> client([port] {
        ApiClientOptions clientOptions;
        clientOptions.baseUrl = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
        return std::make_shared<ApiClient>(clientOptions);
    });
    AccountEntry entry(client, [file] { return std::make_shared<AppDatabase>(file); });

    std::printf("sync exchange of %d operations over 127.0.0.1 (goal: longest stall under 50 ms)\n",
                operations);
    int status = 0;
    for (const char* what : {"first (to an empty server account)", "second (the server holds them all)"}) {
        const Run run = exchangeOnce(entry, database, token);
        std::printf("  %-36s %8.0f ms in all, longest event-loop stall %7.1f ms\n", what, run.wallMs,
                    run.longestStallMs);
        status |= run.failed ? 1 : 0;
    }
    database->close();
    httpServer.stop();
    serving.join();
    return status;
}
