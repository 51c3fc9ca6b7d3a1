#pragma once

// Rows of the ledger tables as the records the screens use; shared by the repositories.

#include "data/database/tables.h"
#include "domain/account.h"
#include "domain/category.h"

#include <QHash>
#include <optional>

namespace vovavev {

class AppDatabase;

inline Account accountOf(const AccountRow& row, std::optional<QString> bankName) {
    return {row.id,
            row.name,
            row.type,
            row.openingMinor,
            row.currencyCode,
            row.currencySign,
            row.bankId,
            std::move(bankName),
            row.annualRateBps,
            row.openedOn,
            row.maturityOn,
            row.color,
            row.archived,
            row.sortOrder};
}

inline Category categoryOf(const CategoryRow& row) {
    return {row.id, row.name, row.kind, row.color, row.iconKey, row.archived, row.sortOrder};
}

// Names of every bank of the local user, soft-deleted ones included, by id.
QHash<QString, QString> bankNamesById(AppDatabase& database);

// The live account with that id (archived ones included), with its bank name; none without a live row.
std::optional<Account> liveAccount(AppDatabase& database, const QString& id);
std::optional<Category> liveCategory(AppDatabase& database, const QString& id);

} // namespace vovavev
