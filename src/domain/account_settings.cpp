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

std::optional<QString> syncStatusText(const std::optional<QDateTime>& lastSuccess,
                                      const std::optional<QString>& failure) {
    if (failure)
        return *failure;
    if (!lastSuccess || !lastSuccess->isValid())
        return std::nullopt;
    const QDateTime local = lastSuccess->toLocalTime();
    return QStringLiteral("Синхронизировано ") +
           formatOperationStamp(local.date().toString(Qt::ISODate),
                                local.time().hour() * 60 + local.time().minute());
}

} // namespace vovavev
