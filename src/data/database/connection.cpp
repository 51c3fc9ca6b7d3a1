#include "data/database/connection.h"

#include "data/owner_files.h"

#include <QFileInfo>
#include <SQLiteCpp/Database.h>

namespace vovavev {

std::unique_ptr<SQLite::Database> openSqliteFile(const QString& path) {
    const QString folder = QFileInfo(path).absolutePath();
    if (!QFileInfo::exists(folder))
        makeOwnerOnlyFolder(folder);
    // Another object may hold the same file (the sync exchange opens the account file on its own):
    // wait for its lock a while rather than failing at once.
    constexpr int busyTimeoutMs = 5000;
    auto db = std::make_unique<SQLite::Database>(path.toStdString(),
                                                 SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE, busyTimeoutMs);
    // SQLite makes the file as the umask allows, and its journal files take the file's mode.
    for (const char* suffix : {"", "-wal", "-shm"})
        restrictToOwner(path + QLatin1String(suffix));
    return db;
}

} // namespace vovavev
