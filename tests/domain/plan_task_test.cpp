#include "domain/plan_task.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

using namespace vovavev;

namespace {

PlanSchedule once(const QString& startOn) {
    return {QString(plan_schedule::once), startOn};
}
PlanSchedule daily(const QString& startOn, std::optional<QString> endOn = std::nullopt) {
    return {QString(plan_schedule::daily), startOn, std::move(endOn)};
}
PlanSchedule weekly(const QString& startOn, QSet<int> weekdays) {
    return {QString(plan_schedule::weekly), startOn, std::nullopt, std::move(weekdays)};
}
PlanSchedule monthlyOn(int day, const QString& startOn) {
    return {QString(plan_schedule::monthly), startOn, std::nullopt, {}, day};
}
PlanSchedule monthlyLast(const QString& startOn) {
    return {QString(plan_schedule::monthly), startOn, std::nullopt, {}, std::nullopt, true};
}

PlanTask taskOf(const PlanSchedule& s, const QString& id = QStringLiteral("t1"),
                const QString& title = QStringLiteral("Задача")) {
    return {id, title, QString(), s};
}

TaskDayMark done(const QString& day, const QString& taskId = QStringLiteral("t1")) {
    return {taskId, day, true};
}
TaskDayMark vacated(const QString& day, const QString& taskId = QStringLiteral("t1")) {
    return {taskId, day, false, QString(), true, false};
}
TaskDayMark pinned(const QString& day, const QString& taskId = QStringLiteral("t1")) {
    return {taskId, day, false, QString(), false, true};
}

// The days of a range on which the task is shown.
QStringList shownDays(const PlanTask& task, const QList<TaskDayMark>& marks, const QString& from, int count) {
    QStringList days;
    QDate date = QDate::fromString(from, Qt::ISODate);
    for (int i = 0; i < count; ++i, date = date.addDays(1)) {
        const QString day = date.toString(Qt::ISODate);
        if (taskShownOn(day, marks, task))
            days.append(day);
    }
    return days;
}

TEST(PlanSchedule, OccursOn) {
    struct Case {
        PlanSchedule schedule;
        const char* day;
        bool expected;
    };
    const Case cases[] = {
        {once("2024-03-05"), "2024-03-05", true},
        {once("2024-03-05"), "2024-03-06", false},
        {once("2024-03-05"), "2024-03-04", false},
        {daily("2024-03-05"), "2030-01-01", true},
        {daily("2024-03-05"), "2024-03-04", false},
        {daily("2024-03-05", "2024-03-10"), "2024-03-10", true}, // the end day still fires
        {daily("2024-03-05", "2024-03-10"), "2024-03-11", false},
        {daily("2024-03-05", "2024-02-30"), "2024-03-05", false}, // an end that is no day
        {daily("2024-03-05", ""), "2024-03-06", true},            // an empty end is no end
        {daily("2024-02-30"), "2024-03-05", false},
        {daily("2024-03-05"), "2024-02-30", false},
        {daily("2024-03-05"), "2024-03-06\n", false},
        {weekly("2024-03-04", {1, 3}), "2024-03-04", true}, // Monday
        {weekly("2024-03-04", {1, 3}), "2024-03-05", false},
        {weekly("2024-03-04", {1, 3}), "2024-03-06", true},
        {weekly("2024-03-04", {7}), "2024-03-10", true}, // 7 is Sunday
        {weekly("2024-03-04", {}), "2024-03-04", false},
        {monthlyOn(28, "2024-01-01"), "2024-02-28", true},
        {monthlyOn(28, "2024-01-01"), "2024-02-29", false},
        {monthlyOn(5, "2024-01-01"), "2024-03-05", true},
        {monthlyLast("2023-01-01"), "2023-02-28", true},
        {monthlyLast("2023-01-01"), "2024-02-28", false},
        {monthlyLast("2023-01-01"), "2024-02-29", true},
        {monthlyLast("2023-01-01"), "2024-04-30", true},
        {monthlyLast("2023-01-01"), "2024-05-30", false},
        {monthlyLast("2023-01-01"), "2024-05-31", true},
        {{QString(plan_schedule::monthly), "2024-01-01"}, "2024-01-01", false}, // neither day nor last
        {{QStringLiteral("yearly"), "2024-01-01"}, "2024-01-01", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scheduleOccursOn(c.schedule, c.day), c.expected)
            << c.schedule.schedule.toStdString() << " from " << c.schedule.startOn.toStdString() << " on "
            << c.day;
}

TEST(PlanSchedule, ParseWeekdays) {
    EXPECT_EQ(parseWeekdays(QStringLiteral(" 7,1,x,9")), (QSet<int>{7, 1}));
    EXPECT_EQ(parseWeekdays(QStringLiteral("1,3,5")), (QSet<int>{1, 3, 5}));
    EXPECT_EQ(parseWeekdays(QStringLiteral("0, 8,-1,,3 ,3")), (QSet<int>{3}));
    EXPECT_EQ(parseWeekdays(QStringLiteral("   ")), QSet<int>());
    EXPECT_EQ(parseWeekdays(std::nullopt), QSet<int>());
    EXPECT_EQ(joinWeekdays({5, 1, 3}), QStringLiteral("1,3,5"));
}

TEST(TaskCarryOver, AnUndoneWeeklyTaskStaysUntilTicked) {
    const PlanTask mondays = taskOf(weekly("2024-03-04", {1}));
    EXPECT_EQ(shownDays(mondays, {}, "2024-03-03", 4),
              (QStringList{"2024-03-04", "2024-03-05", "2024-03-06"}));
    EXPECT_TRUE(taskShownOn("2024-09-01", {}, mondays));

    // Ticked on Tuesday: gone until the next Monday.
    EXPECT_EQ(shownDays(mondays, {done("2024-03-05")}, "2024-03-04", 8),
              (QStringList{"2024-03-04", "2024-03-05", "2024-03-11"}));
}

TEST(TaskCarryOver, EndDayLimitsOnlyTheSchedule) {
    const PlanTask task = taskOf(daily("2024-03-01", "2024-03-10"));
    EXPECT_FALSE(taskShownOn("2024-03-11", {done("2024-03-10")}, task));
    EXPECT_TRUE(taskShownOn("2024-03-11", {}, task));
    EXPECT_TRUE(taskShownOn("2024-04-30", {done("2024-03-09")}, task));
}

TEST(TaskCarryOver, DoneAfterCarryingEndsTheChain) {
    const PlanTask task = taskOf(once("2024-03-04"));
    // Carried from Monday, done on Wednesday, gone from Thursday.
    EXPECT_EQ(shownDays(task, {done("2024-03-06")}, "2024-03-03", 6),
              (QStringList{"2024-03-04", "2024-03-05", "2024-03-06"}));
    // A done mark on a day the task is not shown changes nothing: the earlier day was done already.
    EXPECT_EQ(shownDays(task, {done("2024-03-04"), done("2024-03-06")}, "2024-03-03", 6),
              (QStringList{"2024-03-04"}));
}

TEST(TaskCarryOver, MovedAwayAndPinned) {
    // A Monday task moved from Monday to Wednesday: off Monday, not carried to Tuesday, pinned on
    // Wednesday and carried from there; the next Monday as scheduled.
    const PlanTask mondays = taskOf(weekly("2024-03-04", {1}));
    const QList<TaskDayMark> moved{vacated("2024-03-04"), pinned("2024-03-06")};
    EXPECT_EQ(shownDays(mondays, moved, "2024-03-04", 3), (QStringList{"2024-03-06"}));
    EXPECT_TRUE(taskShownOn("2024-03-08", moved, mondays));

    // A daily task moved from today to Friday keeps showing on its scheduled days.
    const PlanTask everyDay = taskOf(daily("2024-03-01"));
    const QList<TaskDayMark> toFriday{vacated("2024-03-04"), pinned("2024-03-08")};
    EXPECT_EQ(shownDays(everyDay, toFriday, "2024-03-04", 5),
              (QStringList{"2024-03-05", "2024-03-06", "2024-03-07", "2024-03-08"}));

    // A mark that is done and vacated still takes the task off that day.
    TaskDayMark doneThenMoved = done("2024-03-04");
    doneThenMoved.vacated = true;
    EXPECT_FALSE(taskShownOn("2024-03-04", {doneThenMoved}, mondays));
    EXPECT_FALSE(taskShownOn("2024-03-05", {doneThenMoved}, mondays));
}

TEST(TaskCarryOver, GuardsAndOtherTasksMarks) {
    const PlanTask task = taskOf(once("2024-03-04"));
    EXPECT_FALSE(taskShownOn("2024-03-03", {}, task));
    EXPECT_FALSE(taskShownOn("2024-02-30", {}, task));
    EXPECT_FALSE(taskShownOn("2024-03-05", {}, taskOf(once("2024-02-30"))));
    EXPECT_TRUE(taskShownOn("2024-03-05", {done("2024-03-04", "other")}, task));
}

TEST(TaskCarryOver, MovedToADayBeforeTheFirstDay) {
    // A daily task from 10.03 moved from 10.03 to 05.03: on the 5th and carried from there, off the
    // 10th it was moved away from, then daily again.
    const PlanTask everyDay = taskOf(daily("2024-03-10"));
    const QList<TaskDayMark> earlier{vacated("2024-03-10"), pinned("2024-03-05")};
    EXPECT_EQ(shownDays(everyDay, earlier, "2024-03-03", 10),
              (QStringList{"2024-03-05", "2024-03-06", "2024-03-07", "2024-03-08", "2024-03-09", "2024-03-11",
                           "2024-03-12"}));
    // Ticked on the day it was moved to (one mark holds both): there that day only.
    TaskDayMark pinnedAndDone = pinned("2024-03-05");
    pinnedAndDone.done = true;
    const QList<TaskDayMark> doneEarly{vacated("2024-03-10"), pinnedAndDone};
    EXPECT_EQ(shownDays(everyDay, doneEarly, "2024-03-03", 9), (QStringList{"2024-03-05", "2024-03-11"}));
    // A one-off task moved a day earlier, and a mark before the first day that pins nothing.
    const PlanTask oneOff = taskOf(once("2024-03-04"));
    TaskDayMark dayBefore = pinned("2024-03-03");
    dayBefore.done = true;
    EXPECT_EQ(shownDays(oneOff, {dayBefore, vacated("2024-03-04")}, "2024-03-01", 6),
              (QStringList{"2024-03-03"}));
    EXPECT_EQ(shownDays(oneOff, {done("2024-03-02")}, "2024-03-01", 5),
              (QStringList{"2024-03-04", "2024-03-05"}));
}

TEST(TaskCarryOver, WalkStopsAfterTwentyThousandDays) {
    const PlanTask task = taskOf(once("1970-01-01"));
    const QString lastDay = QDate(1970, 1, 1).addDays(19999).toString(Qt::ISODate);
    const QString beyond = QDate(1970, 1, 1).addDays(20000).toString(Qt::ISODate);
    EXPECT_TRUE(taskShownOn(lastDay, {}, task));
    EXPECT_FALSE(taskShownOn(beyond, {}, task));
}

TEST(TasksForDay, SortsUndoneFirstThenByTitleAndCounts) {
    const QList<PlanTask> tasks{
        taskOf(daily("2024-03-01"), "c", "Бег"),    taskOf(daily("2024-03-01"), "b", "Бег"),
        taskOf(daily("2024-03-01"), "a", "Яблоки"), taskOf(daily("2024-03-01"), "d", "Аптека"),
        taskOf(once("2024-03-09"), "e", "Позже"),
    };
    TaskDayMark commented{"d", "2024-03-05", true, QStringLiteral("купил")};
    TaskDayMark note{"a", "2024-03-05", false, QStringLiteral("зелёные")};
    const QList<PlanDayLine> lines =
        tasksForDay("2024-03-05", {commented, note, done("2024-03-04", "a")}, tasks);
    const QList<PlanDayLine> expected{
        {"b", "Бег", "", false, ""},
        {"c", "Бег", "", false, ""},
        {"a", "Яблоки", "", false, "зелёные"},
        {"d", "Аптека", "", true, "купил"},
    };
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(planDayCounts(lines), (PlanDayCounts{1, 3}));
    EXPECT_EQ(planDayCounts({}), (PlanDayCounts{0, 0}));
    EXPECT_TRUE(tasksForDay("2024-13-01", {}, tasks).isEmpty());
}

} // namespace
