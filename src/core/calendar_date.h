#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace vovavev {

// Days are ISO texts (YYYY-MM-DD), months YYYY-MM; both compare correctly as plain texts.
// The arithmetic works on calendar dates only, so it never depends on the time zone or daylight saving.
// Out-of-range numbers roll over as in a calendar (2024-13-01 is 2025-01-01); a text that is not a day or
// month at all gives an empty text (0 days), and formatCalendarDate hands it back unchanged.
// formatClock keeps minutes outside the day within 00:00..23:59.

QString todayIso(const std::optional<QDateTime>& moment = std::nullopt);
QString todayMonthIso(const std::optional<QDateTime>& moment = std::nullopt);
QString shiftCalendarDay(const QString& day, int count);
QString shiftCalendarMonth(const QString& dayOrMonth, int count);
QString calendarMonthDay(const QString& dayOrMonth, int dayNumber);
int daysInCalendarMonth(const QString& dayOrMonth);
bool isCalendarSunday(const QString& day);
QString formatCalendarDate(const QString& day);
std::optional<QString> parseCalendarDate(const QString& text);
QString formatClock(int minuteOfDay);

// Day and month of a QDate in ISO form, and back (none for a text that names no real date).
QString isoDay(const QDate& date);
std::optional<QDate> dateFromIso(const QString& day);
// A YYYY-MM-DD text naming a real date.
bool isIsoDay(const QString& day);

// Both ends included; a reversed range contains no day.
struct DateRange {
    QString first;
    QString last;
    bool contains(const QString& day) const { return first <= day && day <= last; }
    bool operator==(const DateRange&) const = default;
};

} // namespace vovavev
