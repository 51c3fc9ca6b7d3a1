/*
 * Holds a ledger's operations as compact rows of numbers that point into tables of accounts,
 * categories, texts, types and id bytes, with the rows in display order. LedgerSnapshotBuilder
 * collects rows in the order they are fed; build() sorts them once and hands over a snapshot that
 * is read-only from then on. Accounts and categories must be added before the operations that name
 * them, because a later addAccount or addCategory for an id already met is ignored. withChanges
 * merges edits into a new snapshot, adding to the tables at their ends so that old positions stay
 * valid. m_idHashes runs parallel to m_rows, and the two must change together.
 */
#include "domain/ledger_snapshot_builder.h"

#include <QHash>
#include <QSet>
#include <QTimeZone>
#include <algorithm>
#include <cstring>

namespace vovavev {

namespace {

// Lives at file level because currencyCode returns a reference, which must not point at a
// temporary.
const QString roubles = QStringLiteral("RUB");

// An invalid moment becomes noStamp, and momentOf turns that back into a null QDateTime. Just the
// instant is kept: a local time comes back as the same instant in UTC.
qint64 stampOf(const QDateTime& moment) {
    return moment.isValid() ? moment.toMSecsSinceEpoch() : LedgerRow::noStamp;
}

QDateTime momentOf(qint64 stamp) {
    return stamp == LedgerRow::noStamp ? QDateTime() : QDateTime::fromMSecsSinceEpoch(stamp, Qt::UTC);
}

// Tells whether bytes can stand for their text as they are; ASCII needs no decoding.
bool hasHighBytes(const char* data, qsizetype size) {
    for (qsizetype i = 0; i < size; ++i)
        if (static_cast<unsigned char>(data[i]) >= 0x80)
            return true;
    return false;
}

// Ids order as QString orders them (by UTF-16 code units); plain bytes do the same for ASCII ids.
int compareIds(const char* a, qsizetype aSize, const char* b, qsizetype bSize) {
    if (hasHighBytes(a, aSize) || hasHighBytes(b, bSize))
        return QString::compare(QString::fromUtf8(a, aSize), QString::fromUtf8(b, bSize));
    // memcmp compares bytes as unsigned values, which for ASCII equals the order of UTF-16 units.
    const int common = std::memcmp(a, b, size_t(std::min(aSize, bSize)));
    if (common != 0)
        return common;
    return aSize == bSize ? 0 : (aSize < bSize ? -1 : 1);
}

// The seed is fixed, so a hash stored in a row equals the one worked out later for the same bytes.
// Different ids can share 32 bits, so a match still needs the bytes compared.
quint32 idHashOf(const char* data, qsizetype size) {
    return quint32(qHashBits(data, size_t(size), 0));
}

// Puts the id's UTF-8 bytes at the end of the pool and points the row at them.
void appendId(QByteArray& pool, LedgerRow& row, QByteArrayView bytes) {
    // The start is taken before the append, while the size is still the offset of the new id. The
    // fields limit an id to 65535 bytes and the pool to what 32 bits can address.
    row.idStart = quint32(pool.size());
    row.idLength = quint16(bytes.size());
    row.idHash = idHashOf(bytes.data(), bytes.size());
    pool.append(bytes);
}

} // namespace

// The match is exact, letter case included. Other types are not refused: the row still keeps their
// text through its position in the type table.
OperationKind operationKindOf(QStringView type) {
    if (type == operation_type::expense)
        return OperationKind::expense;
    if (type == operation_type::income)
        return OperationKind::income;
    if (type == operation_type::transfer)
        return OperationKind::transfer;
    return OperationKind::other;
}

QString LedgerSnapshot::id(qsizetype i) const {
    const LedgerRow& r = row(i);
    return QString::fromUtf8(idData(r), r.idLength);
}

// An account is unknown when an operation named its id but no account record was added; it then
// has no currency, so the deposit's is tried and roubles come last. The reference is good as long
// as the snapshot lives.
const QString& LedgerSnapshot::currencyCode(qsizetype i) const {
    const LedgerRow& r = row(i);
    const LedgerName& account = m_accounts[size_t(r.account)];
    if (account.known)
        return account.currencyCode;
    if (r.deposit >= 0 && m_accounts[size_t(r.deposit)].known)
        return m_accounts[size_t(r.deposit)].currencyCode;
    return roubles;
}

// Looks the row's positions up in the tables again. A position of -1 leaves the optional field
// unset, while an unknown account keeps its id and has an empty name.
Operation LedgerSnapshot::operation(qsizetype i) const {
    const LedgerRow& r = row(i);
    Operation op;
    op.id = id(i);
    op.type = type(i);
    const LedgerName& account = m_accounts[size_t(r.account)];
    op.accountId = account.id;
    op.accountName = account.name;
    if (r.toAccount >= 0) {
        op.toAccountId = m_accounts[size_t(r.toAccount)].id;
        op.toAccountName = m_accounts[size_t(r.toAccount)].name;
    }
    if (r.deposit >= 0) {
        op.depositId = m_accounts[size_t(r.deposit)].id;
        op.depositName = m_accounts[size_t(r.deposit)].name;
    }
    if (r.category >= 0) {
        op.categoryId = m_categories[size_t(r.category)].id;
        op.categoryName = m_categories[size_t(r.category)].name;
    }
    op.amountMinor = r.amountMinor;
    op.happenedOn = dayText(r.day);
    // Minute 0 is midnight and is kept; a negative value stands for no time.
    if (r.minute >= 0)
        op.happenedMinute = r.minute;
    op.description = m_texts[size_t(r.description)];
    if (r.isVoided())
        op.voidedAt = momentOf(r.voidedMs);
    op.createdAt = momentOf(r.createdMs);
    op.currencyCode = currencyCode(i);
    return op;
}

QList<Operation> LedgerSnapshot::operations() const {
    QList<Operation> result;
    result.reserve(size());
    for (qsizetype i = 0; i < size(); ++i)
        result.append(operation(i));
    return result;
}

// Gives -1 when the table has no such id.
qint32 LedgerSnapshot::accountIndex(QStringView id) const {
    for (size_t i = 0; i < m_accounts.size(); ++i)
        if (m_accounts[i].id == id)
            return qint32(i);
    return -1;
}

qint32 LedgerSnapshot::categoryIndex(QStringView id) const {
    for (size_t i = 0; i < m_categories.size(); ++i)
        if (m_categories[i].id == id)
            return qint32(i);
    return -1;
}

QString LedgerSnapshot::dayText(qint32 day) {
    return isoDayText(day);
}

// 20240315 splits into 20240315 / 10000 = 2024, 202403 % 100 = 3 and 20240315 % 100 = 15. The -1
// of an unreadable day gives an invalid QDate.
QDate LedgerSnapshot::dateOf(qint32 day) {
    return QDate(day / 10000, day / 100 % 100, day % 100);
}

// Scans the compact array of hashes and opens a row just when its hash matches; the byte
// comparison then rules out another id with the same hash.
qsizetype LedgerSnapshot::indexOfId(QStringView id) const {
    const QByteArray wanted = id.toUtf8();
    const quint32 hash = idHashOf(wanted.constData(), wanted.size());
    const quint32* hashes = m_idHashes.data();
    for (size_t i = 0; i < m_idHashes.size(); ++i) {
        if (hashes[i] != hash)
            continue;
        const LedgerRow& r = m_rows[i];
        if (r.idLength == wanted.size() &&
            std::memcmp(idData(r), wanted.constData(), size_t(r.idLength)) == 0)
            return qsizetype(i);
    }
    return -1;
}

// Display order: later day first; non-transfers before transfers; transfers by later creation, others by
// later minute (none counts as 0); then id ascending. The same order as compareOperations.
bool LedgerSnapshot::rowLess(const LedgerRow& a, const LedgerRow& b) const {
    if (a.day != b.day)
        return a.day > b.day;
    const bool aTransfer = a.kind == OperationKind::transfer;
    const bool bTransfer = b.kind == OperationKind::transfer;
    // They differ here, so if b is the transfer, a is not and goes first.
    if (aTransfer != bTransfer)
        return bTransfer;
    if (aTransfer) {
        if (a.createdMs != b.createdMs)
            return a.createdMs > b.createdMs;
    } else {
        const int aMinute = std::max<int>(a.minute, 0);
        const int bMinute = std::max<int>(b.minute, 0);
        if (aMinute != bMinute)
            return aMinute > bMinute;
    }
    // Rows equal so far are told apart by id, so the order does not depend on how they were fed
    // in. idData reads this snapshot's bytes, so both rows must belong to its pools.
    return compareIds(idData(a), a.idLength, idData(b), b.idLength) < 0;
}

// A plain search, meant for short tables. New text goes at the end, which leaves the positions
// held by rows intact.
qint32 LedgerSnapshot::intern(std::vector<QString>& table, const QString& text) {
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i] == text)
            return qint32(i);
    table.push_back(text);
    return qint32(table.size() - 1);
}

// The index covers the first m_indexedTexts texts and is shared with other snapshots, so it is not
// added to here. Texts after it are searched one by one: with 1000 indexed and 3 added since, that
// is one lookup and at most 3 comparisons.
qint32 LedgerSnapshot::internText(const QString& text) {
    if (m_textIndex) {
        const auto found = m_textIndex->constFind(text);
        if (found != m_textIndex->constEnd())
            return *found;
    }
    for (size_t i = m_indexedTexts; i < m_texts.size(); ++i)
        if (m_texts[i] == text)
            return qint32(i);
    m_texts.push_back(text);
    return qint32(m_texts.size() - 1);
}

void LedgerSnapshot::setId(LedgerRow& row, const QString& id) {
    // Past the read's pool, which stays shared with the snapshot this one came from.
    const QByteArray bytes = id.toUtf8();
    // Starts count through the pool and then the added bytes: with 500 and 40 bytes held, the next
    // id starts at 540.
    row.idStart = quint32(m_idPool.size() + m_idAdded.size());
    row.idLength = quint16(bytes.size());
    row.idHash = idHashOf(bytes.constData(), bytes.size());
    m_idAdded.append(bytes);
}

// With addUnknown false, an id the table lacks gives -1 and the table stays as it was; otherwise
// it is added without a name and marked unknown.
qint32 LedgerSnapshot::nameIndex(std::vector<LedgerName>& table, const QString& id, bool addUnknown) {
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].id == id)
            return qint32(i);
    if (!addUnknown)
        return -1;
    table.push_back({id, QString(), QString(), false});
    return qint32(table.size() - 1);
}

bool LedgerSnapshot::rowOf(const LedgerRecord& record, LedgerRow& r, bool addUnknown) {
    // Names are resolved before texts, types and id bytes are stored, so a record refused below
    // has added nothing to those.
    r.account = nameIndex(m_accounts, record.accountId, addUnknown);
    r.toAccount = record.toAccountId ? nameIndex(m_accounts, *record.toAccountId, addUnknown) : -1;
    r.deposit = record.depositId ? nameIndex(m_accounts, *record.depositId, addUnknown) : -1;
    r.category = record.categoryId ? nameIndex(m_categories, *record.categoryId, addUnknown) : -1;
    // -1 is right for a field the record leaves unset; it is a failure just where the record does
    // name an id.
    if (r.account < 0 || (record.toAccountId && r.toAccount < 0) || (record.depositId && r.deposit < 0) ||
        (record.categoryId && r.category < 0))
        return false;
    r.amountMinor = record.amountMinor;
    r.createdMs = stampOf(record.createdAt);
    r.voidedMs = record.voidedAt ? stampOf(*record.voidedAt) : LedgerRow::noStamp;
    r.day = isoDayNumber(record.happenedOn);
    r.minute = record.happenedMinute ? qint16(*record.happenedMinute) : qint16(-1);
    r.description = internText(record.description);
    r.type = quint8(intern(m_types, record.type));
    r.kind = operationKindOf(record.type);
    setId(r, record.id);
    return true;
}

// Makes a new snapshot and leaves this one as it is. A record whose id already has a row replaces
// it, and removing an id that has none does nothing. An id must occur once in `upserts`, since
// each record gets a row of its own. The result is null when a record names an account or category
// that the tables lack, so callers must check it.
std::shared_ptr<const LedgerSnapshot> LedgerSnapshot::withChanges(const QList<LedgerRecord>& upserts,
                                                                  const QStringList& removedIds) const {
    // The tables are copied; the rows are written once, in order, from the old rows and the new ones.
    // The pool keeps the bytes of rows that left until the next full read.
    auto next = std::make_shared<LedgerSnapshot>();
    next->m_idPool = m_idPool;
    next->m_idAdded = m_idAdded;
    next->m_accounts = m_accounts;
    next->m_categories = m_categories;
    next->m_texts = m_texts;
    next->m_textIndex = m_textIndex;
    next->m_indexedTexts = m_indexedTexts;
    next->m_types = m_types;

    std::vector<qsizetype> leaving;
    // Many rows at once (an import) cost one pass over the old rows and one index of the texts, not a
    // search of the whole ledger for each row.
    constexpr qsizetype fewChanges = 16;
    if (removedIds.size() + upserts.size() <= fewChanges) {
        const auto leave = [&](const QString& id) {
            const qsizetype at = indexOfId(id);
            // A new operation has no old row, so there is nothing to take out.
            if (at >= 0)
                leaving.push_back(at);
        };
        for (const QString& id : removedIds)
            leave(id);
        for (const LedgerRecord& record : upserts)
            leave(record.id);
    } else {
        QSet<QByteArray> wanted;
        QSet<quint32> hashes;
        const auto want = [&](const QString& id) {
            const QByteArray bytes = id.toUtf8();
            hashes.insert(idHashOf(bytes.constData(), bytes.size()));
            wanted.insert(bytes);
        };
        for (const QString& id : removedIds)
            want(id);
        for (const LedgerRecord& record : upserts)
            want(record.id);
        for (size_t i = 0; i < m_rows.size(); ++i) {
            const LedgerRow& r = m_rows[i];
            // The hash test comes first, so the byte lookup runs for few other rows. fromRawData
            // copies nothing, which is fine for a key used during this lookup alone.
            if (hashes.contains(m_idHashes[i]) &&
                wanted.contains(QByteArray::fromRawData(idData(r), r.idLength)))
                leaving.push_back(qsizetype(i));
        }
        // The index is copied before it grows, because other snapshots may hold the same one.
        auto index = m_textIndex ? std::make_shared<QHash<QString, qint32>>(*m_textIndex)
                                 : std::make_shared<QHash<QString, qint32>>();
        // Brings in the texts added since the index was made, so that it covers the whole table.
        for (size_t i = m_indexedTexts; i < m_texts.size(); ++i)
            if (!index->contains(m_texts[i]))
                index->insert(m_texts[i], qint32(i));
        // Puts the new texts in beforehand, so that rowOf finds them through the index instead of
        // searching.
        for (const LedgerRecord& record : upserts)
            if (!index->contains(record.description)) {
                index->insert(record.description, qint32(next->m_texts.size()));
                next->m_texts.push_back(record.description);
            }
        next->m_textIndex = std::move(index);
        next->m_indexedTexts = next->m_texts.size();
    }
    // The merge below walks these in ascending order. An id may be both removed and upserted; its
    // position left in twice would lie behind the merge once the row had been passed.
    std::sort(leaving.begin(), leaving.end());
    leaving.erase(std::unique(leaving.begin(), leaving.end()), leaving.end());

    // Each new row goes before the first old row that follows it.
    std::vector<std::pair<qsizetype, LedgerRow>> arriving;
    for (const LedgerRecord& record : upserts) {
        LedgerRow r;
        if (!next->rowOf(record, r, false))
            return nullptr;
        // `next` does the comparing because the new row's id lies in its added bytes. It can read
        // the old rows as well, since its pools begin with the same bytes as this snapshot's.
        const auto place =
            std::upper_bound(m_rows.begin(), m_rows.end(), r,
                             [&](const LedgerRow& a, const LedgerRow& b) { return next->rowLess(a, b); });
        arriving.emplace_back(qsizetype(place - m_rows.begin()), r);
    }
    // Rows bound for the same gap are put in display order among themselves, as the merge writes
    // them in the order found here.
    std::sort(arriving.begin(), arriving.end(), [&](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : next->rowLess(a.second, b.second);
    });

    std::vector<LedgerRow>& rows = next->m_rows;
    std::vector<quint32>& hashes = next->m_idHashes;
    rows.reserve(m_rows.size() - leaving.size() + arriving.size());
    hashes.reserve(rows.capacity());
    const qsizetype size = qsizetype(m_rows.size());
    auto gone = leaving.cbegin();
    auto coming = arriving.cbegin();
    qsizetype at = 0;
    // Each turn copies the untouched old rows up to the next arrival or departure. With rows 0 to
    // 4, row 1 leaving and one row arriving at 3, it copies 0, skips 1, copies 2, writes the new
    // row, then copies 3 and 4.
    while (true) {
        qsizetype stop = size;
        if (gone != leaving.cend())
            stop = std::min(stop, *gone);
        if (coming != arriving.cend())
            stop = std::min(stop, coming->first);
        rows.insert(rows.end(), m_rows.begin() + at, m_rows.begin() + stop);
        hashes.insert(hashes.end(), m_idHashes.begin() + at, m_idHashes.begin() + stop);
        at = stop;
        // Arrivals are written before a row leaving at the same position is skipped. The other way
        // round, `at` would have moved past their position and they would not be written here.
        for (; coming != arriving.cend() && coming->first == at; ++coming) {
            rows.push_back(coming->second);
            hashes.push_back(coming->second.idHash);
        }
        if (gone != leaving.cend() && *gone == at) {
            ++gone;
            ++at;
            continue;
        }
        // Arrivals placed after the last old row have position `size`; the loop above has written
        // them by now.
        if (at >= size && coming == arriving.cend())
            break;
    }
    return next;
}

// Hash lookups used while a ledger is read in. They are dropped at build(), except `texts`, which
// the snapshot takes over as its text index.
struct LedgerSnapshotBuilder::Indexes {
    QHash<QString, qint32> accounts;
    QHash<QString, qint32> categories;
    QHash<QString, qint32> texts;
    // The same positions by the stored bytes, for the full read; filled as rows name them.
    QHash<QByteArray, qint32> accountBytes;
    QHash<QByteArray, qint32> categoryBytes;
    QHash<QByteArray, qint32> textBytes;
    QHash<QByteArray, qint32> typeBytes;

    // Position of the account or category with that id; one no row had is added as unknown.
    static qint32 nameAt(QHash<QString, qint32>& index, std::vector<LedgerName>& table, const QString& id) {
        auto found = index.constFind(id);
        if (found == index.constEnd()) {
            // The table's size before the push is the position the new entry gets, so the two
            // steps belong together.
            found = index.insert(id, qint32(table.size()));
            table.push_back({id, QString(), QString(), false});
        }
        return *found;
    }
    qint32 textAt(std::vector<QString>& table, const QString& text) {
        auto found = texts.constFind(text);
        if (found == texts.constEnd()) {
            found = texts.insert(text, qint32(table.size()));
            table.push_back(text);
        }
        return *found;
    }
};

LedgerSnapshotBuilder::LedgerSnapshotBuilder()
    : m_snapshot(std::make_shared<LedgerSnapshot>()), m_indexes(std::make_unique<Indexes>()) {}

// Defined here because unique_ptr needs the complete Indexes to delete it.
LedgerSnapshotBuilder::~LedgerSnapshotBuilder() = default;

void LedgerSnapshotBuilder::addAccount(const QString& id, const QString& name, const QString& currencyCode) {
    // The first record for an id wins.
    if (m_indexes->accounts.contains(id))
        return;
    m_indexes->accounts.insert(id, qint32(m_snapshot->m_accounts.size()));
    m_snapshot->m_accounts.push_back({id, name, currencyCode, true});
}

void LedgerSnapshotBuilder::addCategory(const QString& id, const QString& name) {
    if (m_indexes->categories.contains(id))
        return;
    m_indexes->categories.insert(id, qint32(m_snapshot->m_categories.size()));
    m_snapshot->m_categories.push_back({id, name, QString(), true});
}

void LedgerSnapshotBuilder::addOperation(const LedgerRecord& record) {
    LedgerSnapshot& s = *m_snapshot;
    Indexes& x = *m_indexes;
    LedgerRow r;
    r.account = Indexes::nameAt(x.accounts, s.m_accounts, record.accountId);
    // A field the record leaves unset keeps the row's default.
    if (record.toAccountId)
        r.toAccount = Indexes::nameAt(x.accounts, s.m_accounts, *record.toAccountId);
    if (record.depositId)
        r.deposit = Indexes::nameAt(x.accounts, s.m_accounts, *record.depositId);
    if (record.categoryId)
        r.category = Indexes::nameAt(x.categories, s.m_categories, *record.categoryId);
    r.description = x.textAt(s.m_texts, record.description);
    r.amountMinor = record.amountMinor;
    r.createdMs = stampOf(record.createdAt);
    r.voidedMs = record.voidedAt ? stampOf(*record.voidedAt) : LedgerRow::noStamp;
    r.day = isoDayNumber(record.happenedOn);
    r.minute = record.happenedMinute ? qint16(*record.happenedMinute) : qint16(-1);
    r.type = quint8(s.intern(s.m_types, record.type));
    r.kind = operationKindOf(record.type);
    // Goes into the pool itself, unlike setId: during a read no other snapshot shares it.
    appendId(s.m_idPool, r, record.id.toUtf8());
    s.m_rows.push_back(r);
}

namespace {

// The position remembered for these bytes; the first time, what `byText` gives for them decoded (other
// bytes that decode to the same text, or a name added by its decoded id, end at the same position).
template <typename ByText>
qint32 byBytes(QHash<QByteArray, qint32>& index, QByteArrayView bytes, ByText byText) {
    // Looks up without copying the bytes; the key stored below is a real copy, as the caller's
    // bytes may not outlast the call.
    const auto found = index.constFind(QByteArray::fromRawData(bytes.data(), bytes.size()));
    if (found != index.constEnd())
        return *found;
    const qint32 at = byText(QString::fromUtf8(bytes));
    index.insert(bytes.toByteArray(), at);
    return at;
}

// YYYYMMDD of plain ASCII "YYYY-MM-DD"; the decoded text's answer for anything else.
qint32 dayNumberOf(QByteArrayView day) {
    // Text of another shape is decoded if it has non-ASCII bytes, in case it still reads as a day;
    // plain ASCII of another shape gives -1.
    if (day.size() != 10 || day[4] != '-' || day[7] != '-')
        return hasHighBytes(day.data(), day.size()) ? isoDayNumber(QString::fromUtf8(day)) : -1;
    qint32 number = 0;
    // Skips the dashes at 4 and 7: "2024-03-15" builds up 2, 20, 202, 2024 and ends at 20240315.
    // Eight digits fit a qint32.
    for (const int i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (day[i] < '0' || day[i] > '9')
            return -1;
        number = number * 10 + (day[i] - '0');
    }
    return number;
}

} // namespace

// Takes the stored bytes directly, so a name, text or type that recurs in many rows is decoded
// once per distinct byte string.
void LedgerSnapshotBuilder::addOperation(const LedgerRecordBytes& record) {
    LedgerSnapshot& s = *m_snapshot;
    Indexes& x = *m_indexes;
    const auto account = [&](QByteArrayView id) {
        return byBytes(x.accountBytes, id,
                       [&](const QString& text) { return Indexes::nameAt(x.accounts, s.m_accounts, text); });
    };
    LedgerRow r;
    r.account = account(record.accountId);
    // A null view means that there is no value; an empty one that is not null would still be
    // looked up as an id.
    if (!record.toAccountId.isNull())
        r.toAccount = account(record.toAccountId);
    if (!record.depositId.isNull())
        r.deposit = account(record.depositId);
    if (!record.categoryId.isNull())
        r.category = byBytes(x.categoryBytes, record.categoryId, [&](const QString& text) {
            return Indexes::nameAt(x.categories, s.m_categories, text);
        });
    r.description = byBytes(x.textBytes, record.description,
                            [&](const QString& text) { return x.textAt(s.m_texts, text); });
    r.type = quint8(
        byBytes(x.typeBytes, record.type, [&](const QString& text) { return s.intern(s.m_types, text); }));
    // Taken from the table, which already holds the decoded type.
    r.kind = operationKindOf(s.m_types[r.type]);
    r.amountMinor = record.amountMinor;
    // Copied as given, so both stamps must already be epoch milliseconds or LedgerRow::noStamp, as
    // stampOf makes them for the other overload.
    r.createdMs = record.createdMs;
    r.voidedMs = record.voidedMs;
    r.day = dayNumberOf(record.happenedOn);
    r.minute = record.happenedMinute ? qint16(*record.happenedMinute) : qint16(-1);
    // Ids are stored as their UTF-8 bytes; bytes that are not UTF-8 are kept as decoding them would.
    if (hasHighBytes(record.id.data(), record.id.size()))
        appendId(s.m_idPool, r, QString::fromUtf8(record.id).toUtf8());
    else
        appendId(s.m_idPool, r, record.id);
    s.m_rows.push_back(r);
}

std::shared_ptr<const LedgerSnapshot> LedgerSnapshotBuilder::build() {
    LedgerSnapshot& s = *m_snapshot;
    // The comparison reads the ids from the pool, so sorting waits until the rows and their id
    // bytes are all in.
    std::sort(s.m_rows.begin(), s.m_rows.end(),
              [&](const LedgerRow& a, const LedgerRow& b) { return s.rowLess(a, b); });
    s.m_rows.shrink_to_fit();
    // Filled after the sort, so that entry i belongs to row i.
    s.m_idHashes.resize(s.m_rows.size());
    for (size_t i = 0; i < s.m_rows.size(); ++i)
        s.m_idHashes[i] = s.m_rows[i].idHash;
    s.m_idPool.squeeze();
    s.m_texts.shrink_to_fit();
    s.m_indexedTexts = s.m_texts.size();
    // The builder's map becomes the shared index. It is moved from, which is fine because
    // m_indexes is replaced below.
    s.m_textIndex = std::make_shared<const QHash<QString, qint32>>(std::move(m_indexes->texts));
    std::shared_ptr<const LedgerSnapshot> done = std::move(m_snapshot);
    // Starts afresh, so the builder can take another ledger; without this m_snapshot would be null
    // after the move.
    m_snapshot = std::make_shared<LedgerSnapshot>();
    m_indexes = std::make_unique<Indexes>();
    return done;
}

} // namespace vovavev
