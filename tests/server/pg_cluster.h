#pragma once

// A throw-away PostgreSQL cluster for the tests of one process: made with initdb in a temporary folder,
// reached through a Unix socket in that folder only, run as an unprivileged user when the tests run as
// root, and stopped (and its folder removed) when the process ends, even when it dies.
#include <filesystem>
#include <string>

namespace vovavev::server::test {

// Whether this run tests the PostgreSQL store (VOVAVEV_TEST_STORE=postgresql).
bool testsUsePostgres();

class PgCluster {
public:
    // The cluster of this process, started on first use. Throws, naming what is missing, when the
    // PostgreSQL server programs are not installed.
    static PgCluster& shared();

    // A new, empty database; answers its URL.
    std::string newDatabase();
    // The first value of the first row of a query on that database (for tests that look at what is stored).
    static std::string value(const std::string& url, const std::string& sql);

    PgCluster(const PgCluster&) = delete;
    PgCluster& operator=(const PgCluster&) = delete;
    ~PgCluster();

private:
    PgCluster();
    std::string url(const std::string& database) const;

    std::filesystem::path m_folder;
    int m_watchdog = -1; // closing it stops the cluster
    int m_watchdogPid = -1;
    int m_databases = 0;
};

} // namespace vovavev::server::test
