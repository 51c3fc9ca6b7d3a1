#pragma once

#include "server/storage.h"

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vovavev::server {

// The shared store: one PostgreSQL database that several server processes use at once. Each request
// borrows one of at most `poolSize` connections. Writes run SERIALIZABLE and are run again when
// PostgreSQL reports a serialization failure or a deadlock, so the checks a request makes (limits,
// unique logins, newer-wins merges) hold across processes without one lock for the whole database.
class PgStorage final : public Storage {
public:
    // `url` is a postgresql:// connection URL; its password is never logged or put in an error.
    PgStorage(std::string url, std::size_t poolSize);
    ~PgStorage() override;

    void read(const std::function<void(StorageTransaction&)>& work) override;
    void write(const std::function<void(StorageTransaction&)>& work) override;

    // "database D on host H:P as user U", for the log.
    std::string describe();

    struct Copied {
        std::size_t accounts = 0;
        std::size_t sessions = 0;
        std::size_t rows = 0;
    };
    // Copies everything a SQLite server store holds into this one in one transaction. Refuses (and
    // copies nothing) when this store already holds an account.
    Copied copyFrom(const std::filesystem::path& sqliteFile);

    struct Connection;

private:
    std::unique_ptr<Connection> borrow();
    void giveBack(std::unique_ptr<Connection> connection);
    void run(bool write, const std::function<void(StorageTransaction&)>& work);

    std::string m_url;
    std::size_t m_poolSize;
    std::mutex m_mutex;
    std::condition_variable m_returned;
    std::size_t m_open = 0;
    std::vector<std::unique_ptr<Connection>> m_idle;
};

} // namespace vovavev::server
