#pragma once

#include "data/backup_codec.h"
#include "domain/backup.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>

namespace vovavev {

class AppDatabase;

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

private:
    // Runs write(exportedAt, settings, rows) over the live database in one read transaction.
    template <typename Write> auto written(Write write);

    AppDatabase& m_database;
    BackupCodec m_codec;
};

} // namespace vovavev
