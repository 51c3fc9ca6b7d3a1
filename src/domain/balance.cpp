/*
 * Works out what accounts hold at the end of a day: a starting amount, taken from the latest
 * counted balance before that day or else from the opening amount, plus the counting entries dated
 * after it. One function does this for a single account in the plainest form, and two list
 * versions do it for many accounts in one pass, over entries or over a ledger snapshot. The
 * snapshot version compares days as numbers and hands over to the entry version when a day has no
 * number. A further function starts from balances already computed and only takes out and puts
 * back the changed rows, giving up when it cannot be exact. They must agree on which rows count,
 * on the sign of each side and on the cut at the counted balance, so a change to one rule belongs
 * in all of them.
 */
#include "domain/balance.h"

#include "core/money.h"
#include "domain/operation.h"
#include "domain/text_match.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

namespace vovavev {

namespace {

inline bool textLess(QStringView a, QStringView b) {
    return compareText(a, b) < 0;
}

// Whether the entry moves any balance at the end of `day` at all; the base day is checked per account.
bool entryCounts(const LedgerEntry& entry, const QString& day) {
    // The day itself is included: for 2024-05-10 an entry of the 10th counts and one of the 11th
    // does not. Amounts of zero or less are dropped here, which lets callers negate an amount
    // without overflow.
    return !entry.deletedAt && !entry.voidedAt && entry.amountMinor > 0 && !textLess(day, entry.happenedOn);
}

// Positions of a few account ids. Every entry asks it up to three times, so the lookup avoids hashing
// whole ids: a probe on a few characters from both ends, then one exact comparison.
class IdIndex {
public:
    // The slots hold views of the ids, so the account list must outlive the index and stay
    // unchanged.
    explicit IdIndex(const QList<Account>& accounts) {
        // The capacity is a power of two, so the mask can stand in for a remainder, and at least
        // four times the number of accounts: 3 accounts need 12, giving 16 slots. The table is
        // thus at most a quarter full, and a search for an absent id must meet an empty slot and
        // end.
        size_t capacity = 8;
        while (capacity < size_t(accounts.size()) * 4)
            capacity *= 2;
        m_mask = capacity - 1;
        m_slots.assign(capacity, Slot{});
        for (qsizetype i = 0; i < accounts.size(); ++i) {
            const QStringView id = accounts[i].id;
            size_t at = probe(id);
            while (m_slots[at].index >= 0 && m_slots[at].id != id)
                at = (at + 1) & m_mask;
            if (m_slots[at].index < 0)
                m_slots[at] = {id, i}; // a repeated id keeps its first position
        }
    }

    // Gives the account's position, or -1 once the probing reaches an empty slot. It has to step
    // exactly as the constructor does, or ids placed after a collision would not be found.
    qsizetype operator()(QStringView id) const {
        for (size_t at = probe(id);; at = (at + 1) & m_mask) {
            const Slot& slot = m_slots[at];
            if (slot.index < 0)
                return -1;
            // Sizes are compared first, so the byte comparison stays within both ids.
            if (slot.id.size() == id.size() &&
                std::memcmp(slot.id.data(), id.data(), size_t(id.size()) * sizeof(QChar)) == 0)
                return slot.index;
        }
    }

private:
    struct Slot {
        QStringView id;
        qsizetype index = -1;
    };

    // Takes up to four UTF-16 units from each end, which fill the eight bytes of a quint64:
    // "abcdef" gives "abcd" and "cdef", while "ab" gives "ab" twice. Ids that collide only cost
    // extra steps, since the lookup compares them in full.
    size_t probe(QStringView id) const {
        quint64 head = 0;
        quint64 tail = 0;
        const size_t width = std::min<size_t>(size_t(id.size()), 4) * sizeof(QChar);
        std::memcpy(&head, id.data(), width);
        std::memcpy(&tail, id.data() + id.size() - std::min<qsizetype>(id.size(), 4), width);
        const quint64 mixed =
            (head * 0x9E3779B97F4A7C15ull) ^ (tail * 0xC2B2AE3D27D4EB4Full) ^ quint64(id.size());
        // Multiplication carries differences upwards, so the slot is taken from the upper half of
        // the product.
        return size_t(mixed >> 32) & m_mask;
    }

    std::vector<Slot> m_slots;
    size_t m_mask = 0;
};

// The latest counted balance of each account strictly before `day`, by the account's position.
template <typename IndexOf>
std::vector<const BalanceFact*> anchorsBefore(const QList<BalanceFact>& facts, const QString& day,
                                              qsizetype accountCount, IndexOf indexOf) {
    // The result points into `facts`, so that list must stay alive and unmodified while the
    // anchors are used. Null means the account starts from its opening amount.
    std::vector<const BalanceFact*> anchors(size_t(accountCount), nullptr);
    for (const BalanceFact& fact : facts) {
        // A balance counted on `day` itself does not count yet: with facts of May 1, 8 and 10, the
        // balance on May 10 starts from May 8.
        if (fact.deletedAt || !(fact.day < day))
            continue;
        const qsizetype index = indexOf(fact.accountId);
        if (index < 0)
            continue;
        const BalanceFact*& anchor = anchors[size_t(index)];
        // Strictly later replaces, so of two facts for the same day the first in the list stays.
        if (!anchor || anchor->day < fact.day)
            anchor = &fact;
    }
    return anchors;
}

} // namespace

qint64 balanceOn(const QString& accountId, const QString& day, const QList<LedgerEntry>& entries,
                 const QList<BalanceFact>& facts, qint64 openingMinor) {
    // Every other account maps to -1, so a single slot is enough.
    const auto anchors =
        anchorsBefore(facts, day, 1, [&](const QString& id) { return id == accountId ? 0 : -1; });
    const BalanceFact* anchor = anchors.front();
    qint64 balance = anchor ? anchor->actualMinor : openingMinor;

    for (const LedgerEntry& entry : entries) {
        // The counted balance is that of the end of its day and already contains that day's
        // entries. With 1000 counted on May 8, an expense of 200 on May 8 changes nothing, and one
        // on May 9 gives 800.
        if (!entryCounts(entry, day) || (anchor && !textLess(anchor->day, entry.happenedOn)))
            continue;
        if (entry.type == operation_type::income && entry.accountId == accountId) {
            balance = addMinor(balance, entry.amountMinor);
        } else if (entry.type == operation_type::expense && entry.accountId == accountId) {
            balance = subtractMinor(balance, entry.amountMinor);
        } else if (entry.type == operation_type::transfer) {
            // Two separate checks, not a choice: a transfer from an account to itself goes in and
            // out again.
            if (entry.toAccountId == accountId)
                balance = addMinor(balance, entry.amountMinor);
            if (entry.accountId == accountId)
                balance = subtractMinor(balance, entry.amountMinor);
        }
        // The deposit moves opposite to the account: an expense of 500 from A with deposit D takes
        // 500 from A and adds 500 to D. A transfer does not touch its deposit.
        if (entry.depositId == accountId) {
            if (entry.type == operation_type::expense)
                balance = addMinor(balance, entry.amountMinor);
            else if (entry.type == operation_type::income)
                balance = subtractMinor(balance, entry.amountMinor);
        }
    }
    return balance;
}

QList<AccountBalance> balancesFor(const QList<Account>& accounts, const QString& day,
                                  const QList<LedgerEntry>& entries, const QList<BalanceFact>& facts) {
    // The index and the result both use positions in this sorted copy, not in the caller's list.
    const QList<Account> ordered = screenOrder(accounts);
    const qsizetype count = ordered.size();

    const IdIndex indexOf(ordered);

    const auto anchors = anchorsBefore(facts, day, count, [&](const QString& id) { return indexOf(id); });
    std::vector<qint64> running(static_cast<size_t>(count));
    for (qsizetype i = 0; i < count; ++i)
        running[size_t(i)] = anchors[size_t(i)] ? anchors[size_t(i)]->actualMinor : ordered[i].openingMinor;

    // One pass: each entry moves at most its account, its destination and its deposit, each only when
    // the entry lies after that account's counted balance.
    const auto move = [&](qsizetype index, const LedgerEntry& entry, qint64 delta) {
        if (index < 0)
            return;
        // Each side is checked against its own account. For a transfer of 300 on May 5 from A,
        // counted on May 8, to B without a count, B gains 300 and A stays as it is.
        const BalanceFact* anchor = anchors[size_t(index)];
        if (anchor && !textLess(anchor->day, entry.happenedOn))
            return;
        running[size_t(index)] = addMinor(running[size_t(index)], delta);
    };
    for (const LedgerEntry& entry : entries) {
        if (!entryCounts(entry, day))
            continue;
        const qint64 amount = entry.amountMinor;
        const bool income = entry.type == operation_type::income;
        const bool expense = !income && entry.type == operation_type::expense;
        if (income) {
            move(indexOf(entry.accountId), entry, amount);
        } else if (expense) {
            move(indexOf(entry.accountId), entry, -amount);
        } else if (entry.type == operation_type::transfer) {
            if (entry.toAccountId)
                move(indexOf(*entry.toAccountId), entry, amount);
            move(indexOf(entry.accountId), entry, -amount);
        }
        if (entry.depositId && (income || expense))
            move(indexOf(*entry.depositId), entry, expense ? amount : -amount);
    }

    QList<AccountBalance> result;
    result.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        result.append({ordered[i], running[size_t(i)]});
    return result;
}

// Keeps the order of the rows and carries voided ones along with their mark, so that entryCounts
// rejects them later. `deletedAt` stays empty because the snapshot holds live operations only.
QList<LedgerEntry> ledgerEntriesOf(const LedgerSnapshot& ledger) {
    QList<LedgerEntry> entries;
    entries.reserve(ledger.size());
    for (qsizetype i = 0; i < ledger.size(); ++i) {
        const LedgerRow& row = ledger.row(i);
        LedgerEntry entry;
        entry.type = ledger.type(i);
        entry.accountId = ledger.accountId(i);
        if (const QString* to = ledger.toAccountId(i))
            entry.toAccountId = *to;
        if (const QString* deposit = ledger.depositId(i))
            entry.depositId = *deposit;
        entry.amountMinor = row.amountMinor;
        entry.happenedOn = ledger.dayText(i);
        if (row.isVoided())
            entry.voidedAt = QDateTime::fromMSecsSinceEpoch(row.voidedMs, Qt::UTC);
        entries.append(std::move(entry));
    }
    return entries;
}

QList<AccountBalance> balancesFor(const QList<Account>& accounts, const QString& day,
                                  const LedgerSnapshot& ledger, const QList<BalanceFact>& facts) {
    const QList<Account> ordered = screenOrder(accounts);
    const qsizetype count = ordered.size();
    const IdIndex indexOf(ordered);
    const auto anchors = anchorsBefore(facts, day, count, [&](const QString& id) { return indexOf(id); });

    // Days compare as numbers; a day or counted balance that is not an ISO day keeps the plain rules.
    const qint32 limit = isoDayNumber(day);
    // An account without a counted balance keeps the lowest number, so the anchor test in `move`
    // lets its rows through.
    std::vector<qint32> anchorDays(size_t(count), std::numeric_limits<qint32>::min());
    bool numeric = limit >= 0;
    for (qsizetype i = 0; i < count && numeric; ++i) {
        if (const BalanceFact* anchor = anchors[size_t(i)]) {
            anchorDays[size_t(i)] = isoDayNumber(anchor->day);
            numeric = anchorDays[size_t(i)] >= 0;
        }
    }
    // One day without a number sends the whole calculation to the text comparison, so numbers and
    // texts are not mixed within a result.
    if (!numeric)
        return balancesFor(accounts, day, ledgerEntriesOf(ledger), facts);

    std::vector<qint64> running(static_cast<size_t>(count));
    for (qsizetype i = 0; i < count; ++i)
        running[size_t(i)] = anchors[size_t(i)] ? anchors[size_t(i)]->actualMinor : ordered[i].openingMinor;
    // Rows name accounts by their place in the snapshot's own list. Translating each place once
    // saves a lookup per row; accounts that were not asked for become -1 and are ignored.
    std::vector<qsizetype> positionOf(ledger.accounts().size());
    for (size_t k = 0; k < positionOf.size(); ++k)
        positionOf[k] = indexOf(ledger.accounts()[k].id);

    const auto move = [&](qint32 account, qint32 rowDay, qint64 delta) {
        if (account < 0)
            return;
        const qsizetype index = positionOf[size_t(account)];
        if (index < 0 || rowDay <= anchorDays[size_t(index)])
            return;
        // Held at the ends of the range, as the plain definition does, never wrapped.
        running[size_t(index)] = addMinor(running[size_t(index)], delta);
    };
    // Rows come latest day first: skip those after the day at once.
    const auto& rows = ledger.rows();
    // The binary search depends on that order of the rows. Rows of the day itself are kept.
    const auto first =
        std::partition_point(rows.begin(), rows.end(), [&](const LedgerRow& row) { return row.day > limit; });
    for (auto it = first; it != rows.end(); ++it) {
        const LedgerRow& row = *it;
        if (row.isVoided() || row.amountMinor <= 0)
            continue;
        const qint64 amount = row.amountMinor;
        switch (row.kind) {
        case OperationKind::income:
            move(row.account, row.day, amount);
            move(row.deposit, row.day, -amount);
            break;
        case OperationKind::expense:
            move(row.account, row.day, -amount);
            move(row.deposit, row.day, amount);
            break;
        case OperationKind::transfer:
            move(row.toAccount, row.day, amount);
            move(row.account, row.day, -amount);
            break;
        case OperationKind::other:
            break;
        }
    }

    QList<AccountBalance> result;
    result.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        result.append({ordered[i], running[size_t(i)]});
    return result;
}

// Accounts and their order are taken from `balances` as they stand, with no sorting and no reading
// of opening amounts. `facts` and `day` must be those the balances were computed with, since they
// decide which rows are already inside; after a change to a fact or an opening amount, count in
// full.
std::optional<QList<AccountBalance>> balancesAfter(const QList<AccountBalance>& balances, const QString& day,
                                                   const QList<BalanceFact>& facts,
                                                   const LedgerSnapshot& before, const LedgerSnapshot& after,
                                                   const QStringList& changedIds) {
    const qint32 limit = isoDayNumber(day);
    if (limit < 0)
        return std::nullopt;
    QList<Account> ordered;
    ordered.reserve(balances.size());
    for (const AccountBalance& balance : balances)
        ordered.append(balance.account);
    const qsizetype count = ordered.size();
    const IdIndex indexOf(ordered);
    const auto anchors = anchorsBefore(facts, day, count, [&](const QString& id) { return indexOf(id); });
    std::vector<qint32> anchorDays(size_t(count), std::numeric_limits<qint32>::min());
    for (qsizetype i = 0; i < count; ++i)
        if (const BalanceFact* anchor = anchors[size_t(i)]) {
            anchorDays[size_t(i)] = isoDayNumber(anchor->day);
            if (anchorDays[size_t(i)] < 0)
                return std::nullopt;
        }
    constexpr qint64 top = std::numeric_limits<qint64>::max();
    constexpr qint64 bottom = std::numeric_limits<qint64>::min();
    std::vector<qint64> running(static_cast<size_t>(count));
    for (qsizetype i = 0; i < count; ++i) {
        running[size_t(i)] = balances[i].balanceMinor;
        // A balance at an end may have been cut off there. If 50 was added to top - 10 and held at
        // top, taking 50 out gives top - 50 instead of top - 10.
        if (running[size_t(i)] == top || running[size_t(i)] == bottom)
            return std::nullopt;
    }

    bool exact = true;
    // Moves one row's amounts out (sign -1) or in (+1), by the same rules as the full count.
    const auto apply = [&](const LedgerSnapshot& ledger, qsizetype at, qint64 sign) {
        // The operation is absent from this snapshot: a new one has no row before, a removed one
        // no row after.
        if (at < 0)
            return;
        const LedgerRow& row = ledger.row(at);
        if (row.isVoided() || row.amountMinor <= 0 || row.day > limit)
            return;
        const auto move = [&](qint32 account, qint64 delta) {
            if (account < 0)
                return;
            // The account number belongs to the snapshot this row came from, so it is resolved
            // through the id for `before` and `after` alike.
            const qsizetype index = indexOf(ledger.accounts()[size_t(account)].id);
            if (index < 0 || row.day <= anchorDays[size_t(index)])
                return;
            qint64 moved = 0;
            // Nothing is clamped here. An overflow or a landing on an end only clears `exact`, and
            // the loop below then drops all the running values.
            if (qAddOverflow(running[size_t(index)], sign * delta, &moved) || moved == top || moved == bottom)
                exact = false;
            running[size_t(index)] = moved;
        };
        const qint64 amount = row.amountMinor;
        switch (row.kind) {
        case OperationKind::income:
            move(row.account, amount);
            move(row.deposit, -amount);
            break;
        case OperationKind::expense:
            move(row.account, -amount);
            move(row.deposit, amount);
            break;
        case OperationKind::transfer:
            move(row.toAccount, amount);
            move(row.account, -amount);
            break;
        case OperationKind::other:
            break;
        }
    };
    QStringList ids = changedIds;
    // An id listed twice would be applied twice: an income edited from 300 to 500 would add 400
    // instead of 200.
    ids.removeDuplicates();
    for (const QString& id : ids) {
        // The old row goes out and the new one comes in, whichever fields changed. With a balance
        // of 1000, an expense edited from 300 to 500 gives 1300 and then 800.
        apply(before, before.indexOfId(id), -1);
        apply(after, after.indexOfId(id), 1);
        if (!exact)
            return std::nullopt;
    }

    QList<AccountBalance> result;
    result.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        result.append({ordered[i], running[size_t(i)]});
    return result;
}

bool screenOrderLess(const Account& a, const Account& b) {
    if (a.archived != b.archived)
        return !a.archived;
    if (a.sortOrder != b.sortOrder)
        return a.sortOrder < b.sortOrder;
    // Names compare by UTF-16 code units, case-sensitively and without regard to locale.
    if (const int byName = QString::compare(a.name, b.name); byName != 0)
        return byName < 0;
    // The id settles the remaining ties, so std::sort, which does not keep equal elements in
    // place, still gives one order for distinct ids.
    return a.id < b.id;
}

QList<Account> screenOrder(QList<Account> accounts) {
    std::sort(accounts.begin(), accounts.end(), screenOrderLess);
    return accounts;
}

} // namespace vovavev
