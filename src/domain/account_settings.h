#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace vovavev {

// The platform a device reported, in words: "Android", "iOS", "Windows", "веб", anything else as sent.
QString devicePlatformInWords(const QString& platform);

// The word that lets the erase section reset the open database: "СТЕРЕТЬ" exactly, white space around it
// allowed.
inline const QString eraseWord = QStringLiteral("СТЕРЕТЬ");
bool textErasesData(const QString& text);

// Beyond this, the device's clock is told to be wrong: its edits would lose to older ones elsewhere.
inline constexpr qint64 clockSkewNoticeSeconds = 5 * 60;

// The settings page's line about the last exchange: the failure's message when the last exchange failed,
// else "Синхронизировано 09.03.2024, 14:05" in local time, else nothing. A second line follows when the
// server's clock (clockSkewSeconds ahead of this device's) differs by more than clockSkewNoticeSeconds,
// and the last line tells what the last exchange left out, when it did.
std::optional<QString> syncStatusText(const std::optional<QDateTime>& lastSuccess,
                                      const std::optional<QString>& failure,
                                      std::optional<qint64> clockSkewSeconds = std::nullopt,
                                      const std::optional<QString>& leftOut = std::nullopt);

} // namespace vovavev
