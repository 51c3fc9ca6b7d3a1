#pragma once

#include "domain/account.h"
#include "domain/balance.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace vovavev {

class AppDatabase;

namespace bench {

// The same ledger for the same arguments on every run: a fixed seed and a fixed "today".
struct SyntheticLedgerShape {
    int operations = 10000;
    QString today = QStringLiteral("2024-06-30");
    int years = 5;
};

struct SyntheticLedger {
    QStringList accountIds;  // 20, three currencies
    QStringList categoryIds; // 60: 40 expense, 20 income
    int operations = 0;
    int voided = 0;
    int deleted = 0;
    int facts = 0;
};

// Fills a fresh database (seed rows first) with accounts, banks, categories, operations over the
// given years (some voided, some soft-deleted, transfers and deposit fundings among them) and a few
// counted balances. Rows go in with plain prepared statements in one transaction, for speed.
SyntheticLedger fillSyntheticLedger(AppDatabase& database, const SyntheticLedgerShape& shape);

// Adds `count` weekly expense rules whose start lies exactly 366 occurrences back from `today`.
void addLaggingRules(AppDatabase& database, const SyntheticLedger& ledger, const QString& today, int count);

// Removes what catch-ups made and puts every rule's next day back at its start, so the next catch-up
// has the same work to do.
void resetLaggingRules(AppDatabase& database);

// Adds `count` counted balances spread over every account and the last `years` years; returns how many
// went in (a repeated account and day is skipped, as the unique live index asks).
int addFacts(AppDatabase& database, const SyntheticLedger& ledger, const QString& today, int years,
             int count);

// The plain baseline of the balance cases: one pass over the entries, each moving only the balance of
// its own account (found through a hash of the account ids), with the same rules for what counts.
std::vector<qint64> linearPass(const QList<Account>& accounts, const QList<LedgerEntry>& entries,
                               const QString& day);

} // namespace bench
} // namespace vovavev
