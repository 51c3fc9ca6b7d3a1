#pragma once

#include "server/mailer.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vovavev::server {

struct ServerOptions {
    std::string host = "127.0.0.1";
    int port = 8080;
    std::filesystem::path dataDir;
    std::string tlsCert;
    std::string tlsKey;
    SmtpSettings smtp; // an empty url keeps letters in the outbox folder
    int threads = 256;
    // A postgresql:// URL; empty keeps the data in a SQLite file in dataDir.
    std::string store;
    // A postgresql:// URL to copy dataDir's SQLite data into, instead of serving.
    std::string migrateTo;
    // Give every account a new epoch and exit, instead of serving (after the database was restored).
    bool newEpochs = false;
    // Make this process's key the one the store checks every process against (the first one is lost).
    bool replaceKey = false;
    bool help = false;

    bool tls() const { return !tlsCert.empty(); }
};

class OptionsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads the command line; each option may also come from its environment variable (the command line
// wins). Throws OptionsError with a message for the person starting the server.
ServerOptions parseServerOptions(const std::vector<std::string>& arguments,
                                 const std::function<const char*(const char*)>& environment);

// Why the server must not start with these options (plain HTTP away from loopback, half a TLS pair), or
// none.
std::optional<std::string> listenProblem(const ServerOptions& options);

// 127.0.0.0/8, ::1 and "localhost".
bool isLoopbackHost(std::string_view host);

extern const char* const kUsage;

// Every option the command line takes, and every environment variable the server itself reads (libpq
// reads its own PG* variables too): the manual page and the usage text list them all.
std::vector<std::string> serverOptionFlags();
std::vector<std::string> serverEnvironmentVariables();

} // namespace vovavev::server
