#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace vovavev {

// The typed time of an operation: "09.03.2024, 14:05".
struct OperationStamp {
    QString day;    // ISO day
    int minute = 0; // 0..1439
    bool operator==(const OperationStamp&) const = default;
};

QString formatOperationStamp(const QString& day, int minute);
std::optional<OperationStamp> parseOperationStamp(const QString& text);
QString currentOperationStamp(const std::optional<QDateTime>& moment = std::nullopt);

} // namespace vovavev
