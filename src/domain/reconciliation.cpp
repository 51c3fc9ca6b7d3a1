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

// The span balances of `accounts` in one pass over the facts and one over the entries.
std::vector<qint64> spanBalances(const QList<Account>& accounts, const ReconciliationSpan& span,
                                 const QList<LedgerEntry>& entries, const QList<BalanceFact>& facts) {
    const bool severalDays = span.start < span.end;
    // A single day is the balance at the end of that day.
    const QString& first = severalDays ? span.start : span.end;

    QHash<QStringView, qsizetype> indexOf;
    indexOf.reserve(accounts.size());
    std::vector<SpanAccount> states(size_t(accounts.size()));
    for (qsizetype i = 0; i < accounts.size(); ++i) {
        indexOf.insert(accounts[i].id, i);
        states[size_t(i)].atStart = accounts[i].openingMinor;
    }
    const auto find = [&](QStringView id) -> SpanAccount* {
        const auto found = indexOf.constFind(id);
        return found == indexOf.constEnd() ? nullptr : &states[size_t(*found)];
    };

    for (const BalanceFact& fact : facts) {
        if (fact.deletedAt)
            continue;
        SpanAccount* state = find(fact.accountId);
        if (!state)
            continue;
        if (fact.day < first) {
            if (!state->anchor || state->anchor->day < fact.day)
                state->anchor = &fact;
        } else if (severalDays && fact.day == first) {
            state->startFact = &fact; // the last one read wins
        }
    }
    for (SpanAccount& state : states)
        if (state.anchor)
            state.atStart = state.anchor->actualMinor;

    const auto move = [&](SpanAccount* state, const LedgerEntry& entry, bool afterStart, qint64 delta) {
        if (!state)
            return;
        if (afterStart) {
            state->after = addMinor(state->after, delta);
        } else if (!state->anchor || compareText(state->anchor->day, entry.happenedOn) < 0) {
            state->atStart = addMinor(state->atStart, delta);
        }
    };
    for (const LedgerEntry& entry : entries) {
        if (entry.deletedAt || entry.voidedAt || entry.amountMinor <= 0 || compareText(span.end, entry.happenedOn) < 0)
            continue;
        const bool after = compareText(first, entry.happenedOn) < 0; // only possible over several days
        const qint64 amount = entry.amountMinor;
        const bool income = entry.type == operation_type::income;
        const bool expense = !income && entry.type == operation_type::expense;
        if (income) {
            move(find(entry.accountId), entry, after, amount);
        } else if (expense) {
            move(find(entry.accountId), entry, after, -amount);
        } else if (entry.type == operation_type::transfer) {
            if (entry.toAccountId)
                move(find(*entry.toAccountId), entry, after, amount);
            move(find(entry.accountId), entry, after, -amount);
        }
        if (entry.depositId && (income || expense))
            move(find(*entry.depositId), entry, after, expense ? amount : -amount);
    }

    std::vector<qint64> balances;
    balances.reserve(states.size());
    for (const SpanAccount& state : states) {
        qint64 balance = state.startFact ? state.startFact->actualMinor : state.atStart;
        balance = addMinor(balance, state.after);
        balances.push_back(balance);
    }
    return balances;
}

} // namespace

qint64 reconciliationPeriodBalance(const QString& accountId, const QString& end, const QList<LedgerEntry>& entries,
                                   const QList<BalanceFact>& facts, qint64 openingMinor, const QString& start) {
    Account account;
    account.id = accountId;
    account.openingMinor = openingMinor;
    return spanBalances({account}, {start, end}, entries, facts).front();
}

QList<ReconciliationLine> reconciliationLines(const QList<Account>& accounts, const ReconciliationSpan& span,
                                              const QList<LedgerEntry>& entries, const QList<BalanceFact>& facts,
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
        if (const auto fact = endFacts.constFind(shown[i].id); fact != endFacts.constEnd()) {
            line.actualMinor = fact->actualMinor;
            line.comment = fact->comment;
        }
        lines.append(std::move(line));
    }
    return lines;
}

std::optional<ReconciliationGap> reconciliationGap(std::optional<qint64> actualMinor, qint64 computedMinor) {
    if (!actualMinor)
        return std::nullopt;
    if (*actualMinor == computedMinor)
        return ReconciliationGap{ReconciliationKind::none, 0};
    const bool shortage = *actualMinor < computedMinor;
    qint64 gap = 0;
    // Facts take any amount, so the difference may leave the 64-bit range; it is then held at its end.
    if (qSubOverflow(shortage ? computedMinor : *actualMinor, shortage ? *actualMinor : computedMinor, &gap))
        gap = std::numeric_limits<qint64>::max();
    return ReconciliationGap{shortage ? ReconciliationKind::shortage : ReconciliationKind::surplus, gap};
}

QString reconciliationStatus(std::optional<qint64> actualMinor, qint64 computedMinor, const QString& currencyCode) {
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
    if (first && last && first->daysTo(*last) + 1 > 366)
        return QStringLiteral("Период не длиннее года");
    return std::nullopt;
}

} // namespace vovavev
