#include "pg_cluster.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <libpq-fe.h>
#include <mutex>
#include <pwd.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace vovavev::server::test {

namespace {

std::filesystem::path serverPrograms() {
    if (const char* bin = std::getenv("VOVAVEV_PG_BIN"); bin && *bin)
        return bin;
    std::filesystem::path best;
    int bestVersion = -1;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", error)) {
        const int version = std::atoi(entry.path().filename().c_str());
        if (version > bestVersion && std::filesystem::exists(entry.path() / "bin" / "initdb")) {
            bestVersion = version;
            best = entry.path() / "bin";
        }
    }
    if (best.empty())
        throw std::runtime_error("the PostgreSQL tests need initdb and pg_ctl, found in neither "
                                 "/usr/lib/postgresql/*/bin nor VOVAVEV_PG_BIN: install the Debian package "
                                 "postgresql (scripts/install-deps does)");
    return best;
}

std::string readAll(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// initdb and postgres refuse to run as root: under root the cluster belongs to nobody.
std::vector<std::string> asClusterUser() {
    if (::geteuid() != 0)
        return {};
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody)
        throw std::runtime_error(
            "the PostgreSQL tests run as root and need the user nobody to own the cluster");
    return {"setpriv", "--reuid=" + std::to_string(nobody->pw_uid),
            "--regid=" + std::to_string(nobody->pw_gid), "--clear-groups", "--"};
}

void run(std::vector<std::string> command, const std::filesystem::path& folder,
         const std::filesystem::path& log) {
    auto full = asClusterUser();
    full.insert(full.end(), command.begin(), command.end());
    std::vector<char*> argv;
    for (auto& part : full)
        argv.push_back(part.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        ::dup2(out, 1);
        ::dup2(out, 2);
        if (::chdir(folder.c_str()) != 0)
            ::_exit(126);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(command[0] + " failed; its output:\n" + readAll(log));
}

} // namespace

bool testsUsePostgres() {
    const char* store = std::getenv("VOVAVEV_TEST_STORE");
    return store && std::string(store) == "postgresql";
}

PgCluster& PgCluster::shared() {
    static PgCluster cluster;
    return cluster;
}

PgCluster::PgCluster() {
    const auto bin = serverPrograms();
    std::string pattern = (std::filesystem::temp_directory_path() / "vovavev-pg-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a folder for the PostgreSQL cluster");
    m_folder = pattern;
    if (::geteuid() == 0) {
        const passwd* nobody = ::getpwnam("nobody");
        if (!nobody || ::chown(m_folder.c_str(), nobody->pw_uid, nobody->pw_gid) != 0)
            throw std::runtime_error("cannot hand " + m_folder.string() + " to the user nobody");
    }
    const auto data = m_folder / "data";

    // The watchdog outlives a crash of this process: when the pipe closes, however this process ends,
    // it stops the cluster and removes its folder. It is in a session of its own so that a test runner
    // killing this process's group does not take it along.
    std::string stop;
    for (const auto& part : asClusterUser())
        stop += part + " ";
    stop += "'" + (bin / "pg_ctl").string() + "' -D '" + data.string() + "' -m immediate -w stop; rm -rf '" +
            m_folder.string() + "'";
    std::string shell = "/bin/sh", dashC = "-c";
    char* const stopArgv[] = {shell.data(), dashC.data(), stop.data(), nullptr};
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot make the PostgreSQL watchdog's pipe");
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setsid();
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::close(ends[1]);
        char byte;
        while (::read(ends[0], &byte, 1) < 0 && errno == EINTR) {
        }
        ::execv(stopArgv[0], stopArgv);
        ::_exit(127);
    }
    ::close(ends[0]);
    m_watchdog = ends[1];
    m_watchdogPid = pid;

    const auto log = m_folder / "cluster.log";
    run({(bin / "initdb").string(), "-D", data.string(), "-U", "vovavev", "-A", "trust", "-E", "UTF8",
         "--locale=C", "-N"},
        m_folder, log);
    // The socket in the cluster's folder and no TCP at all; durability is not what the tests look at.
    run({(bin / "pg_ctl").string(), "-D", data.string(), "-l", (m_folder / "server.log").string(), "-w", "-t",
         "60", "-o",
         "-k " + m_folder.string() +
             " -c listen_addresses='' -c fsync=off -c synchronous_commit=off -c full_page_writes=off "
             "-c max_connections=250",
         "start"},
        m_folder, log);
}

PgCluster::~PgCluster() {
    ::close(m_watchdog);
    int status = 0;
    ::waitpid(m_watchdogPid, &status, 0);
}

std::string PgCluster::url(const std::string& database) const {
    return "postgresql:///" + database + "?host=" + m_folder.string() + "&user=vovavev";
}

std::string PgCluster::newDatabase() {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    const std::string name = "test" + std::to_string(++m_databases);
    value(url("postgres"), "CREATE DATABASE " + name);
    return url(name);
}

std::string PgCluster::value(const std::string& url, const std::string& sql) {
    PGconn* connection = PQconnectdb(url.c_str());
    if (PQstatus(connection) != CONNECTION_OK) {
        const std::string reason = PQerrorMessage(connection);
        PQfinish(connection);
        throw std::runtime_error("cannot reach the test cluster: " + reason);
    }
    PGresult* result = PQexec(connection, sql.c_str());
    const auto status = PQresultStatus(result);
    std::string answer;
    std::string failure;
    if (status == PGRES_TUPLES_OK && PQntuples(result) > 0)
        answer = PQgetvalue(result, 0, 0);
    else if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
        failure = PQresultErrorMessage(result);
    PQclear(result);
    PQfinish(connection);
    if (!failure.empty())
        throw std::runtime_error(sql + ": " + failure);
    return answer;
}

} // namespace vovavev::server::test
