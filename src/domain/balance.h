#pragma once

#include "domain/account.h"
#include "domain/ledger_snapshot.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace vovavev {

// What balances need of one stored operation (soft-deleted rows included; they are skipped here).
struct LedgerEntry {
    QString type;
    QString accountId;
    std::optional<QString> toAccountId;
    std::optional<QString> depositId;
    qint64 amountMinor = 0;
    QString happenedOn;
    std::optional<QDateTime> voidedAt;
    std::optional<QDateTime> deletedAt;

    bool operator==(const LedgerEntry&) const = default;
};

// A counted balance: what the account really held at the end of `day`.
struct BalanceFact {
    QString accountId;
    QString day;
    qint64 actualMinor = 0;
    std::optional<QDateTime> deletedAt;

    bool operator==(const BalanceFact&) const = default;
};

// The account's balance at the end of `day`: from the latest counted balance before that day (or the
// opening amount), plus every entry that counts after it up to the day.
qint64 balanceOn(const QString& accountId, const QString& day, const QList<LedgerEntry>& entries,
                 const QList<BalanceFact>& facts, qint64 openingMinor);

// balanceOn for every account, in screen order, in one pass over the entries.
QList<AccountBalance> balancesFor(const QList<Account>& accounts, const QString& day,
                                  const QList<LedgerEntry>& entries, const QList<BalanceFact>& facts);

// The same over a ledger snapshot (whose rows are the live operations), in one pass over the rows up to
// that day.
QList<AccountBalance> balancesFor(const QList<Account>& accounts, const QString& day,
                                  const LedgerSnapshot& ledger, const QList<BalanceFact>& facts);

// The balances over `after` (balancesFor(accounts, day, after, facts)) from those over `before`, moved by
// the rows of the operations with these ids as they were and as they are: a save costs its own rows, not
// a pass over the ledger. None when that cannot give the same answer (a balance at an end of the range,
// where moves do not undo; a day that is not an ISO day): count again then.
std::optional<QList<AccountBalance>> balancesAfter(const QList<AccountBalance>& balances, const QString& day,
                                                   const QList<BalanceFact>& facts,
                                                   const LedgerSnapshot& before, const LedgerSnapshot& after,
                                                   const QStringList& changedIds);

// The entries of a snapshot, for the plain definition.
QList<LedgerEntry> ledgerEntriesOf(const LedgerSnapshot& ledger);

// Not archived first, then sortOrder, name and id.
QList<Account> screenOrder(QList<Account> accounts);
bool screenOrderLess(const Account& a, const Account& b);

} // namespace vovavev
