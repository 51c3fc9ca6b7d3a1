#pragma once

#include "domain/balance.h"
#include "domain/ledger_hints.h"
#include "domain/ledger_snapshot.h"

#include <QList>
#include <QStringList>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

namespace vovavev {

class AppDatabase;

// The live operations of the local user read into a snapshot (voided ones included, in display order);
// only those with the given ids when `ids` is set.
std::shared_ptr<const LedgerSnapshot> readLedgerSnapshot(AppDatabase& database,
                                                         const QStringList* ids = nullptr);

// The stored values of the live operations with these ids (those that are live; any order).
QList<LedgerRecord> readLedgerRecords(AppDatabase& database, const QStringList& ids);

// Keeps the ledger snapshot of one database. The snapshot is read on first use and again only when the
// database changed in a way the store was not told about; the operation writes of the repository tell it
// which rows they touched, and the snapshot then changes for those rows alone.
class LedgerStore {
public:
    explicit LedgerStore(AppDatabase& database);

    // The current snapshot, read when there is none or when anything else was written since.
    std::shared_ptr<const LedgerSnapshot> snapshot();

    // After a committed write of these operations; `changesBefore` is the database's change count taken
    // just before the write. Anything written meanwhile by others makes the next snapshot() read again.
    void written(const QStringList& ids, quint64 changesBefore);
    // After a committed write that only added these operations, as they were stored: taken in as they
    // are, without reading them back, however many there are.
    void added(const QList<LedgerRecord>& records, quint64 changesBefore);

    // What the operation form suggests, for the current snapshot. Worked out once after a full read and
    // then kept in step by the writes the store is told about, so opening the form after a save waits
    // for nothing.
    std::shared_ptr<const OperationFormHints> formHints();

    // The balances of these accounts at the end of `day` over the current snapshot (balancesFor). The
    // last ones asked for are kept and moved by the amounts of the writes the store is told about, so
    // the balances after a save cost its rows, not a pass over the ledger.
    QList<AccountBalance> balances(const QList<Account>& accounts, const QString& day,
                                   const QList<BalanceFact>& facts);

    // How many times the whole ledger was read; for tests and benchmarks.
    int fullReads() const { return m_fullReads; }

private:
    std::shared_ptr<const LedgerSnapshot> currentSnapshot(); // with the lock held
    // With the lock held: the snapshot with these records in and those ids out.
    void change(const QList<LedgerRecord>& records, const QStringList& ids, const QStringList& gone);

    AppDatabase& m_database;
    std::mutex m_mutex;
    std::shared_ptr<const LedgerSnapshot> m_snapshot;
    std::shared_ptr<const OperationFormHints> m_hints; // of m_snapshot, when worked out
    struct KeptBalances {
        QList<Account> accounts;
        QString day;
        QList<BalanceFact> facts;
        QList<AccountBalance> balances; // over m_snapshot
        // No sum of amounts can reach this: no count along the way was held at an end of the range,
        // so moving by the changed rows gives what a full count would.
        qint64 reach = 0;
    };
    std::optional<KeptBalances> m_balances;
    quint64 m_changes = 0;
    std::atomic<int> m_fullReads{0};
};

} // namespace vovavev
