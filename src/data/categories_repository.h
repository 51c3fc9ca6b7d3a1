#pragma once

#include "domain/category.h"
#include "domain/page_window.h"

#include <QList>
#include <QString>
#include <optional>

namespace vovavev {

class AppDatabase;

// A new category as the catalog form gives it; the name is stored as passed.
struct NewCategory {
    QString color{};
    QString iconKey{};
    QString kind{};
    QString name{};
    qint64 sortOrder = 0;

    bool operator==(const NewCategory&) const = default;
};

// Expense and income categories. Synchronous: in the program it runs on the database worker.
class CategoriesRepository {
public:
    explicit CategoriesRepository(AppDatabase& database);

    // Both kinds, archived ones included, by sortOrder, name and id.
    QList<Category> listLive();
    // One page of a kind, paged by the database.
    RecordPage<Category> pageByKind(const QString& kind, int page);
    std::optional<Category> find(const QString& id);

    // Throws std::invalid_argument("name") or ("kind") for values the store would refuse.
    Category insert(const NewCategory& values);
    // The place of a new category of the kind: after the existing ones, archived ones counted too.
    qint64 nextSortOrder(const QString& kind);
    // Adds, in one transaction, each category of the set whose name its kind has not yet (archived ones
    // count; names compare without case and outer spaces), after the kind's existing ones in order.
    // Returns how many were added.
    int addMissing(const QList<StarterCategory>& set);
    // Writes the trimmed name, the colour and the icon; kind, archived state and position stay.
    void update(const QString& color, const QString& iconKey, const QString& id, const QString& name);
    void setArchived(const QString& id, bool archived);
    // Removes the category while no operation and no recurring rule names it.
    CategoryDeleteResult deleteForever(const QString& id);

private:
    AppDatabase& m_database;
};

} // namespace vovavev
