#include "domain/description_hints.h"

#include "domain/text_match.h"

#include <algorithm>

namespace vovavev {

DescriptionSource descriptionSourceOf(const Operation& operation) {
    return {operation.description, operation.type, operation.categoryId, operation.createdAt,
            operation.voidedAt};
}

QList<DescriptionSource> descriptionSourcesOf(const QList<Operation>& operations) {
    QList<DescriptionSource> sources;
    sources.reserve(operations.size());
    for (const Operation& operation : operations)
        sources.append(descriptionSourceOf(operation));
    return sources;
}

namespace {

QString hintKey(const QString& type, const QString* categoryId) {
    if (type == operation_type::transfer)
        return type;
    return categoryId ? type + u'\n' + *categoryId : QString();
}

// Up to five of the spellings (newest first) that start with the typed text, one per letter case.
QStringList takeMatching(const QStringList& spellings, const QString& typed) {
    const QString needle = typed.toLower();
    QStringList taken;
    QStringList takenLower;
    for (const QString& spelling : spellings) {
        if (!lowerCasedStartsWith(spelling, needle))
            continue;
        const QString lower = spelling.toLower();
        if (takenLower.contains(lower))
            continue;
        taken.append(spelling);
        takenLower.append(lower);
        if (taken.size() == descriptionSuggestionLimit)
            break;
    }
    return taken;
}

} // namespace

DescriptionHints descriptionHintsOf(const LedgerSnapshot& ledger) {
    // For each form kind, the newest creation of each description text.
    struct Seen {
        qint32 text;
        qint64 createdMs;
    };
    QHash<QString, std::vector<Seen>> seen;
    QHash<QString, QHash<qint32, size_t>> positions;
    for (qsizetype i = 0; i < ledger.size(); ++i) {
        const LedgerRow& row = ledger.row(i);
        if (row.isVoided() || ledger.description(i).isEmpty())
            continue;
        const QString key =
            hintKey(ledger.type(i), row.kind == OperationKind::transfer ? nullptr : ledger.categoryId(i));
        if (key.isEmpty())
            continue;
        std::vector<Seen>& list = seen[key];
        QHash<qint32, size_t>& at = positions[key];
        const auto found = at.constFind(row.description);
        if (found == at.constEnd()) {
            at.insert(row.description, list.size());
            list.push_back({row.description, row.createdMs});
        } else if (list[*found].createdMs < row.createdMs) {
            list[*found].createdMs = row.createdMs;
        }
    }
    DescriptionHints hints;
    for (auto it = seen.begin(); it != seen.end(); ++it) {
        std::vector<Seen>& list = it.value();
        std::stable_sort(list.begin(), list.end(),
                         [](const Seen& a, const Seen& b) { return a.createdMs > b.createdMs; });
        QStringList spellings;
        spellings.reserve(qsizetype(list.size()));
        for (const Seen& entry : list)
            spellings.append(ledger.texts()[size_t(entry.text)]);
        hints.newestFirst.insert(it.key(), spellings);
    }
    return hints;
}

QStringList descriptionSuggestions(const std::optional<QString>& categoryId, const DescriptionHints& hints,
                                   const QString& type, const QString& typed) {
    if (typed.isEmpty())
        return {};
    const QString key = hintKey(type, categoryId ? &*categoryId : nullptr);
    if (key.isEmpty())
        return {};
    return takeMatching(hints.newestFirst.value(key), typed);
}

QStringList descriptionSuggestions(const std::optional<QString>& categoryId,
                                   const QList<DescriptionSource>& sources, const QString& type,
                                   const QString& typed) {
    if (typed.isEmpty())
        return {};
    const bool transfer = type == operation_type::transfer;
    // An expense or income form without a category has nothing to match.
    if (!transfer && !categoryId)
        return {};
    const QString needle = typed.toLower();

    QList<const DescriptionSource*> candidates;
    for (const DescriptionSource& source : sources) {
        if (source.voidedAt || source.description.isEmpty())
            continue;
        if (transfer) {
            if (source.type != operation_type::transfer)
                continue;
        } else if (source.type != type || source.categoryId != categoryId) {
            continue;
        }
        if (!lowerCasedStartsWith(source.description, needle))
            continue;
        candidates.append(&source);
    }
    std::sort(
        candidates.begin(), candidates.end(),
        [](const DescriptionSource* a, const DescriptionSource* b) { return a->createdAt > b->createdAt; });

    QStringList taken;
    for (const DescriptionSource* source : candidates) {
        const bool seen = std::any_of(taken.cbegin(), taken.cend(), [&](const QString& text) {
            return text.toLower() == source->description.toLower();
        });
        if (seen)
            continue;
        taken.append(source->description);
        if (taken.size() == descriptionSuggestionLimit)
            break;
    }
    return taken;
}

} // namespace vovavev
