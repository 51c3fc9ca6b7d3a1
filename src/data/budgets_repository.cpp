/*
 * Stores the local user's budget limits by currency, with setLimit leaving one live row for a
 * currency. Rows are never erased here: a limit that is cleared or superfluous gets a deletedAt
 * time and drops out of the live queries. Both writing methods pass the code through
 * currencyByCode first, so rows are matched and stored by the code it returns.
 */
#include "data/budgets_repository.h"

#include "core/money.h"
#include "data/database/app_database.h"

#include <stdexcept>

namespace vovavev {

BudgetsRepository::BudgetsRepository(AppDatabase& database) : m_database(database) {}

QList<BudgetLimit> BudgetsRepository::listLive() {
    const Budgets& b = m_database.budgets();
    QList<BudgetLimit> limits;
    // If a currency has several live rows, all are listed, the oldest first, which is the one
    // setLimit would keep.
    m_database.select(b)
        .columns(b.currencyCode, b.limitMinor)
        .where(liveForLocalUser(b))
        .orderBy(b.currencyCode.asc(), b.createdAt.asc(), b.id.asc())
        .forEach([&](const ResultRow& row) {
            limits.append({row.get(b.currencyCode), row.get(b.limitMinor)});
        });
    return limits;
}

void BudgetsRepository::setLimit(const QString& currencyCode, qint64 limitMinor) {
    // Zero does not mean "no limit"; removing one is done by clearLimit.
    if (limitMinor <= 0)
        throw std::invalid_argument("limitMinor: " + std::to_string(limitMinor));
    const QString code = currencyByCode(currencyCode).code;
    m_database.transaction([&] {
        // One time serves every row touched, so the kept and the retired rows carry the same
        // updatedAt.
        const QDateTime now = m_database.nowUtc();
        const Budgets& b = m_database.budgets();
        const std::vector<BudgetRow> rows = m_database.select(b)
                                                .where(liveForLocalUser(b) && b.currencyCode == code)
                                                .orderBy(b.createdAt.asc(), b.id.asc())
                                                .all();
        if (rows.empty()) {
            m_database.insert(b, {.id = m_database.newId(),
                                  .currencyCode = code,
                                  .limitMinor = limitMinor,
                                  .createdAt = now,
                                  .updatedAt = now});
            // Leaves only the lambda, so the transaction still completes with the new row.
            return;
        }
        // The oldest row keeps its id and createdAt and takes the new amount.
        m_database.update(b)
            .set({.limitMinor = limitMinor, .updatedAt = now})
            .where(b.id == rows.front().id && ownedByLocalUser(b))
            .run();
        // Starts at 1 to spare the row just updated: of three live rows, the second and third are
        // retired.
        for (size_t i = 1; i < rows.size(); ++i)
            m_database.update(b)
                .set({.updatedAt = now, .deletedAt = now})
                .where(b.id == rows[i].id && ownedByLocalUser(b))
                .run();
    });
}

void BudgetsRepository::clearLimit(const QString& currencyCode) {
    const QString code = currencyByCode(currencyCode).code;
    const QDateTime now = m_database.nowUtc();
    const Budgets& b = m_database.budgets();
    // One update retires duplicates too, and with no live row it matches nothing, so clearing
    // twice is harmless.
    m_database.update(b)
        .set({.updatedAt = now, .deletedAt = now})
        .where(liveForLocalUser(b) && b.currencyCode == code)
        .run();
}

} // namespace vovavev
