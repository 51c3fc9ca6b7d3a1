/*
 * Keeps dated JSON copies of a database in a folder beside it, one file name per day, and decides
 * when a new one is due. writeAutomaticBackup lists the copies by name, compares a hash of the
 * tables with the one in a state file, writes the copy, then the state, and last removes the days
 * that retention lets go. That order matters: a failed copy leaves the old hash in place, so the
 * next call tries again. lastAutomaticBackup relies on the same listing and runs no query.
 */
#include "data/automatic_backups.h"

#include "data/backup_files.h"
#include "data/backup_repository.h"
#include "data/database/app_database.h"
#include "data/database/sql.h"
#include "data/owner_files.h"
#include "domain/backup_retention.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace vovavev {

namespace {

QString prefixOf(const QString& databasePath) {
    return QFileInfo(databasePath).completeBaseName() + QStringLiteral("-auto-");
}

// The automatic copies of one database in the folder: day -> file name.
QMap<QDate, QString> copiesIn(const QDir& dir, const QString& prefix) {
    // The prefix is escaped because a database name may hold pattern characters such as a dot. For
    // money.db, "money-auto-2024-03-05.json" matches, while "money-auto-state" does not.
    const QRegularExpression ownName(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(prefix) + QStringLiteral(R"((\d{4}-\d\d-\d\d)\.json)")));
    QMap<QDate, QString> copies;
    for (const QString& name : dir.entryList(QDir::Files)) {
        const QRegularExpressionMatch match = ownName.match(name);
        if (!match.hasMatch())
            continue;
        const QDate day = QDate::fromString(match.captured(1), Qt::ISODate);
        // The pattern also accepts digits like 2024-13-40. Such a file is no copy here, so it is
        // never counted or removed.
        if (day.isValid())
            copies.insert(day, name);
    }
    return copies;
}

// Changes with any row written or removed: the number of rows and the latest updatedAt of every table.
QByteArray fingerprint(AppDatabase& database) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const TableInfo* table : allTables()) {
        SQLite::Statement query(database.connection(),
                                "SELECT count(*), coalesce(max(\"updatedAt\"), '') FROM " +
                                    quoteIdentifier(table->name));
        query.executeStep();
        hash.addData(QByteArray(table->name) + ':' + QByteArray::number(query.getColumn(0).getInt64()) + ':' +
                     QByteArray(query.getColumn(1).getString().c_str()) + '\n');
    }
    return hash.result().toHex();
}

} // namespace

QString automaticBackupFolder(const QString& databasePath) {
    return QFileInfo(databasePath).dir().filePath(QStringLiteral("backups"));
}

std::optional<QString> writeAutomaticBackup(AppDatabase& database, const QDate& today,
                                            AutomaticBackupMoment moment) {
    const QString folder = automaticBackupFolder(database.filePath());
    const auto refuse = [&](const QString& reason) {
        return BackupFileError(QStringLiteral("Автоматическая копия не сохранена в папку «%1»: %2")
                                   .arg(QDir::toNativeSeparators(folder), reason));
    };
    const QString prefix = prefixOf(database.filePath());
    const QDir dir(folder);
    QMap<QDate, QString> copies = copiesIn(dir, prefix);
    if (moment == AutomaticBackupMoment::start && copies.contains(today))
        return std::nullopt;

    const QString statePath = dir.filePath(prefix + QStringLiteral("state"));
    // Taken before the copy is written: a change landing in between leaves an older hash behind,
    // and the next call writes again instead of missing it.
    const QByteArray now = fingerprint(database);
    {
        QFile state(statePath);
        // A missing or unreadable state counts as a change, and so does a folder without copies,
        // so deleting them by hand brings a new one. The hash is 64 hex characters, well within
        // the 256 bytes read.
        if (!copies.isEmpty() && state.open(QIODevice::ReadOnly) && state.read(256).trimmed() == now)
            return std::nullopt;
    }

    if (!makeOwnerOnlyFolder(folder))
        throw refuse(QStringLiteral("папку нельзя создать"));
    const QString path = dir.filePath(prefix + today.toString(Qt::ISODate) + QStringLiteral(".json"));
    BackupRepository backup(database);
    if (const auto reason = writeOwnerOnlyFile(path, [&](QIODevice& out) { return backup.writeOpen(out); }))
        throw refuse(*reason);
    if (const auto reason =
            writeOwnerOnlyFile(statePath, [&](QIODevice& out) { return out.write(now) == now.size(); }))
        throw refuse(*reason);

    // The listing is older than the new file, so today is added before retention chooses; over an
    // existing copy of today this replaces an equal entry.
    copies.insert(today, QFileInfo(path).fileName());
    const QList<QDate> kept = automaticCopiesKept(copies.keys());
    for (auto it = copies.cbegin(); it != copies.cend(); ++it)
        if (!kept.contains(it.key()))
            QFile::remove(dir.filePath(it.value()));
    return path;
}

std::optional<QDateTime> lastAutomaticBackup(const AppDatabase& database) {
    const QString& databasePath = database.filePath();
    const QDir dir(automaticBackupFolder(databasePath));
    const QMap<QDate, QString> copies = copiesIn(dir, prefixOf(databasePath));
    if (copies.isEmpty())
        return std::nullopt;
    // The map is ordered by day, so the last entry is the newest day; the time comes from the file
    // itself.
    return QFileInfo(dir.filePath(copies.last())).lastModified().toUTC();
}

} // namespace vovavev
