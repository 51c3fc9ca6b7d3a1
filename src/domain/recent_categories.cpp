#include "domain/recent_categories.h"

#include <QHash>
#include <algorithm>
#include <vector>

namespace vovavev {

QList<Category> arrangeCategories(const QList<Category>& categories, const QString& type,
                                  const QList<Operation>& operations) {
    QHash<QStringView, qsizetype> indexOf;
    indexOf.reserve(categories.size());
    for (qsizetype i = 0; i < categories.size(); ++i)
        indexOf.insert(categories[i].id, i);

    // Categories by the newest operation that counts for them, in display order; at most four.
    std::vector<qsizetype> recent;
    const auto counts = [&](const Operation& operation) -> qsizetype {
        if (operation.isVoided() || !operation.categoryId || operation.type != type)
            return -1;
        const auto found = indexOf.constFind(QStringView(*operation.categoryId));
        return found == indexOf.constEnd() ? -1 : *found;
    };
    std::vector<bool> taken(size_t(categories.size()), false);
    if (std::is_sorted(operations.cbegin(), operations.cend(), compareOperations)) {
        // The usual case: the list comes in display order, and the walk stops after four categories.
        for (qsizetype n = 0; n < operations.size() && qsizetype(recent.size()) < recentCategoryLimit; ++n) {
            const qsizetype i = counts(operations[n]);
            if (i < 0 || taken[size_t(i)])
                continue;
            taken[size_t(i)] = true;
            recent.push_back(i);
        }
    } else {
        // Collecting categories as they first appear in display order is the same as ranking each by its
        // own newest operation, which needs one pass and no sorting of the whole list.
        std::vector<const Operation*> newest(size_t(categories.size()), nullptr);
        for (const Operation& operation : operations) {
            const qsizetype i = counts(operation);
            if (i >= 0 && (!newest[size_t(i)] || compareOperations(operation, *newest[size_t(i)])))
                newest[size_t(i)] = &operation;
        }
        for (qsizetype i = 0; i < categories.size(); ++i)
            if (newest[size_t(i)])
                recent.push_back(i);
        const auto end = recent.begin() + std::min<qsizetype>(recentCategoryLimit, qsizetype(recent.size()));
        std::partial_sort(recent.begin(), end, recent.end(), [&](qsizetype a, qsizetype b) {
            return compareOperations(*newest[size_t(a)], *newest[size_t(b)]);
        });
        recent.erase(end, recent.end());
        for (const qsizetype i : recent)
            taken[size_t(i)] = true;
    }

    QList<Category> result;
    result.reserve(categories.size());
    for (const qsizetype i : recent)
        result.append(categories[i]);
    QList<Category> rest;
    for (qsizetype i = 0; i < categories.size(); ++i)
        if (!taken[size_t(i)])
            rest.append(categories[i]);
    std::sort(rest.begin(), rest.end(), categoryLess);
    result.append(std::move(rest));
    return result;
}

} // namespace vovavev
