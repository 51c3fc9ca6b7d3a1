#pragma once

#include "core/calendar_date.h"
#include "domain/ledger_snapshot.h"
#include "domain/operation.h"
#include "domain/page_window.h"

#include <QList>
#include <QString>
#include <optional>

namespace vovavev {

enum class PeriodProblem { endBeforeStart, tooLong };

// Key of one cached page of the operation list.
struct OperationPageQuery {
    int page = 0;
    OperationSelection selection;

    bool operator==(const OperationPageQuery&) const = default;
};

size_t qHash(const OperationPageQuery& query, size_t seed = 0);

// The operations the selection matches, in the given order.
QList<Operation> selectOperations(const QList<Operation>& operations, const OperationSelection& selection);

// Whether one operation passes the selection (the same test as selectOperations; for single checks).
bool operationSelected(const Operation& operation, const OperationSelection& selection);

// The day range the selection's period gives, or none for all days (and for an invalid custom period).
std::optional<DateRange> selectionRange(const OperationSelection& selection);

// A reversed custom period, or one of 367 days or more counting both ends.
std::optional<PeriodProblem> periodProblem(const QString& from, const QString& to);

// First and last day of the month of `day`, and of the month before it.
DateRange monthRange(const QString& day);
DateRange previousMonthRange(const QString& day);

// The page holding the first operation of `day`, or 0 when no operation has that day.
int pageIndexForDay(const QList<Operation>& operations, const QString& day);

// The same over a ledger snapshot, without making records of more than the page shows: the rows the
// selection matches (positions in display order), one page of them, and the page of a day among them.
std::vector<qint32> selectRows(const LedgerSnapshot& ledger, const OperationSelection& selection);
RecordPage<Operation> selectPage(const LedgerSnapshot& ledger, const OperationPageQuery& query);
int pageIndexForDay(const LedgerSnapshot& ledger, const OperationSelection& selection, const QString& day);

} // namespace vovavev
