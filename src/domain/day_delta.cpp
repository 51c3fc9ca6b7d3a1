/*
 * Groups operations by day and works out the net spending of a day per currency. groupVisibleDays
 * first collects the operations, then calls dayDeltas on the finished groups.
 */
#include "domain/day_delta.h"

#include "core/money.h"

#include <QHash>
#include <algorithm>

namespace vovavev {

namespace {

bool deltaLess(const DayDelta& a, const DayDelta& b) {
    const bool aRouble = a.currencyCode == u"RUB";
    const bool bRouble = b.currencyCode == u"RUB";
    if (aRouble != bRouble)
        return aRouble;
    return a.currencyCode < b.currencyCode;
}

} // namespace

QList<DayDelta> dayDeltas(const QList<Operation>& operations) {
    // A day holds few currencies, so a linear look-up beats hashing.
    QList<DayDelta> deltas;
    for (const Operation& operation : operations) {
        auto it = std::find_if(deltas.begin(), deltas.end(), [&](const DayDelta& delta) {
            return delta.currencyCode == operation.currencyCode;
        });
        if (it == deltas.end()) {
            // The currency is entered before the voided check, so a day with only voided
            // operations still shows it, with 0.
            deltas.append({operation.currencyCode, 0});
            it = deltas.end() - 1;
        }
        if (operation.isVoided())
            continue;
        // Spending counts as positive: an expense of 500 and an income of 200 give 300. Other
        // types leave the amount alone.
        if (operation.type == operation_type::expense)
            it->amountMinor = addMinor(it->amountMinor, operation.amountMinor);
        else if (operation.type == operation_type::income)
            it->amountMinor = subtractMinor(it->amountMinor, operation.amountMinor);
    }
    std::sort(deltas.begin(), deltas.end(), deltaLess);
    return deltas;
}

QList<DayGroup> groupVisibleDays(const QList<Operation>& operations) {
    QList<DayGroup> groups;
    QHash<QString, qsizetype> groupOfDay;
    for (const Operation& operation : operations) {
        auto found = groupOfDay.constFind(operation.happenedOn);
        if (found == groupOfDay.constEnd()) {
            // Positions are stored rather than pointers, because appending a group may move the
            // others in memory. Groups keep the order in which their days first appear.
            found = groupOfDay.insert(operation.happenedOn, groups.size());
            groups.append(DayGroup{operation.happenedOn, {}, {}});
        }
        groups[*found].operations.append(operation);
    }
    for (DayGroup& group : groups)
        group.deltas = dayDeltas(group.operations);
    return groups;
}

} // namespace vovavev
