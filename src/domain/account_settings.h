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

// The settings page's line about the last exchange: the failure's message when the last exchange failed,
// else "Синхронизировано 09.03.2024, 14:05" in local time, else nothing.
std::optional<QString> syncStatusText(const std::optional<QDateTime>& lastSuccess,
                                      const std::optional<QString>& failure);

} // namespace vovavev
