#pragma once

#include "domain/operation.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace vovavev {

// What description suggestions look at in one operation.
struct DescriptionSource {
    QString description;
    QString type;
    std::optional<QString> categoryId;
    QDateTime createdAt;
    std::optional<QDateTime> voidedAt;

    bool operator==(const DescriptionSource&) const = default;
};

DescriptionSource descriptionSourceOf(const Operation& operation);
QList<DescriptionSource> descriptionSourcesOf(const QList<Operation>& operations);

inline constexpr int descriptionSuggestionLimit = 5;

// Up to five earlier descriptions that start with the typed text (any letter case), newest first,
// each spelling once; for an expense or income only those of the chosen category.
QStringList descriptionSuggestions(const std::optional<QString>& categoryId,
                                   const QList<DescriptionSource>& sources, const QString& type,
                                   const QString& typed);

} // namespace vovavev
