#pragma once

#include "domain/plan_task.h"

#include <QString>
#include <optional>

namespace vovavev {

// The schedule columns that tasks and planned payments share: the same names in both tables, in their
// values to store, and in their rows.

// The schedule of values to be stored; an empty end day is no end.
template <typename Values> PlanSchedule scheduleOfValues(const Values& values) {
    const bool ends = values.endOn && !values.endOn->isEmpty();
    return {values.schedule, values.startOn,    ends ? values.endOn : std::nullopt,
            values.weekdays, values.dayOfMonth, values.lastDayOfMonth};
}

// The schedule of a stored row.
template <typename Row> PlanSchedule scheduleOfRow(const Row& row) {
    return {row.schedule,
            row.startOn,
            row.endOn,
            parseWeekdays(row.weekdays),
            row.dayOfMonth ? std::optional<int>(int(*row.dayOfMonth)) : std::nullopt,
            row.lastDayOfMonth};
}

// A checked schedule into a change record: the weekdays only for a weekly schedule, the month day only
// for a monthly one on a day, the last-day flag only for a monthly one.
template <typename Companion> void setScheduleColumns(Companion& fields, const PlanSchedule& schedule) {
    const bool weekly = schedule.schedule == plan_schedule::weekly;
    const bool monthly = schedule.schedule == plan_schedule::monthly;
    fields.schedule = schedule.schedule;
    fields.startOn = schedule.startOn;
    fields.endOn = schedule.endOn;
    fields.weekdays = weekly ? std::optional<QString>(joinWeekdays(schedule.weekdays)) : std::nullopt;
    fields.dayOfMonth =
        monthly && !schedule.lastDayOfMonth ? std::optional<qint64>(*schedule.dayOfMonth) : std::nullopt;
    fields.lastDayOfMonth = monthly && schedule.lastDayOfMonth;
}

} // namespace vovavev
