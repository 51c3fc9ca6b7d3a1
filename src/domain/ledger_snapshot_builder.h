#pragma once

#include "domain/ledger_snapshot.h"

#include <QByteArrayView>
#include <memory>
#include <optional>

namespace vovavev {

// One operation as the database hands it over during a full read: texts are the stored UTF-8 bytes,
// valid only during the call (a null view is a NULL column), stamps already in UTC milliseconds. The
// builder copies a text only the first time it sees it.
struct LedgerRecordBytes {
    QByteArrayView id;
    QByteArrayView type;
    QByteArrayView accountId;
    QByteArrayView toAccountId;
    QByteArrayView depositId;
    QByteArrayView categoryId;
    qint64 amountMinor = 0;
    QByteArrayView happenedOn;
    std::optional<int> happenedMinute;
    QByteArrayView description;
    qint64 voidedMs = LedgerRow::noStamp;
    qint64 createdMs = LedgerRow::noStamp;
};

// Makes a snapshot from what the repository reads: the names first (every account and category of the
// user, deleted ones included), then the operations in any order.
class LedgerSnapshotBuilder {
public:
    LedgerSnapshotBuilder();
    ~LedgerSnapshotBuilder();

    void addAccount(const QString& id, const QString& name, const QString& currencyCode);
    void addCategory(const QString& id, const QString& name);
    void addOperation(const LedgerRecord& record);
    // The same row as addOperation(record) would make from these bytes decoded.
    void addOperation(const LedgerRecordBytes& record);

    std::shared_ptr<const LedgerSnapshot> build();

private:
    struct Indexes;
    std::shared_ptr<LedgerSnapshot> m_snapshot;
    std::unique_ptr<Indexes> m_indexes;
};

} // namespace vovavev
