#pragma once

#include "domain/budget.h"

#include <QList>
#include <QString>

namespace vovavev {

class AppDatabase;

// Monthly spending limits, at most one live row per currency. Synchronous: in the program it runs on the
// database worker.
class BudgetsRepository {
public:
    explicit BudgetsRepository(AppDatabase& database);

    // Live limits by currency code.
    QList<BudgetLimit> listLive();
    // Stores the limit of the currency (an unknown code counts as "RUB") in its live row, folding any
    // further live rows of that currency into it. Throws std::invalid_argument("limitMinor: <value>")
    // unless the limit is above 0.
    void setLimit(const QString& currencyCode, qint64 limitMinor);
    // Soft-deletes every live limit of the currency; nothing happens without one.
    void clearLimit(const QString& currencyCode);

private:
    AppDatabase& m_database;
};

} // namespace vovavev
