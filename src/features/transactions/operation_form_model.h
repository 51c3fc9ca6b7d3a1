#pragma once

#include "domain/account.h"
#include "domain/category.h"
#include "domain/ledger_hints.h"
#include "domain/operation.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace vovavev {

// The bank key that stands for the cash accounts.
inline const QString cashBankKey = QStringLiteral("Наличные");

// "Наличные" for a cash account, its bank name otherwise (none without one).
std::optional<QString> bankKeyOf(const Account& account);

// The choice of one place picker: a bank key, then an account of it.
struct PlaceChoice {
    std::optional<QString> bankKey;
    std::optional<QString> accountId;

    bool operator==(const PlaceChoice&) const = default;
};

// What one picker offers for the accounts eligible for it.
struct PlaceMenus {
    QStringList bankKeys;             // "Наличные" first, then bank names in screen order
    QList<AccountBalance> accounts;   // of the chosen bank key, by name, then currency
    std::optional<QString> bankKey;   // the chosen key when the bank menu offers it
    std::optional<QString> accountId; // the chosen account when the account menu offers it
};

// The state of the operation form and the rules that turn it into an operation. The screen changes it
// through the methods (which apply the clearing rules) and rebuilds its widgets from the queries.
class OperationFormModel {
public:
    // The data the form works with; archived accounts are dropped.
    void setAccounts(const QList<AccountBalance>& balances);
    void setCategories(const QList<Category>& categories);
    void setHints(std::shared_ptr<const OperationFormHints> hints);

    const QList<AccountBalance>& accounts() const { return m_accounts; }

    // Filling from a stored operation (a change or a repeat). `all` holds every live account,
    // archived ones included, so that an operation on an archived account still shows its places.
    void fill(const Operation& operation, const QList<AccountBalance>& all);
    // Preselects an account of a new operation; false when it is not offered.
    bool preselect(const QString& accountId, const QList<AccountBalance>& all);

    // State.
    QString type = QString(operation_type::expense);
    QString amountText;
    bool amountTouched = false;
    QString whenText;
    QString descriptionText;
    PlaceChoice main;
    PlaceChoice destination;
    bool funding = false;
    PlaceChoice deposit;
    bool cashless = false;
    PlaceChoice side;
    std::optional<QString> categoryId;

    // Changes that clear what depends on them.
    void chooseType(const QString& newType, const QDateTime& now);
    void setAmountText(const QString& text);
    void chooseMainBank(const QString& key);
    void chooseMainAccount(const QString& id);
    void chooseDestinationBank(const QString& key);
    void chooseDestinationAccount(const QString& id);
    void setFunding(bool on);
    void chooseDepositBank(const QString& key);
    void chooseDeposit(const QString& id);
    void setCashless(bool on);
    void chooseSideBank(const QString& key);
    void chooseSideAccount(const QString& id);
    // After "Сохранить и ещё": type, places, category and funding stay.
    void clearForNext(const QString& newWhenText);

    bool isTransfer() const { return type == operation_type::transfer; }
    bool offersFunding() const { return !isTransfer(); }
    bool fundingOn() const { return funding && offersFunding(); }

    // Pickers.
    PlaceMenus mainMenus() const;
    PlaceMenus destinationMenus() const; // empty until a source is chosen
    PlaceMenus depositMenus() const;
    PlaceMenus sideMenus() const;                   // "Безнал": empty until a deposit is chosen
    QList<AccountBalance> cashSideAccounts() const; // "Наличные": cash in the deposit's currency

    // The records the operation would be saved with (none when not chosen or not eligible).
    std::optional<AccountBalance> sourceAccount() const;
    std::optional<AccountBalance> destinationAccount() const;
    std::optional<AccountBalance> depositAccount() const;
    std::optional<AccountBalance> sideAccount() const;
    std::optional<Category> chosenCategory() const;
    // The account whose currency the amount is in.
    std::optional<AccountBalance> amountAccount() const;
    QString amountSuffix() const;

    // The categories offered for the type, four most recent first; empty for a transfer.
    QList<Category> offeredCategories() const;
    QStringList suggestions() const;

    // The operation as it would be saved, with the given day and minute (the minute is dropped for a
    // transfer).
    OperationDraft draft(const std::optional<QString>& day, const std::optional<int>& minute) const;
    // The draft with the day and minute of the when text.
    OperationDraft shownDraft() const;
    std::optional<QString> refusal() const;

    // Field errors; none while nothing is wrong or nothing is to be said yet.
    std::optional<QString> amountError() const;
    std::optional<QString> mainError() const;
    std::optional<QString> destinationError() const;
    std::optional<QString> depositError() const;
    std::optional<QString> sideError() const;
    std::optional<QString> categoryError() const;

    // True when the when text is a date without time (a transfer being changed).
    bool whenIsDateOnly() const;
    // The day and minute the when text holds.
    std::optional<QString> whenDay() const;
    std::optional<int> whenMinute() const;

private:
    QList<AccountBalance> eligibleMain() const;
    QList<AccountBalance> eligibleDestination() const;
    QList<AccountBalance> eligibleDeposits() const;
    QList<AccountBalance> eligibleSide() const;
    std::optional<QString> currencyOfDeposit() const;

    QList<AccountBalance> m_accounts;
    QList<Category> m_categories;
    std::shared_ptr<const OperationFormHints> m_hints;
};

// The menus of a picker over the eligible accounts and its choice.
PlaceMenus placeMenus(const QList<AccountBalance>& eligible, const PlaceChoice& choice);

// The account `id` among `accounts`.
std::optional<AccountBalance> findAccount(const QList<AccountBalance>& accounts,
                                          const std::optional<QString>& id);

// The menu line of an account: name, " · ", balance.
QString accountEntryText(const AccountBalance& balance);

// The currency suffix of an amount field: the sign, with the code when the sign is shared.
QString currencySuffix(const QString& currencyCode);

} // namespace vovavev
