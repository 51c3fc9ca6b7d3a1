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
// Where a spelling was last used: the operation with its newest creation (of several made at the same
// moment, the first the list shows). Spellings are ordered by it: newest first, then as the list shows.
struct DescriptionUse {
    qint64 createdMs = 0;
    qint32 day = 0; // YYYYMMDD
    qint16 minute = -1;
    bool transfer = false;
    QString id;

    bool operator==(const DescriptionUse&) const = default;
};

struct DescriptionHints {
    QHash<QString, QStringList> newestFirst;
    // In step with newestFirst.
    QHash<QString, QList<DescriptionUse>> uses;

    bool operator==(const DescriptionHints&) const = default;
};

DescriptionHints descriptionHintsOf(const LedgerSnapshot& ledger);

// The hints of `after` from those of `before` and the ids of the operations added, edited or removed
// between the two: only the spellings that those operations had or have are counted again, so a write
// costs a pass over the ledger's numbers, not a rebuild. Equal to descriptionHintsOf(after).
DescriptionHints descriptionHintsAfter(const DescriptionHints& hints, const LedgerSnapshot& before,
                                       const LedgerSnapshot& after, const QStringList& changedIds);

// descriptionSuggestions over the worked-out hints; the same answers.
QStringList descriptionSuggestions(const std::optional<QString>& categoryId, const DescriptionHints& hints,
                                   const QString& type, const QString& typed);

} // namespace vovavev
