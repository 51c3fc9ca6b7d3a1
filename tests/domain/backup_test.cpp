/*
 * Checks how a backup's moments, numbers, lists, failures and file name are read and written.
 * Moments are compared as signed microseconds since 1970 UTC, built by one helper, whether they
 * came from text, from a JSON number of milliseconds or from local time. Input that doesn't fit
 * gives an empty optional instead of a nearby value, so the tables pair accepted forms with near
 * misses. Tests that depend on local time set their own zone first, which keeps the results
 * independent of the machine.
 */
#include "domain/backup.h"
#include "support/scoped_time_zone.h"

#include <gtest/gtest.h>

using namespace vovavev;
using Json = nlohmann::ordered_json;

namespace {

// Microseconds of a UTC moment.
qint64 utcMicros(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int micros = 0) {
    // The microseconds are added separately because QTime holds no more than milliseconds. Before
    // 1970 the seconds are negative and the fraction still counts forward: 1969-12-31 23:59:59
    // plus 999000 gives -1000000 + 999000 = -1000.
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC).toSecsSinceEpoch() * 1000000 + micros;
}

} // namespace

// The offset is subtracted from the written time, which can move the date: 2024-01-01T01:00 at
// +02:00 is 23:00 on 31 December 2023. A negative offset adds instead, so 00:30 at -00:30 is 01:00
// UTC.
TEST(BackupInstant, ReadsTheIso8601FormsInTheirZone) {
    const struct {
        const char* text;
        qint64 expected;
    } cases[] = {
        {"2024-05-01T10:20:30.481Z", utcMicros(2024, 5, 1, 10, 20, 30, 481000)},
        {"2024-05-01T10:20:30.481123Z", utcMicros(2024, 5, 1, 10, 20, 30, 481123)},
        // Digits past the microsecond are dropped, not rounded into the next second.
        {"2024-05-01T10:20:30.9999999Z", utcMicros(2024, 5, 1, 10, 20, 30, 999999)},
        {"2024-05-01T10:20:30,5Z", utcMicros(2024, 5, 1, 10, 20, 30, 500000)},
        {"2024-05-01T10:20:30Z", utcMicros(2024, 5, 1, 10, 20, 30)},
        {"2024-05-01T10:20Z", utcMicros(2024, 5, 1, 10, 20)},
        {"2024-05-01 10:20:30z", utcMicros(2024, 5, 1, 10, 20, 30)},
        {"2024-05-01t10:20:30Z", utcMicros(2024, 5, 1, 10, 20, 30)},
        {"2024-05-01T10:20:30 Z", utcMicros(2024, 5, 1, 10, 20, 30)},
        {"2024-05-01T13:20+03", utcMicros(2024, 5, 1, 10, 20)},
        {"2024-05-01T13:20:30+03:00", utcMicros(2024, 5, 1, 10, 20, 30)},
        {"2024-05-01T13:20:30.481 +03:00", utcMicros(2024, 5, 1, 10, 20, 30, 481000)},
        {"2024-05-01T05:20:30-0500", utcMicros(2024, 5, 1, 10, 20, 30)},
        {"2024-05-01T12:20:30+02", utcMicros(2024, 5, 1, 10, 20, 30)},
        {"2024-01-01T01:00:00+02:00", utcMicros(2023, 12, 31, 23)},
        {"0001-01-01T00:00:00Z", utcMicros(1, 1, 1)},
        {"0001-01-01T00:30:00-00:30", utcMicros(1, 1, 1, 1)},
        {"9999-12-31T23:59:59.999999Z", utcMicros(9999, 12, 31, 23, 59, 59, 999999)},
        {"2024-02-29T00:00:00Z", utcMicros(2024, 2, 29)},
        {"1969-12-31T23:59:59.999Z", utcMicros(1969, 12, 31, 23, 59, 59, 999000)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseBackupInstantText(c.text), c.expected) << c.text;
}

TEST(BackupInstant, WithoutAZoneTheMomentIsLocalTime) {
    const test::ScopedTimeZone moscow("Europe/Moscow");
    EXPECT_EQ(parseBackupInstantText("2024-05-01T13:20:30"), utcMicros(2024, 5, 1, 10, 20, 30));
    // A bare date means local midnight. Moscow is three hours ahead of UTC, so 1 May begins there
    // at 21:00 UTC on 30 April.
    EXPECT_EQ(parseBackupInstantText("2024-05-01"), utcMicros(2024, 4, 30, 21));
}

// A wall time that the clocks skip once made a file foreign in that zone only: it reads as the moment a
// clock not yet put forward would show, in every zone.
TEST(BackupInstant, AWallTimeInASkippedHourStillNamesAMoment) {
    // Berlin jumps from 02:00 to 03:00 that night. 02:30 is read with the winter offset of one
    // hour and gives 01:30 UTC, which the clocks there show as 03:30. 03:00 exists and takes the
    // summer offset, giving 01:00 UTC. In Sao Paulo the skipped hour starts at midnight, so even a
    // bare date falls into it.
    const struct {
        const char* zone;
        const char* text;
        qint64 expected;
    } cases[] = {
        {"Europe/Berlin", "2024-03-31T02:30:00", utcMicros(2024, 3, 31, 1, 30)},
        {"Europe/Berlin", "2024-03-31T02:00:00.5", utcMicros(2024, 3, 31, 1, 0, 0, 500000)},
        {"Europe/Berlin", "2024-03-31T03:00:00", utcMicros(2024, 3, 31, 1, 0)},
        {"America/New_York", "2024-03-10T02:59:59", utcMicros(2024, 3, 10, 7, 59, 59)},
        {"America/Sao_Paulo", "2018-11-04", utcMicros(2018, 11, 4, 3)},
    };
    for (const auto& c : cases) {
        // Declared inside the loop so that each row is parsed under its own zone.
        const test::ScopedTimeZone zone(c.zone);
        EXPECT_EQ(parseBackupInstantText(c.text), c.expected) << c.zone << " " << c.text;
    }
}

// Many rows are one character away from a form that is accepted. A space may stand between the
// time and its zone but not at either end of the text, a bare date takes no zone, and an offset
// needs two-digit hours, with two-digit minutes below 60 if it has minutes.
TEST(BackupInstant, RefusesWhatIsNotAnInstant) {
    for (const char* text :
         {"", "2024", "2024-05", "2024-13-01", "2024-02-30", "2024-05-01T24:00:00Z", "2024-05-01T10:60Z",
          "2024-05-01T10:20:61Z", "2024-05-01T10:20:30.Z", "2024-05-01T10:20:30ZZ", "2024-05-01T10:20:30+3",
          "2024-05-01T10:20:30+24:00", "2024-05-01X10:20", " 2024-05-01", "2024-05-01 ", "2024-05-01T",
          "0000-01-01T00:00:00Z", "-2024-05-01", "+2024-05-01", "tomorrow", "2024-05-01T10:20:30Z\n",
          // Hours need their minutes; the basic form without dashes and colons is not taken.
          "2024-05-07T10Z", "2024-05-07T10", "2024-05-07T10+03:00", "20240501T102030Z", "20240501",
          "2024-05-01T1020Z", "2024-05-01T10:20.5Z", "2024-05-07T24:00Z", "2023-02-29", "2024-04-31T00:00Z",
          "2024-05-01Z", "2024-05-01T10:20:30 ", "2024-05-01T10:20:30+03:", "2024-05-01T10:20:30+03:0",
          "2024-05-01T10:20:30+0360",
          // Outside the years 0001 to 9999, as written or once the offset is applied.
          "10000-01-01", "0001-01-01T00:30:00+01:00", "9999-12-31T23:59:59-01:00"})
        EXPECT_EQ(parseBackupInstantText(text), std::nullopt) << text;

    // At most 64 characters, however many digits the fraction has.
    const std::string longest = "2024-05-01T10:20:30." + std::string(43, '1') + "Z";
    // The prefix has 20 characters, so 43 digits and the Z make exactly 64. This guards the two
    // checks below: one digit more must be what causes the refusal, not a miscounted prefix.
    ASSERT_EQ(longest.size(), 64u);
    EXPECT_EQ(parseBackupInstantText(longest), utcMicros(2024, 5, 1, 10, 20, 30, 111111));
    EXPECT_EQ(parseBackupInstantText("2024-05-01T10:20:30." + std::string(44, '1') + "Z"), std::nullopt);
}

// The wall time is kept as if it were UTC, with the offset beside it in seconds and not yet
// applied: 13:20:30 at +03:00 stays 13:20:30 with 10800. A written +00:00 remains an offset of
// zero, distinct from Z, and -0530 becomes -19800.
TEST(BackupInstant, ThePartsKeepTheZoneAsWritten) {
    using Zone = BackupInstantParts::Zone;
    const qint64 wall = utcMicros(2024, 5, 1, 13, 20, 30, 481000);
    const struct {
        const char* text;
        BackupInstantParts parts;
    } cases[] = {
        {"2024-05-01T13:20:30.481", {wall, Zone::none, 0}},
        {"2024-05-01T13:20:30.481Z", {wall, Zone::utc, 0}},
        {"2024-05-01T13:20:30.481 +03:00", {wall, Zone::offset, 3 * 3600}},
        {"2024-05-01T13:20:30.481+00:00", {wall, Zone::offset, 0}},
        {"2024-05-01T13:20:30.481-0530", {wall, Zone::offset, -(5 * 3600 + 30 * 60)}},
        {"2024-05-01", {utcMicros(2024, 5, 1), Zone::none, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseBackupInstantParts(c.text), c.parts) << c.text;
}

// A JSON number counts milliseconds since 1970 and is multiplied by 1000, so -1 becomes -1000
// microseconds. A floating-point number is taken if it has no fraction. A string goes through the
// text rules, which is why one made of digits is refused.
TEST(BackupInstant, TakesWholeMillisecondsAndRefusesOtherValues) {
    EXPECT_EQ(parseBackupInstant(Json(1714558830481LL)), utcMicros(2024, 5, 1, 10, 20, 30, 481000));
    EXPECT_EQ(parseBackupInstant(Json(1714558830481.0)), utcMicros(2024, 5, 1, 10, 20, 30, 481000));
    EXPECT_EQ(parseBackupInstant(Json(-1)), -1000);
    EXPECT_EQ(parseBackupInstant(Json("2024-05-01")), parseBackupInstantText("2024-05-01"));
    // The last and the first millisecond of the years 9999 and 0001. One step past either end is
    // among the refused values below.
    EXPECT_EQ(parseBackupInstant(Json(253402300799999LL)), utcMicros(9999, 12, 31, 23, 59, 59, 999000));
    EXPECT_EQ(parseBackupInstant(Json(-62135596800000LL)), utcMicros(1, 1, 1));
    for (const Json& value :
         {Json(), Json(""), Json(1.5), Json(true), Json::array(), Json::object(), Json(1e300),
          Json(253402300800000LL), Json(-62135596800001LL), Json("1714558830481")})
        EXPECT_EQ(parseBackupInstant(value), std::nullopt) << value.dump();
}

// The fraction has three digits, or six when the microseconds don't make a whole millisecond. A
// negative instant has to round down to its second: -1 is the last microsecond of 1969, not a
// second with a negative fraction.
TEST(BackupInstant, WritesMillisecondsAndMicrosecondsOnlyWhenThereAreAny) {
    EXPECT_EQ(formatBackupInstant(utcMicros(2024, 5, 1, 10, 20, 30, 481000)), "2024-05-01T10:20:30.481Z");
    EXPECT_EQ(formatBackupInstant(utcMicros(2024, 5, 1, 10, 20, 30, 481123)), "2024-05-01T10:20:30.481123Z");
    EXPECT_EQ(formatBackupInstant(utcMicros(2024, 5, 1)), "2024-05-01T00:00:00.000Z");
    EXPECT_EQ(formatBackupInstant(-1), "1969-12-31T23:59:59.999999Z");
    EXPECT_EQ(formatBackupInstant(utcMicros(1, 1, 1)), "0001-01-01T00:00:00.000Z");
    EXPECT_EQ(formatBackupInstant(utcMicros(9999, 12, 31, 23, 59, 59, 999999)),
              "9999-12-31T23:59:59.999999Z");
    // Every written text reads back as the same instant.
    for (qint64 instant : {qint64(0), qint64(-1), utcMicros(2000, 2, 29, 12, 0, 0, 1), utcMicros(1900, 3, 1)})
        EXPECT_EQ(parseBackupInstantText(formatBackupInstant(instant)), instant);

    // The export time is written in whole seconds; its 481 milliseconds are dropped.
    EXPECT_EQ(formatBackupExportedAt(QDateTime(QDate(2024, 5, 1), QTime(10, 20, 30, 481), Qt::UTC)),
              "2024-05-01T10:20:30Z");
}

TEST(BackupValues, AWholeNumberMayBeWrittenWithAFraction) {
    EXPECT_EQ(backupWholeNumber(Json(5)), 5);
    EXPECT_EQ(backupWholeNumber(Json(5.0)), 5);
    EXPECT_EQ(backupWholeNumber(Json(-5.0)), -5);
    EXPECT_EQ(backupWholeNumber(Json::parse("9223372036854775807")), std::numeric_limits<qint64>::max());
    EXPECT_EQ(backupWholeNumber(Json::parse("-9223372036854775808")), std::numeric_limits<qint64>::min());
    // This is 2^53 - 1. From 2^53 on a double can no longer tell neighbouring whole numbers apart:
    // 9007199254740993.0 is parsed as 9007199254740992, so both are refused below. Numbers written
    // without a fraction are parsed as integers and reach the full 64-bit range.
    EXPECT_EQ(backupWholeNumber(Json::parse("9007199254740991.0")), 9007199254740991LL);
    EXPECT_EQ(backupWholeNumber(Json::parse("-9007199254740991.0")), -9007199254740991LL);
    // Beyond the integer types the parser hands over a rounded double: never taken as a neighbour.
    for (const char* text : {"5.5", "9223372036854775808", "-9223372036854775809", "18446744073709551615",
                             "18446744073709551616", "-9223372036854775808.0", "9007199254740993.0",
                             "9007199254740992.0", "1e19", "-1e19", "\"5\"", "true", "null", "[5]"})
        EXPECT_EQ(backupWholeNumber(Json::parse(text)), std::nullopt) << text;
}

// A missing or null deletedAt means live, so two of the three accounts count. A voided operation
// still counts, a deleted one doesn't, and banks aren't part of the preview.
TEST(BackupDocumentPreview, CountsOnlyLiveAccountsAndOperations) {
    BackupDocument document;
    document.exportedAt = QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC);
    document.accounts = {Json{{"id", "a"}}, Json{{"id", "b"}, {"deletedAt", nullptr}},
                         Json{{"id", "c"}, {"deletedAt", "2024-05-01T10:00:00.000Z"}}};
    document.transactions = {Json{{"id", "t"}, {"deletedAt", "2024-05-01T10:00:00.000Z"}},
                             Json{{"id", "u"}, {"voidedAt", "2024-05-01T10:00:00.000Z"}}};
    document.banks = {Json{{"id", "b"}}};
    EXPECT_EQ(preview(document), (BackupPreview{2, 1, document.exportedAt}));
}

TEST(BackupLists, NameTwelveListsWithTheirTablesAndAnIdFirst) {
    const auto& lists = backupLists();
    EXPECT_STREQ(lists.front().name, "banks");
    EXPECT_STREQ(lists.back().name, "planPaymentMarks");
    for (const BackupList& list : lists) {
        // Addresses are compared, so the lookup must return the entry of the shared table itself,
        // not a copy.
        EXPECT_EQ(findBackupList(list.name), &list);
        // Stops here on an empty list, since front() on it would be undefined.
        ASSERT_FALSE(list.keys.empty());
        EXPECT_STREQ(list.keys.front().name, "id");
        EXPECT_EQ(list.keys.front().rule, BackupRule::id);
    }
    EXPECT_EQ(findBackupList("settings"), nullptr);
}

// The text holds the kind by name and, if a cause was given, the cause after a comma.
TEST(BackupFailures, NameTheirKindAndCause) {
    EXPECT_STREQ(BackupException(BackupFailure::foreign).what(), "BackupException(foreign)");
    EXPECT_STREQ(BackupException(BackupFailure::rejected, "UNIQUE constraint failed").what(),
                 "BackupException(rejected, UNIQUE constraint failed)");
    EXPECT_EQ(BackupException(BackupFailure::newer).failure(), BackupFailure::newer);
    EXPECT_STREQ(backupFailureName(BackupFailure::phrase), "phrase");
}

TEST(BackupFileName, IsTheLocalDay) {
    const test::ScopedTimeZone moscow("Europe/Moscow");
    // 22:30 UTC is 01:30 the next day in Moscow, so the name carries 7 May, not 6 May.
    EXPECT_EQ(backupFileName(QDateTime(QDate(2024, 5, 6), QTime(22, 30), Qt::UTC)),
              "vovavev-2024-05-07.json");
    EXPECT_EQ(backupFileName(QDateTime(QDate(2024, 12, 31), QTime(12, 0), Qt::LocalTime)),
              "vovavev-2024-12-31.json");
}
