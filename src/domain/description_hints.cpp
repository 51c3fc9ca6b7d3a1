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
