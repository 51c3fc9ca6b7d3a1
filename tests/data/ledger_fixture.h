/*
 * Gives ledger tests a common base: a temporary database, four repositories bound to that one
 * handle, and helpers that fill it with default values. Since the repositories share the handle, a
 * row written through one can be read back through another or by the direct row reads at the end.
 * The expense and transfer builders only fill in values, so nothing is stored until a test hands
 * them to a repository.
 */
#pragma once

#include "data/accounts_repository.h"
#include "data/categories_repository.h"
#include "data/database/app_database.h"
#include "data/recurring_repository.h"
#include "data/transactions_repository.h"
#include "support/account_values.h"
#include "support/qt_printers.h"
#include "support/temp_database.h"

#include <gtest/gtest.h>

namespace vovavev::test {

// A temporary store with the four ledger repositories and quick ways to fill it.
class LedgerTest : public ::testing::Test {
protected:
    // Must stay the first member: the reference and the repositories below are initialised from it
    // and are destroyed before it.
    TempDatabase temp;
    AppDatabase& db = temp.db();
    AccountsRepository accounts{db};
    CategoriesRepository categories{db};
    TransactionsRepository transactions{db};
    RecurringRepository rules{db};

    // Relies on the store already holding an account with this name, since nothing here adds it.
    // The balances are ignored, and a missing account gives an empty id.
    QString cashId() {
        for (const AccountBalance& balance : accounts.listBalances(QStringLiteral("2024-05-01")))
            if (balance.account.name == QStringLiteral("Наличные"))
                return balance.account.id;
        return {};
    }

    Account addAccount(const QString& name, const QString& type = QStringLiteral("card"),
                       const QString& currency = QStringLiteral("RUB"), qint64 openingMinor = 0) {
        return accounts.create(accountValues(name, type, QStringLiteral("Банк"), openingMinor, currency));
    }

    Category addCategory(const QString& name, const QString& kind = QStringLiteral("expense"),
                         qint64 sortOrder = 0) {
        return categories.insert({.color = QStringLiteral("red"),
                                  .iconKey = QStringLiteral("cart"),
                                  .kind = kind,
                                  .name = name,
                                  .sortOrder = sortOrder});
    }

    // The default minute 600 counts from midnight, so it means 10:00.
    static OperationValues expense(const QString& account, const QString& category, qint64 amount,
                                   const QString& day = QStringLiteral("2024-05-01"), int minute = 600) {
        return {.accountId = account,
                .amountMinor = amount,
                .categoryId = category,
                .description = QString(),
                .happenedMinute = minute,
                .happenedOn = day,
                .type = QStringLiteral("expense")};
    }

    // Category, description and minute are left at their defaults.
    static OperationValues transfer(const QString& from, const QString& to, qint64 amount,
                                    const QString& day = QStringLiteral("2024-05-01")) {
        return {.accountId = from,
                .amountMinor = amount,
                .happenedOn = day,
                .type = QStringLiteral("transfer"),
                .toAccountId = to};
    }

    template <typename T> qint64 rowCount(const T& table) { return db.select(table).count(); }

    // Filters by id alone, and the id must exist because the result is dereferenced unchecked.
    TransactionRow storedOperation(const QString& id) {
        return *db.select(db.transactions()).where(db.transactions().id == id).one();
    }
};

} // namespace vovavev::test
