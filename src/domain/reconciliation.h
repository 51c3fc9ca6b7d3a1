#pragma once

#include "domain/account.h"
#include "domain/balance.h"
#include "domain/ledger_snapshot.h"

#include <QHash>
#include <QList>
#include <QString>
#include <optional>

namespace vovavev {

// The days a reconciliation list is computed for, both ends included.
struct ReconciliationSpan {
    QString start;
    QString end;

    bool isSingleDay() const { return start == end; }
    bool operator==(const ReconciliationSpan&) const = default;
};

inline size_t qHash(const ReconciliationSpan& span, size_t seed = 0) {
    return qHashMulti(seed, span.start, span.end);
}

// One account of the list: its computed balance for the span and the fact of the span's last day.
struct ReconciliationLine {
    Account account;
    qint64 computedMinor = 0;
    std::optional<qint64> actualMinor;
    QString comment;

    bool operator==(const ReconciliationLine&) const = default;
};

enum class ReconciliationKind { none, shortage, surplus };

struct ReconciliationGap {
    ReconciliationKind kind = ReconciliationKind::none;
    qint64 amountMinor = 0; // zero or more

    bool operator==(const ReconciliationGap&) const = default;
};

// The live fact of one account on one day.
struct DayFact {
    qint64 actualMinor = 0;
    QString comment;

    bool operator==(const DayFact&) const = default;
};
// The facts of one day by account id.
using DayFacts = QHash<QString, DayFact>;

// The computed balance of the account for start..end: on a single day its balance on that day; over a
// longer span the fact of the first day (or, without one, the balance on the first day) plus every
// counting entry after the first day through the last. Facts inside the span are not used.
qint64 reconciliationPeriodBalance(const QString& accountId, const QString& end,
                                   const QList<LedgerEntry>& entries, const QList<BalanceFact>& facts,
                                   qint64 openingMinor, const QString& start);

// reconciliationPeriodBalance of every account that is not archived, in screen order, with the facts of
// the end day, in one pass over the entries.
QList<ReconciliationLine> reconciliationLines(const QList<Account>& accounts, const ReconciliationSpan& span,
                                              const QList<LedgerEntry>& entries,
                                              const QList<BalanceFact>& facts, const DayFacts& endFacts);
// The same from the ledger snapshot's numbers.
QList<ReconciliationLine> reconciliationLines(const QList<Account>& accounts, const ReconciliationSpan& span,
                                              const LedgerSnapshot& ledger, const QList<BalanceFact>& facts,
                                              const DayFacts& endFacts);

// None without a fact.
std::optional<ReconciliationGap> reconciliationGap(std::optional<qint64> actualMinor, qint64 computedMinor);

// The status line of an account: "факт не внесён", "Нет расхождения",
// "Недостача 200,00 ₽" or "Избыток 100,00 ₽".
QString reconciliationStatus(std::optional<qint64> actualMinor, qint64 computedMinor,
                             const QString& currencyCode);

// The message that refuses the period start..end, or none when it can be shown.
std::optional<QString> reconciliationPeriodError(const QString& start, const QString& end);

} // namespace vovavev
