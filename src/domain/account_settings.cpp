/*
 * Puts settings-page facts into Russian words and checks the word that confirms an erase.
 * syncStatusText combines the outcome of the last exchange, the warning made by clockNote and the
 * note on what was left out. No state is kept between calls, and the result is empty when none of
 * these has anything to say.
 */
#include "domain/account_settings.h"

#include "core/operation_stamp.h"

namespace vovavev {

QString devicePlatformInWords(const QString& platform) {
    if (platform == QLatin1String("android"))
        return QStringLiteral("Android");
    if (platform == QLatin1String("ios"))
        return QStringLiteral("iOS");
    if (platform == QLatin1String("windows"))
        return QStringLiteral("Windows");
    if (platform == QLatin1String("web"))
        return QStringLiteral("веб");
    return platform;
}

bool textErasesData(const QString& text) {
    return text.trimmed() == eraseWord;
}

namespace {

// A skew of exactly 300 seconds gives no note. Below 120 minutes the amount is shown in minutes,
// from there in hours, both rounded down: 7199 seconds read as "119 мин", 7200 as "2 ч".
std::optional<QString> clockNote(std::optional<qint64> skewSeconds) {
    if (!skewSeconds || qAbs(*skewSeconds) <= clockSkewNoticeSeconds)
        return std::nullopt;
    const qint64 minutes = qAbs(*skewSeconds) / 60;
    const QString amount =
        minutes < 120 ? QStringLiteral("%1 мин").arg(minutes) : QStringLiteral("%1 ч").arg(minutes / 60);
    return QStringLiteral("Часы этого компьютера %1 на %2 относительно сервера: правки с него могут "
                          "проиграть более старым. Проверьте дату и время.")
        .arg(*skewSeconds > 0 ? QStringLiteral("отстают") : QStringLiteral("спешат"), amount);
}

} // namespace

std::optional<QString> syncStatusText(const std::optional<QDateTime>& lastSuccess,
                                      const std::optional<QString>& failure,
                                      std::optional<qint64> clockSkewSeconds,
                                      const std::optional<QString>& leftOut) {
    std::optional<QString> line;
    if (failure) {
        line = *failure;
    } else if (lastSuccess && lastSuccess->isValid()) {
        const QDateTime local = lastSuccess->toLocalTime();
        line = QStringLiteral("Синхронизировано ") +
               formatOperationStamp(local.date().toString(Qt::ISODate),
                                    local.time().hour() * 60 + local.time().minute());
    }
    // The order of this list is the order of the lines; a note that comes first starts the text
    // without a line break.
    for (const std::optional<QString>& note : {clockNote(clockSkewSeconds), leftOut})
        if (note)
            line = line ? *line + u'\n' + *note : *note;
    return line;
}

} // namespace vovavev
