#include "domain/operation_query.h"

#include "domain/text_match.h"

#include <QDate>

namespace vovavev {

namespace {

QString isoDayOf(int year, int month, int day) {
    return QString::asprintf("%04d-%02d-%02d", year, month, day);
}

// Year and month of a YYYY-MM-DD (or YYYY-MM) text.
std::pair<int, int> yearMonthOf(const QString& day) {
    const QStringView view(day);
    const qsizetype dash = view.indexOf(u'-');
    if (dash < 0)
        return {view.toInt(), 1};
    const qsizetype secondDash = view.indexOf(u'-', dash + 1);
    const QStringView month = secondDash < 0 ? view.mid(dash + 1) : view.mid(dash + 1, secondDash - dash - 1);
    return {view.first(dash).toInt(), month.toInt()};
}

DateRange wholeMonth(int year, int month) {
    // QDate has no year 0; its month lengths equal those of 2000 (both leap years).
    const int days = QDate(year == 0 ? 2000 : year, month, 1).daysInMonth();
    return {isoDayOf(year, month, 1), isoDayOf(year, month, days)};
}

// Everything selectOperations needs, worked out once per call rather than per operation.
struct Matcher {
    const OperationSelection& selection;
    QString needle;
    std::optional<DateRange> range;

    explicit Matcher(const OperationSelection& s)
        : selection(s), needle(s.query.trimmed().toLower()), range(selectionRange(s)) {}

    bool matchesEverything() const {
        return !selection.amountMinor && needle.isEmpty() && !selection.type && !selection.accountId &&
               !selection.categoryId && !range;
    }

    bool operator()(const Operation& operation) const {
        if (selection.amountMinor) {
            if (operation.amountMinor != *selection.amountMinor)
                return false;
        } else if (!needle.isEmpty()) {
            if (!lowerCasedContains(operation.description, needle) &&
                !lowerCasedContains(operation.categoryName, needle))
                return false;
        }
        if (selection.type && operation.type != *selection.type)
            return false;
        if (selection.accountId) {
            const QString& account = *selection.accountId;
            if (operation.accountId != account && operation.toAccountId != account &&
                operation.depositId != account)
                return false;
        }
        if (selection.categoryId && operation.categoryId != *selection.categoryId)
            return false;
        if (range && !range->contains(operation.happenedOn))
            return false;
        return true;
    }
};

} // namespace

size_t qHash(const OperationPageQuery& query, size_t seed) {
    return qHashMulti(seed, query.page, query.selection);
}

std::optional<DateRange> selectionRange(const OperationSelection& selection) {
    switch (selection.period) {
    case OperationPeriod::all:
        return std::nullopt;
    case OperationPeriod::thisMonth:
        return monthRange(selection.today);
    case OperationPeriod::lastMonth:
        return previousMonthRange(selection.today);
    case OperationPeriod::custom:
        if (selection.from && selection.to && !periodProblem(*selection.from, *selection.to))
            return DateRange{*selection.from, *selection.to};
        return std::nullopt;
    }
    return std::nullopt;
}

QList<Operation> selectOperations(const QList<Operation>& operations, const OperationSelection& selection) {
    const Matcher matches(selection);
    // The unfiltered list is the common case; share it rather than copy it.
    if (matches.matchesEverything())
        return operations;
    QList<Operation> result;
    for (const Operation& operation : operations)
        if (matches(operation))
            result.append(operation);
    return result;
}

bool operationSelected(const Operation& operation, const OperationSelection& selection) {
    return Matcher(selection)(operation);
}

std::optional<PeriodProblem> periodProblem(const QString& from, const QString& to) {
    if (to < from)
        return PeriodProblem::endBeforeStart;
    const QDate first = QDate::fromString(from, Qt::ISODate);
    const QDate last = QDate::fromString(to, Qt::ISODate);
    if (first.isValid() && last.isValid() && first.daysTo(last) + 1 >= 367)
        return PeriodProblem::tooLong;
    return std::nullopt;
}

DateRange monthRange(const QString& day) {
    const auto [year, month] = yearMonthOf(day);
    return wholeMonth(year, month);
}

DateRange previousMonthRange(const QString& day) {
    const auto [year, month] = yearMonthOf(day);
    return month <= 1 ? wholeMonth(year - 1, 12) : wholeMonth(year, month - 1);
}

int pageIndexForDay(const QList<Operation>& operations, const QString& day) {
    for (qsizetype i = 0; i < operations.size(); ++i)
        if (operations[i].happenedOn == day)
            return int(i / recordPageSize);
    return 0;
}

} // namespace vovavev
