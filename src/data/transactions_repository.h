#pragma once

#include "domain/balance.h"
#include "domain/operation.h"

#include <QList>
#include <QString>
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
