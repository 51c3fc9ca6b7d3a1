#pragma once

#include "domain/category.h"
#include "domain/operation.h"

#include <QList>
#include <QString>

namespace vovavev {

inline constexpr int recentCategoryLimit = 4;

// The given categories with up to four most recently used (by operations of `type` that count) first,
// the rest in catalog order.
QList<Category> arrangeCategories(const QList<Category>& categories, const QString& type,
                                  const QList<Operation>& operations);

} // namespace vovavev
