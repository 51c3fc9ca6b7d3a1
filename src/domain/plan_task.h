#pragma once

#include <QDate>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

namespace vovavev {

namespace plan_schedule {
inline constexpr QLatin1String once{"once"};
inline constexpr QLatin1String daily{"daily"};
inline constexpr QLatin1String weekly{"weekly"};
inline constexpr QLatin1String monthly{"monthly"};
} // namespace plan_schedule

// When a task or a planned payment falls: once on startOn, or daily, on weekdays (1 = Monday ..
// 7 = Sunday) or monthly (day 1..28 or the last day) from startOn up to endOn (inclusive).
struct PlanSchedule {
    QString schedule;
    QString startOn;
    std::optional<QString> endOn{};
    QSet<int> weekdays{};
    std::optional<int> dayOfMonth{};
    bool lastDayOfMonth = false;

    bool operator==(const PlanSchedule&) const = default;
};

struct PlanTask {
    QString id;
    QString title;
    QString details;
    PlanSchedule when{};

    bool operator==(const PlanTask&) const = default;
};

// What happened to a task on one day: done, a comment, moved away (vacated) or moved here (pinned).
struct TaskDayMark {
    QString taskId;
    QString day;
    bool done = false;
    QString comment{};
    bool vacated = false;
    bool pinned = false;

    bool operator==(const TaskDayMark&) const = default;
};

// One task on the plan of a day.
struct PlanDayLine {
    QString taskId;
    QString title;
    QString details;
    bool done = false;
    QString comment;

    bool operator==(const PlanDayLine&) const = default;
};

struct PlanDayCounts {
    int doneCount = 0;
    int notDoneCount = 0;

    bool operator==(const PlanDayCounts&) const = default;
};

// Whether the schedule itself fires on the day (no carry-over). False for a text that is no day.
bool scheduleOccursOn(const PlanSchedule& schedule, const QString& day);

// A schedule read once, for testing many days in a row without parsing its texts again.
class ScheduleTest {
public:
    explicit ScheduleTest(const PlanSchedule& schedule);

    bool occursOn(const QDate& date) const;
    // The first day as a Julian day number; none when startOn is no day.
    std::optional<qint64> start() const { return m_start; }

private:
    enum class Kind { never, once, daily, weekly, monthly };

    Kind m_kind = Kind::never;
    std::optional<qint64> m_start;
    qint64 m_end = 0;
    unsigned m_weekdayMask = 0;
    int m_dayOfMonth = 0; // 0: none
    bool m_lastDayOfMonth = false;
};

// The Julian day number of a YYYY-MM-DD text naming a real date.
std::optional<qint64> planDayNumber(QStringView day);

// The field that a schedule to be stored breaks, or none: "startOn" (no day), "schedule" (no known
// schedule, or a month day or last-day flag on a schedule that is not monthly), "weekdays" (weekly
// without a weekday 1..7), "dayOfMonth" (monthly without a day 1..28, or with one and the last-day flag),
// "endOn" (no day, or before startOn). The end is checked before the shape when `endFirst` is set.
std::optional<QString> planScheduleRefusal(const PlanSchedule& schedule, bool endFirst = false);

// "1,3,5" as a set; pieces that are no weekday number are dropped.
QSet<int> parseWeekdays(const std::optional<QString>& text);
// The stored form: ascending numbers joined by commas.
QString joinWeekdays(const QSet<int>& weekdays);

// Whether the task is on the plan of the day: its schedule fires, it was moved there, or it was left
// undone on the day before; a day it was moved away from breaks the chain. `marks` may hold other tasks'.
bool taskShownOn(const QString& day, const QList<TaskDayMark>& marks, const PlanTask& task);

// The plan of a day: not done first, then by title and id.
QList<PlanDayLine> tasksForDay(const QString& day, const QList<TaskDayMark>& marks,
                               const QList<PlanTask>& tasks);

PlanDayCounts planDayCounts(const QList<PlanDayLine>& lines);

} // namespace vovavev
