#pragma once

#include "domain/operation.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace vovavev {

enum class OperationKind : quint8 { expense, income, transfer, other };

OperationKind operationKindOf(QStringView type);

// One live operation as the snapshot keeps it: numbers and positions in the snapshot's tables, no text.
struct LedgerRow {
    static constexpr qint64 noStamp = std::numeric_limits<qint64>::min();

    qint64 amountMinor = 0;
    qint64 createdMs = noStamp; // UTC milliseconds since 1970
    qint64 voidedMs = noStamp;  // noStamp while the operation counts
    qint32 day = 0;             // YYYYMMDD of the ISO day; larger is later
    qint32 account = -1;        // position in accounts()
    qint32 toAccount = -1;      // -1: none
    qint32 deposit = -1;        // -1: none
    qint32 category = -1;       // position in categories(); -1: none
    qint32 description = 0;     // position in texts()
    quint32 idStart = 0;        // the id's UTF-8 bytes in the id pool
    quint32 idHash = 0;         // of those bytes, so finding an id rarely touches the pool
    quint16 idLength = 0;
    qint16 minute = -1; // -1: none
    quint8 type = 0;    // position in types()
    OperationKind kind = OperationKind::other;

    bool isVoided() const { return voidedMs != noStamp; }
};

// The snapshot holds a million of these: a new field must not grow a row past this.
static_assert(sizeof(LedgerRow) <= 64);

// An account or category an operation names, deleted ones included. `known` is false for an id that no
// row of the database has: such an operation shows an empty name.
struct LedgerName {
    QString id;
    QString name;
    QString currencyCode; // accounts only
    bool known = true;

    bool operator==(const LedgerName&) const = default;
};

// Every live operation of the ledger (voided ones included) in display order, read once per change of the
// ledger and then shared, immutable, by every list, page, search, balance and report. Rows hold amounts,
// days and stamps as integers and refer to accounts, categories, types and descriptions by position, so a
// million operations take a few dozen bytes each.
//
// Reading it (any thread; the object never changes):
//
//     const LedgerSnapshot& ledger = *snapshot;
//     for (qsizetype i = 0; i < ledger.size(); ++i) {
//         const LedgerRow& row = ledger.row(i);
//         if (row.isVoided() || row.kind != OperationKind::expense)
//             continue;
//         totals[ledger.currencyCode(i)] += row.amountMinor;    // day: row.day (YYYYMMDD), ledger.date(i)
//         ... ledger.accountId(i), ledger.categoryId(i), ledger.depositId(i), ledger.toAccountId(i)
//     }
//
// Comparing positions is cheaper than comparing ids: ledger.accountIndex(id) gives the position that
// row.account, row.toAccount and row.deposit hold (and categoryIndex(id) that of row.category), or -1 when
// no operation names that id. operation(i) gives the full record with its names, for the few rows shown.
class LedgerSnapshot {
public:
    LedgerSnapshot() = default;

    qsizetype size() const { return qsizetype(m_rows.size()); }
    bool isEmpty() const { return m_rows.empty(); }
    const LedgerRow& row(qsizetype i) const { return m_rows[size_t(i)]; }
    const std::vector<LedgerRow>& rows() const { return m_rows; }

    QString id(qsizetype i) const;
    const QString& type(qsizetype i) const { return m_types[size_t(row(i).type)]; }
    QString dayText(qsizetype i) const { return dayText(row(i).day); }
    QDate date(qsizetype i) const { return dateOf(row(i).day); }
    const QString& description(qsizetype i) const { return m_texts[size_t(row(i).description)]; }
    // The currency of the operation's account (of its deposit when the account is unknown; "RUB" failing
    // both).
    const QString& currencyCode(qsizetype i) const;
    const QString& accountId(qsizetype i) const { return m_accounts[size_t(row(i).account)].id; }
    const QString* toAccountId(qsizetype i) const { return accountIdAt(row(i).toAccount); }
    const QString* depositId(qsizetype i) const { return accountIdAt(row(i).deposit); }
    const QString* categoryId(qsizetype i) const {
        const qint32 at = row(i).category;
        return at < 0 ? nullptr : &m_categories[size_t(at)].id;
    }
    // The whole operation with its names, as the lists show it.
    Operation operation(qsizetype i) const;
    // operation(i) for every row, in display order.
    QList<Operation> operations() const;

    const std::vector<LedgerName>& accounts() const { return m_accounts; }
    const std::vector<LedgerName>& categories() const { return m_categories; }
    const std::vector<QString>& texts() const { return m_texts; }
    const std::vector<QString>& types() const { return m_types; }
    // The ids' UTF-8 bytes that rows point at (idStart, idLength): those of the full read, then those
    // added since (idStart counts on past the first). Snapshots made by withChanges keep the bytes of
    // the one they came from at the same places.
    const QByteArray& idPool() const { return m_idPool; }
    const QByteArray& addedIds() const { return m_idAdded; }
    qint32 accountIndex(QStringView id) const;
    qint32 categoryIndex(QStringView id) const;

    static QString dayText(qint32 day);
    static QDate dateOf(qint32 day);
    // YYYYMMDD of an ISO day text, -1 for anything else.
    static qint32 dayNumber(QStringView day) { return isoDayNumber(day); }

    // A new snapshot with these operations added or replaced (by id) and these ids removed, in display
    // order; none when a record names an account or category this snapshot does not know (read again
    // then). This one stays as it is.
    std::shared_ptr<const LedgerSnapshot> withChanges(const QList<LedgerRecord>& upserts,
                                                      const QStringList& removedIds) const;

    // Position of the row with that id, or -1.
    qsizetype indexOfId(QStringView id) const;

private:
    friend class LedgerSnapshotBuilder;

    const char* idData(const LedgerRow& r) const {
        return r.idStart < quint32(m_idPool.size())
                   ? m_idPool.constData() + r.idStart
                   : m_idAdded.constData() + (r.idStart - quint32(m_idPool.size()));
    }
    const QString* accountIdAt(qint32 at) const { return at < 0 ? nullptr : &m_accounts[size_t(at)].id; }
    bool rowLess(const LedgerRow& a, const LedgerRow& b) const;
    // The row for a record; false when it names something the tables lack and `addUnknown` is off.
    bool rowOf(const LedgerRecord& record, LedgerRow& row, bool addUnknown);
    qint32 intern(std::vector<QString>& table, const QString& text);
    qint32 internText(const QString& text);
    void setId(LedgerRow& row, const QString& id);
    qint32 nameIndex(std::vector<LedgerName>& table, const QString& id, bool addUnknown);

    std::vector<LedgerRow> m_rows;
    // The idHash of each row, in step with m_rows: finding an id reads these four bytes a row, not the
    // rows.
    std::vector<quint32> m_idHashes;
    QByteArray m_idPool;  // of the full read, shared by every snapshot made from it
    QByteArray m_idAdded; // of the rows added since
    std::vector<LedgerName> m_accounts;
    std::vector<LedgerName> m_categories;
    std::vector<QString> m_texts;
    // Positions of m_texts as the full read found them, shared by every snapshot made from that one;
    // texts added since sit after m_indexedTexts and are looked for one by one.
    std::shared_ptr<const QHash<QString, qint32>> m_textIndex;
    size_t m_indexedTexts = 0;
    std::vector<QString> m_types;
};

} // namespace vovavev
