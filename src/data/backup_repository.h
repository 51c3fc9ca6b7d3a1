#pragma once

#include "data/backup_codec.h"
#include "domain/backup.h"
#include "domain/backup_record.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string_view>

namespace SQLite {
class Database;
}

namespace vovavev {

class AppDatabase;
class Statement;

// Applying failed for a reason of the storage rather than of the backup (a full disk, a file another
// program holds): a rejected failure that says what happened and where.
class BackupStorageError : public BackupException {
public:
    explicit BackupStorageError(const QString& reason)
        : BackupException(BackupFailure::rejected, reason.toStdString()), m_reason(reason) {}
    // "на диске нет места (папка данных /home/u/.local/share/vovavev)"
    const QString& reason() const { return m_reason; }

private:
    QString m_reason;
};

// Called while an exception is handled: passes a BackupException (and a lack of memory) on as it is, and
// turns any other failure into one: BackupStorageError when the storage failed (a full disk), else rejected
// with the database's error as the cause. Anything not a std::exception passes on unchanged.
[[noreturn]] void rethrowAsBackupFailure();

// Binds one stored value of a record (readBackupRecord's) at that position of a statement.
void bindBackupValue(Statement& statement, int position, const BackupValue& value);

// The open form of the local user's rows read through `connection` (a read transaction around it keeps
// the lists consistent), written to `out` as they are read; `listDone` runs after each list is read. False
// when `out` refused a write. For a connection of its own, off the database worker.
bool writeOpenBackup(SQLite::Database& connection, const QDateTime& exportedAt, QIODevice& out,
                     const std::function<void(const BackupList&)>& listDone = {});

// Whole databases in and out of backup form: a snapshot of every row of the local user, the open and the
// sealed text of it, and the application of a document by merging or replacing. Synchronous: in the program
// it runs on the database worker.
class BackupRepository {
public:
    explicit BackupRepository(AppDatabase& database, BackupCodec codec = BackupCodec());

    const BackupCodec& codec() const { return m_codec; }

    // Every row of the local user, soft-deleted ones included; exportedAt is now. Database errors pass.
    BackupDocument snapshot();
    // The open form of a snapshot, written to `out` as the rows are read: memory stays bounded however
    // many rows there are. False when `out` refused a write.
    bool writeOpen(QIODevice& out);
    QByteArray exportOpen();
    // The open form straight into a file (see writeBackupFile: whole or not at all, the owner's alone).
    void exportOpenTo(const QString& path);
    // An empty phrase fails with phrase before anything is read; more data than a sealed file may hold
    // fails with BackupTooLargeError as soon as the text passes the bound.
    QByteArray exportClosed(const QString& phrase);

    // One transaction: everything of the document is in the database afterwards, or nothing changed.
    // Throws only BackupException: foreign for a record breaking a reading rule, rejected (with the
    // database's error as the cause) for a row the database refuses, BackupStorageError when the storage
    // failed (a full disk).
    void apply(const BackupDocument& document, BackupMode mode);
    // The same from a file's text, read and applied record by record without the document (memory stays
    // bounded however large the file): fails like BackupCodec::open and then apply would, with the same
    // kinds, in one transaction. The phrase is needed only for a sealed file. The second form is for a
    // root read before (the preview was shown from it).
    void restore(const QByteArray& text, const std::optional<QString>& phrase, BackupMode mode);
    void restore(const BackupRoot& root, const std::optional<QString>& phrase, BackupMode mode);
    // From a file (plain or gzip) as it is read, never holding its text.
    void restore(QIODevice& in, const std::optional<QString>& phrase, BackupMode mode);

private:
    void clearForReplace();
    template <typename Read> void restoreWith(BackupMode mode, Read read);

    // Runs write(exportedAt, settings, rows) over the live database in one read transaction.
    template <typename Write> auto written(Write write);

    AppDatabase& m_database;
    BackupCodec m_codec;
};

// Single rows of the twelve lists in record form, the way a snapshot reads them, and records put in by id
// by the reading rules of a backup: the exchange with the account server reads and writes one row at a
// time instead of whole tables. The statements are prepared once per list and kept. Synchronous, on the
// database worker.
class RecordStore {
public:
    explicit RecordStore(AppDatabase& database);
    ~RecordStore();
    RecordStore(const RecordStore&) = delete;
    RecordStore& operator=(const RecordStore&) = delete;

    // The row of the local user with that id, or none.
    std::optional<BackupRecord> read(const BackupList& list, std::string_view id);
    // Inserts the record as a row of the local user, or overwrites the row with its id. Throws
    // BackupRecordException for a record that breaks a reading rule and the database's error
    // (SQLite::Exception) for a row it refuses; a refused row leaves the transaction usable.
    void put(const BackupList& list, const BackupRecord& record);

private:
    using Statements = std::map<const BackupList*, std::unique_ptr<Statement>>;
    Statement& statement(Statements& cache, const BackupList& list, bool forPut);

    AppDatabase& m_database;
    Statements m_reads;
    Statements m_puts;
};

} // namespace vovavev
