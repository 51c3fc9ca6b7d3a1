#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>

namespace vovavev {

namespace category_kind {
inline constexpr QLatin1String expense{"expense"};
inline constexpr QLatin1String income{"income"};
} // namespace category_kind

struct Category {
    QString id;
    QString name;
    QString kind; // "expense" or "income"
    QString color;
    QString iconKey;
    bool archived = false;
    qint64 sortOrder = 0;

    bool operator==(const Category&) const = default;
};

// Key of one cached page of the catalog.
struct CategoryPageQuery {
    QString kind;
    int page = 0;

    bool operator==(const CategoryPageQuery&) const = default;
};

inline size_t qHash(const CategoryPageQuery& query, size_t seed = 0) {
    return qHashMulti(seed, query.kind, query.page);
}

enum class CategoryDeleteResult {
    deleted,
    hasOperations,
    missing,
    // A recurring rule (live or soft-deleted) still names the category, so the database keeps it.
    usedByRecurringRule,
};

// The ten icon keys of categories, in the order the form offers them.
const QList<QString>& categoryIconKeys();
// The Material Icons glyph name drawn for a key; unknown keys draw the tag.
QString categoryIconOf(const QString& key);
QString categoryIconName(const QString& key);

// One category of the starter set a new ledger is offered: a name, its kind, and an icon key and a colour
// key from those the catalog form offers.
struct StarterCategory {
    QString name;
    QString kind;
    QString iconKey;
    QString color;

    bool operator==(const StarterCategory&) const = default;
};

// The common expense and income categories, in the order they are added.
const QList<StarterCategory>& starterCategories();

// Catalog order: sortOrder, then name, then id.
bool categoryLess(const Category& a, const Category& b);

} // namespace vovavev
