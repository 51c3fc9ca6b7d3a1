/*
 * Stores accounts, categories and operations for a test by running repository calls on the
 * database's worker and waiting for each, so a row exists by the time its helper returns. The
 * writing helpers all end in run(); those for single expenses, incomes and transfers only arrange
 * the fields and pass them to operation(). Ids returned for accounts and categories feed the later
 * calls, so those rows come first. Call refresh() after the last write and before looking at a
 * screen.
 */
#pragma once

// Rows for the home, currency and operation list tests, written straight through the repositories on
// the open database's worker (much faster than filling in the form).
#include "data/accounts_repository.h"
#include "data/categories_repository.h"
#include "data/database/app_database.h"
#include "data/database_provider.h"
#include "data/recurring_repository.h"
#include "data/transactions_repository.h"
#include "support/account_values.h"
#include "ui/support/app_fixture.h"

#include <QFuture>

namespace vovavev::test {

class LedgerSeed {
public:
    explicit LedgerSeed(AppFixture& app) : m_app(app) {}

    // Blocks the calling thread until fn is done, which is also what keeps references captured by
    // fn valid. A void fn has no result to fetch, hence the if constexpr.
    template <typename Fn> auto run(Fn fn) {
        AppDatabase& database = m_app.providers().databaseProvider.read();
        auto future = database.run([&database, fn = std::move(fn)]() mutable { return fn(database); });
        future.waitForFinished();
        if constexpr (!std::is_void_v<std::invoke_result_t<Fn, AppDatabase&>>)
            return future.result();
    }

    // Takes the first account listed, so the list must not be empty.
    QString cashId() {
        return run([](AppDatabase& db) {
            return AccountsRepository(db).listBalances("2000-01-01").first().account.id;
        });
    }

    Account account(const QString& name, const QString& type = "card", const QString& currency = "RUB",
                    qint64 openingMinor = 0, const QString& bank = "Банк") {
        return run([values = accountValues(name, type, bank, openingMinor, currency)](AppDatabase& db) {
            return AccountsRepository(db).create(values);
        });
    }

    void archive(const QString& accountId) {
        run([=](AppDatabase& db) { AccountsRepository(db).setArchived(accountId, true); });
    }

    Category category(const QString& name, const QString& kind = "expense") {
        return run([=](AppDatabase& db) {
            return CategoriesRepository(db).insert({"green", "tag", kind, name, 0});
        });
    }

    Operation operation(OperationValues values) {
        return run([values](AppDatabase& db) { return TransactionsRepository(db).create(values); });
    }

    // The amount is positive; "expense" gives the direction. Minute counts from midnight, so the
    // default 600 is 10:00.
    Operation expense(const QString& accountId, qint64 amountMinor, const QString& day,
                      const QString& categoryId, const QString& description = {}, int minute = 600) {
        return operation({accountId, amountMinor, categoryId, description, minute, day, "expense", {}, {}});
    }

    Operation income(const QString& accountId, qint64 amountMinor, const QString& day,
                     const QString& categoryId, const QString& description = {}, int minute = 600) {
        return operation({accountId, amountMinor, categoryId, description, minute, day, "income", {}, {}});
    }

    // A transfer has no category, and the receiving account goes into the last field.
    Operation transfer(const QString& from, const QString& to, qint64 amountMinor, const QString& day) {
        return operation({from, amountMinor, {}, {}, {}, day, "transfer", {}, to});
    }

    void setVoided(const QString& id, bool voided = true) {
        run([=](AppDatabase& db) { TransactionsRepository(db).setVoided(id, voided); });
    }

    // Many expenses in one transaction.
    void expenses(const QString& accountId, const QString& categoryId, const QString& day, int count,
                  qint64 amountMinor = 100) {
        // A single transaction spares a commit for each row. The remainder keeps the minute within
        // a day: row 1439 is 23:59 and row 1440 starts again at 00:00.
        run([=](AppDatabase& db) {
            db.transaction([&] {
                TransactionsRepository operations(db);
                for (int i = 0; i < count; ++i)
                    operations.create(
                        {accountId, amountMinor, categoryId, {}, i % 1440, day, "expense", {}, {}});
            });
        });
    }

    // What a screen would do after writing: every list and balance is read again.
    void refresh() {
        Providers& providers = m_app.providers();
        // Only these three groups are read again; a test that writes other data must invalidate
        // its group itself.
        for (const WriteGroup group : {WriteGroup::operations, WriteGroup::accounts, WriteGroup::categories})
            providers.invalidate(group);
        m_app.settle();
    }

private:
    // Not owned: the fixture must outlive the seed.
    AppFixture& m_app;
};

} // namespace vovavev::test
