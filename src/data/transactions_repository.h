#pragma once

#include "domain/balance.h"
#include "domain/operation.h"
#include "domain/statement_import.h"

#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace vovavev {

class AppDatabase;
class LedgerStore;

// What a caller asks to save. The repository keeps only what fits the kind: a transfer stores no
// category and no minute, a funding stores the deposit, anything else no destination.
struct OperationValues {
    QString accountId{};
    qint64 amountMinor = 0;
    std::optional<QString> categoryId{};
    QString description{};
    std::optional<int> happenedMinute{};
    QString happenedOn{};
    QString type{};
    std::optional<QString> depositId{};
    std::optional<QString> toAccountId{};

    bool operator==(const OperationValues&) const = default;
};

// One row of an imported statement as it is to be stored: an expense or income with its minute, or a
// transfer (toAccountId) between two accounts of the file.
struct ImportedOperation {
    int line = 0; // in the file, for the message when the row is refused
    OperationValues values;
    QString fitid; // the bank's id (OFX), kept so that the same statement is recognised again

    bool operator==(const ImportedOperation&) const = default;
};

// An account's opening amount set by an import, with its rows.
struct ImportedOpening {
    QString accountId;
    qint64 openingMinor = 0;

    bool operator==(const ImportedOpening&) const = default;
};

// What the import preview needs of the ledger: the stored operations of the target account, and the
// category last used with each description.
struct ImportContext {
    ImportLedgerKeys keys;
    QHash<QString, QString> lastCategory; // descriptionCategoryKey -> category id
};

// Called every few thousand rows with the rows stored and the rows in all; it runs on the database worker.
using ImportProgress = std::function<void(qsizetype done, qsizetype total)>;

// Stores and reads operations (rows of `transactions`). Synchronous: in the program it runs on the
// database worker. With a ledger store, every write tells the store which operation it touched.
class TransactionsRepository {
public:
    explicit TransactionsRepository(AppDatabase& database, std::shared_ptr<LedgerStore> ledger = {});

    // Every live operation (voided ones included) in display order.
    QList<Operation> listLive();
    std::optional<Operation> find(const QString& id);

    // Both check the values on freshly read rows inside one transaction and throw
    // OperationSaveException with the user's message when the check refuses; nothing is written then.
    Operation create(const OperationValues& values);
    // Keeps the voided state, the rule link and the creation stamp of the stored row.
    Operation update(const QString& id, const OperationValues& values);

    ImportContext importContext(const QString& accountId);
    // Every row checked by the same rules as create() and stored in one transaction, or none: the first
    // refused row throws OperationSaveException naming its line, and nothing is written. Returns how many
    // were stored.
    qsizetype importOperations(const QList<ImportedOperation>& rows, const ImportProgress& progress = {});
    // The same, and the accounts' opening amounts set in that transaction.
    qsizetype importOperations(const QList<ImportedOperation>& rows, const QList<ImportedOpening>& openings,
                               const ImportProgress& progress = {});

    void setVoided(const QString& id, bool voided);
    void softDelete(const QString& id);

private:
    Operation save(const std::optional<QString>& existingId, const OperationValues& values);
    quint64 changesBefore();
    void written(const QString& id, quint64 changesBefore);

    AppDatabase& m_database;
    std::shared_ptr<LedgerStore> m_ledger;
};

} // namespace vovavev
