#pragma once

#include "domain/account.h"
#include "domain/balance.h"
#include "domain/reconciliation.h"
#include "domain/week_spend.h"

#include <QList>
#include <QString>
#include <optional>

namespace vovavev {

class AppDatabase;

// What the account form saves. The bank is ignored for cash; the deposit fields for anything but a
// deposit.
struct AccountValues {
    std::optional<qint64> annualRateBps{};
    QString bankName{};
    QString color{};
    QString currencyCode{};
    std::optional<QString> maturityOn{};
    QString name{};
    std::optional<QString> openedOn{};
    qint64 openingMinor = 0;
    QString type{};

    bool operator==(const AccountValues&) const = default;
};

// Accounts, their banks and balances. Synchronous: in the program it runs on the database worker.
class AccountsRepository {
public:
    explicit AccountsRepository(AppDatabase& database);

    // Every live account (archived ones included) with its balance at the end of `day`, in screen order.
    QList<AccountBalance> listBalances(const QString& day);
    // The same with the operations of a ledger snapshot already read; only accounts and counted
    // balances are read here.
    QList<AccountBalance> listBalances(const QString& day, const LedgerSnapshot& ledger);
    std::optional<Account> find(const QString& id);

    // Throw AccountSaveException for a rule the values break; nothing is written then.
    Account create(const AccountValues& values);
    void update(const Account& account, const AccountValues& values);

    void setArchived(const QString& id, bool archived);
    void updateOpening(const QString& id, qint64 openingMinor);

    // Removes the account and its counted balances while nothing else names it.
    AccountDeleteResult deleteForever(const QString& id);

    // Live banks by name.
    QList<BankName> listBanks();
    // The live bank of that name (letter case and surrounding spaces aside), made when there is none.
    // Throws std::invalid_argument("name") for a blank name.
    BankName addBank(const QString& name);
    // False while a live account uses the bank.
    bool deleteBank(const QString& id);

    // Every account that is not archived, in screen order, with its computed balance for start..end and
    // the counted balance of `end`.
    QList<ReconciliationLine> listReconciliation(const QString& start, const QString& end);
    QList<ReconciliationLine> listReconciliation(const QString& start, const QString& end,
                                                 const LedgerSnapshot& ledger);
    // The counted balance of the account at the end of `day`, comment trimmed; replaces the live one of
    // that day. Throws std::invalid_argument("day") for a text that is no day.
    void saveFact(const QString& accountId, qint64 actualMinor, const QString& comment, const QString& day);
    void clearFact(const QString& accountId, const QString& day);
    // The spending of the week that ends on `day`, when `day` is a Sunday with at least one live fact.
    std::optional<SundayWeekView> weekFor(const QString& day);

    // The slices balances need, soft-deleted rows included (the balance rules skip them).
    QList<BalanceFact> balanceFacts();

    // Live accounts (archived ones included) with their bank names, in no particular order.
    QList<Account> liveAccounts();

private:
    std::optional<QString> bankFor(const AccountValues& values, const QDateTime& now);
    BankName findOrCreateBank(const QString& name, const QDateTime& now);

    AppDatabase& m_database;
};

} // namespace vovavev
