#pragma once

// Small builders so that each test names only the fields it is about.
#include "domain/account.h"
#include "domain/category.h"
#include "domain/operation.h"

#include <QDateTime>
#include <QString>

namespace vovavev::test {

inline Account makeAccount(const QString& id, const QString& type = QStringLiteral("card"),
                           const QString& currencyCode = QStringLiteral("RUB")) {
    Account account;
    account.id = id;
    account.name = id;
    account.type = type;
    account.currencyCode = currencyCode;
    account.color = QStringLiteral("green");
    return account;
}

inline Category makeCategory(const QString& id, const QString& kind = QStringLiteral("expense"),
                             qint64 sortOrder = 0) {
    Category category;
    category.id = id;
    category.name = id;
    category.kind = kind;
    category.color = QStringLiteral("green");
    category.iconKey = QStringLiteral("tag");
    category.sortOrder = sortOrder;
    return category;
}

inline QDateTime stamp(const char* iso) {
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs);
}

inline Operation makeOperation(const QString& id, const QString& type, const QString& day,
                               std::optional<int> minute = std::nullopt, qint64 amountMinor = 100) {
    Operation operation;
    operation.id = id;
    operation.type = type;
    operation.accountId = QStringLiteral("card");
    operation.amountMinor = amountMinor;
    operation.happenedOn = day;
    operation.happenedMinute = type == QLatin1String("transfer") ? std::nullopt : minute;
    operation.createdAt = stamp("2024-01-01T00:00:00.000Z");
    operation.currencyCode = QStringLiteral("RUB");
    return operation;
}

inline QStringList idsOf(const QList<Operation>& operations) {
    QStringList ids;
    for (const auto& operation : operations)
        ids << operation.id;
    return ids;
}

} // namespace vovavev::test
