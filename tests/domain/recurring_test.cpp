/*
 * Tests the date arithmetic behind recurring operations: finding a schedule's first day, stepping
 * to the next, and listing the days that are due or still unprocessed. Progress lives in a set of
 * handled days that dueOccurrenceDates and nextUnprocessedDate read; the tests add the returned
 * days to it before calling again. occurrences() builds long expected lists from the step
 * function, which the first tests check against literal dates. An invalid schedule makes
 * nextUnprocessedDate throw, while the other date functions return empty results.
 */
#include "core/calendar_date.h"
#include "domain/recurring.h"
#include "support/qt_printers.h"

#include <QDate>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace vovavev;

namespace {

// After frequency and start come the day of month, the last-day flag and the weekday; each of the
// three helpers sets just one of these and leaves the other two unset or false.
RecurrenceSchedule monthlyOn(int day, const QString& startOn) {
    return {QString(recurrence_frequency::monthly), startOn, day, false, std::nullopt};
}
RecurrenceSchedule monthlyLast(const QString& startOn) {
    return {QString(recurrence_frequency::monthly), startOn, std::nullopt, true, std::nullopt};
}
RecurrenceSchedule weeklyOn(int weekday, const QString& startOn) {
    return {QString(recurrence_frequency::weekly), startOn, std::nullopt, false, weekday};
}

// The first `count` scheduled days, walking the step function.
QList<QString> occurrences(const RecurrenceSchedule& schedule, int count) {
    // startOn need not be a scheduled day itself, so the first one is searched for: day 15
    // starting 2024-01-10 begins at 2024-01-15.
    QList<QString> days{firstOccurrenceOnOrAfter(schedule, schedule.startOn)};
    while (days.size() < count)
        days << stepOccurrence(schedule, days.last());
    return days;
}

QSet<QString> setOf(const QList<QString>& days) {
    return QSet<QString>(days.begin(), days.end());
}

TEST(RecurrenceSchedule, LastDayFollowsMonthLengths) {
    // The month end is worked out anew for each month: 29 February is followed by 31 March, not 29
    // March.
    EXPECT_EQ(occurrences(monthlyLast("2024-01-31"), 5),
              (QList<QString>{"2024-01-31", "2024-02-29", "2024-03-31", "2024-04-30", "2024-05-31"}));
    EXPECT_EQ(occurrences(monthlyLast("2023-01-31"), 3),
              (QList<QString>{"2023-01-31", "2023-02-28", "2023-03-31"}));
    EXPECT_EQ(occurrences(monthlyLast("2100-02-01"), 2), (QList<QString>{"2100-02-28", "2100-03-31"}));
    EXPECT_EQ(occurrences(monthlyLast("2023-12-01"), 3),
              (QList<QString>{"2023-12-31", "2024-01-31", "2024-02-29"}));
}

TEST(RecurrenceSchedule, FirstOccurrenceOnOrAfter) {
    struct Case {
        RecurrenceSchedule schedule;
        const char* day;
        const char* expected;
    };
    // The search day itself counts, so the 15th finds the 15th, while the 16th moves on to 15
    // February. The search also passes over a year end: day 5 from 2023-12-10 gives 2024-01-05.
    const Case cases[] = {
        {monthlyOn(15, "2024-01-10"), "2024-01-10", "2024-01-15"},
        {monthlyOn(15, "2024-01-10"), "2024-01-15", "2024-01-15"},
        {monthlyOn(15, "2024-01-10"), "2024-01-16", "2024-02-15"},
        {monthlyOn(28, "2024-01-29"), "2024-01-29", "2024-02-28"},
        {monthlyOn(5, "2023-12-10"), "2023-12-10", "2024-01-05"},
        {monthlyOn(1, "2024-03-01"), "2024-03-01", "2024-03-01"},
        {monthlyLast("2024-02-29"), "2024-02-29", "2024-02-29"},
        {monthlyLast("2024-02-01"), "2024-02-01", "2024-02-29"},
        {weeklyOn(7, "2024-03-10"), "2024-03-10", "2024-03-10"}, // a Sunday
        {weeklyOn(7, "2024-03-11"), "2024-03-11", "2024-03-17"},
        {weeklyOn(1, "2024-03-10"), "2024-03-10", "2024-03-11"},
        {weeklyOn(6, "2024-03-10"), "2024-03-10", "2024-03-16"},
        {weeklyOn(3, "2023-12-30"), "2023-12-30", "2024-01-03"},
    };
    for (const auto& c : cases) {
        const QString first = firstOccurrenceOnOrAfter(c.schedule, c.day);
        EXPECT_EQ(first, c.expected) << c.day;
        // Monthly schedules carry no weekday. For weekly ones QDate numbers Monday 1 to Sunday 7,
        // which checks the result independently of the literal dates.
        if (c.schedule.weekday) {
            EXPECT_EQ(dateFromIso(first)->dayOfWeek(), *c.schedule.weekday) << c.day;
        }
    }
}

TEST(RecurrenceSchedule, StepKeepsTheDayAcrossMonthsAndYears) {
    EXPECT_EQ(occurrences(monthlyOn(28, "2023-11-01"), 4),
              (QList<QString>{"2023-11-28", "2023-12-28", "2024-01-28", "2024-02-28"}));
    EXPECT_EQ(occurrences(weeklyOn(5, "2023-12-20"), 3),
              (QList<QString>{"2023-12-22", "2023-12-29", "2024-01-05"}));
    // Stepping a weekly rule over February 29.
    EXPECT_EQ(stepOccurrence(weeklyOn(4, "2024-02-22"), "2024-02-22"), "2024-02-29");
    EXPECT_EQ(stepOccurrence(weeklyOn(4, "2024-02-22"), "2024-02-29"), "2024-03-07");
}

TEST(RecurrenceSchedule, Validity) {
    const RecurrenceSchedule valid[] = {
        monthlyOn(1, "2024-01-01"), monthlyOn(28, "2024-01-01"), monthlyLast("2024-02-29"),
        weeklyOn(1, "2024-01-01"),  weeklyOn(7, "2024-01-01"),
    };
    for (const auto& schedule : valid)
        EXPECT_TRUE(scheduleIsValid(schedule)) << schedule.startOn.toStdString();

    // The contradictory shapes below are spelled out as raw structs because the helpers cannot
    // build them.
    const QString monthly(recurrence_frequency::monthly);
    const QString weekly(recurrence_frequency::weekly);
    // 28 is the highest day accepted, and each month has it; month ends need the last-day flag
    // instead. Exactly one of day, last-day flag and weekday may be set, and it must suit the
    // frequency, whose spelling is case-sensitive. The start must be a real date in ISO form.
    const std::pair<const char*, RecurrenceSchedule> invalid[] = {
        {"day 0", monthlyOn(0, "2024-01-01")},
        {"day 29", monthlyOn(29, "2024-01-01")},
        {"day 31", monthlyOn(31, "2024-01-01")},
        {"monthly without a day", {monthly, "2024-01-01", std::nullopt, false, std::nullopt}},
        {"last day with a day", {monthly, "2024-01-01", 15, true, std::nullopt}},
        {"monthly with a weekday", {monthly, "2024-01-01", 15, false, 3}},
        {"weekday 0", weeklyOn(0, "2024-01-01")},
        {"weekday 8", weeklyOn(8, "2024-01-01")},
        {"weekly without a weekday", {weekly, "2024-01-01", std::nullopt, false, std::nullopt}},
        {"weekly with a day", {weekly, "2024-01-01", 5, false, 3}},
        {"weekly on the last day", {weekly, "2024-01-01", std::nullopt, true, 3}},
        {"daily", {"daily", "2024-01-01", 5, false, std::nullopt}},
        {"capitalised frequency", {"Monthly", "2024-01-01", 5, false, std::nullopt}},
        {"no start", monthlyOn(5, "")},
        {"start not a date", monthlyOn(5, "2023-02-29")},
        {"start in another form", monthlyOn(5, "01.01.2024")},
    };
    for (const auto& [name, schedule] : invalid) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(scheduleIsValid(schedule));
        // ADD_FAILURE is reached only if nothing was thrown, since a throw jumps straight to the
        // handler; an exception of an unrelated type fails the test by itself.
        try {
            nextUnprocessedDate({}, schedule);
            ADD_FAILURE() << "no error";
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), "schedule");
        }
        // These three signal the same bad schedule with an empty value, so a caller has to check
        // for it rather than wait for an exception.
        EXPECT_TRUE(dueOccurrenceDates({}, schedule, "2024-06-01").isEmpty());
        EXPECT_EQ(firstOccurrenceOnOrAfter(schedule, "2024-06-01"), QString());
        EXPECT_EQ(stepOccurrence(schedule, "2024-06-01"), QString());
    }
}

TEST(DueOccurrenceDates, PastDaysUpToTodayThatAreNotHandled) {
    struct Case {
        const char* name;
        RecurrenceSchedule schedule;
        QSet<QString> handled;
        const char* today;
        QList<QString> expected;
    };
    // Due days run from the first occurrence to today, both included, minus the handled ones.
    // Handled days are matched as exact dates, not by month: 2024-01-05 does not stand for
    // 2024-01-10. A today that is no real date yields nothing.
    const Case cases[] = {
        {"monthly from the past",
         monthlyOn(15, "2024-01-10"),
         {},
         "2024-03-03",
         {"2024-01-15", "2024-02-15"}},
        {"today included", monthlyOn(15, "2024-01-10"), {}, "2024-02-15", {"2024-01-15", "2024-02-15"}},
        {"start in the future", monthlyOn(15, "2024-05-01"), {}, "2024-03-03", {}},
        {"before the first occurrence", monthlyOn(15, "2024-03-01"), {}, "2024-03-14", {}},
        {"handled days are left out",
         monthlyOn(15, "2024-01-10"),
         {"2024-01-15"},
         "2024-03-03",
         {"2024-02-15"}},
        {"handled days of another schedule do not count",
         monthlyOn(10, "2024-01-01"),
         {"2024-01-05", "2024-02-05", "2024-03-05", "2024-04-05"},
         "2024-04-20",
         {"2024-01-10", "2024-02-10", "2024-03-10", "2024-04-10"}},
        {"weekly on its start day",
         weeklyOn(7, "2024-03-10"),
         {},
         "2024-03-24",
         {"2024-03-10", "2024-03-17", "2024-03-24"}},
        {"last day over a leap February",
         monthlyLast("2024-01-31"),
         {},
         "2024-04-30",
         {"2024-01-31", "2024-02-29", "2024-03-31", "2024-04-30"}},
        {"today not a day", monthlyOn(15, "2024-01-10"), {}, "2024-02-30", {}},
        {"today empty", monthlyOn(15, "2024-01-10"), {}, "", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dueOccurrenceDates(c.handled, c.schedule, c.today), c.expected) << c.name;
}

TEST(DueOccurrenceDates, CatchesUpAtMost366DaysPerRun) {
    const auto schedule = weeklyOn(1, "2000-01-03");
    const QString today = "2024-03-10";
    const auto all = occurrences(schedule, 1000);

    const auto firstRun = dueOccurrenceDates({}, schedule, today);
    ASSERT_EQ(firstRun.size(), 366);
    EXPECT_EQ(firstRun, all.mid(0, 366));
    QSet<QString> handled = setOf(firstRun);
    // The cap counts occurrences, not calendar days, so one run covers 366 weeks: after starting
    // at 2000-01-03 the next open day is 2007-01-08.
    EXPECT_EQ(nextUnprocessedDate(handled, schedule), all.at(366)); // still in the past

    const auto secondRun = dueOccurrenceDates(handled, schedule, today);
    ASSERT_EQ(secondRun.size(), 366);
    EXPECT_EQ(secondRun, all.mid(366, 366));
    handled.unite(setOf(secondRun));

    // 2000-01-03 to 2024-03-04 is 1262 Mondays: the fourth run finishes the rest.
    handled.unite(setOf(dueOccurrenceDates(handled, schedule, today)));
    // Three capped runs have handled 3 * 366 = 1098 Mondays, which leaves 164, fewer than the cap.
    const auto lastRun = dueOccurrenceDates(handled, schedule, today);
    EXPECT_EQ(lastRun.size(), 1262 - 3 * 366);
    EXPECT_EQ(lastRun.last(), "2024-03-04");
    handled.unite(setOf(lastRun));
    EXPECT_TRUE(dueOccurrenceDates(handled, schedule, today).isEmpty());
    // With the backlog cleared, the next unprocessed day is the first Monday after today.
    EXPECT_EQ(nextUnprocessedDate(handled, schedule), "2024-03-11");
}

TEST(DueOccurrenceDates, SkipsAHandledGapInsideTheCap) {
    // A handled stretch does not count towards the 366.
    const auto schedule = weeklyOn(1, "2000-01-03");
    const auto all = occurrences(schedule, 800);
    // Indexes 0 to 399 are handled, so the run covers 400 to 765 and starts at 2007-09-03. If
    // handled days used up the cap, the list would come back empty.
    const auto due = dueOccurrenceDates(setOf(all.mid(0, 400)), schedule, "2024-03-10");
    ASSERT_EQ(due.size(), 366);
    EXPECT_EQ(due.first(), all.at(400));
}

TEST(NextUnprocessedDate, FirstScheduledDayNotHandled) {
    struct Case {
        const char* name;
        RecurrenceSchedule schedule;
        QSet<QString> handled;
        const char* expected;
    };
    // The search starts at the schedule's beginning, not after the latest handled day, so with
    // January and March handled February comes back. Handled days off the schedule, such as the
    // 14th and 16th, have no effect.
    const Case cases[] = {
        {"nothing handled", monthlyOn(15, "2024-01-10"), {}, "2024-01-15"},
        {"past days handled", monthlyOn(15, "2024-01-10"), {"2024-01-15", "2024-02-15"}, "2024-03-15"},
        {"oldest gap wins", monthlyOn(15, "2024-01-10"), {"2024-01-15", "2024-03-15"}, "2024-02-15"},
        {"unrelated days ignored", monthlyOn(15, "2024-01-10"), {"2024-01-14", "2024-01-16"}, "2024-01-15"},
        {"day 28 from the 29th", monthlyOn(28, "2024-01-29"), {}, "2024-02-28"},
        {"last day after leap February",
         monthlyLast("2024-01-31"),
         {"2024-01-31", "2024-02-29"},
         "2024-03-31"},
        {"last day after plain February",
         monthlyLast("2023-01-31"),
         {"2023-01-31", "2023-02-28"},
         "2023-03-31"},
        {"weekly over a year end", weeklyOn(7, "2023-12-24"), {"2023-12-24", "2023-12-31"}, "2024-01-07"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(nextUnprocessedDate(c.handled, c.schedule), c.expected) << c.name;
}

TEST(NextUnprocessedDate, SkippingTwiceSkipsTheNextTwo) {
    const auto schedule = monthlyOn(15, "2024-01-10");
    QSet<QString> handled{"2024-01-15", "2024-02-15"};
    const QString today = "2024-03-03";
    QString nextOn = nextUnprocessedDate(handled, schedule);
    // Each skip puts the offered day into handled, which alone makes the next call move on by a
    // month.
    for (const char* expected : {"2024-03-15", "2024-04-15", "2024-05-15"}) {
        EXPECT_EQ(nextOn, expected);
        ASSERT_TRUE(skipIsAvailable(false, nextOn, today));
        handled.insert(nextOn);
        nextOn = nextUnprocessedDate(handled, schedule);
    }
    EXPECT_TRUE(dueOccurrenceDates(handled, schedule, "2024-05-14").isEmpty());
}

TEST(NextUnprocessedDate, GivesUpAfterTheStepLimit) {
    // Every day handled for longer than the limit: it stops and returns where it got to.
    const auto schedule = weeklyOn(1, "1800-01-06");
    const auto all = occurrences(schedule, 20100);
    // The day returned here is itself in the handled set, so a result from this function is no
    // proof that the day is open. The 20100 entries outlast the walk, which ends at index 20000.
    EXPECT_EQ(nextUnprocessedDate(setOf(all), schedule), all.at(20000));
}

TEST(SkipIsAvailable, OnlyForAFutureDayWithoutAnOperation) {
    struct Case {
        bool created;
        const char* nextOn;
        bool expected;
    };
    // Today is 2024-03-03 and does not count as future; an empty date gives false as well.
    const Case cases[] = {
        {false, "2024-03-04", true},  {true, "2024-03-04", false}, {false, "2024-03-03", false},
        {false, "2024-03-02", false}, {false, "2025-01-01", true}, {false, "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(skipIsAvailable(c.created, c.nextOn, "2024-03-03"), c.expected)
            << c.nextOn << " " << c.created;
}

TEST(RecurringRuleDetails, ScheduleTakesTheFiveValues) {
    RecurringRuleDetails details;
    details.frequency = "weekly";
    details.startOn = "2024-03-10";
    details.weekday = 7;
    // Comparing whole structs also checks that the untouched day and last-day values come through
    // as unset and false.
    EXPECT_EQ(details.schedule(), weeklyOn(7, "2024-03-10"));
}

} // namespace
