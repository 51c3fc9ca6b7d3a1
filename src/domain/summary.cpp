/*
 * Turns the operations of a day range into lines grouped by account, with income and expense sums
 * per account and per currency. The two summarySheetOf overloads gather accounts and SummarySource
 * values, one from Operation objects and one from snapshot rows, and pass them to summarySheet.
 * There the lines are placed under their accounts, sorted and summed, and the currency totals are
 * then built from the finished account sheets. summaryPageSlots flattens such a sheet for paging.
 * No state is kept between calls.
 */
#include "domain/summary.h"

#include "domain/balance.h"
#include "domain/ledger_snapshot.h"

#include <QHash>
#include <algorithm>

namespace vovavev {

SummarySource summarySourceOf(const Operation& operation) {
    return {operation.id,          operation.type,         operation.accountId,
            operation.depositId,   operation.categoryName, operation.description,
            operation.amountMinor, operation.happenedOn,   operation.happenedMinute,
            operation.isVoided()};
}

bool SummarySheet::isEmpty() const {
    return std::all_of(accounts.begin(), accounts.end(),
                       [](const SummaryAccountSheet& sheet) { return sheet.lines.isEmpty(); });
}

SummarySheet summarySheet(const QList<Account>& accounts, const QString& to,
                          const QList<SummarySource>& sources, const QString& from) {
    const QList<Account> ordered = screenOrder(accounts);
    QHash<QString, qsizetype> indexOf;
    indexOf.reserve(ordered.size());
    // Runs backwards because QHash::insert replaces an earlier value: ids a, b, a write a=2, b=1,
    // a=0, so the lines go to index 0 and the second a stays without lines.
    for (qsizetype i = ordered.size() - 1; i >= 0; --i)
        indexOf.insert(ordered[i].id, i); // a repeated id keeps its first place
    // Parallel to `ordered`: the positions stored in indexOf are valid in both lists.
    QList<QList<SummaryLine>> lines(ordered.size());

    // The account id is passed apart from the source because a top-up is also listed under its
    // deposit. An id outside `accounts` drops only that line, so a top-up of an unlisted deposit
    // still shows on the paying account.
    const auto add = [&](const QString& accountId, const SummarySource& source, SummaryMark mark, bool income,
                         bool expense) {
        const auto found = indexOf.constFind(accountId);
        if (found == indexOf.cend())
            return;
        // A missing minute becomes 0, so such a line sorts as if it happened at midnight.
        lines[*found].append({source.id, accountId, source.happenedOn, source.happenedMinute.value_or(0),
                              source.categoryName, source.description, source.amountMinor, mark, income,
                              expense});
    };
    for (const SummarySource& source : sources) {
        // Days are compared as text, which matches calendar order only for a fixed-width form such
        // as ISO. When `from` is after `to`, nothing passes.
        if (source.voided || source.happenedOn < from || to < source.happenedOn)
            continue;
        const bool expense = source.type == operation_type::expense;
        if (!expense && source.type != operation_type::income)
            continue;
        // A top-up of 500 gives two lines: the paying account counts 500 as expense, the deposit
        // shows 500 but adds nothing to its sums. A withdrawal gives one line, counted as income
        // of source.accountId.
        if (source.depositId && expense) {
            add(source.accountId, source, SummaryMark::topUp, false, true);
            add(*source.depositId, source, SummaryMark::topUp, false, false);
        } else if (source.depositId) {
            add(source.accountId, source, SummaryMark::withdrawal, true, false);
        } else {
            add(source.accountId, source, SummaryMark::none, !expense, expense);
        }
    }

    SummarySheet sheet;
    for (qsizetype i = 0; i < ordered.size(); ++i) {
        QList<SummaryLine>& own = lines[i];
        if (ordered[i].archived && own.isEmpty())
            continue;
        // std::sort is not stable, so the operation id settles lines of the same day and minute
        // and keeps their order the same from call to call.
        std::sort(own.begin(), own.end(), [](const SummaryLine& a, const SummaryLine& b) {
            if (a.day != b.day)
                return a.day < b.day;
            if (a.minute != b.minute)
                return a.minute < b.minute;
            return a.operationId < b.operationId;
        });
        SummaryAccountSheet account{ordered[i], own, 0, 0};
        for (const SummaryLine& line : own) {
            if (line.countsAsIncome)
                addToSum(account.incomeMinor, line.amountMinor);
            if (line.countsAsExpense)
                addToSum(account.expenseMinor, line.amountMinor);
        }
        sheet.accounts.append(std::move(account));
    }

    // Codes come from the sheets that were kept, so an archived account skipped above brings in no
    // currency, and a currency total has at least one sheet.
    QStringList codes;
    for (const SummaryAccountSheet& account : sheet.accounts)
        if (!codes.contains(account.account.currencyCode))
            codes.append(account.account.currencyCode);
    // RUB goes first, the rest by code: EUR, RUB, USD becomes RUB, EUR, USD. When exactly one side
    // is RUB, that side is the smaller one.
    std::sort(codes.begin(), codes.end(), [](const QString& a, const QString& b) {
        const bool aRub = a == QLatin1String("RUB");
        if (aRub != (b == QLatin1String("RUB")))
            return aRub;
        return a < b;
    });
    for (const QString& code : codes) {
        SummaryCurrencyTotal total{code, {}, 0, 0};
        for (const SummaryAccountSheet& account : sheet.accounts) {
            if (account.account.currencyCode != code)
                continue;
            total.sheets.append(account);
            total.incomeMinor = sumPlus(total.incomeMinor, account.incomeMinor);
            total.expenseMinor = sumPlus(total.expenseMinor, account.expenseMinor);
        }
        sheet.currencies.append(std::move(total));
    }
    return sheet;
}

// An account with three lines and one without lines give four slots, in sheet order; the empty
// account keeps a slot so that it still appears on a page.
QList<SummarySlot> summaryPageSlots(const SummarySheet& sheet) {
    QList<SummarySlot> result;
    for (const SummaryAccountSheet& account : sheet.accounts) {
        if (account.lines.isEmpty()) {
            result.append({account.account.id, std::nullopt});
            continue;
        }
        for (const SummaryLine& line : account.lines)
            result.append({account.account.id, line});
    }
    return result;
}

SummarySheet summarySheetOf(const QList<AccountBalance>& balances, const QList<Operation>& operations,
                            const QString& from, const QString& to) {
    QList<Account> accounts;
    accounts.reserve(balances.size());
    for (const AccountBalance& balance : balances)
        accounts.append(balance.account);
    QList<SummarySource> sources;
    // summarySheet checks the range again; filtering here spares copying the texts of operations
    // outside it.
    for (const Operation& operation : operations)
        if (from <= operation.happenedOn && operation.happenedOn <= to)
            sources.append(summarySourceOf(operation));
    return summarySheet(accounts, to, sources, from);
}

SummarySheet summarySheetOf(const QList<AccountBalance>& balances, const LedgerSnapshot& snapshot,
                            const QString& from, const QString& to) {
    QList<Account> accounts;
    accounts.reserve(balances.size());
    for (const AccountBalance& balance : balances)
        accounts.append(balance.account);
    // Rows are filtered by integer day number, before their texts are fetched; the text comparison
    // in summarySheet then runs on the remaining rows only.
    const qint32 first = LedgerSnapshot::dayNumber(from);
    const qint32 last = LedgerSnapshot::dayNumber(to);
    QList<SummarySource> sources;
    for (qsizetype i = 0; i < snapshot.size(); ++i) {
        const LedgerRow& row = snapshot.row(i);
        if (row.day < first || row.day > last)
            continue;
        const qint32 category = row.category;
        const QString* deposit = snapshot.depositId(i);
        // The negative check must come first, since the cast to size_t would turn -1 into a huge
        // index. A negative or unknown category gives an empty name, and a negative minute means
        // no minute.
        sources.append({snapshot.id(i), snapshot.type(i), snapshot.accountId(i),
                        deposit ? std::optional<QString>(*deposit) : std::nullopt,
                        category < 0 || !snapshot.categories()[size_t(category)].known
                            ? QString()
                            : snapshot.categories()[size_t(category)].name,
                        snapshot.description(i), row.amountMinor, snapshot.dayText(i),
                        row.minute < 0 ? std::nullopt : std::optional<int>(row.minute), row.isVoided()});
    }
    return summarySheet(accounts, to, sources, from);
}

} // namespace vovavev
