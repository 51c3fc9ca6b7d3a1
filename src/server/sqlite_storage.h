#pragma once

#include "server/storage.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

namespace vovavev::server {

// The embedded store: one SQLite file in WAL mode. Each request borrows a connection of a small pool;
// writes start with BEGIN IMMEDIATE, so they run one after another while reads go on beside them.
class SqliteStorage final : public Storage {
public:
    explicit SqliteStorage(std::filesystem::path file);
    ~SqliteStorage() override;

    void read(const std::function<void(StorageTransaction&)>& work) override;
    void write(const std::function<void(StorageTransaction&)>& work) override;

    struct Connection;

private:
    std::unique_ptr<Connection> borrow();
    void giveBack(std::unique_ptr<Connection> connection);
    void run(bool write, const std::function<void(StorageTransaction&)>& work);

    std::filesystem::path m_file;
    std::mutex m_mutex;
    std::mutex m_writeMutex;
    std::vector<std::unique_ptr<Connection>> m_idle;
};

} // namespace vovavev::server
