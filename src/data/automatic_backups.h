#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

namespace vovavev {

class AppDatabase;
struct BackupList;

// The preference that turns automatic copies off ("false"); they are on when it is missing.
inline const QString automaticBackupsPreference = QStringLiteral("auto_backups");

// "backups" beside the database file: the folder of the safety copies.
QString automaticBackupFolder(const QString& databasePath);

enum class AutomaticBackupMoment { start, close };

// A copy that may be due: what the database worker hands on to the thread that writes it.
struct AutomaticBackupPlan {
    QString databasePath;
    QDate today;
    AutomaticBackupMoment moment = AutomaticBackupMoment::start;
    QDateTime now; // UTC, the copy's exportedAt
    // Runs on the writing thread after each list is read (a seam for tests); may be empty.
    std::function<void(const BackupList&)> listDone;
};

// On the database worker, and quick: the file opened at its version, with the counter of writes that
// tells whether anything changed since the last copy.
AutomaticBackupPlan prepareAutomaticBackup(AppDatabase& database, const QDate& today,
                                           AutomaticBackupMoment moment);

// Off the database worker: writes the open backup of the database, gzip-compressed, as
// "<file>-auto-<yyyy-MM-dd>.json.gz" in its backups folder when anything was written to the data since the
// last automatic copy (the count of writes is kept beside the copies): at start only when today has no copy
// yet, at close over today's copy. It reads through a read-only connection of its own in one read
// transaction, so the program's writes go on meanwhile. Then removes the automatic copies that
// automaticCopiesKept lets go (plain .json copies of earlier versions count alike); nothing else of the
// folder is touched. The folder and files are the owner's alone; a file appears whole or not at all.
// Returns the file written, none when nothing was due; a failure is a BackupFileError naming the folder and
// the cause.
std::optional<QString> writeAutomaticBackup(const AutomaticBackupPlan& plan);
// Both steps on the calling thread.
std::optional<QString> writeAutomaticBackup(AppDatabase& database, const QDate& today,
                                            AutomaticBackupMoment moment);

// When the newest automatic copy of the database was written; none when there is none. Looks only at the
// folder, not at the database file.
std::optional<QDateTime> lastAutomaticBackup(const AppDatabase& database);

} // namespace vovavev
