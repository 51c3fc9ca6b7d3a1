/*
 * Builds the location of the filtered operations list as a string ready for the router.
 */
#include "shared/navigation/operations_location.h"

#include <QUrl>

namespace vovavev {

namespace {

// Escapes the characters that would split the query, so "a&b" becomes "a%26b". The result is plain
// ASCII, so fromLatin1 loses nothing.
QString encoded(const QString& value) {
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

} // namespace

QString operationsFilterLocation(const QString& from, const QString& to, const std::optional<QString>& type,
                                 const std::optional<QString>& categoryId,
                                 const std::optional<QString>& currencyCode) {
    QString location =
        QStringLiteral("/transactions?from=") + encoded(from) + QStringLiteral("&to=") + encoded(to);
    // An absent filter leaves its key out.
    if (type)
        location += QStringLiteral("&type=") + encoded(*type);
    if (categoryId)
        location += QStringLiteral("&category=") + encoded(*categoryId);
    if (currencyCode)
        location += QStringLiteral("&currency=") + encoded(*currencyCode);
    return location;
}

} // namespace vovavev
