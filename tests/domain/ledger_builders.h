/*
 * Makes ledger entries, balance facts, categories and operations with fixed defaults, and turns
 * ISO texts into stamps. The tests change single fields of the returned values afterwards, and
 * idsOf reduces a list of operations to ids for short comparisons.
 */
#pragma once

// Small builders so that each test names only the fields it is about.
#include "domain/balance.h"
#include "domain/category.h"
#include "domain/operation.h"
#include "support/account_builders.h"

#include <QDateTime>
#include <QString>

namespace vovavev::test {

inline LedgerEntry ledgerEntry(const QString& type, const QString& accountId, qint64 amountMinor,
                               const QString& day) {
    LedgerEntry entry;
    entry.type = type;
    entry.accountId = accountId;
    entry.amountMinor = amountMinor;
    entry.happenedOn = day;
    return entry;
}

inline BalanceFact balanceFact(const QString& accountId, const QString& day, qint64 actualMinor) {
    return {accountId, day, actualMinor, std::nullopt};
}

inline Category makeCategory(const QString& id, const QString& kind = QStringLiteral("expense"),
                             qint64 sortOrder = 0) {
    Category category;
    category.id = id;
    // The name repeats the id, so a test can tell categories apart by either.
    category.name = id;
    category.kind = kind;
    category.color = QStringLiteral("green");
    category.iconKey = QStringLiteral("tag");
    category.sortOrder = sortOrder;
    return category;
}

inline QDateTime stamp(const char* iso) {
    // Expects a full ISO text with milliseconds. A text that does not parse gives an invalid
    // QDateTime, not an error.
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
    // A transfer gets no minute even when the caller passes one.
    operation.happenedMinute = type == QLatin1String("transfer") ? std::nullopt : minute;
    // Equal for each operation made here, so a test that depends on creation order has to set it
    // itself.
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
