#include "server/open_storage.h"

#include "server/pg_storage.h"
#include "server/sqlite_storage.h"

#include <algorithm>

namespace vovavev::server {

namespace {
// Most workers wait on the network rather than the database; PostgreSQL's default allows 100
// connections, and two or three processes should fit in it.
constexpr int kMostConnections = 32;
} // namespace

std::unique_ptr<Storage> openStorage(const std::string& store, const std::filesystem::path& dataDir,
                                     int workers) {
    if (!store.empty())
        return std::make_unique<PgStorage>(store, std::size_t(std::clamp(workers, 1, kMostConnections)));
    return std::make_unique<SqliteStorage>(dataDir / "vovavev-server.sqlite");
}

std::string storageDescription(Storage& storage, const std::filesystem::path& dataDir) {
    if (auto* pg = dynamic_cast<PgStorage*>(&storage))
        return "PostgreSQL " + pg->describe();
    return (dataDir / "vovavev-server.sqlite").string();
}

} // namespace vovavev::server
