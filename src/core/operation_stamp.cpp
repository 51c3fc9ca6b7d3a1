/*
 * Converts between an ISO day plus a minute of the day and the typed text of an operation's time;
 * the current moment goes through the same formatter as stored ones.
 */
#include "core/operation_stamp.h"

#include "core/calendar_date.h"

#include <QRegularExpression>

namespace vovavev {

QString formatOperationStamp(const QString& day, int minute) {
    return formatCalendarDate(day) + QStringLiteral(", ") + formatClock(minute);
}

std::optional<OperationStamp> parseOperationStamp(const QString& text) {
    // Anchored, so extra text around the stamp is refused, as is a one-digit hour.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral("([0-9]{2}\\.[0-9]{2}\\.[0-9]{4}), ([0-9]{2}):([0-9]{2})")));
    const auto match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const auto day = parseCalendarDate(match.captured(1));
    if (!day)
        return std::nullopt;
    const int hours = match.captured(2).toInt();
    const int minutes = match.captured(3).toInt();
    // The pattern lets 24:00 and 12:60 through; they are stopped here.
    if (hours > 23 || minutes > 59)
        return std::nullopt;
    // 14:05 gives 14 * 60 + 5 = 845.
    return OperationStamp{*day, hours * 60 + minutes};
}

QString currentOperationStamp(const std::optional<QDateTime>& moment) {
    const QDateTime local = moment ? moment->toLocalTime() : QDateTime::currentDateTime();
    const QTime time = local.time();
    return formatOperationStamp(isoDay(local.date()), time.hour() * 60 + time.minute());
}

} // namespace vovavev
