/*
 * Checks the calendar helpers that turn ISO day and month texts into shifted days, month lengths,
 * weekdays, display forms and ranges. Most tests push a table of inputs through one function and
 * stream the input into the failure message, so a broken row names itself. Two tests run under a
 * ScopedTimeZone for opposite reasons: day arithmetic must give the same answer in each zone,
 * while the current day must follow the zone. For text that is no date the shifts answer an empty
 * QString and the parsers std::nullopt.
 */
#include "core/calendar_date.h"
#include "support/qt_printers.h"
#include "support/scoped_time_zone.h"

#include <gtest/gtest.h>

using namespace vovavev;
using vovavev::test::ScopedTimeZone;

namespace {

// One row for both shift tests: count means days in the first and months in the second, and may be
// zero or negative.
struct ShiftCase {
    const char* from;
    int count;
    const char* expected;
};

TEST(ShiftCalendarDay, CrossesMonthYearAndLeapDays) {
    // Century years decide the leap rows: 2100 is not divisible by 400, so 28 February is followed
    // by 1 March, while 2000 still has a 29th. Day 30 of February 2024 lies one past the 29 real
    // days and so becomes 1 March, even with a count of 0.
    const ShiftCase cases[] = {
        {"2024-01-31", 1, "2024-02-01"},
        {"2024-03-01", -1, "2024-02-29"},
        {"2023-03-01", -1, "2023-02-28"},
        {"2023-12-31", 1, "2024-01-01"},
        {"2024-01-01", -1, "2023-12-31"},
        {"2024-02-28", 1, "2024-02-29"},
        {"2023-02-28", 1, "2023-03-01"},
        {"2100-02-28", 1, "2100-03-01"},
        {"2000-02-28", 1, "2000-02-29"},
        {"2024-03-09", 0, "2024-03-09"},
        {"2024-01-01", 366, "2025-01-01"},
        {"2023-01-01", 365, "2024-01-01"},
        {"2024-03-09", -7, "2024-03-02"},
        {"0999-12-31", 1, "1000-01-01"},
        // Out-of-range parts roll over as on a calendar.
        {"2024-02-30", 0, "2024-03-01"},
        {"2024-03-00", 0, "2024-02-29"},
        {"2024-13-01", 0, "2025-01-01"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shiftCalendarDay(c.from, c.count), c.expected) << c.from << " " << c.count;
}

TEST(ShiftCalendarMonth, ReadsOnlyYearAndMonth) {
    // The day part must not take part in the shift, or 31 January plus one month could spill into
    // March. Shifting 2024-01 by -25 goes two years back to 2022-01 and one month further to
    // 2021-12.
    const ShiftCase cases[] = {
        {"2024-01", -1, "2023-12"},    {"2024-12", 1, "2025-01"},    {"2024-01-31", 1, "2024-02"},
        {"2024-03-31", -1, "2024-02"}, {"2024-05-15", 0, "2024-05"}, {"2024-01", -25, "2021-12"},
        {"2024-01", 24, "2026-01"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shiftCalendarMonth(c.from, c.count), c.expected) << c.from << " " << c.count;
}

TEST(CalendarMonth, DaysAndDayNumbers) {
    const std::pair<const char*, int> lengths[] = {
        {"2024-02", 29}, {"2023-02", 28}, {"2100-02", 28},    {"2000-02", 29},
        {"2024-12", 31}, {"2024-04", 30}, {"2024-04-17", 30}, {"2024-02-29", 29},
    };
    for (const auto& [month, days] : lengths)
        EXPECT_EQ(daysInCalendarMonth(month), days) << month;

    // The day is only padded and joined to the month, not checked against its length, so
    // 2024-02-31 comes out. Code that needs a real day has to bound the number with
    // daysInCalendarMonth first.
    EXPECT_EQ(calendarMonthDay("2024-02", 31), "2024-02-31");
    EXPECT_EQ(calendarMonthDay("2024-02-10", 1), "2024-02-01");
    EXPECT_EQ(calendarMonthDay("2024-12", 5), "2024-12-05");
}

TEST(IsCalendarSunday, ChecksTheWeekday) {
    // The Saturday and Monday around 10 March 2024 are checked below as well, which catches a
    // weekday count that is off by one.
    EXPECT_TRUE(isCalendarSunday("2024-03-10"));
    EXPECT_TRUE(isCalendarSunday("2023-12-31"));
    EXPECT_FALSE(isCalendarSunday("2024-03-09"));
    EXPECT_FALSE(isCalendarSunday("2024-03-11"));
    // A bare month or a fourth part makes the text no day, although shiftCalendarMonth does accept
    // a full day as its month.
    EXPECT_FALSE(isCalendarSunday("2024-03"));
    EXPECT_FALSE(isCalendarSunday("2024-03-10-1"));
    EXPECT_FALSE(isCalendarSunday(""));
}

TEST(CalendarDate, TextsThatAreNoDayAreHarmless) {
    // Full-width digits count as digits in Unicode, so a digit test that isn't limited to ASCII
    // would let the last row through.
    for (const char* text :
         {"", "garbage", "2024", "2024-xx-01", "-2024-01-01", "2024--01", "２０２４-01-01"}) {
        // A null and an empty QString compare equal, so this holds for either.
        EXPECT_EQ(shiftCalendarDay(text, 1), QString()) << text;
        EXPECT_EQ(shiftCalendarMonth(text, 1), QString()) << text;
        EXPECT_EQ(calendarMonthDay(text, 1), QString()) << text;
        EXPECT_EQ(daysInCalendarMonth(text), 0) << text;
        EXPECT_FALSE(isCalendarSunday(text)) << text;
    }
    // Year 0 does not exist in the calendar used here.
    EXPECT_EQ(shiftCalendarDay("0000-01-01", 0), QString());
}

TEST(FormatCalendarDate, ReordersThePartsAsTheyAre) {
    // Nothing is validated or padded here: 2024-3-9 becomes 9.3.2024, a form parseCalendarDate
    // would refuse, and text without the three parts comes back unchanged.
    EXPECT_EQ(formatCalendarDate("2024-03-09"), "09.03.2024");
    EXPECT_EQ(formatCalendarDate("2024-3-9"), "9.3.2024");
    EXPECT_EQ(formatCalendarDate("not a day"), "not a day");
    EXPECT_EQ(formatCalendarDate(""), "");
}

TEST(ParseCalendarDate, AcceptsRealDatesInTheDisplayForm) {
    // Parsing is stricter than shifting: 29.02.2023 is refused instead of rolling over to 1 March.
    // Day and month need two digits and the year four; blanks are forgiven only around the date.
    const std::pair<const char*, std::optional<QString>> cases[] = {
        {"09.03.2024", "2024-03-09"},   {"  29.02.2024 ", "2024-02-29"}, {"31.12.1999", "1999-12-31"},
        {"29.02.2023", std::nullopt},   {"29.02.2100", std::nullopt},    {"31.04.2024", std::nullopt},
        {"31.02.2024", std::nullopt},   {"00.01.2024", std::nullopt},    {"01.13.2024", std::nullopt},
        {"01.01.0000", std::nullopt},   {"1.3.2024", std::nullopt},      {"01.03.24", std::nullopt},
        {"01-03-2024", std::nullopt},   {"2024-03-01", std::nullopt},    {"01.03.2024x", std::nullopt},
        {"01.03.2024\n", "2024-03-01"}, // trimmed like any blank
        {"01.03\n.2024", std::nullopt}, {"٠١.٠٣.٢٠٢٤", std::nullopt},    {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(parseCalendarDate(QString::fromUtf8(text)), expected) << text;
}

TEST(FormatClock, PadsHoursAndMinutes) {
    // The input is minutes since midnight: 845 is 14 * 60 + 5, hence 14:05, and 1439 is the last
    // minute of a day.
    const std::pair<int, const char*> cases[] = {
        {0, "00:00"}, {5, "00:05"}, {60, "01:00"}, {845, "14:05"}, {1439, "23:59"}};
    for (const auto& [minute, expected] : cases)
        EXPECT_EQ(formatClock(minute), expected) << minute;
}

TEST(IsoDay, RoundTripsRealDatesOnly) {
    EXPECT_EQ(isoDay(QDate(2024, 3, 9)), "2024-03-09");
    EXPECT_EQ(isoDay(QDate(999, 1, 2)), "0999-01-02");
    EXPECT_EQ(isoDay(QDate()), QString());
    EXPECT_EQ(dateFromIso("2024-02-29"), QDate(2024, 2, 29));
    // Unlike parseCalendarDate, this form is not trimmed. The rows ending in a line feed matter
    // because a pattern closed with $ also matches just before a final line feed.
    for (const char* text : {"2023-02-29", "2024-2-29", "2024-02-29 ", "20240229", "2024-04-31", "",
                             "2024-05-01\n", "2024-05-01\r\n"}) {
        EXPECT_EQ(dateFromIso(text), std::nullopt) << text;
        EXPECT_FALSE(isIsoDay(text)) << text;
    }
}

TEST(DateRange, BothEndsIncluded) {
    const DateRange march{"2024-03-01", "2024-03-31"};
    EXPECT_TRUE(march.contains("2024-03-01"));
    EXPECT_TRUE(march.contains("2024-03-31"));
    EXPECT_TRUE(march.contains("2024-03-15"));
    EXPECT_FALSE(march.contains("2024-04-01"));
    EXPECT_FALSE(march.contains("2024-02-29"));
    // The ends are not swapped, so a reversed range contains nothing, not even its own end days.
    const DateRange reversed{"2024-03-31", "2024-03-01"};
    EXPECT_FALSE(reversed.contains("2024-03-15"));
    EXPECT_FALSE(reversed.contains("2024-03-01"));
}

// Days whose local midnight is missing or doubled, per zone.
struct ZoneDay {
    const char* zone;
    const char* before;
    const char* after;
};

// Adding 24 hours to a local midnight can miss or repeat a day at such changes. The Apia row still
// expects 30 December after the 29th, since shifting follows the calendar and not the local clock.
const ZoneDay kTransitionDays[] = {
    {"America/Sao_Paulo", "2018-11-03", "2018-11-04"}, // clocks jumped from 00:00 to 01:00
    {"America/Sao_Paulo", "2019-02-16", "2019-02-17"}, // midnight happened twice
    {"Europe/Moscow", "2010-03-27", "2010-03-28"},
    {"Europe/Moscow", "2010-10-30", "2010-10-31"},
    {"America/New_York", "2024-03-09", "2024-03-10"},
    {"Pacific/Apia", "2011-12-29", "2011-12-30"}, // this local day never happened
};

TEST(CalendarDate, ArithmeticIgnoresDaylightSavingAndZone) {
    for (const auto& t : kTransitionDays) {
        // Declared ahead of the date calls so that the checks below run under this row's zone.
        ScopedTimeZone zone(t.zone);
        SCOPED_TRACE(t.zone);
        EXPECT_EQ(shiftCalendarDay(t.before, 1), t.after);
        EXPECT_EQ(shiftCalendarDay(t.after, -1), t.before);
        EXPECT_EQ(shiftCalendarDay(shiftCalendarDay(t.before, 2), -2), t.before);

        // Walk a whole year day by day: every step is exactly one calendar day.
        QString day = shiftCalendarDay(t.before, -200);
        // QDate carries neither time nor zone, so its addDays serves as an independent reference
        // for the text arithmetic.
        QDate expected = *dateFromIso(day);
        // Starting 200 days early and taking 400 steps puts the transition near the middle of the
        // walk and crosses a year's end.
        for (int i = 0; i < 400; ++i) {
            day = shiftCalendarDay(day, 1);
            expected = expected.addDays(1);
            // Stops at the first difference, because once the two have drifted apart the remaining
            // steps would fail too.
            ASSERT_EQ(day, isoDay(expected));
        }
        EXPECT_EQ(isCalendarSunday(t.after), QDate::fromString(t.after, Qt::ISODate).dayOfWeek() == 7);
        EXPECT_EQ(daysInCalendarMonth(t.after), QDate::fromString(t.after, Qt::ISODate).daysInMonth());
    }
}

TEST(TodayIso, IsTheLocalDayOfTheMoment) {
    struct Case {
        const char* zone;
        const char* utc;
        const char* day;
        const char* month;
    };
    // Rows sit on both sides of local midnight. New York's midnight falls at 05:00Z on 10 March
    // but at 04:00Z on the 11th, as the offset changed from -5 to -4 hours in between. In Apia one
    // minute leads from the 29th straight to the 31st.
    const Case cases[] = {
        {"Europe/Moscow", "2024-03-09T20:59:00Z", "2024-03-09", "2024-03"},
        {"Europe/Moscow", "2024-03-31T21:00:00Z", "2024-04-01", "2024-04"},
        {"America/Sao_Paulo", "2024-01-01T02:59:00Z", "2023-12-31", "2023-12"},
        {"America/Sao_Paulo", "2024-01-01T03:00:00Z", "2024-01-01", "2024-01"},
        // New York before and after the spring-forward night.
        {"America/New_York", "2024-03-10T04:59:00Z", "2024-03-09", "2024-03"},
        {"America/New_York", "2024-03-10T05:00:00Z", "2024-03-10", "2024-03"},
        {"America/New_York", "2024-03-11T03:59:00Z", "2024-03-10", "2024-03"},
        {"America/New_York", "2024-03-11T04:00:00Z", "2024-03-11", "2024-03"},
        {"Pacific/Apia", "2011-12-30T09:59:00Z", "2011-12-29", "2011-12"},
        {"Pacific/Apia", "2011-12-30T10:00:00Z", "2011-12-31", "2011-12"},
    };
    for (const auto& c : cases) {
        ScopedTimeZone zone(c.zone);
        // The trailing Z makes this a UTC moment, which leaves the conversion to the local day to
        // todayIso.
        const QDateTime moment = QDateTime::fromString(c.utc, Qt::ISODate);
        ASSERT_TRUE(moment.isValid()) << c.utc;
        EXPECT_EQ(todayIso(moment), c.day) << c.zone << " " << c.utc;
        EXPECT_EQ(todayMonthIso(moment), c.month) << c.zone << " " << c.utc;
    }
}

TEST(TodayIso, WithoutAMomentIsAValidDay) {
    // The real day depends on the clock, so only the shape can be checked; seven characters is the
    // length of 2024-03.
    EXPECT_TRUE(isIsoDay(todayIso()));
    EXPECT_EQ(todayMonthIso().size(), 7);
}

} // namespace
