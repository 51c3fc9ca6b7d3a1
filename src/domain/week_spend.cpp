/*
 * Groups the live expenses by currency, sums each group in full and keeps its leading entries as
 * ranked by largerFirst.
 */
#include "domain/week_spend.h"

#include "core/money.h"
#include "domain/operation.h"

#include <QMap>
#include <QtNumeric>
#include <algorithm>
#include <limits>

namespace vovavev {

namespace {

// The id makes the order total for entries with different ids, so equal amounts at the same minute
// do not change places between calls.
bool largerFirst(const WeekExpense& a, const WeekExpense& b) {
    if (a.amountMinor != b.amountMinor)
        return a.amountMinor > b.amountMinor;
    if (a.happenedOn != b.happenedOn)
        return a.happenedOn > b.happenedOn;
    if (a.happenedMinute != b.happenedMinute)
        return a.happenedMinute > b.happenedMinute;
    return a.id < b.id;
}

} // namespace

QList<WeekCurrencySpend> weekSpendOf(const QList<WeekExpense>& expenses) {
    QMap<QString, QList<WeekExpense>> byCurrency; // ordered by code
    for (const WeekExpense& expense : expenses)
        if (expense.type == operation_type::expense && !expense.voided && !expense.deleted)
            byCurrency[expense.currencyCode].append(expense);

    QList<WeekCurrencySpend> spends;
    for (auto it = byCurrency.begin(); it != byCurrency.end(); ++it) {
        QList<WeekExpense>& group = it.value();
        WeekCurrencySpend spend{it.key(), 0, {}};
        for (const WeekExpense& expense : group)
            spend.totalMinor = addMinor(spend.totalMinor, expense.amountMinor);
        // The middle iterator of partial_sort must stay inside the group, so a group of two keeps
        // two. Groups are created only by an append and are therefore not empty. The sort reorders
        // the group, which is harmless because the total is already summed.
        const qsizetype kept = std::min<qsizetype>(3, group.size());
        std::partial_sort(group.begin(), group.begin() + kept, group.end(), largerFirst);
        spend.largest = group.first(kept);
        spends.append(std::move(spend));
    }
    return spends;
}

} // namespace vovavev
