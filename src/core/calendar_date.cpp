/*
 * Calculates with days and months given as ISO texts by turning them into a QDate and printing the
 * result back. The shifting and month functions read leniently through numberParts() and
 * firstOfMonth(), which let large numbers roll over, while dateFromIso() and parseCalendarDate()
 * demand fixed digit counts and a real date. Inside, a failure travels as an empty optional; the
 * lenient functions hand it out as an empty text, 0 or false.
 */
#include "core/calendar_date.h"

#include <QRegularExpression>
#include <algorithm>

namespace vovavev {

namespace {

// The numbers of a day or month text split at "-", or none unless it has one of the allowed numbers of
// parts, each plain digits.
std::optional<QList<int>> numberParts(const QString& text, QList<int> allowedCounts) {
    // Nine digits always fit an int, so toInt() below cannot fail. A leading minus leaves an empty
    // first piece, which does not match, so the numbers are never negative.
    static const QRegularExpression number(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{1,9}")));
    const QStringList pieces = text.split(u'-');
    if (!allowedCounts.contains(pieces.size()))
        return std::nullopt;
    QList<int> numbers;
    for (const auto& piece : pieces) {
        if (!number.match(piece).hasMatch())
            return std::nullopt;
        numbers << piece.toInt();
    }
    return numbers;
}

// The first day of year/month after letting an out-of-range month roll into neighbouring years.
QDate firstOfMonth(int year, int month) {
    const int zeroBased = month - 1;
    // Division truncates towards zero, so month 0 needs its own branch: zeroBased is -1, the shift
    // is -(12 / 12) = -1, and the result is month 12 of the year before. Month 13 gives shift 1
    // and month 1.
    const int yearShift = zeroBased >= 0 ? zeroBased / 12 : -((11 - zeroBased) / 12);
    return QDate(year + yearShift, zeroBased - yearShift * 12 + 1, 1);
}

std::optional<QDate> monthOf(const QString& dayOrMonth) {
    // A day part is accepted but ignored: "2024-02-99" still means February 2024.
    const auto numbers = numberParts(dayOrMonth, {2, 3});
    if (!numbers)
        return std::nullopt;
    const QDate first = firstOfMonth(numbers->at(0), numbers->at(1));
    if (!first.isValid())
        return std::nullopt;
    return first;
}

// year/month/day with calendar normalisation: day 0 is the last day of the previous month and so on.
std::optional<QDate> normalisedDay(const QString& day, qint64 extraDays = 0) {
    const auto numbers = numberParts(day, {3});
    if (!numbers)
        return std::nullopt;
    const QDate first = firstOfMonth(numbers->at(0), numbers->at(1));
    if (!first.isValid())
        return std::nullopt;
    // Counting from the first of the month makes any day number work: 2024-03-00 is 1 March minus
    // one day, 2024-02-29. The sum is 64-bit because a nine-digit day plus a large shift can
    // exceed an int.
    const QDate date = first.addDays(qint64(numbers->at(2)) - 1 + extraDays);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

QString isoMonth(const QDate& date) {
    if (!date.isValid())
        return {};
    return QString::asprintf("%04d-%02d", date.year(), date.month());
}

} // namespace

QString isoDay(const QDate& date) {
    if (!date.isValid())
        return {};
    return QString::asprintf("%04d-%02d-%02d", date.year(), date.month(), date.day());
}

std::optional<QDate> dateFromIso(const QString& day) {
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("([0-9]{4})-([0-9]{2})-([0-9]{2})")));
    const auto match = pattern.match(day);
    if (!match.hasMatch())
        return std::nullopt;
    // The pattern checks only the shape; 2023-02-29 passes it and is refused by isValid().
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    if (!date.isValid())
        return std::nullopt;
    return date;
}

bool isIsoDay(const QString& day) {
    return dateFromIso(day).has_value();
}

QString todayIso(const std::optional<QDateTime>& moment) {
    // The day is the local one: a moment of 22:00 UTC already belongs to the next day at UTC+3.
    const QDate date = moment ? moment->toLocalTime().date() : QDate::currentDate();
    return isoDay(date);
}

QString todayMonthIso(const std::optional<QDateTime>& moment) {
    const QDate date = moment ? moment->toLocalTime().date() : QDate::currentDate();
    return isoMonth(date);
}

QString shiftCalendarDay(const QString& day, int count) {
    const auto date = normalisedDay(day, count);
    return date ? isoDay(*date) : QString();
}

QString shiftCalendarMonth(const QString& dayOrMonth, int count) {
    const auto first = monthOf(dayOrMonth);
    // The day is dropped, so "2024-11-30" shifted by 3 gives "2025-02".
    return first ? isoMonth(first->addMonths(count)) : QString();
}

QString calendarMonthDay(const QString& dayOrMonth, int dayNumber) {
    const auto first = monthOf(dayOrMonth);
    if (!first || dayNumber < 0 || dayNumber > 99)
        return {};
    // The day number is not compared with the month's length: 31 in February 2024 gives
    // "2024-02-31", which normalisedDay() reads as 2 March.
    return isoMonth(*first) + QString::asprintf("-%02d", dayNumber);
}

int daysInCalendarMonth(const QString& dayOrMonth) {
    const auto first = monthOf(dayOrMonth);
    return first ? first->daysInMonth() : 0;
}

bool isCalendarSunday(const QString& day) {
    const auto date = normalisedDay(day);
    return date && date->dayOfWeek() == Qt::Sunday;
}

QString formatCalendarDate(const QString& day) {
    // Only the number of parts is checked; the parts themselves are swapped as they are.
    const QStringList parts = day.split(u'-');
    if (parts.size() != 3)
        return day;
    return parts.at(2) + u'.' + parts.at(1) + u'.' + parts.at(0);
}

std::optional<QString> parseCalendarDate(const QString& text) {
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("([0-9]{2})\\.([0-9]{2})\\.([0-9]{4})")));
    // Both leading zeros are required: "1.02.2024" is refused, "01.02.2024" becomes "2024-02-01".
    const auto match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(match.captured(3).toInt(), match.captured(2).toInt(), match.captured(1).toInt());
    if (!date.isValid())
        return std::nullopt;
    return isoDay(date);
}

QString formatClock(int minuteOfDay) {
    // The upper limit is 1439, since 1440 would print as 24:00. A value of 75 gives 01:15.
    const int minute = std::clamp(minuteOfDay, 0, 24 * 60 - 1);
    return QString::asprintf("%02d:%02d", minute / 60, minute % 60);
}

} // namespace vovavev
