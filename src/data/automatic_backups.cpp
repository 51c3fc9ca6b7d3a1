#include "data/automatic_backups.h"

#include "data/backup_files.h"
#include "data/backup_repository.h"
#include "data/database/app_database.h"
#include "data/database/sql.h"
#include "data/owner_files.h"
#include "domain/backup_retention.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

namespace vovavev {

namespace {

QString prefixOf(const QString& databasePath) {
    return QFileInfo(databasePath).completeBaseName() + QStringLiteral("-auto-");
}

// The automatic copies of one database in the folder: day -> file names (a compressed copy, and a plain one
// an earlier version wrote).
QMap<QDate, QStringList> copiesIn(const QDir& dir, const QString& prefix) {
    const QRegularExpression ownName(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(prefix) + QStringLiteral(R"((\d{4}-\d\d-\d\d)\.json(\.gz)?)")));
    QMap<QDate, QStringList> copies;
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
        const QRegularExpressionMatch match = ownName.match(name);
        if (!match.hasMatch())
            continue;
        const QDate day = QDate::fromString(match.captured(1), Qt::ISODate);
        if (day.isValid())
            copies[day].append(name);
    }
    return copies;
}

constexpr const char* counterTable = AppDatabase::writeCounterTable;

// Whether the tables a backup holds were written since a moment: "count" goes up with the first write
// after "copied" was set equal to it (the database moves it once per transaction that wrote a row). It
// lives in the database file beside the tables and is never itself in a backup, and it does not care what
// the rows' stamps say.
void ensureChangeCounter(AppDatabase& database) {
    SQLite::Database& db = database.connection();
    const std::string table = quoteIdentifier(counterTable);
    database.transaction([&] {
        db.exec("CREATE TABLE IF NOT EXISTS " + table +
                " (\"one\" INTEGER PRIMARY KEY CHECK (\"one\" = 1), \"count\" INTEGER NOT NULL, "
                "\"copied\" INTEGER NOT NULL)");
        db.exec("INSERT OR IGNORE INTO " + table + " VALUES (1, 1, 0)");
        // From now on the next write counts; these writes of the counter's own do not.
        db.exec("UPDATE " + table + " SET \"copied\" = \"count\" WHERE \"copied\" <> \"count\"");
        database.countsWrites();
    });
}

// What the copy saw: the count, or (when a write came between the moment above and the copy's own, so
// that later writes would not count) a mark no later check matches.
QByteArray changeMark(SQLite::Database& connection) {
    SQLite::Statement query(connection, std::string("SELECT \"count\", \"copied\" FROM ") +
                                            quoteIdentifier(counterTable));
    if (!query.executeStep())
        throw std::runtime_error("the change counter is missing");
    const qint64 count = query.getColumn(0).getInt64();
    if (count != query.getColumn(1).getInt64())
        return "changes:unsure";
    return "changes:" + QByteArray::number(count);
}

} // namespace

QString automaticBackupFolder(const QString& databasePath) {
    return QFileInfo(databasePath).dir().filePath(QStringLiteral("backups"));
}

AutomaticBackupPlan prepareAutomaticBackup(AppDatabase& database, const QDate& today,
                                           AutomaticBackupMoment moment) {
    database.ensureLocalContour();
    ensureChangeCounter(database);
    return {database.filePath(), today, moment, database.nowUtc(), {}};
}

std::optional<QString> writeAutomaticBackup(const AutomaticBackupPlan& plan) {
    const QString folder = automaticBackupFolder(plan.databasePath);
    const auto refuse = [&](const QString& reason) {
        return BackupFileError(QStringLiteral("Автоматическая копия не сохранена в папку «%1»: %2")
                                   .arg(QDir::toNativeSeparators(folder), reason));
    };
    const QString prefix = prefixOf(plan.databasePath);
    const QDir dir(folder);
    QMap<QDate, QStringList> copies = copiesIn(dir, prefix);
    if (plan.moment == AutomaticBackupMoment::start && copies.contains(plan.today))
        return std::nullopt;

    // A connection of its own, read-only, in one read transaction: the copy sees one moment of the data
    // while the program's writes go on beside it (the journal is WAL).
    SQLite::Database connection(plan.databasePath.toStdString(), SQLite::OPEN_READONLY, 5000);
    connection.exec("BEGIN");
    const QByteArray now = changeMark(connection);
    const QString statePath = dir.filePath(prefix + QStringLiteral("state"));
    {
        QFile state(statePath);
        if (!copies.isEmpty() && !now.endsWith("unsure") && state.open(QIODevice::ReadOnly) &&
            state.read(256).trimmed() == now)
            return std::nullopt;
    }

    if (!makeOwnerOnlyFolder(folder))
        throw refuse(QStringLiteral("папку нельзя создать"));
    const QString name = prefix + plan.today.toString(Qt::ISODate) + QStringLiteral(".json");
    const QString path = dir.filePath(name + QStringLiteral(".gz"));
    const auto fill = [&](QIODevice& out) {
        return writeGzip(out, [&](QIODevice& plain) {
            return writeOpenBackup(connection, plan.now, plain, plan.listDone);
        });
    };
    if (const auto reason = writeOwnerOnlyFile(path, fill))
        throw refuse(*reason);
    connection.exec("COMMIT");
    if (const auto reason =
            writeOwnerOnlyFile(statePath, [&](QIODevice& out) { return out.write(now) == now.size(); }))
        throw refuse(*reason);

    // Today's plain copy of an earlier version is replaced by the compressed one.
    QFile::remove(dir.filePath(name));
    copies[plan.today] = QStringList{QFileInfo(path).fileName()};
    const QList<QDate> kept = automaticCopiesKept(copies.keys());
    for (auto it = copies.cbegin(); it != copies.cend(); ++it)
        if (!kept.contains(it.key()))
            for (const QString& file : it.value())
                QFile::remove(dir.filePath(file));
    return path;
}

std::optional<QString> writeAutomaticBackup(AppDatabase& database, const QDate& today,
                                            AutomaticBackupMoment moment) {
    return writeAutomaticBackup(prepareAutomaticBackup(database, today, moment));
}

std::optional<QDateTime> lastAutomaticBackup(const AppDatabase& database) {
    const QString& databasePath = database.filePath();
    const QDir dir(automaticBackupFolder(databasePath));
    const QMap<QDate, QStringList> copies = copiesIn(dir, prefixOf(databasePath));
    if (copies.isEmpty())
        return std::nullopt;
    return QFileInfo(dir.filePath(copies.last().last())).lastModified().toUTC();
}

} // namespace vovavev
