/*
 * Adds up account balances by currency without converting between currencies. One function gives a
 * total per currency, the other splits a single currency by kind of account; both skip archived
 * accounts and sum through addMinor.
 */
#include "domain/currency_totals.h"

#include "core/money.h"

#include <QMap>

namespace vovavev {

QList<CurrencyRow> homeCurrencyRows(const QList<AccountBalance>& balances) {
    QMap<QString, qint64> totals; // ordered by code
    for (const AccountBalance& balance : balances)
        if (!balance.account.archived) {
            // The first account of a currency creates its total at 0, and the reference then
            // updates it in place.
            qint64& total = totals[balance.account.currencyCode];
            total = addMinor(total, balance.balanceMinor);
        }

    QList<CurrencyRow> rows;
    const auto rouble = totals.constFind(QStringLiteral("RUB"));
    // Zero is tested on the finished total, so accounts of 100 and -100 in one currency leave no
    // row.
    if (rouble != totals.constEnd() && *rouble != 0)
        rows.append({rouble.key(), *rouble});
    for (auto it = totals.cbegin(); it != totals.cend(); ++it)
        if (it.value() != 0 && it.key() != u"RUB")
            rows.append({it.key(), it.value()});
    if (rows.isEmpty())
        rows.append({QStringLiteral("RUB"), 0});
    return rows;
}

CurrencyBreakdown currencyBreakdown(const QList<AccountBalance>& balances, const QString& currencyCode) {
    CurrencyBreakdown breakdown;
    for (const AccountBalance& balance : balances) {
        const Account& account = balance.account;
        if (account.archived || account.currencyCode != currencyCode)
            continue;
        if (account.type == account_type::deposit)
            breakdown.depositMinor = addMinor(breakdown.depositMinor, balance.balanceMinor);
        else if (account.type == account_type::cash)
            breakdown.cashMinor = addMinor(breakdown.cashMinor, balance.balanceMinor);
        else if (account.type == account_type::card || account.type == account_type::other)
            breakdown.bankMinor = addMinor(breakdown.bankMinor, balance.balanceMinor);
        // Only the list leaves out accounts at zero; they would not change the sums above anyway.
        if (balance.balanceMinor != 0)
            breakdown.accounts.append(balance);
    }
    breakdown.totalMinor =
        addMinor(addMinor(breakdown.cashMinor, breakdown.bankMinor), breakdown.depositMinor);
    return breakdown;
}

} // namespace vovavev
