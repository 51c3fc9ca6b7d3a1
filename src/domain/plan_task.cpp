/*
 * Decides on which days a schedule fires and which tasks stand on the plan of a day, carrying
 * undone tasks forward. Day texts become Julian day numbers, so days compare and subtract as
 * integers. A schedule is read once into a test, and a walk from the task's first day to the
 * wanted day combines that test with the task's marks. The single check and the day's list both
 * use this walk, after picking out the marks of the task concerned. Schedules are also checked
 * here before storing, under stricter rules than the test applies when reading them.
 */
#include "domain/plan_task.h"

#include "domain/operation.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace vovavev {

namespace {

// The walk from a task's first day gives up after this many days.
constexpr qint64 kMaxWalkDays = 20000;

// The pointer refers to the caller's mark list, which must outlive this entry.
struct DatedMark {
    qint64 day;
    const TaskDayMark* mark;
};

// Expects the marks of this task only and sorts them in place. Example: a task set once for day 10
// with a done mark on day 12 is shown on days 10, 11 and 12, and is gone on day 13.
bool shownOn(qint64 target, const PlanTask& task, std::vector<DatedMark>& marks) {
    const ScheduleTest schedule(task.when);
    if (!schedule.start())
        return false;
    // The sort must be stable: marks of one day keep their list order, which decides the one that
    // counts.
    std::stable_sort(marks.begin(), marks.end(),
                     [](const DatedMark& a, const DatedMark& b) { return a.day < b.day; });
    // The walk starts at the first day, or earlier at a day the task was moved to before it.
    qint64 start = *schedule.start();
    // In day order the first pinned mark is the earliest; earlier marks that are not pinned do not
    // move the start.
    for (const DatedMark& mark : marks) {
        if (mark.day >= start)
            break;
        if (mark.mark->pinned) {
            start = mark.day;
            break;
        }
    }
    if (target < start || target - start >= kMaxWalkDays)
        return false;
    // Marks before the start must be skipped, because the loop moves past a mark only when its day
    // equals the current one.
    auto next = std::lower_bound(marks.begin(), marks.end(), start,
                                 [](const DatedMark& m, qint64 day) { return m.day < day; });

    // Before the walk's first day nothing carries over.
    bool shown = false;
    bool done = true;
    for (qint64 day = start; day <= target; ++day) {
        const TaskDayMark* mark = nullptr;
        while (next != marks.end() && next->day == day)
            mark = (next++)->mark; // the last of several marks of one day counts
        // Leaving the day wins over a pin and over the schedule, and it clears the state so that
        // nothing carries to the next day.
        if (mark && mark->vacated) {
            shown = false;
            done = true;
            continue;
        }
        // Must be read before shown and done are overwritten, as both still describe the previous
        // day.
        const bool carried = shown && !done;
        shown = carried || (mark && mark->pinned) || schedule.occursOn(QDate::fromJulianDay(day));
        // A done mark has no effect on a day when the task is not shown.
        done = shown && mark && mark->done;
        // An undone task stays on every following day until a mark says otherwise: jump to that mark.
        if (shown && !done) {
            // Stops one day short because the loop adds one. With no mark left, day becomes the
            // target and the loop ends with shown still true.
            const qint64 nextMarkDay = next != marks.end() ? next->day : target + 1;
            day = std::min(nextMarkDay, target + 1) - 1;
        }
    }
    return shown;
}

// Marks whose day text is no real date are dropped.
std::vector<DatedMark> datedMarks(const QList<TaskDayMark>& marks, const QString& taskId) {
    std::vector<DatedMark> dated;
    for (const TaskDayMark& mark : marks)
        if (mark.taskId == taskId)
            if (const auto day = planDayNumber(mark.day))
                dated.push_back({*day, &mark});
    return dated;
}

} // namespace

std::optional<qint64> planDayNumber(QStringView day) {
    if (!calendarDayExists(day))
        return std::nullopt;
    const QDate date(day.mid(0, 4).toInt(), day.mid(5, 2).toInt(), day.mid(8, 2).toInt());
    if (!date.isValid())
        return std::nullopt;
    return date.toJulianDay();
}

// The kind stays never until a known schedule name is matched, so an unknown name never fires.
ScheduleTest::ScheduleTest(const PlanSchedule& schedule) {
    m_start = planDayNumber(schedule.startOn);
    m_end = std::numeric_limits<qint64>::max();
    // An empty end text counts as no end.
    if (schedule.endOn && !schedule.endOn->isEmpty()) {
        const auto end = planDayNumber(*schedule.endOn);
        if (!end)
            return; // an end that is no day: never
        m_end = *end;
    }
    if (schedule.schedule == plan_schedule::once) {
        m_kind = Kind::once;
    } else if (schedule.schedule == plan_schedule::daily) {
        m_kind = Kind::daily;
    } else if (schedule.schedule == plan_schedule::weekly) {
        m_kind = Kind::weekly;
        // Each weekday sets the bit of its own number: 1 and 3 give 2 + 8 = 10, and shifting 10
        // right by 3 leaves the lowest bit set, so Wednesday fires.
        for (const int weekday : schedule.weekdays)
            if (weekday >= 1 && weekday <= 7)
                m_weekdayMask |= 1u << weekday;
    } else if (schedule.schedule == plan_schedule::monthly) {
        m_kind = Kind::monthly;
        m_lastDayOfMonth = schedule.lastDayOfMonth;
        m_dayOfMonth = schedule.dayOfMonth.value_or(0);
    }
}

bool ScheduleTest::occursOn(const QDate& date) const {
    if (m_kind == Kind::never || !m_start || !date.isValid())
        return false;
    const qint64 day = date.toJulianDay();
    // An open end holds the largest number, so it needs no case of its own.
    if (day < *m_start || day > m_end)
        return false;
    switch (m_kind) {
    case Kind::once:
        return day == *m_start;
    case Kind::daily:
        return true;
    case Kind::weekly:
        return (m_weekdayMask >> date.dayOfWeek()) & 1u;
    case Kind::monthly:
        if (m_lastDayOfMonth)
            return date.day() == date.daysInMonth();
        return m_dayOfMonth != 0 && date.day() == m_dayOfMonth;
    case Kind::never:
        break;
    }
    return false;
}

bool scheduleOccursOn(const PlanSchedule& schedule, const QString& day) {
    const auto number = planDayNumber(day);
    return number && ScheduleTest(schedule).occursOn(QDate::fromJulianDay(*number));
}

std::optional<QString> planScheduleRefusal(const PlanSchedule& schedule, bool endFirst) {
    const auto start = planDayNumber(schedule.startOn);
    if (!start)
        return QStringLiteral("startOn");
    const QString& kind = schedule.schedule;
    if (kind != plan_schedule::once && kind != plan_schedule::daily && kind != plan_schedule::weekly &&
        kind != plan_schedule::monthly)
        return QStringLiteral("schedule");
    // Reads the start without testing it, so it may run only after the start has been accepted.
    const auto endRefusal = [&]() -> std::optional<QString> {
        if (!schedule.endOn)
            return std::nullopt;
        const auto end = planDayNumber(*schedule.endOn);
        if (!end || *end < *start)
            return QStringLiteral("endOn");
        return std::nullopt;
    };
    // The order of checks decides which field is named when several are wrong.
    if (endFirst)
        if (auto refusal = endRefusal())
            return refusal;
    // One number outside 1 to 7 refuses the whole set, whereas ScheduleTest merely ignores it.
    if (kind == plan_schedule::weekly &&
        (schedule.weekdays.isEmpty() || std::any_of(schedule.weekdays.begin(), schedule.weekdays.end(),
                                                    [](int d) { return d < 1 || d > 7; })))
        return QStringLiteral("weekdays");
    if (kind == plan_schedule::monthly) {
        // The flag and a day number exclude each other. The limit of 28 keeps the day present in
        // each month, February included.
        if (schedule.lastDayOfMonth
                ? schedule.dayOfMonth.has_value()
                : (!schedule.dayOfMonth || *schedule.dayOfMonth < 1 || *schedule.dayOfMonth > 28))
            return QStringLiteral("dayOfMonth");
    } else if (schedule.lastDayOfMonth || schedule.dayOfMonth) {
        return QStringLiteral("schedule");
    }
    return endRefusal();
}

QSet<int> parseWeekdays(const std::optional<QString>& text) {
    QSet<int> weekdays;
    if (!text)
        return weekdays;
    // Text "1, 3,9,x" gives 1 and 3; repeated numbers collapse in the set.
    for (const QStringView piece : QStringView(*text).split(u',')) {
        bool ok = false;
        const int weekday = piece.trimmed().toInt(&ok);
        if (ok && weekday >= 1 && weekday <= 7)
            weekdays.insert(weekday);
    }
    return weekdays;
}

QString joinWeekdays(const QSet<int>& weekdays) {
    // A set has no fixed order, so sorting makes equal sets give the same text.
    QList<int> sorted(weekdays.begin(), weekdays.end());
    std::sort(sorted.begin(), sorted.end());
    QStringList pieces;
    for (const int weekday : sorted)
        pieces.append(QString::number(weekday));
    return pieces.join(u',');
}

bool taskShownOn(const QString& day, const QList<TaskDayMark>& marks, const PlanTask& task) {
    const auto target = planDayNumber(day);
    if (!target)
        return false;
    std::vector<DatedMark> own = datedMarks(marks, task.id);
    return shownOn(*target, task, own);
}

QList<PlanDayLine> tasksForDay(const QString& day, const QList<TaskDayMark>& marks,
                               const QList<PlanTask>& tasks) {
    const auto target = planDayNumber(day);
    if (!target)
        return {};
    // Marks grouped once, so the day costs one pass over the marks plus one walk per task.
    QHash<QString, std::vector<DatedMark>> byTask;
    for (const TaskDayMark& mark : marks)
        if (const auto markDay = planDayNumber(mark.day))
            byTask[mark.taskId].push_back({*markDay, &mark});

    QList<PlanDayLine> lines;
    for (const PlanTask& task : tasks) {
        // This is a reference, so the sorting done by shownOn is still in place for the loop
        // below.
        std::vector<DatedMark>& own = byTask[task.id];
        if (!shownOn(*target, task, own))
            continue;
        PlanDayLine line{task.id, task.title, task.details, false, QString()};
        // The last mark of the day wins, as in the walk. A comment from an earlier day is not
        // carried along with the task.
        for (const DatedMark& mark : own)
            if (mark.day == *target) {
                line.done = mark.mark->done;
                line.comment = mark.mark->comment;
            }
        lines.append(line);
    }
    std::sort(lines.begin(), lines.end(), [](const PlanDayLine& a, const PlanDayLine& b) {
        if (a.done != b.done)
            return !a.done;
        if (a.title != b.title)
            return a.title < b.title;
        return a.taskId < b.taskId;
    });
    return lines;
}

PlanDayCounts planDayCounts(const QList<PlanDayLine>& lines) {
    PlanDayCounts counts;
    // The conditional picks the counter itself, so each line raises exactly one of the two.
    for (const PlanDayLine& line : lines)
        ++(line.done ? counts.doneCount : counts.notDoneCount);
    return counts;
}

} // namespace vovavev
