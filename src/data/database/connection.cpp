#include "data/database/connection.h"

#include <QDir>
#include <QFileInfo>
#include <SQLiteCpp/Database.h>

namespace vovavev {

std::unique_ptr<SQLite::Database> openSqliteFile(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Another object may hold the same file (the sync exchange opens the account file on its own):
    // wait for its lock a while rather than failing at once.
    constexpr int busyTimeoutMs = 5000;
    return std::make_unique<SQLite::Database>(path.toStdString(),
                                              SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE, busyTimeoutMs);
}

} // namespace vovavev
