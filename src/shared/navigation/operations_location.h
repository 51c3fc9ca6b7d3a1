#pragma once

#include <QString>
#include <optional>

namespace vovavev {

// The operations list filtered to the days from..to, and to a type, a category and a currency when given:
// "/transactions?from=...&to=...&type=...&category=...&currency=...", each value percent-encoded.
QString operationsFilterLocation(const QString& from, const QString& to,
                                 const std::optional<QString>& type = std::nullopt,
                                 const std::optional<QString>& categoryId = std::nullopt,
                                 const std::optional<QString>& currencyCode = std::nullopt);

} // namespace vovavev
