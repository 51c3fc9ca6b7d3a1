/*
 * Reads reference rows of the local user and turns them into the records the screens use. An
 * account takes two steps, its own row first and then the name of the bank it points at, while a
 * category needs one row. A row that is missing or soft-deleted gives no record.
 */
#include "data/ledger_records.h"

#include "data/database/app_database.h"

namespace vovavev {

QHash<QString, QString> bankNamesById(AppDatabase& database) {
    const Banks& b = database.banks();
    QHash<QString, QString> names;
    database.select(b).columns(b.id, b.name).where(ownedByLocalUser(b)).forEach([&](const ResultRow& row) {
        names.insert(row.get(b.id), row.get(b.name));
    });
    return names;
}

std::optional<Account> liveAccount(AppDatabase& database, const QString& id) {
    const Accounts& a = database.accounts();
    const auto row = database.select(a).where(liveForLocalUser(a) && a.id == id).one();
    if (!row)
        return std::nullopt;
    std::optional<QString> bankName;
    // The name stays empty for an account without a bank and for a bankId that matches no owned
    // row; the account is returned either way.
    if (row->bankId) {
        const Banks& b = database.banks();
        database.select(b)
            .columns(b.name)
            .where(ownedByLocalUser(b) && b.id == *row->bankId)
            .forEach([&](const ResultRow& bank) { bankName = bank.get(b.name); });
    }
    return accountOf(*row, std::move(bankName));
}

std::optional<Category> liveCategory(AppDatabase& database, const QString& id) {
    const Categories& c = database.categories();
    const auto row = database.select(c).where(liveForLocalUser(c) && c.id == id).one();
    return row ? std::optional(categoryOf(*row)) : std::nullopt;
}

} // namespace vovavev
