#pragma once

#include "domain/operation.h"

#include <QList>
#include <QString>

namespace vovavev {

// A day's expenses minus its incomes in one currency.
struct DayDelta {
    QString currencyCode;
    qint64 amountMinor = 0;

    bool operator==(const DayDelta&) const = default;
};

// The operations of one day on a page, in page order, with the day's deltas.
struct DayGroup {
    QString day;
    QList<Operation> operations;
    QList<DayDelta> deltas;

    bool operator==(const DayGroup&) const = default;
};

// Deltas of the given operations (of one day): every currency that occurs, "RUB" first, then by code.
QList<DayDelta> dayDeltas(const QList<Operation>& operations);

// Groups a page by day, in the order the days first appear.
QList<DayGroup> groupVisibleDays(const QList<Operation>& operations);

} // namespace vovavev
