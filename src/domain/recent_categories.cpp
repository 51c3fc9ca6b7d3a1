#include "domain/recent_categories.h"

#include <QHash>
#include <algorithm>
#include <numeric>

namespace vovavev {

QList<Category> arrangeCategories(const QList<Category>& categories, const QString& type,
                                  const QList<Operation>& operations) {
    QHash<QStringView, qsizetype> indexOf;
    indexOf.reserve(categories.size());
    for (qsizetype i = 0; i < categories.size(); ++i)
        indexOf.insert(categories[i].id, i);

    // The list usually arrives in display order already; sort positions only when it does not.
    QList<qsizetype> order;
    const bool sorted = std::is_sorted(operations.cbegin(), operations.cend(), compareOperations);
    if (!sorted) {
        order.resize(operations.size());
        std::iota(order.begin(), order.end(), qsizetype(0));
        std::sort(order.begin(), order.end(),
                  [&](qsizetype a, qsizetype b) { return compareOperations(operations[a], operations[b]); });
    }

    QList<qsizetype> recent;
    QList<bool> taken(categories.size(), false);
    for (qsizetype n = 0; n < operations.size() && recent.size() < recentCategoryLimit; ++n) {
        const Operation& operation = operations[sorted ? n : order[n]];
        if (operation.isVoided() || operation.type != type || !operation.categoryId)
            continue;
        const auto found = indexOf.constFind(QStringView(*operation.categoryId));
        if (found == indexOf.constEnd() || taken[*found])
            continue;
        taken[*found] = true;
        recent.append(*found);
    }

    QList<Category> result;
    result.reserve(categories.size());
    for (const qsizetype i : recent)
        result.append(categories[i]);
    QList<Category> rest;
    for (qsizetype i = 0; i < categories.size(); ++i)
        if (!taken[i])
            rest.append(categories[i]);
    std::sort(rest.begin(), rest.end(), categoryLess);
    result.append(std::move(rest));
    return result;
}

} // namespace vovavev
