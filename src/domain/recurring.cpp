/*
 * Turns a monthly or weekly rule into calendar days and walks them to find the next or the due
 * ones. The public functions that take a schedule check it first and only then pass a QDate to
 * firstOnOrAfter and step, which read the optional fields without a test. nextUnprocessedDate and
 * dueOccurrenceDates walk from startOn and skip the days in handledDays, which have to be written
 * as isoDay writes them to be found.
 */
#include "domain/recurring.h"

#include "core/calendar_date.h"

#include <QDate>
#include <stdexcept>

namespace vovavev {

namespace {

// Bounds one run even for a rule whose start lies decades back.
constexpr int kMaxScheduleSteps = 20000;
// Counts the days returned, while kMaxScheduleSteps counts the days walked, handled ones included.
constexpr qsizetype kMaxDueDays = 366;

QDate firstOfNextMonth(const QDate& date) {
    return QDate(date.year(), date.month(), 1).addMonths(1);
}

// Both helpers expect a valid schedule.
QDate firstOnOrAfter(const RecurrenceSchedule& schedule, const QDate& day) {
    // For a Monday rule (1) asked about a Wednesday (3), (1 - 3 + 7) % 7 is 5 days ahead; on the
    // weekday itself it is 0 and the day is returned unchanged.
    if (schedule.frequency == recurrence_frequency::weekly)
        return day.addDays((*schedule.weekday - day.dayOfWeek() + 7) % 7);
    if (schedule.lastDayOfMonth)
        return QDate(day.year(), day.month(), day.daysInMonth());
    // A rule for day 15 asked from 20 March finds 15 March already past and goes on to 15 April.
    const QDate sameMonth(day.year(), day.month(), *schedule.dayOfMonth);
    if (sameMonth >= day)
        return sameMonth;
    const QDate next = firstOfNextMonth(day);
    return QDate(next.year(), next.month(), *schedule.dayOfMonth);
}

QDate step(const RecurrenceSchedule& schedule, const QDate& day) {
    if (schedule.frequency == recurrence_frequency::weekly)
        return day.addDays(7);
    // The length is read afresh from each month, so a last-day rule goes from 31 January 2024 to
    // 29 February and then to 31 March, not to 29 March.
    const QDate next = firstOfNextMonth(day);
    return QDate(next.year(), next.month(),
                 schedule.lastDayOfMonth ? next.daysInMonth() : *schedule.dayOfMonth);
}

} // namespace

bool scheduleIsValid(const RecurrenceSchedule& schedule) {
    if (!isIsoDay(schedule.startOn))
        return false;
    if (schedule.frequency == recurrence_frequency::monthly) {
        if (schedule.weekday)
            return false;
        if (schedule.lastDayOfMonth)
            return !schedule.dayOfMonth;
        // Day 28 is the last one that every month has, so the dates built from it in
        // firstOnOrAfter and step exist in any month.
        return schedule.dayOfMonth && *schedule.dayOfMonth >= 1 && *schedule.dayOfMonth <= 28;
    }
    if (schedule.frequency == recurrence_frequency::weekly)
        return schedule.weekday && *schedule.weekday >= 1 && *schedule.weekday <= 7 && !schedule.dayOfMonth &&
               !schedule.lastDayOfMonth;
    return false;
}

QString firstOccurrenceOnOrAfter(const RecurrenceSchedule& schedule, const QString& day) {
    const auto date = dateFromIso(day);
    if (!date || !scheduleIsValid(schedule))
        return {};
    return isoDay(firstOnOrAfter(schedule, *date));
}

QString stepOccurrence(const RecurrenceSchedule& schedule, const QString& day) {
    const auto date = dateFromIso(day);
    if (!date || !scheduleIsValid(schedule))
        return {};
    return isoDay(step(schedule, *date));
}

QString nextUnprocessedDate(const QSet<QString>& handledDays, const RecurrenceSchedule& schedule) {
    if (!scheduleIsValid(schedule))
        throw std::invalid_argument("schedule");
    QDate day = firstOnOrAfter(schedule, *dateFromIso(schedule.startOn));
    QString iso = isoDay(day);
    for (int steps = 0; steps < kMaxScheduleSteps && handledDays.contains(iso); ++steps) {
        day = step(schedule, day);
        iso = isoDay(day);
    }
    return iso;
}

QList<QString> dueOccurrenceDates(const QSet<QString>& handledDays, const RecurrenceSchedule& schedule,
                                  const QString& today) {
    const auto last = dateFromIso(today);
    if (!last || !scheduleIsValid(schedule))
        return {};
    QList<QString> due;
    QDate day = firstOnOrAfter(schedule, *dateFromIso(schedule.startOn));
    for (int visited = 0; day <= *last && visited < kMaxScheduleSteps; ++visited, day = step(schedule, day)) {
        const QString iso = isoDay(day);
        if (handledDays.contains(iso))
            continue;
        due.append(iso);
        if (due.size() == kMaxDueDays)
            break;
    }
    return due;
}

bool skipIsAvailable(bool nextAlreadyCreated, const QString& nextOn, const QString& today) {
    return !nextAlreadyCreated && nextOn > today;
}

} // namespace vovavev
