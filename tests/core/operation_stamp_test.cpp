/*
 * Checks the text form of an operation's day and minute: day, month and year with dots, then a
 * comma, a space and a 24-hour clock. Formatting and parsing are tested apart and then against
 * each other. The current stamp is taken in a fixed time zone, so the expected text does not
 * depend on the machine.
 */
#include "core/operation_stamp.h"
#include "support/qt_printers.h"
#include "support/scoped_time_zone.h"

#include <gtest/gtest.h>

namespace vovavev {
// GoogleTest finds this by argument-dependent lookup, so it has to sit in the namespace of
// OperationStamp.
void PrintTo(const OperationStamp& stamp, std::ostream* out) {
    *out << stamp.day.toStdString() << " minute " << stamp.minute;
}
} // namespace vovavev

using namespace vovavev;

namespace {

TEST(OperationStamp, FormatsDayAndClock) {
    EXPECT_EQ(formatOperationStamp("2024-03-09", 14 * 60 + 5), "09.03.2024, 14:05");
    EXPECT_EQ(formatOperationStamp("2024-12-31", 0), "31.12.2024, 00:00");
    EXPECT_EQ(formatOperationStamp("2024-12-31", 1439), "31.12.2024, 23:59");
}

TEST(OperationStamp, ParsesTheTypedForm) {
    // The day must exist, numbers keep their leading zeros, and the comma and space are both
    // required; blanks around the whole text are forgiven.
    const std::pair<const char*, std::optional<OperationStamp>> cases[] = {
        {"09.03.2024, 14:05", OperationStamp{"2024-03-09", 845}},
        {"  09.03.2024, 00:00 ", OperationStamp{"2024-03-09", 0}},
        {"29.02.2024, 23:59", OperationStamp{"2024-02-29", 1439}},
        {"09.03.2024 14:05", std::nullopt},
        {"09.03.2024,14:05", std::nullopt},
        {"09.03.2024, 24:00", std::nullopt},
        {"09.03.2024, 12:60", std::nullopt},
        {"09.03.2024, 9:05", std::nullopt},
        {"29.02.2023, 10:00", std::nullopt},
        {"9.3.2024, 10:00", std::nullopt},
        {"09.03.2024", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(parseOperationStamp(text), expected) << text;
}

TEST(OperationStamp, RoundTrips) {
    for (const int minute : {0, 1, 59, 60, 845, 1439}) {
        const auto parsed = parseOperationStamp(formatOperationStamp("2024-02-29", minute));
        EXPECT_EQ(parsed, (OperationStamp{"2024-02-29", minute}));
    }
}

TEST(OperationStamp, CurrentIsTheLocalWallClock) {
    vovavev::test::ScopedTimeZone zone("America/New_York");
    // 06:30 UTC on the spring-forward day is 01:30 EST; 07:30 UTC is 03:30 EDT.
    EXPECT_EQ(currentOperationStamp(QDateTime::fromString("2024-03-10T06:30:00Z", Qt::ISODate)),
              "10.03.2024, 01:30");
    // New York skips from 02:00 to 03:00 that day, so one hour of UTC moves the clock by two.
    EXPECT_EQ(currentOperationStamp(QDateTime::fromString("2024-03-10T07:30:00Z", Qt::ISODate)),
              "10.03.2024, 03:30");
    EXPECT_TRUE(parseOperationStamp(currentOperationStamp()).has_value());
}

} // namespace
