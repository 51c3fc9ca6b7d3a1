#pragma once

#include "data/backup_codec.h"
#include "domain/backup.h"

#include <QByteArray>
#include <QString>

namespace vovavev {

class AppDatabase;

// Whole databases in and out of backup form: a snapshot of every row of the local user, the open and the
// sealed text of it, and the application of a document by merging or replacing. Synchronous: in the program
// it runs on the database worker.
class BackupRepository {
public:
    explicit BackupRepository(AppDatabase& database, BackupCodec codec = BackupCodec());

    const BackupCodec& codec() const { return m_codec; }

    // Every row of the local user, soft-deleted ones included; exportedAt is now. Database errors pass.
    BackupDocument snapshot();
    QByteArray exportOpen();
    // An empty phrase fails with phrase before anything is read.
    QByteArray exportClosed(const QString& phrase);

    // One transaction: everything of the document is in the database afterwards, or nothing changed.
    // Throws only BackupException: foreign for a record breaking a reading rule, rejected (with the
    // database's error as the cause) for a row the database refuses.
    void apply(const BackupDocument& document, BackupMode mode);

private:
    AppDatabase& m_database;
    BackupCodec m_codec;
};

} // namespace vovavev
