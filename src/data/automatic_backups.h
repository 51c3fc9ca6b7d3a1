#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <optional>

namespace vovavev {

class AppDatabase;

// The preference that turns automatic copies off ("false"); they are on when it is missing.
inline const QString automaticBackupsPreference = QStringLiteral("auto_backups");

// "backups" beside the database file: the folder of the safety copies.
QString automaticBackupFolder(const QString& databasePath);

enum class AutomaticBackupMoment { start, close };

// On the database worker. Writes the open backup of the database as "<file>-auto-<yyyy-MM-dd>.json" in
// its backups folder when anything changed since the last automatic copy (a fingerprint of every table
// kept beside the copies): at start only when today has no copy yet, at close over today's copy. Then
// removes the automatic copies that automaticCopiesKept lets go; nothing else of the folder is touched.
// The folder and files are the owner's alone. Returns the file written, none when nothing was due; a
// failure is a BackupFileError naming the folder and the cause.
std::optional<QString> writeAutomaticBackup(AppDatabase& database, const QDate& today,
                                            AutomaticBackupMoment moment);

// When the newest automatic copy of the database was written; none when there is none. Looks only at the
// folder, not at the database file.
std::optional<QDateTime> lastAutomaticBackup(const AppDatabase& database);

} // namespace vovavev
