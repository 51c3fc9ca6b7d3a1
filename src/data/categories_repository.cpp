/*
 * Reads and changes the local user's expense and income categories through the shared AppDatabase,
 * turning table rows into Category values. Reads are ordered by sort order, then name, then id.
 * New rows go through insert, which checks name and kind; the bulk addition of a starter set
 * builds on it, on the live list and on the next free position, all in one transaction. Deletion
 * first looks for references from operations and recurring rules, and removes or marks the row
 * only when none exist.
 */
#include "data/categories_repository.h"

#include "data/database/app_database.h"
#include "data/ledger_records.h"

#include <QHash>
#include <QSet>
#include <stdexcept>

namespace vovavev {

namespace {

// The length is taken after trimming and in UTF-16 units, so "   " counts as 0 and is refused,
// while a character outside the basic plane, such as most emoji, counts as 2 of the 40.
void checkName(const QString& name) {
    const qsizetype length = name.trimmed().size();
    if (length < 1 || length > 40)
        throw std::invalid_argument("name");
}

} // namespace

CategoriesRepository::CategoriesRepository(AppDatabase& database) : m_database(database) {}

QList<Category> CategoriesRepository::listLive() {
    const Categories& c = m_database.categories();
    QList<Category> categories;
    for (const CategoryRow& row : m_database.select(c)
                                      .where(liveForLocalUser(c))
                                      .orderBy(c.sortOrder.asc(), c.name.asc(), c.id.asc())
                                      .all())
        categories.append(categoryOf(row));
    return categories;
}

RecordPage<Category> CategoriesRepository::pageByKind(const QString& kind, int page) {
    const Categories& c = m_database.categories();
    // The count and the page query share this condition, so the total describes the same rows that
    // are being paged.
    const Expr ofKind = liveForLocalUser(c) && c.kind == kind;
    RecordPage<Category> result;
    result.total = m_database.select(c).where(ofKind).count();
    // The clamped page, not the requested one, goes into the result and sets the offset, so
    // callers should show result.page. Pages count from 0: page 2 skips 2 * recordPageSize rows.
    // Ending the sort with the id keeps rows of equal position and name in a fixed order across
    // pages.
    result.page = clampPage(result.total, page);
    for (const CategoryRow& row : m_database.select(c)
                                      .where(ofKind)
                                      .orderBy(c.sortOrder.asc(), c.name.asc(), c.id.asc())
                                      .limit(recordPageSize)
                                      .offset(qint64(result.page) * recordPageSize)
                                      .all())
        result.records.append(categoryOf(row));
    return result;
}

std::optional<Category> CategoriesRepository::find(const QString& id) {
    return liveCategory(m_database, id);
}

Category CategoriesRepository::insert(const NewCategory& values) {
    checkName(values.name);
    if (values.kind != category_kind::expense && values.kind != category_kind::income)
        throw std::invalid_argument("kind");
    // One reading of the clock serves both timestamps, so a new row starts with createdAt equal to
    // updatedAt.
    const QDateTime now = m_database.nowUtc();
    const Category category{m_database.newId(), values.name, values.kind,     values.color,
                            values.iconKey,     false,       values.sortOrder};
    m_database.insert(m_database.categories(), {.id = category.id,
                                                .name = category.name,
                                                .kind = category.kind,
                                                .color = category.color,
                                                .iconKey = category.iconKey,
                                                .archived = false,
                                                .sortOrder = category.sortOrder,
                                                .createdAt = now,
                                                .updatedAt = now});
    return category;
}

qint64 CategoriesRepository::nextSortOrder(const QString& kind) {
    qint64 count = 0;
    for (const Category& category : listLive())
        if (category.kind == kind)
            ++count;
    return count;
}

int CategoriesRepository::addMissing(const QList<StarterCategory>& set) {
    return m_database.transaction([&] {
        QHash<QString, QSet<QString>> names;
        for (const Category& category : listLive())
            names[category.kind].insert(category.name.trimmed().toCaseFolded());
        // Positions are counted once per kind and then advanced in memory, which spares a reread
        // of the list for each addition. With three live expense categories, the first two added
        // get positions 3 and 4. A kind without categories has no entry here and starts at 0.
        QHash<QString, qint64> counts;
        for (const QString& kind : names.keys())
            counts[kind] = nextSortOrder(kind);
        int added = 0;
        for (const StarterCategory& starter : set) {
            QSet<QString>& taken = names[starter.kind];
            const QString name = starter.name.trimmed();
            if (taken.contains(name.toCaseFolded()))
                continue;
            insert({starter.color, starter.iconKey, starter.kind, name, counts[starter.kind]++});
            // Remembering the new name also skips repeats inside the set itself: after "Food", a
            // later " food " of the same kind is passed over.
            taken.insert(name.toCaseFolded());
            ++added;
        }
        return added;
    });
}

void CategoriesRepository::update(const QString& color, const QString& iconKey, const QString& id,
                                  const QString& name) {
    checkName(name);
    const Categories& c = m_database.categories();
    // An id that matches no row changes nothing and raises no error.
    m_database.update(c)
        .set({.name = name.trimmed(), .color = color, .iconKey = iconKey, .updatedAt = m_database.nowUtc()})
        .where(c.id == id && c.userId == localUserId)
        .run();
}

void CategoriesRepository::setArchived(const QString& id, bool archived) {
    const Categories& c = m_database.categories();
    m_database.update(c)
        .set({.archived = archived, .updatedAt = m_database.nowUtc()})
        .where(c.id == id && c.userId == localUserId)
        .run();
}

CategoryDeleteResult CategoriesRepository::deleteForever(const QString& id) {
    // The reference checks and the removal share one transaction, so no other connection can add a
    // reference between them.
    return m_database.transaction([&] {
        const Transactions& t = m_database.transactions();
        // Voided and soft-deleted operations count: their rows still point at the category.
        if (m_database.select(t).where(ownedByLocalUser(t) && t.categoryId == id).limit(1).count() > 0)
            return CategoryDeleteResult::hasOperations;
        // A rule's reference would make the store refuse the removal; say so instead of failing.
        const RecurringRules& r = m_database.recurringRules();
        if (m_database.select(r).where(ownedByLocalUser(r) && r.categoryId == id).limit(1).count() > 0)
            return CategoryDeleteResult::usedByRecurringRule;
        const Categories& c = m_database.categories();
        // When deletions are kept, the row stays and is only stamped with deletedAt. The live
        // condition makes a second call return missing and leaves the first deletion time intact.
        if (m_database.keepsDeletions()) {
            const QDateTime now = m_database.nowUtc();
            const int marked = m_database.update(c)
                                   .set({.updatedAt = now, .deletedAt = now})
                                   .where(c.id == id && liveForLocalUser(c))
                                   .run();
            return marked > 0 ? CategoryDeleteResult::deleted : CategoryDeleteResult::missing;
        }
        const int removed = m_database.deleteFrom(c).where(c.id == id && c.userId == localUserId).run();
        return removed > 0 ? CategoryDeleteResult::deleted : CategoryDeleteResult::missing;
    });
}

} // namespace vovavev
