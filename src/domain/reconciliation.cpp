/*
 * Works out what each account should hold at the end of a span of days and compares that with the
 * recorded fact. spanStates gives every account a starting balance from its opening amount or an
 * earlier fact, a pass over the entries moves it, and spanTotals adds up the parts. Two
 * spanBalances do this, one over entries with text days and one over a ledger snapshot's numbers,
 * and a change of the rules has to be made in both. linesOf selects and orders the accounts and
 * joins in the end day's facts; reconciliationGap and reconciliationStatus then judge the two
 * amounts of a line.
 */
#include "domain/reconciliation.h"

#include "core/calendar_date.h"
#include "core/money.h"
#include "domain/operation.h"
#include "domain/text_match.h"

#include <QtNumeric>
#include <limits>
#include <vector>

namespace vovavev {

namespace {

// What the list needs to know of one account while the entries go by.
struct SpanAccount {
    const BalanceFact* anchor = nullptr;    // the latest live fact strictly before the start
    const BalanceFact* startFact = nullptr; // the live fact on the start day (a span of several days only)
    qint64 atStart = 0;                     // the balance at the end of the start day
    qint64 after = 0;                       // what the entries after the start day moved, through the end
};

// The accounts of a span with their anchors and start facts, before the entries go by.
struct SpanStates {
    bool severalDays = false;
    QString first; // a single day is the balance at the end of that day
    // The keys are views of the account ids and the states point into the facts, so both lists
    // must outlive this struct.
    QHash<QStringView, qsizetype> indexOf;
    std::vector<SpanAccount> states;

    SpanAccount* find(QStringView id) {
        const auto found = indexOf.constFind(id);
        return found == indexOf.constEnd() ? nullptr : &states[size_t(*found)];
    }
};

SpanStates spanStates(const QList<Account>& accounts, const ReconciliationSpan& span,
                      const QList<BalanceFact>& facts) {
    SpanStates span0;
    // A start that equals or follows the end gives a single day, the end. No entry that is kept
    // can then fall after first, so after stays zero.
    span0.severalDays = span.start < span.end;
    span0.first = span0.severalDays ? span.start : span.end;
    span0.indexOf.reserve(accounts.size());
    span0.states.resize(size_t(accounts.size()));
    for (qsizetype i = 0; i < accounts.size(); ++i) {
        span0.indexOf.insert(accounts[i].id, i);
        span0.states[size_t(i)].atStart = accounts[i].openingMinor;
    }
    for (const BalanceFact& fact : facts) {
        if (fact.deletedAt)
            continue;
        SpanAccount* state = span0.find(fact.accountId);
        if (!state)
            continue;
        // On a single day a fact of that very day is passed over by both branches, so the computed
        // balance stays independent of the fact it is compared with.
        if (fact.day < span0.first) {
            if (!state->anchor || state->anchor->day < fact.day)
                state->anchor = &fact;
        } else if (span0.severalDays && fact.day == span0.first) {
            state->startFact = &fact; // the last one read wins
        }
    }
    // The anchor replaces the opening balance and everything before it. This waits until all facts
    // are read, as a later one may still become the anchor.
    for (SpanAccount& state : span0.states)
        if (state.anchor)
            state.atStart = state.anchor->actualMinor;
    return span0;
}

std::vector<qint64> spanTotals(const SpanStates& span) {
    std::vector<qint64> balances;
    balances.reserve(span.states.size());
    for (const SpanAccount& state : span.states) {
        // With an opening of 10000, an anchor of 5000 and an expense of 200 between it and the
        // start, atStart is 4800. A start fact of 4500 replaces that, and entries of 1000 after
        // the start day give 5500.
        qint64 balance = state.startFact ? state.startFact->actualMinor : state.atStart;
        balance = addMinor(balance, state.after);
        balances.push_back(balance);
    }
    return balances;
}

// The span balances of `accounts` in one pass over the facts and one over the entries.
std::vector<qint64> spanBalances(const QList<Account>& accounts, const ReconciliationSpan& range,
                                 const QList<LedgerEntry>& entries, const QList<BalanceFact>& facts) {
    SpanStates span = spanStates(accounts, range, facts);
    const auto move = [&](SpanAccount* state, const LedgerEntry& entry, bool afterStart, qint64 delta) {
        // Accounts outside the list have no state: their side of an entry is dropped, while the
        // other side still counts.
        if (!state)
            return;
        if (afterStart) {
            state->after = addMinor(state->after, delta);
        } else if (!state->anchor || compareText(state->anchor->day, entry.happenedOn) < 0) {
            // The anchor is the balance at the end of its day, so entries of that day are already
            // in it and only later ones are added.
            state->atStart = addMinor(state->atStart, delta);
        }
    };
    for (const LedgerEntry& entry : entries) {
        if (entry.deletedAt || entry.voidedAt || entry.amountMinor <= 0 ||
            compareText(range.end, entry.happenedOn) < 0)
            continue;
        const bool after = compareText(span.first, entry.happenedOn) < 0; // only possible over several days
        const qint64 amount = entry.amountMinor;
        const bool income = entry.type == operation_type::income;
        const bool expense = !income && entry.type == operation_type::expense;
        if (income) {
            move(span.find(entry.accountId), entry, after, amount);
        } else if (expense) {
            move(span.find(entry.accountId), entry, after, -amount);
        } else if (entry.type == operation_type::transfer) {
            if (entry.toAccountId)
                move(span.find(*entry.toAccountId), entry, after, amount);
            move(span.find(entry.accountId), entry, after, -amount);
        }
        // A deposit moves opposite to the account: an expense of 300 tied to a deposit takes 300
        // from the account and puts 300 into the deposit, and an income does the reverse.
        if (entry.depositId && (income || expense))
            move(span.find(*entry.depositId), entry, after, expense ? amount : -amount);
    }
    return spanTotals(span);
}

// The same over the snapshot's numbers: accounts by position, days as YYYYMMDD.
std::vector<qint64> spanBalances(const QList<Account>& accounts, const ReconciliationSpan& range,
                                 const LedgerSnapshot& ledger, const QList<BalanceFact>& facts) {
    SpanStates span = spanStates(accounts, range, facts);
    // One lookup per ledger account replaces a hash lookup per row. The pointers hold because
    // span.states is not resized after this point.
    std::vector<SpanAccount*> stateAt(ledger.accounts().size(), nullptr);
    for (size_t k = 0; k < stateAt.size(); ++k)
        stateAt[k] = span.find(ledger.accounts()[k].id);
    std::vector<qint32> anchorDay(span.states.size(), -1);
    for (size_t i = 0; i < span.states.size(); ++i)
        if (span.states[i].anchor)
            anchorDay[i] = LedgerSnapshot::dayNumber(span.states[i].anchor->day);
    const qint32 first = LedgerSnapshot::dayNumber(span.first);
    const qint32 end = LedgerSnapshot::dayNumber(range.end);
    const auto move = [&](qint32 account, qint32 day, bool afterStart, qint64 delta) {
        // account is a position in the ledger, not in accounts. The list position that anchorDay
        // needs comes from the distance of the state to the start of span.states.
        SpanAccount* state = account < 0 ? nullptr : stateAt[size_t(account)];
        if (!state)
            return;
        if (afterStart) {
            state->after = addMinor(state->after, delta);
        } else if (!state->anchor || anchorDay[size_t(state - span.states.data())] < day) {
            state->atStart = addMinor(state->atStart, delta);
        }
    };
    for (const LedgerRow& row : ledger.rows()) {
        if (row.isVoided() || row.amountMinor <= 0 || row.day > end)
            continue;
        const bool after = first < row.day;
        const qint64 amount = row.amountMinor;
        const bool income = row.kind == OperationKind::income;
        const bool expense = row.kind == OperationKind::expense;
        if (income) {
            move(row.account, row.day, after, amount);
        } else if (expense) {
            move(row.account, row.day, after, -amount);
        } else if (row.kind == OperationKind::transfer) {
            move(row.toAccount, row.day, after, amount);
            move(row.account, row.day, after, -amount);
        }
        if (income || expense)
            move(row.deposit, row.day, after, expense ? amount : -amount);
    }
    return spanTotals(span);
}

// Entries is either the entry list or the ledger snapshot, and its type picks the spanBalances
// overload, so both public forms share the filter and the order.
template <typename Entries>
QList<ReconciliationLine> linesOf(const QList<Account>& accounts, const ReconciliationSpan& span,
                                  const Entries& entries, const QList<BalanceFact>& facts,
                                  const DayFacts& endFacts) {
    QList<Account> shown;
    for (const Account& account : screenOrder(accounts))
        if (!account.archived)
            shown.append(account);
    const std::vector<qint64> balances = spanBalances(shown, span, entries, facts);

    QList<ReconciliationLine> lines;
    lines.reserve(shown.size());
    for (qsizetype i = 0; i < shown.size(); ++i) {
        ReconciliationLine line{shown[i], balances[size_t(i)], std::nullopt, {}};
        // The end day's fact fills only the actual amount and the comment. A line without a fact
        // keeps an empty actual amount, which differs from a fact of zero.
        if (const auto fact = endFacts.constFind(shown[i].id); fact != endFacts.constEnd()) {
            line.actualMinor = fact->actualMinor;
            line.comment = fact->comment;
        }
        lines.append(std::move(line));
    }
    return lines;
}

} // namespace

qint64 reconciliationPeriodBalance(const QString& accountId, const QString& end,
                                   const QList<LedgerEntry>& entries, const QList<BalanceFact>& facts,
                                   qint64 openingMinor, const QString& start) {
    // Only the id and the opening amount matter to spanBalances, so a bare account is enough. An
    // archived account gets an answer here too, since the archived filter sits in linesOf.
    Account account;
    account.id = accountId;
    account.openingMinor = openingMinor;
    return spanBalances({account}, {start, end}, entries, facts).front();
}

QList<ReconciliationLine> reconciliationLines(const QList<Account>& accounts, const ReconciliationSpan& span,
                                              const QList<LedgerEntry>& entries,
                                              const QList<BalanceFact>& facts, const DayFacts& endFacts) {
    return linesOf(accounts, span, entries, facts, endFacts);
}

QList<ReconciliationLine> reconciliationLines(const QList<Account>& accounts, const ReconciliationSpan& span,
                                              const LedgerSnapshot& ledger, const QList<BalanceFact>& facts,
                                              const DayFacts& endFacts) {
    return linesOf(accounts, span, ledger, facts, endFacts);
}

std::optional<ReconciliationGap> reconciliationGap(std::optional<qint64> actualMinor, qint64 computedMinor) {
    if (!actualMinor)
        return std::nullopt;
    if (*actualMinor == computedMinor)
        return ReconciliationGap{ReconciliationKind::none, 0};
    // The smaller amount is subtracted from the larger, so the gap is never negative: an actual
    // 800 against a computed 1000 is a shortage of 200.
    const bool shortage = *actualMinor < computedMinor;
    qint64 gap = 0;
    // Facts take any amount, so the difference may leave the 64-bit range; it is then held at its end.
    if (qSubOverflow(shortage ? computedMinor : *actualMinor, shortage ? *actualMinor : computedMinor, &gap))
        gap = std::numeric_limits<qint64>::max();
    return ReconciliationGap{shortage ? ReconciliationKind::shortage : ReconciliationKind::surplus, gap};
}

QString reconciliationStatus(std::optional<qint64> actualMinor, qint64 computedMinor,
                             const QString& currencyCode) {
    const std::optional<ReconciliationGap> gap = reconciliationGap(actualMinor, computedMinor);
    if (!gap)
        return QStringLiteral("факт не внесён");
    switch (gap->kind) {
    case ReconciliationKind::none:
        return QStringLiteral("Нет расхождения");
    case ReconciliationKind::shortage:
        return QStringLiteral("Недостача ") + formatAccountMoney(gap->amountMinor, currencyCode);
    case ReconciliationKind::surplus:
        break;
    }
    return QStringLiteral("Избыток ") + formatAccountMoney(gap->amountMinor, currencyCode);
}

std::optional<QString> reconciliationPeriodError(const QString& start, const QString& end) {
    if (end < start)
        return QStringLiteral("Дата конца раньше даты начала");
    const std::optional<QDate> first = dateFromIso(start);
    const std::optional<QDate> last = dateFromIso(end);
    // Both ends count, so 2023-01-01 to 2024-01-01 is 366 days and passes, while an end of
    // 2024-01-02 makes 367 and is refused.
    if (first && last && first->daysTo(*last) + 1 > 366)
        return QStringLiteral("Период не длиннее года");
    return std::nullopt;
}

} // namespace vovavev
