#pragma once

#include <QString>
#include <memory>

namespace SQLite {
class Database;
}

namespace vovavev {

// Opens (creating when missing) the SQLite file at path, making its folder first. Nothing is read or
// written yet: the caller checks the schema version before any pragma that would change the file.
std::unique_ptr<SQLite::Database> openSqliteFile(const QString& path);

} // namespace vovavev
