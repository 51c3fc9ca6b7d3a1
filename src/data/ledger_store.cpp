#include "data/ledger_store.h"

#include "data/database/app_database.h"
#include "domain/ledger_snapshot_builder.h"

#include <limits>

namespace vovavev {

namespace {

// Balances are moved by saved amounts only while no sum can come near the ends of the range.
constexpr qint64 safeReach = qint64(1) << 62;

// The live operations that meet the condition, with the columns of a ledger record.
auto selectRecords(AppDatabase& database, Expr condition) {
    const Transactions& t = database.transactions();
    return database.select(t)
        .columns(t.id, t.type, t.accountId, t.toAccountId, t.depositId, t.categoryId, t.amountMinor,
                 t.happenedOn, t.happenedMinute, t.description, t.voidedAt, t.createdAt)
        .where(liveForLocalUser(t) && std::move(condition));
}

template <typename OnRecord> void forEachRecord(AppDatabase& database, Expr condition, OnRecord onRecord) {
    const Transactions& t = database.transactions();
    // One record is reused for all rows, so onRecord must copy what it wants to keep. Each field
    // is assigned again for every row, which leaves nothing over from the row before.
    LedgerRecord record;
    selectRecords(database, std::move(condition)).forEach([&](const ResultRow& row) {
        record.id = row.get(t.id);
        record.type = row.get(t.type);
        record.accountId = row.get(t.accountId);
        record.toAccountId = row.get(t.toAccountId);
        record.depositId = row.get(t.depositId);
        record.categoryId = row.get(t.categoryId);
        record.amountMinor = row.get(t.amountMinor);
        record.happenedOn = row.get(t.happenedOn);
        const auto minute = row.get(t.happenedMinute);
        // A missing minute stays missing rather than becoming 0, which would read as midnight.
        record.happenedMinute = minute ? std::optional<int>(int(*minute)) : std::nullopt;
        record.description = row.get(t.description);
        record.voidedAt = row.get(t.voidedAt);
        record.createdAt = row.get(t.createdAt);
        onRecord(record);
    });
}

// Every live operation into the builder, read from the stored bytes: a text is decoded only the first
// time the builder meets it.
void addAllRecords(AppDatabase& database, LedgerSnapshotBuilder& builder) {
    const Transactions& t = database.transactions();
    struct Positions {
        int id, type, accountId, toAccountId, depositId, categoryId, amountMinor, happenedOn, happenedMinute,
            description, voidedAt, createdAt;
    };
    // Column positions are looked up once, at the first row, and hold for the rest because all
    // rows come from the same select. An empty result never looks them up.
    std::optional<Positions> at;
    LedgerRecordBytes record;
    const auto stampAt = [](const ResultRow& row, int position) {
        const QByteArrayView text = row.bytes(position);
        // No text and text that does not parse both end as noStamp, so the builder cannot tell
        // them apart.
        if (text.isNull())
            return LedgerRow::noStamp;
        return parseStampMs(text.data(), int(text.size())).value_or(LedgerRow::noStamp);
    };
    selectRecords(database, always()).forEach([&](const ResultRow& row) {
        if (!at)
            at = Positions{
                row.positionOf(t.id),          row.positionOf(t.type),       row.positionOf(t.accountId),
                row.positionOf(t.toAccountId), row.positionOf(t.depositId),  row.positionOf(t.categoryId),
                row.positionOf(t.amountMinor), row.positionOf(t.happenedOn), row.positionOf(t.happenedMinute),
                row.positionOf(t.description), row.positionOf(t.voidedAt),   row.positionOf(t.createdAt)};
        record.id = row.bytes(at->id);
        record.type = row.bytes(at->type);
        record.accountId = row.bytes(at->accountId);
        record.toAccountId = row.bytes(at->toAccountId);
        record.depositId = row.bytes(at->depositId);
        record.categoryId = row.bytes(at->categoryId);
        record.amountMinor = row.value<qint64>(at->amountMinor);
        record.happenedOn = row.bytes(at->happenedOn);
        record.happenedMinute = row.isNull(at->happenedMinute)
                                    ? std::nullopt
                                    : std::optional<int>(int(row.value<qint64>(at->happenedMinute)));
        record.description = row.bytes(at->description);
        record.voidedMs = stampAt(row, at->voidedAt);
        record.createdMs = stampAt(row, at->createdAt);
        // The record is handed over inside the callback, while the row its bytes were taken from
        // is still the current one.
        builder.addOperation(record);
    });
}

} // namespace

std::shared_ptr<const LedgerSnapshot> readLedgerSnapshot(AppDatabase& database, const QStringList* ids) {
    LedgerSnapshotBuilder builder;
    // Names come from every row of the local user, soft-deleted ones included, so an operation whose
    // account or category went away still shows what it was.
    const Accounts& a = database.accounts();
    database.select(a)
        .columns(a.id, a.name, a.currencyCode)
        .where(ownedByLocalUser(a))
        .forEach([&](const ResultRow& row) {
            builder.addAccount(row.get(a.id), row.get(a.name), row.get(a.currencyCode));
        });
    const Categories& c = database.categories();
    database.select(c).columns(c.id, c.name).where(ownedByLocalUser(c)).forEach([&](const ResultRow& row) {
        builder.addCategory(row.get(c.id), row.get(c.name));
    });
    // Only a null pointer means the whole ledger. An empty list takes this branch too and gives a
    // snapshot without operations.
    if (ids) {
        for (const LedgerRecord& record : readLedgerRecords(database, *ids))
            builder.addOperation(record);
    } else {
        addAllRecords(database, builder);
    }
    return builder.build();
}

QList<LedgerRecord> readLedgerRecords(AppDatabase& database, const QStringList& ids) {
    QList<LedgerRecord> records;
    // One select per id, so the records follow the order of the ids; an id without a live row adds
    // nothing, and a repeated id adds its record again.
    for (const QString& id : ids)
        forEachRecord(database, database.transactions().id == id,
                      [&](const LedgerRecord& record) { records.append(record); });
    return records;
}

LedgerStore::LedgerStore(AppDatabase& database) : m_database(database) {}

std::shared_ptr<const LedgerSnapshot> LedgerStore::snapshot() {
    // Held through a whole read, so callers arriving meanwhile wait and then share its result.
    std::lock_guard lock(m_mutex);
    return currentSnapshot();
}

std::shared_ptr<const LedgerSnapshot> LedgerStore::currentSnapshot() {
    m_database.ensureLocalContour();
    const quint64 changes = m_database.changeCount();
    if (!m_snapshot || changes != m_changes) {
        m_snapshot.reset(); // the old one goes before the new one is read
        m_hints.reset();
        m_balances.reset();
        m_snapshot = readLedgerSnapshot(m_database);
        m_changes = changes;
        ++m_fullReads;
    }
    return m_snapshot;
}

void LedgerStore::written(const QStringList& ids, quint64 changesBefore) {
    std::lock_guard lock(m_mutex);
    // A write inside someone else's transaction may still be rolled back; that caller's other writes
    // are unknown here too. Both read again.
    if (!m_snapshot || m_changes != changesBefore || m_database.inTransaction())
        return;
    QStringList gone = ids;
    const QList<LedgerRecord> records = readLedgerRecords(m_database, ids);
    for (const LedgerRecord& record : records)
        gone.removeAll(record.id);
    change(records, ids, gone);
}

void LedgerStore::added(const QList<LedgerRecord>& records, quint64 changesBefore) {
    std::lock_guard lock(m_mutex);
    if (!m_snapshot || m_changes != changesBefore || m_database.inTransaction())
        return;
    QStringList ids;
    ids.reserve(records.size());
    for (const LedgerRecord& record : records)
        ids.append(record.id);
    change(records, ids, {});
}

namespace {

// Adds the amount's size to how far the kept balances may have moved; false once that cannot be told (the
// most negative amount has no size, or the sum passes the range).
bool addReach(qint64& reach, qint64 amount) {
    return amount != std::numeric_limits<qint64>::min() && !qAddOverflow(reach, qAbs(amount), &reach);
}

} // namespace

void LedgerStore::change(const QList<LedgerRecord>& records, const QStringList& ids,
                         const QStringList& gone) {
    std::shared_ptr<const LedgerSnapshot> next = m_snapshot->withChanges(records, gone);
    if (!next)
        return;
    if (m_hints)
        m_hints = std::make_shared<const OperationFormHints>(
            OperationFormHints{descriptionHintsAfter(m_hints->descriptions, *m_snapshot, *next, ids),
                               recentCategoriesAfter(m_hints->categories, *m_snapshot, *next, ids)});
    if (m_balances) {
        bool near = false;
        for (const LedgerRecord& record : records)
            near = near || !addReach(m_balances->reach, record.amountMinor);
        std::optional<QList<AccountBalance>> moved;
        // Many rows at once (an import) cost less counted again than looked up one by one.
        constexpr qsizetype fewChanges = 64;
        if (!near && m_balances->reach < safeReach && ids.size() <= fewChanges)
            moved = balancesAfter(m_balances->balances, m_balances->day, m_balances->facts, *m_snapshot,
                                  *next, ids);
        if (moved)
            m_balances->balances = std::move(*moved);
        else
            m_balances.reset();
    }
    m_snapshot = std::move(next);
    m_changes = m_database.changeCount();
}

QList<AccountBalance> LedgerStore::balances(const QList<Account>& accounts, const QString& day,
                                            const QList<BalanceFact>& facts) {
    std::lock_guard lock(m_mutex);
    const std::shared_ptr<const LedgerSnapshot> ledger = currentSnapshot();
    if (m_balances && m_balances->accounts == accounts && m_balances->day == day &&
        m_balances->facts == facts)
        return m_balances->balances;
    const QList<AccountBalance> counted = balancesFor(accounts, day, *ledger, facts);
    KeptBalances kept{accounts, day, facts, counted, 0};
    // The most any count can move from zero: every amount, opening and counted balance at once.
    bool near = false;
    const auto reach = [&](qint64 amount) { near = near || !addReach(kept.reach, amount); };
    for (const LedgerRow& row : ledger->rows())
        reach(row.amountMinor);
    for (const Account& account : accounts)
        reach(account.openingMinor);
    for (const BalanceFact& fact : facts)
        reach(fact.actualMinor);
    if (!near && kept.reach < safeReach)
        m_balances = std::move(kept);
    else
        m_balances.reset();
    return counted;
}

std::shared_ptr<const OperationFormHints> LedgerStore::formHints() {
    std::lock_guard lock(m_mutex);
    // Comes before the look at m_hints, because a new read drops them; hints still there
    // afterwards belong to this snapshot. It calls currentSnapshot() and not snapshot(), which
    // would lock the same mutex twice.
    const std::shared_ptr<const LedgerSnapshot> ledger = currentSnapshot();
    if (!m_hints)
        m_hints = std::make_shared<const OperationFormHints>(operationFormHintsOf(*ledger));
    return m_hints;
}

} // namespace vovavev
