#pragma once

#include "domain/category.h"
#include "domain/ledger_snapshot.h"
#include "domain/operation.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace vovavev {

inline constexpr int recentCategoryLimit = 4;

// The given categories with up to four most recently used (by operations of `type` that count) first,
// the rest in catalog order.
QList<Category> arrangeCategories(const QList<Category>& categories, const QString& type,
                                  const QList<Operation>& operations);

// For each operation type, the categories of its counted operations by newest use (display order), each
// once: worked out from a ledger once, so arranging the form's categories looks at a few ids.
struct RecentCategories {
    QHash<QString, QStringList> newestFirst;

    bool operator==(const RecentCategories&) const = default;
};

RecentCategories recentCategoriesOf(const LedgerSnapshot& ledger);

// The recent categories of `after` from those of `before` and the ids of the operations added, edited or
// removed between the two: only the categories those operations had or have are placed again, each by a
// walk from the newest row to its first use. Equal to recentCategoriesOf(after).
RecentCategories recentCategoriesAfter(const RecentCategories& recent, const LedgerSnapshot& before,
                                       const LedgerSnapshot& after, const QStringList& changedIds);

// arrangeCategories over the worked-out uses; the same answer.
QList<Category> arrangeCategories(const QList<Category>& categories, const QString& type,
                                  const RecentCategories& recent);

} // namespace vovavev
