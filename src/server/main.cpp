// vovavev-server: the self-hostable account and sync server of Vovavev.
#include "server/api.h"
#include "server/http_server.h"
#include "server/mailer.h"
#include "server/open_storage.h"
#include "server/pg_storage.h"
#include "server/private_files.h"
#include "server/secrets.h"
#include "server/server_log.h"
#include "server/server_options.h"
#include "server/sqlite_storage.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace {

// A signal handler gets nothing but the signal number, so it reaches the server through this
// pointer. It is null until bind has succeeded and again once serve has returned.
vovavev::server::HttpServer* runningServer = nullptr;

void stopOnSignal(int) {
    // httplib's stop only shuts the listening socket, which is safe from a signal handler.
    if (runningServer)
        runningServer->stop();
}

} // namespace

// Does one of four things, tested in this order: print the help, copy the SQLite file into
// PostgreSQL, renew epochs, or serve. The exit code is 2 when the options are unusable, 1 when the
// work itself failed, and 0 otherwise.
int main(int argc, char** argv) {
    using namespace vovavev::server;
    ServerOptions options;
    try {
        // argv + 1 leaves out the program's name. The lambda returns null for a variable that is
        // not set.
        options = parseServerOptions(std::vector<std::string>(argv + 1, argv + argc), [](const char* name) {
            return static_cast<const char*>(std::getenv(name));
        });
    } catch (const OptionsError& error) {
        std::cerr << "vovavev-server: " << error.what() << "\n\n" << kUsage;
        return 2;
    }
    if (options.help) {
        std::cout << kUsage;
        return 0;
    }
    if (!options.migrateTo.empty()) {
        try {
            const auto file = options.dataDir / "vovavev-server.sqlite";
            // Checked first, so a mistyped data folder ends here before either store is opened.
            if (!std::filesystem::exists(file)) {
                std::cerr << "vovavev-server: there is no " << file.string() << " to copy\n";
                return 1;
            }
            // Brings an older file up to the current schema before it is read.
            { SqliteStorage upgraded(file); }
            // One connection is enough: copyFrom has given it back by the time describe borrows
            // it.
            PgStorage target(options.migrateTo, 1);
            const auto copied = target.copyFrom(file);
            std::cout << "copied " << copied.accounts << " accounts, " << copied.sessions << " sessions and "
                      << copied.rows << " rows from " << file.string() << " into PostgreSQL "
                      << target.describe() << "\n";
            return 0;
        } catch (const std::exception& error) {
            std::cerr << "vovavev-server: copying into PostgreSQL failed: " << error.what() << "\n";
            return 1;
        }
    }
    if (options.newEpochs) {
        try {
            initSecrets();
            makePrivateFolder(options.dataDir);
            const auto storage = openStorage(options.store, options.dataDir, 1);
            std::size_t renewed = 0;
            // The storage may run this function again after a collision, so the count is assigned,
            // not added to.
            storage->write([&](StorageTransaction& tx) { renewed = tx.renewEpochs(); });
            std::cout << "gave " << renewed << " accounts a new epoch in "
                      << storageDescription(*storage, options.dataDir)
                      << ": their devices take the whole state at their next exchange\n";
            return 0;
        } catch (const std::exception& error) {
            std::cerr << "vovavev-server: giving the accounts new epochs failed: " << error.what() << "\n";
            return 1;
        }
    }
    // Checked only now because the one-off jobs above do not listen.
    if (const auto problem = listenProblem(options)) {
        std::cerr << "vovavev-server: " << *problem << "\n";
        return 2;
    }
    try {
        initSecrets();
        makePrivateFolder(options.dataDir);
        // Locals are destroyed in reverse order, so the server goes before the Api it refers to,
        // and the Api before the storage and the mailer it was given.
        const auto storage = openStorage(options.store, options.dataDir, options.threads);
        std::unique_ptr<Mailer> mailer;
        if (options.smtp.url.empty()) {
            mailer = std::make_unique<OutboxMailer>(options.dataDir / "outbox");
            logLine("letters go to " + (options.dataDir / "outbox").string());
        } else {
            mailer = std::make_unique<SmtpMailer>(options.smtp);
            logLine("letters go through " + options.smtp.url);
        }
        ApiOptions apiOptions;
        const auto keyFile = options.dataDir / "vovavev-server.key";
        apiOptions.codeKey = serverKey(keyFile);
        // Runs before the Api exists, so a process with the wrong key stops without answering a
        // single request.
        checkServerKey(*storage, apiOptions.codeKey, keyFile, options.replaceKey);
        Api api(*storage, *mailer, apiOptions);
        HttpOptions httpOptions;
        httpOptions.tlsCert = options.tlsCert;
        httpOptions.tlsKey = options.tlsKey;
        httpOptions.threads = options.threads;
        HttpServer server(api, httpOptions);
        // With port 0 the system picks one, so the log line below prints the returned port, not
        // the option.
        const int port = server.bind(options.host, options.port);
        // Set before the handlers are installed, so the first signal they catch already finds the
        // server.
        runningServer = &server;
        std::signal(SIGINT, stopOnSignal);
        std::signal(SIGTERM, stopOnSignal);
        // Writing to a connection the client has closed would otherwise end the whole process;
        // ignored, the write just fails with an error.
        std::signal(SIGPIPE, SIG_IGN);
        logLine(std::string("listening on ") + (options.tls() ? "https://" : "http://") + options.host + ":" +
                std::to_string(port) + ", data in " + storageDescription(*storage, options.dataDir));
        const bool served = server.serve();
        // The server is destroyed at the end of this block; a later signal must find null.
        runningServer = nullptr;
        logLine("stopped");
        return served ? 0 : 1;
    } catch (const std::exception& error) {
        std::cerr << "vovavev-server: " << error.what() << "\n";
        return 1;
    }
}
