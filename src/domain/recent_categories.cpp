/*
 * Puts the categories last used by operations of one type at the front of a category list and
 * sorts the others behind them. The uses come either straight from an operation list or from a
 * RecentCategories value, which is counted from a ledger snapshot and can be carried over to a
 * later snapshot without a full recount. Both routes turn the uses into positions in the caller's
 * category list and hand them to one shared helper that builds the result. Voided operations and
 * those without a category do not count on either route.
 */
#include "domain/recent_categories.h"

#include <QHash>
#include <algorithm>
#include <vector>

namespace vovavev {

namespace {

// The recent categories first, then the rest in catalog order.
QList<Category> arranged(const QList<Category>& categories, const std::vector<qsizetype>& recent,
                         const std::vector<bool>& taken) {
    // The flags in taken must match the positions in recent exactly: a position in recent that is
    // not flagged would appear twice, and one flagged but not in recent would be lost.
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

} // namespace

QList<Category> arrangeCategories(const QList<Category>& categories, const QString& type,
                                  const QList<Operation>& operations) {
    // The keys are views into the ids of categories, so that list must stay alive and unchanged
    // while the map is in use. If an id occurs twice, the later position wins and the earlier one
    // stays among the rest.
    QHash<QStringView, qsizetype> indexOf;
    indexOf.reserve(categories.size());
    for (qsizetype i = 0; i < categories.size(); ++i)
        indexOf.insert(categories[i].id, i);

    // Categories by the newest operation that counts for them, in display order; at most four.
    std::vector<qsizetype> recent;
    // Gives the position of the operation's category, or -1 when the operation does not count or
    // its category is not in the given list.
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
        // The pointers refer to elements of operations, which is not modified here. An operation
        // replaces the stored one only when it comes strictly earlier in display order.
        for (const Operation& operation : operations) {
            const qsizetype i = counts(operation);
            if (i >= 0 && (!newest[size_t(i)] || compareOperations(operation, *newest[size_t(i)])))
                newest[size_t(i)] = &operation;
        }
        for (qsizetype i = 0; i < categories.size(); ++i)
            if (newest[size_t(i)])
                recent.push_back(i);
        const auto end = recent.begin() + std::min<qsizetype>(recentCategoryLimit, qsizetype(recent.size()));
        // Only the front needs ordering: with seven used categories, the four newest are sorted
        // into place and the other three are cut off below.
        std::partial_sort(recent.begin(), end, recent.end(), [&](qsizetype a, qsizetype b) {
            return compareOperations(*newest[size_t(a)], *newest[size_t(b)]);
        });
        recent.erase(end, recent.end());
        // Flags are set only after the cut, so a used category beyond the limit still reaches the
        // rest.
        for (const qsizetype i : recent)
            taken[size_t(i)] = true;
    }

    return arranged(categories, recent, taken);
}

RecentCategories recentCategoriesOf(const LedgerSnapshot& ledger) {
    std::vector<std::vector<bool>> seen(ledger.types().size(),
                                        std::vector<bool>(ledger.categories().size(), false));
    std::vector<QStringList> lists(ledger.types().size());
    // Rows come in display order, so the first sight of a category within a type is its newest
    // use, and appending keeps each list newest first. The lists are not cut to four, because
    // arranging may have to skip ids that the given categories lack.
    for (qsizetype i = 0; i < ledger.size(); ++i) {
        const LedgerRow& row = ledger.row(i);
        if (row.isVoided() || row.category < 0 || seen[row.type][size_t(row.category)])
            continue;
        seen[row.type][size_t(row.category)] = true;
        lists[row.type].append(ledger.categories()[size_t(row.category)].id);
    }
    RecentCategories recent;
    for (size_t t = 0; t < lists.size(); ++t)
        if (!lists[t].isEmpty())
            recent.newestFirst.insert(ledger.types()[t], lists[t]);
    return recent;
}

RecentCategories recentCategoriesAfter(const RecentCategories& recent, const LedgerSnapshot& before,
                                       const LedgerSnapshot& after, const QStringList& changedIds) {
    // Many changes at once (an import, a restore) are cheaper to count from scratch.
    constexpr qsizetype fewChanges = 64;
    if (changedIds.size() > fewChanges)
        return recentCategoriesOf(after);
    // The (type, category) pairs the changed operations had and have.
    std::vector<std::pair<QString, QString>> pairs;
    // A negative index means the ledger lacks the operation, as with an added one in before or a
    // removed one in after. Voided rows are noted too, since voiding an operation can take away a
    // category's newest use.
    const auto note = [&](const LedgerSnapshot& ledger, qsizetype i) {
        if (i < 0 || ledger.row(i).category < 0)
            return;
        std::pair<QString, QString> pair{ledger.type(i), *ledger.categoryId(i)};
        if (std::find(pairs.cbegin(), pairs.cend(), pair) == pairs.cend())
            pairs.push_back(std::move(pair));
    };
    // Both sides are needed: an edit that moves an operation from one category to another affects
    // the place of both.
    for (const QString& id : changedIds) {
        note(before, before.indexOfId(id));
        note(after, after.indexOfId(id));
    }
    RecentCategories next = recent;
    for (const auto& [type, categoryId] : pairs) {
        QStringList& list = next.newestFirst[type];
        // The old entry goes first, so a category with no counted use left simply stays out of the
        // list.
        list.removeAll(categoryId);
        const auto typeAt = std::find(after.types().cbegin(), after.types().cend(), type);
        const qint32 category = after.categoryIndex(categoryId);
        if (typeAt == after.types().cend() || category < 0)
            continue;
        const quint8 typeIndex = quint8(typeAt - after.types().cbegin());
        // Rows come in display order: the first counted use places the category after every category
        // of the list used before it.
        std::vector<bool> usedBefore(after.categories().size(), false);
        for (qsizetype i = 0; i < after.size(); ++i) {
            const LedgerRow& row = after.row(i);
            if (row.isVoided() || row.category < 0 || row.type != typeIndex)
                continue;
            if (row.category != category) {
                usedBefore[size_t(row.category)] = true;
                continue;
            }
            qsizetype at = 0;
            for (const QString& id : list) {
                const qint32 other = after.categoryIndex(id);
                if (other < 0 || !usedBefore[size_t(other)])
                    break;
                ++at;
            }
            list.insert(at, categoryId);
            break;
        }
    }
    // Looking up a type with operator[] above may have created an empty list, and removals may
    // have emptied one. Types without uses are dropped, as recentCategoriesOf does not store them
    // either.
    for (auto it = next.newestFirst.begin(); it != next.newestFirst.end();)
        it = it->isEmpty() ? next.newestFirst.erase(it) : std::next(it);
    return next;
}

QList<Category> arrangeCategories(const QList<Category>& categories, const QString& type,
                                  const RecentCategories& uses) {
    QHash<QStringView, qsizetype> indexOf;
    indexOf.reserve(categories.size());
    for (qsizetype i = 0; i < categories.size(); ++i)
        indexOf.insert(categories[i].id, i);
    std::vector<qsizetype> recent;
    std::vector<bool> taken(size_t(categories.size()), false);
    // A type without uses yields an empty list, which leaves all categories in catalog order.
    for (const QString& id : uses.newestFirst.value(type)) {
        if (qsizetype(recent.size()) == recentCategoryLimit)
            break;
        const auto found = indexOf.constFind(QStringView(id));
        // Skipped ids do not use up the limit: if the first two of six stored ids are not among
        // the given categories, the third to sixth can still fill the four places.
        if (found == indexOf.constEnd() || taken[size_t(*found)])
            continue;
        taken[size_t(*found)] = true;
        recent.push_back(*found);
    }
    return arranged(categories, recent, taken);
}

} // namespace vovavev
