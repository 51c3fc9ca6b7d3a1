#pragma once

#include "domain/ledger_snapshot.h"
#include "domain/operation.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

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
// for each kind of form (transfers; an expense or income of one category) the newest use of each distinct
// spelling of the counted operations. Entries are numbers that point into the ledger's texts and id bytes
// (shared with the snapshot, not copied), so a million operations cost a few bytes per spelling.
// Where a spelling was last used: the operation with its newest creation (of several made at the same
// moment, the first the list shows). Suggestions are ordered by it: newest first, then as the list shows.
struct DescriptionUse {
    qint64 createdMs = 0;
    qint32 day = 0;      // YYYYMMDD
    qint32 text = 0;     // position in the ledger's texts
    quint32 idStart = 0; // the operation's id in the ledger's id bytes
    quint16 idLength = 0;
    qint16 minute = -1;
};

struct DescriptionHints {
    // By form kind ("transfer", or the type and category id on two lines): the uses, ordered by text.
    QHash<QString, QList<DescriptionUse>> uses;
    std::vector<QString> texts; // the ledger's, by position
    QByteArray idPool;          // the ledger's id bytes (LedgerSnapshot::idPool, addedIds)
    QByteArray addedIds;

    // The spellings of a form kind, newest first.
    QStringList newestFirst(const QString& key) const;
    // The same spellings with the same uses for every form kind.
    bool operator==(const DescriptionHints& other) const;
};

DescriptionHints descriptionHintsOf(const LedgerSnapshot& ledger);

// The hints of `after` from those of `before` and the ids of the operations added, edited or removed
// between the two: only the spellings that those operations had or have are looked at; the rows are
// walked only when a spelling's newest use went away. Equal to descriptionHintsOf(after).
DescriptionHints descriptionHintsAfter(const DescriptionHints& hints, const LedgerSnapshot& before,
                                       const LedgerSnapshot& after, const QStringList& changedIds);

// descriptionSuggestions over the worked-out hints; the same answers.
QStringList descriptionSuggestions(const std::optional<QString>& categoryId, const DescriptionHints& hints,
                                   const QString& type, const QString& typed);

} // namespace vovavev
