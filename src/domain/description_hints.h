#pragma once

#include "domain/ledger_snapshot.h"
#include "domain/operation.h"

#include <QDateTime>
#include <QHash>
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

// The earlier descriptions of a ledger worked out once, so that each typed letter looks at a few texts:
// for each kind of form (transfers; an expense or income of one category) the distinct spellings of the
// counted operations, newest first.
struct DescriptionHints {
    QHash<QString, QStringList> newestFirst;

    bool operator==(const DescriptionHints&) const = default;
};

DescriptionHints descriptionHintsOf(const LedgerSnapshot& ledger);

// descriptionSuggestions over the worked-out hints; the same answers.
QStringList descriptionSuggestions(const std::optional<QString>& categoryId, const DescriptionHints& hints,
                                   const QString& type, const QString& typed);

} // namespace vovavev
