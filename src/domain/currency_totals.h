#pragma once

#include "domain/account.h"

#include <QList>
#include <QString>

namespace vovavev {

struct CurrencyRow {
    QString currencyCode;
    qint64 totalMinor = 0;

    bool operator==(const CurrencyRow&) const = default;
};

// One currency's accounts with a non-zero balance and its sums by kind of account.
struct CurrencyBreakdown {
    QList<AccountBalance> accounts;
    qint64 cashMinor = 0;
    qint64 bankMinor = 0; // cards and other accounts
    qint64 depositMinor = 0;
    qint64 totalMinor = 0;

    bool operator==(const CurrencyBreakdown&) const = default;
};

// Totals per currency over accounts that are not archived, zero totals dropped, "RUB" first, then by
// code; a single "RUB" 0 when nothing is left.
QList<CurrencyRow> homeCurrencyRows(const QList<AccountBalance>& balances);

CurrencyBreakdown currencyBreakdown(const QList<AccountBalance>& balances, const QString& currencyCode);

} // namespace vovavev
