#pragma once

#include "data/accounts_repository.h"
#include "domain/account.h"

#include <QList>
#include <QString>
#include <optional>

namespace vovavev {

// What the account form holds while the user types.
struct AccountDraft {
    QString name{};
    QString type{};
    QString openingText{};
    std::optional<QString> chosenBankId{};
    QString newBankText{};
    QString rateText{};
    std::optional<QString> openedOn{};
    std::optional<QString> maturityOn{};
};

// Both days set and the end before the opening.
bool depositDaysInverted(const std::optional<QString>& openedOn, const std::optional<QString>& maturityOn);

// Whether the form may be saved.
bool accountDraftCanSave(const AccountDraft& draft);

// Why the rate field refused what was typed.
QString rateRefusal(const QString& text);

// What a save writes: the values, and whether their bank is to be made first.
struct AccountSave {
    AccountValues values;
    bool newBank = false;
};

// The state of the account form and the checks that turn it into the values to store. The bank is one
// chosen from the menu, or a name typed into the field (a bank of that name is chosen instead of a copy).
class AccountFormModel {
public:
    // What a new account starts from: cash, or a deposit on the deposits route; in roubles.
    static Account fresh(bool deposit);
    void fill(const Account& account);
    void setBanks(const QList<BankName>& banks);
    const QList<BankName>& banks() const { return m_banks; }

    // Changes.
    void touchName();
    void setNewBankText(const QString& text); // says at once when the typed bank exists
    void chooseBank(const std::optional<QString>& bankId);

    bool showsBank() const { return draft.type != account_type::cash; }
    bool showsDeposit() const { return draft.type == account_type::deposit; }
    // The menu's index of the chosen bank; -1 without one.
    int chosenBankIndex() const;
    // The menu's placeholder while no bank is chosen or typed.
    QString bankPlaceholder() const;
    // "Банк" alone, "Новый банк" beside a menu of banks.
    QString newBankLabel() const;

    std::optional<QString> nameError() const;
    std::optional<QString> openingError() const;
    std::optional<QString> maturityError() const;
    bool canSave() const { return accountDraftCanSave(draft); }

    // "Добавить": the name of the bank to make, or none with the field's error set (a bank of that name
    // is chosen then).
    std::optional<QString> bankToAdd();
    // The bank made: chosen, listed, the field emptied.
    void bankAdded(const BankName& bank);

    // The values to save, or none with the field's error set when a bank is needed and missing.
    std::optional<AccountSave> toSave();

    AccountDraft draft;
    QString currencyCode = QStringLiteral("RUB");
    QString color = QStringLiteral("green");
    bool nameTouched = false;
    std::optional<QString> newBankError;

private:
    std::optional<BankName> bankNamed(const QString& name) const;

    QList<BankName> m_banks;
};

} // namespace vovavev
