/*
 * Turns command-line arguments and environment variables into a ServerOptions, and tells whether a
 * server may listen with the result. Both sources fill one map keyed by flag, the environment
 * first and the arguments over it. The strings are parsed only after that, so a bad environment
 * value that the command line replaces causes no error. One table drives the environment lookup,
 * the recognition of flags and the two listing functions. parseServerOptions does not call
 * listenProblem: the caller has to ask it before opening a port.
 */
#include "server/server_options.h"

#include <arpa/inet.h>
#include <charconv>
#include <map>

namespace vovavev::server {

const char* const kUsage =
    R"(Usage: vovavev-server --data DIR [--listen HOST:PORT] [--tls-cert FILE --tls-key FILE]
                      [--smtp-url URL --smtp-from ADDRESS [--smtp-user NAME]] [--threads N]
                      [--store postgresql://...]
       vovavev-server --data DIR --migrate-to postgresql://...
       vovavev-server --data DIR [--store postgresql://...] --new-epochs

  --listen HOST:PORT  address to listen on (default 127.0.0.1:8080)      VOVAVEV_SERVER_LISTEN
  --data DIR          folder for the database and the mail outbox        VOVAVEV_SERVER_DATA
  --tls-cert FILE     PEM certificate chain for HTTPS                    VOVAVEV_SERVER_TLS_CERT
  --tls-key FILE      PEM private key for HTTPS                          VOVAVEV_SERVER_TLS_KEY
  --smtp-url URL      smtps://host:465 or smtp://host:587 (STARTTLS)     VOVAVEV_SMTP_URL
  --smtp-user NAME    SMTP user name                                     VOVAVEV_SMTP_USER
                      SMTP password: only from the environment           VOVAVEV_SMTP_PASSWORD
  --smtp-from ADDRESS sender address of the letters                      VOVAVEV_SMTP_FROM
  --threads N         connections served at once (default 256)           VOVAVEV_SERVER_THREADS
  --store URL         keep the data in PostgreSQL instead of DIR         VOVAVEV_SERVER_STORE
                      (postgresql://user@host/db; several servers may share one database)
  --migrate-to URL    copy the SQLite data of DIR into an empty PostgreSQL database and exit
  --new-epochs        give every account a new epoch and exit: run it after restoring the
                      database from a copy, so that every device takes the whole state again
  --replace-key       make DIR/vovavev-server.key the key of the database when the key it was
                      first used with is lost (registration codes not yet confirmed stop working)
  -h, --help          print this text and exit

Every server process on one database needs the same DIR/vovavev-server.key: copy it from
the data folder of the first one. Without --smtp-url every letter is written to DIR/outbox.
Away from 127.0.0.1 the server only listens with --tls-cert and --tls-key. Give a
PostgreSQL password in ~/.pgpass or PGPASSWORD rather than in the URL.
)";

namespace {

struct OptionSpec {
    const char* flag;
    const char* variable;
};

// The options that take a value. A new entry is at once accepted, read from its variable and
// listed, but parseServerOptions must still copy its value into ServerOptions. A null variable
// means that the option comes from the command line alone.
const OptionSpec kOptions[] = {
    {"--listen", "VOVAVEV_SERVER_LISTEN"},     {"--data", "VOVAVEV_SERVER_DATA"},
    {"--tls-cert", "VOVAVEV_SERVER_TLS_CERT"}, {"--tls-key", "VOVAVEV_SERVER_TLS_KEY"},
    {"--smtp-url", "VOVAVEV_SMTP_URL"},        {"--smtp-user", "VOVAVEV_SMTP_USER"},
    {"--smtp-from", "VOVAVEV_SMTP_FROM"},      {"--threads", "VOVAVEV_SERVER_THREADS"},
    {"--store", "VOVAVEV_SERVER_STORE"},       {"--migrate-to", nullptr},
};

// The options without a value.
const char* const kHelp[] = {"--help", "-h"};
const char* const kNewEpochs = "--new-epochs";
const char* const kReplaceKey = "--replace-key";
// Only from the environment: a password on the command line would show in the process list.
const char* const kSmtpPassword = "VOVAVEV_SMTP_PASSWORD";

// The URL is not repeated: it may hold a password.
std::string postgresUrl(const std::string& value, const char* flag) {
    // With position 0, rfind can match only at the start, so these are prefix tests.
    if (value.rfind("postgresql://", 0) != 0 && value.rfind("postgres://", 0) != 0)
        throw OptionsError(std::string(flag) + " must be a postgresql:// URL");
    return value;
}

// Takes the whole text or nothing. from_chars skips no spaces and stops at the first character
// that is not a digit, so "80x" fails because end falls short, empty text fails as invalid, and a
// number too large for int sets error.
int parseNumber(const std::string& text, int low, int high, const std::string& what) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high)
        throw OptionsError(what + " must be a number from " + std::to_string(low) + " to " +
                           std::to_string(high) + ", got \"" + text + "\"");
    return value;
}

// Splits at the last colon, because an IPv6 address has colons of its own: "[::1]:8080" is cut at
// index 5 into "[::1]" and "8080", and the host is then kept as "::1".
void parseListen(const std::string& text, ServerOptions& options) {
    const auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0)
        throw OptionsError("--listen must be HOST:PORT, got \"" + text + "\"");
    std::string host = text.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    options.host = host;
    // A missing port ("host:") reaches parseNumber as empty text and is refused there. Port 0 is
    // within the range.
    options.port = parseNumber(text.substr(colon + 1), 0, 65535, "the port of --listen");
}

} // namespace

// Judges the text alone and looks no name up: a host name other than "localhost" counts as not
// loopback, even if it would resolve to 127.0.0.1.
bool isLoopbackHost(std::string_view host) {
    if (host == "localhost")
        return true;
    // inet_pton needs a terminated string, which a string_view does not promise.
    const std::string text(host);
    in_addr v4{};
    if (inet_pton(AF_INET, text.c_str(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, text.c_str(), &v6) == 1)
        return IN6_IS_ADDR_LOOPBACK(&v6);
    return false;
}

// Throws on the first problem it meets. With help set, the result comes back before the required
// options are checked, so the caller must look at help before using dataDir.
ServerOptions parseServerOptions(const std::vector<std::string>& arguments,
                                 const std::function<const char*(const char*)>& environment) {
    std::map<std::string, std::string> values;
    // An empty variable counts as unset, while an empty value on the command line ("--store=")
    // does replace the one from the environment.
    for (const auto& option : kOptions)
        if (const char* value = option.variable ? environment(option.variable) : nullptr; value && *value)
            values[option.flag] = value;
    ServerOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string flag = arguments[i];
        if (flag == kHelp[0] || flag == kHelp[1]) {
            options.help = true;
            return options;
        }
        if (flag == kNewEpochs) {
            options.newEpochs = true;
            continue;
        }
        if (flag == kReplaceKey) {
            options.replaceKey = true;
            continue;
        }
        std::optional<std::string> inlineValue;
        if (const auto equals = flag.find('='); flag.rfind("--", 0) == 0 && equals != std::string::npos) {
            inlineValue = flag.substr(equals + 1);
            flag = flag.substr(0, equals);
        }
        // The flags without a value are not in kOptions, so "--new-epochs=1" ends up here as an
        // unknown option.
        bool known = false;
        for (const auto& option : kOptions)
            known = known || flag == option.flag;
        if (!known)
            throw OptionsError(
                "unknown option \"" + flag + "\"" +
                (flag == "--smtp-password" ? " (give the SMTP password in VOVAVEV_SMTP_PASSWORD)" : ""));
        if (inlineValue) {
            values[flag] = *inlineValue;
        } else {
            if (i + 1 >= arguments.size())
                throw OptionsError(flag + " needs a value");
            // Steps over the value too, so that the loop does not read it as the next flag.
            values[flag] = arguments[++i];
        }
    }
    if (values.count("--listen"))
        parseListen(values["--listen"], options);
    if (!values.count("--data") || values["--data"].empty())
        throw OptionsError("--data DIR is required (the folder for the database and the outbox)");
    options.dataDir = values["--data"];
    // operator[] yields an empty string for an option nobody gave, and empty is what tls(),
    // listenProblem and the checks below take as "not given".
    options.tlsCert = values["--tls-cert"];
    options.tlsKey = values["--tls-key"];
    options.smtp.url = values["--smtp-url"];
    options.smtp.user = values["--smtp-user"];
    options.smtp.from = values["--smtp-from"];
    if (const char* password = environment(kSmtpPassword))
        options.smtp.password = password;
    if (values.count("--threads"))
        options.threads = parseNumber(values["--threads"], 2, 4096, "--threads");
    // An empty --store means SQLite, as if it were not given. An empty --migrate-to is refused by
    // postgresUrl, so a request to copy cannot turn into normal serving.
    if (!values["--store"].empty())
        options.store = postgresUrl(values["--store"], "--store");
    if (values.count("--migrate-to"))
        options.migrateTo = postgresUrl(values["--migrate-to"], "--migrate-to");
    if (options.newEpochs && !options.migrateTo.empty())
        throw OptionsError("--new-epochs and --migrate-to are separate steps: run them one after another");
    if (!options.smtp.url.empty() && options.smtp.from.empty())
        throw OptionsError("--smtp-url needs --smtp-from, the sender address of the letters");
    if (!options.smtp.url.empty() && options.smtp.url.rfind("smtp://", 0) != 0 &&
        options.smtp.url.rfind("smtps://", 0) != 0)
        throw OptionsError("--smtp-url must start with smtp:// or smtps://");
    return options;
}

std::vector<std::string> serverOptionFlags() {
    std::vector<std::string> flags(std::begin(kHelp), std::end(kHelp));
    flags.insert(flags.end(), {kNewEpochs, kReplaceKey});
    for (const auto& option : kOptions)
        flags.emplace_back(option.flag);
    return flags;
}

std::vector<std::string> serverEnvironmentVariables() {
    // The password variable has no flag and so no entry in kOptions: it is added by hand.
    std::vector<std::string> variables{kSmtpPassword};
    for (const auto& option : kOptions)
        if (option.variable)
            variables.emplace_back(option.variable);
    return variables;
}

// The pair is checked first. After that, tls(), which looks only at the certificate, speaks for
// the key as well.
std::optional<std::string> listenProblem(const ServerOptions& options) {
    if (options.tlsCert.empty() != options.tlsKey.empty())
        return "--tls-cert and --tls-key must be given together";
    if (!options.tls() && !isLoopbackHost(options.host))
        return "refusing to listen on " + options.host +
               " without TLS: give --tls-cert and --tls-key, or listen on 127.0.0.1 behind a TLS proxy";
    return std::nullopt;
}

} // namespace vovavev::server
