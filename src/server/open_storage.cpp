#include "server/open_storage.h"

#include "server/pg_storage.h"
#include "server/secrets.h"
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

void checkServerKey(Storage& storage, const std::string& key, const std::filesystem::path& keyFile,
                    bool replace) {
    // A digest under the key itself: it tells keys apart and gives nothing of the key away.
    const std::string digest = keyedDigest(key, "vovavev-server: the key of this store");
    bool same = true;
    storage.write([&](StorageTransaction& tx) {
        const auto stored = tx.keyDigest();
        same = replace || !stored || sameSecret(*stored, digest);
        if (!stored || (replace && *stored != digest))
            tx.putKeyDigest(digest);
    });
    if (!same)
        throw std::runtime_error(
            "the database was first used with another key than " + keyFile.string() +
            ", so this process would refuse the registration codes of the others. Copy vovavev-server.key "
            "from the data folder of the server that first used this database to " +
            keyFile.string() +
            " (every process on one database needs the same key file) and start again; if that key is "
            "lost, start once with --replace-key");
}

std::string storageDescription(Storage& storage, const std::filesystem::path& dataDir) {
    if (auto* pg = dynamic_cast<PgStorage*>(&storage))
        return "PostgreSQL " + pg->describe();
    return (dataDir / "vovavev-server.sqlite").string();
}

} // namespace vovavev::server
