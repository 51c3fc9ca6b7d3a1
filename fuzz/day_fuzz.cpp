/*
 * Checks the calendar and operation-stamp functions on one arbitrary text. Each accepted value
 * goes through its inverse and must come back equal, while the last calls take the raw text with
 * no check on their results.
 */
#include "core/calendar_date.h"
#include "core/operation_stamp.h"
#include "fuzz_check.h"

using namespace vovavev;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = fuzzText(data, size);

    if (const std::optional<QString> day = parseCalendarDate(text)) {
        FUZZ_CHECK(isIsoDay(*day), text);
        FUZZ_CHECK(parseCalendarDate(formatCalendarDate(*day)) == day, text);
        // 400 days exceed a leap year's 366, so both shifts always cross a year boundary.
        FUZZ_CHECK(shiftCalendarDay(shiftCalendarDay(*day, 400), -400) == *day, text);
        FUZZ_CHECK(daysInCalendarMonth(*day) >= 28 && daysInCalendarMonth(*day) <= 31, text);
    }
    if (isIsoDay(text)) {
        FUZZ_CHECK(text.size() == 10, text);
        FUZZ_CHECK(isoDay(*dateFromIso(text)) == text, text);
    }
    if (const std::optional<OperationStamp> stamp = parseOperationStamp(text)) {
        // Minutes count from 0 to 1439, as 24 * 60 is 1440.
        FUZZ_CHECK(stamp->minute >= 0 && stamp->minute < 24 * 60, text);
        const QString shown = formatOperationStamp(stamp->day, stamp->minute);
        const std::optional<OperationStamp> again = parseOperationStamp(shown);
        FUZZ_CHECK(again && again->day == stamp->day && again->minute == stamp->minute, text);
    }
    // Texts that are no day are harmless to every day function.
    shiftCalendarMonth(text, 13);
    calendarMonthDay(text, 31);
    isCalendarSunday(text);
    formatCalendarDate(text);
    return 0;
}
