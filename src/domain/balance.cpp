#include "domain/balance.h"

#include "domain/operation.h"

#include <QHash>
#include <algorithm>
#include <vector>

namespace vovavev {

namespace {

// Whether the entry moves any balance at the end of `day` at all; the base day is checked per account.
bool entryCounts(const LedgerEntry& entry, const QString& day) {
    return !entry.deletedAt && !entry.voidedAt && entry.amountMinor > 0 && entry.happenedOn <= day;
}

// The latest counted balance of each account strictly before `day`, by the account's position.
template <typename IndexOf>
std::vector<const BalanceFact*> anchorsBefore(const QList<BalanceFact>& facts, const QString& day,
                                              qsizetype accountCount, IndexOf indexOf) {
    std::vector<const BalanceFact*> anchors(size_t(accountCount), nullptr);
    for (const BalanceFact& fact : facts) {
        if (fact.deletedAt || !(fact.day < day))
            continue;
        const qsizetype index = indexOf(fact.accountId);
        if (index < 0)
            continue;
        const BalanceFact*& anchor = anchors[size_t(index)];
        if (!anchor || anchor->day < fact.day)
            anchor = &fact;
    }
    return anchors;
}

} // namespace

qint64 balanceOn(const QString& accountId, const QString& day, const QList<LedgerEntry>& entries,
                 const QList<BalanceFact>& facts, qint64 openingMinor) {
    const auto anchors =
        anchorsBefore(facts, day, 1, [&](const QString& id) { return id == accountId ? 0 : -1; });
    const BalanceFact* anchor = anchors.front();
    qint64 balance = anchor ? anchor->actualMinor : openingMinor;

    for (const LedgerEntry& entry : entries) {
        if (!entryCounts(entry, day) || (anchor && !(entry.happenedOn > anchor->day)))
            continue;
        if (entry.type == operation_type::income && entry.accountId == accountId) {
            balance += entry.amountMinor;
        } else if (entry.type == operation_type::expense && entry.accountId == accountId) {
            balance -= entry.amountMinor;
        } else if (entry.type == operation_type::transfer) {
            if (entry.toAccountId == accountId)
                balance += entry.amountMinor;
            if (entry.accountId == accountId)
                balance -= entry.amountMinor;
        }
        if (entry.depositId == accountId) {
            if (entry.type == operation_type::expense)
                balance += entry.amountMinor;
            else if (entry.type == operation_type::income)
                balance -= entry.amountMinor;
        }
    }
    return balance;
}

QList<AccountBalance> balancesFor(const QList<Account>& accounts, const QString& day,
                                  const QList<LedgerEntry>& entries, const QList<BalanceFact>& facts) {
    const QList<Account> ordered = screenOrder(accounts);
    const qsizetype count = ordered.size();

    QHash<QStringView, qsizetype> positions;
    positions.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        positions.insert(ordered[i].id, i);
    const auto indexOf = [&](QStringView id) -> qsizetype {
        const auto found = positions.constFind(id);
        return found == positions.constEnd() ? -1 : *found;
    };

    const auto anchors = anchorsBefore(facts, day, count, [&](const QString& id) { return indexOf(id); });
    std::vector<qint64> running(static_cast<size_t>(count));
    for (qsizetype i = 0; i < count; ++i)
        running[size_t(i)] = anchors[size_t(i)] ? anchors[size_t(i)]->actualMinor : ordered[i].openingMinor;

    // One pass: each entry moves at most its account, its destination and its deposit, each only when
    // the entry lies after that account's counted balance.
    const auto move = [&](qsizetype index, const LedgerEntry& entry, qint64 delta) {
        if (index < 0)
            return;
        const BalanceFact* anchor = anchors[size_t(index)];
        if (anchor && !(entry.happenedOn > anchor->day))
            return;
        running[size_t(index)] += delta;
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

bool screenOrderLess(const Account& a, const Account& b) {
    if (a.archived != b.archived)
        return !a.archived;
    if (a.sortOrder != b.sortOrder)
        return a.sortOrder < b.sortOrder;
    if (const int byName = QString::compare(a.name, b.name); byName != 0)
        return byName < 0;
    return a.id < b.id;
}

QList<Account> screenOrder(QList<Account> accounts) {
    std::sort(accounts.begin(), accounts.end(), screenOrderLess);
    return accounts;
}

} // namespace vovavev
