/*
 * Keeps the state of an operation entry form and answers questions about it without touching
 * widgets. The state holds raw choices: texts, bank keys and ids. The choose and set methods
 * overwrite them and clear what hangs on the old value, while the queries filter the current
 * accounts afresh and look the stored id up in the result, so a choice that no longer fits reads
 * as not chosen. Dependencies run one way: the source's currency limits the destination, and the
 * deposit's currency limits the side account. The draft gathers what resolves, and the refusal is
 * judged on that draft.
 */
#include "features/transactions/operation_form_model.h"

#include "core/calendar_date.h"
#include "core/input_format.h"
#include "core/money.h"
#include "core/operation_stamp.h"
#include "domain/description_hints.h"
#include "domain/recent_categories.h"

#include <algorithm>

namespace vovavev {

namespace {

// Shared by the main, deposit and side errors; the destination has wording of its own.
const QString chooseAccount = QStringLiteral("Выберите счёт");

bool isDeposit(const AccountBalance& balance) {
    return balance.account.type == account_type::deposit;
}

bool isCash(const AccountBalance& balance) {
    return balance.account.type == account_type::cash;
}

// Keeps the input order, which placeMenus relies on when it lists bank names in the order they
// first appear.
template <typename Keep> QList<AccountBalance> filtered(const QList<AccountBalance>& accounts, Keep keep) {
    QList<AccountBalance> result;
    for (const AccountBalance& balance : accounts)
        if (keep(balance))
            result.append(balance);
    return result;
}

// The cash key is handled first, so cash accounts match by type and the others by bank name. An
// account without a bank name matches no key, because an empty optional never equals a string.
bool belongsTo(const AccountBalance& balance, const QString& key) {
    if (key == cashBankKey)
        return isCash(balance);
    return !isCash(balance) && balance.account.bankName == key;
}

std::optional<Account> accountOf(const std::optional<AccountBalance>& balance) {
    if (!balance)
        return std::nullopt;
    return balance->account;
}

// Minute of the day in local time, from 0 to 1439: 14:05 gives 14 * 60 + 5 = 845. Seconds are
// dropped.
int minuteOf(const QDateTime& now) {
    const QTime time = now.toLocalTime().time();
    return time.hour() * 60 + time.minute();
}

} // namespace

std::optional<QString> bankKeyOf(const Account& account) {
    if (account.type == account_type::cash)
        return cashBankKey;
    return account.bankName;
}

// Only the given list is searched, so passing an already filtered list makes this an eligibility
// check as well: an id outside the list gives none, just like a missing id.
std::optional<AccountBalance> findAccount(const QList<AccountBalance>& accounts,
                                          const std::optional<QString>& id) {
    if (!id)
        return std::nullopt;
    for (const AccountBalance& balance : accounts)
        if (balance.account.id == *id)
            return balance;
    return std::nullopt;
}

QString accountEntryText(const AccountBalance& balance) {
    return balance.account.name + QStringLiteral(" · ") +
           formatAccountMoney(balance.balanceMinor, balance.account.currencyCode);
}

QString currencySuffix(const QString& currencyCode) {
    const AppCurrency& currency = currencyByCode(currencyCode);
    if (currencySignIsShared(currency.sign))
        return currency.sign + u' ' + currency.code;
    return currency.sign;
}

// Checks a stored choice against what is eligible now. The key comes back only if the bank menu
// has it, and the account is looked at only after that, so an account id with a missing or
// outdated bank key comes back empty. The choice itself is not changed, so it resolves again if
// the account returns.
PlaceMenus placeMenus(const QList<AccountBalance>& eligible, const PlaceChoice& choice) {
    PlaceMenus menus;
    if (std::any_of(eligible.cbegin(), eligible.cend(), isCash))
        menus.bankKeys.append(cashBankKey);
    for (const AccountBalance& balance : eligible) {
        if (isCash(balance) || !balance.account.bankName)
            continue;
        // Two accounts at one bank must give a single menu line.
        if (!menus.bankKeys.contains(*balance.account.bankName))
            menus.bankKeys.append(*balance.account.bankName);
    }
    if (choice.bankKey && menus.bankKeys.contains(*choice.bankKey)) {
        menus.bankKey = choice.bankKey;
        menus.accounts = filtered(
            eligible, [&](const AccountBalance& balance) { return belongsTo(balance, *choice.bankKey); });
        std::sort(menus.accounts.begin(), menus.accounts.end(),
                  [](const AccountBalance& a, const AccountBalance& b) {
                      // Accounts of the same name are told apart by currency code, so a "Main" in
                      // EUR comes before a "Main" in USD.
                      if (const int byName = QString::compare(a.account.name, b.account.name); byName != 0)
                          return byName < 0;
                      return a.account.currencyCode < b.account.currencyCode;
                  });
        if (findAccount(menus.accounts, choice.accountId))
            menus.accountId = choice.accountId;
    }
    return menus;
}

// The stored choices are left alone here. An id whose account has gone or been archived stays in
// the state and simply stops resolving in the queries.
void OperationFormModel::setAccounts(const QList<AccountBalance>& balances) {
    m_accounts = filtered(balances, [](const AccountBalance& balance) { return !balance.account.archived; });
}

void OperationFormModel::setCategories(const QList<Category>& categories) {
    m_categories = categories;
}

// Null is allowed: the queries that use hints then work as if there were no past operations.
void OperationFormModel::setHints(std::shared_ptr<const OperationFormHints> hints) {
    m_hints = std::move(hints);
}

// Overwrites the whole form state, so nothing typed earlier survives. Places are looked up in
// `all` and not in m_accounts; an id that is not found there leaves its picker empty.
void OperationFormModel::fill(const Operation& operation, const QList<AccountBalance>& all) {
    const auto placeOf = [&](const std::optional<QString>& id) {
        const auto found = findAccount(all, id);
        if (!found)
            return PlaceChoice{};
        return PlaceChoice{bankKeyOf(found->account), found->account.id};
    };
    // A type other than income or transfer is taken as an expense. The type must be set before the
    // lines below, because isTransfer() reads it.
    type = operation.type == operation_type::income || operation.type == operation_type::transfer
               ? operation.type
               : QString(operation_type::expense);
    amountText = formatMoneyInputValue(operation.amountMinor);
    // The text has been non-empty, so emptying it later is reported like any other missing amount.
    amountTouched = true;
    descriptionText = operation.description;
    categoryId = operation.categoryId;
    funding = operation.depositId.has_value() && !isTransfer();
    // An operation stored without a minute gets a bare date, which whenIsDateOnly later recognises
    // by parsing the text.
    whenText = operation.happenedMinute
                   ? formatOperationStamp(operation.happenedOn, *operation.happenedMinute)
                   : formatCalendarDate(operation.happenedOn);
    main = {};
    destination = {};
    deposit = {};
    side = {};
    cashless = false;
    // With a deposit involved, accountId is the other side of the movement, so it fills the side
    // picker and main stays empty.
    if (funding) {
        deposit = placeOf(operation.depositId);
        // The cash or cashless switch is worked out from the type of the other account. An account
        // that is not found leaves it on cash.
        const auto other = findAccount(all, operation.accountId);
        cashless = other && other->account.type != account_type::cash;
        side = placeOf(operation.accountId);
    } else {
        main = placeOf(operation.accountId);
        if (isTransfer())
            destination = placeOf(operation.toAccountId);
    }
}

// The type must already be set, since a deposit is turned down only for a transfer. The tests
// mirror what eligibleMain offers, and on false the current choice stays as it was.
bool OperationFormModel::preselect(const QString& accountId, const QList<AccountBalance>& all) {
    const auto found = findAccount(all, accountId);
    if (!found || found->account.archived)
        return false;
    if (isTransfer() && isDeposit(*found))
        return false;
    main = {bankKeyOf(found->account), found->account.id};
    return true;
}

void OperationFormModel::chooseType(const QString& newType, const QDateTime& now) {
    if (newType == type)
        return;
    // An income or expense needs a time, while the text may hold only a date. Its day is kept and
    // the current minute added; a text that is no date either falls back to today. At 14:05 a bare
    // date becomes that same day with minute 845.
    if (newType != operation_type::transfer && !parseOperationStamp(whenText)) {
        const QString day = parseCalendarDate(whenText).value_or(todayIso(now));
        whenText = formatOperationStamp(day, minuteOf(now));
    }
    type = newType;
    // Categories belong to one type, so the old one cannot carry over. The main choice does stay,
    // but a deposit chosen there stops resolving for a transfer because eligibleMain leaves
    // deposits out.
    categoryId.reset();
    if (isTransfer()) {
        // The deposit and side choices are kept but not read while funding is off. They show again
        // if the user goes back to an income or expense and turns funding on.
        destination = {};
        funding = false;
    }
}

void OperationFormModel::setAmountText(const QString& text) {
    amountText = text;
    // The flag goes on with the first non-empty text and stays on when the text is emptied, so a
    // fresh form is silent while a cleared field is reported.
    if (!text.isEmpty())
        amountTouched = true;
}

void OperationFormModel::chooseMainBank(const QString& key) {
    // Picking the same bank again must not lose the account already chosen in it.
    if (main.bankKey == key)
        return;
    main = {key, std::nullopt};
    // The destination has to share the source's currency, so its account is dropped with the
    // source; its bank key stays as a starting point.
    if (isTransfer())
        destination.accountId.reset();
}

void OperationFormModel::chooseMainAccount(const QString& id) {
    if (main.accountId == id)
        return;
    main.accountId = id;
    if (isTransfer())
        destination.accountId.reset();
}

void OperationFormModel::chooseDestinationBank(const QString& key) {
    if (destination.bankKey == key)
        return;
    destination = {key, std::nullopt};
}

void OperationFormModel::chooseDestinationAccount(const QString& id) {
    destination.accountId = id;
}

void OperationFormModel::setFunding(bool on) {
    // Switching on has no effect for a transfer.
    funding = on && offersFunding();
}

void OperationFormModel::chooseDepositBank(const QString& key) {
    if (deposit.bankKey == key)
        return;
    deposit = {key, std::nullopt};
    // The side account has to match the deposit's currency, so it is asked for again; its bank
    // stays.
    side.accountId.reset();
}

void OperationFormModel::chooseDeposit(const QString& id) {
    if (deposit.accountId == id)
        return;
    deposit.accountId = id;
    side.accountId.reset();
}

void OperationFormModel::setCashless(bool on) {
    if (cashless == on)
        return;
    cashless = on;
    // Both modes store their account in the same field, so an account picked in one must not leak
    // into the other.
    side = {};
}

void OperationFormModel::chooseSideBank(const QString& key) {
    if (side.bankKey == key)
        return;
    side = {key, std::nullopt};
}

void OperationFormModel::chooseSideAccount(const QString& id) {
    side.accountId = id;
}

void OperationFormModel::clearForNext(const QString& newWhenText) {
    amountText.clear();
    // Without this the emptied amount would be reported as missing before the user types anything.
    amountTouched = false;
    descriptionText.clear();
    whenText = newWhenText;
}

// A transfer cannot start from a deposit; an income or expense may use any account that is not
// archived.
QList<AccountBalance> OperationFormModel::eligibleMain() const {
    if (isTransfer())
        return filtered(m_accounts, [](const AccountBalance& balance) { return !isDeposit(balance); });
    return m_accounts;
}

// Empty until a source resolves. The source itself stays in the list, and destinationError has a
// separate message for picking it.
QList<AccountBalance> OperationFormModel::eligibleDestination() const {
    const auto source = sourceAccount();
    if (!source)
        return {};
    return filtered(m_accounts, [&](const AccountBalance& balance) {
        return !isDeposit(balance) && balance.account.currencyCode == source->account.currencyCode;
    });
}

QList<AccountBalance> OperationFormModel::eligibleDeposits() const {
    return filtered(m_accounts, isDeposit);
}

// Goes through depositAccount, so it is also empty while funding is off, and the two side lists
// with it.
std::optional<QString> OperationFormModel::currencyOfDeposit() const {
    const auto chosen = depositAccount();
    if (!chosen)
        return std::nullopt;
    return chosen->account.currencyCode;
}

QList<AccountBalance> OperationFormModel::eligibleSide() const {
    const auto currency = currencyOfDeposit();
    if (!currency)
        return {};
    return filtered(m_accounts, [&](const AccountBalance& balance) {
        return !isDeposit(balance) && balance.account.currencyCode == *currency;
    });
}

QList<AccountBalance> OperationFormModel::cashSideAccounts() const {
    const auto currency = currencyOfDeposit();
    if (!currency)
        return {};
    auto cash = filtered(m_accounts, [&](const AccountBalance& balance) {
        return isCash(balance) && balance.account.currencyCode == *currency;
    });
    // These accounts share one currency, so the id breaks ties between equal names and the order
    // does not depend on the input.
    std::sort(cash.begin(), cash.end(), [](const AccountBalance& a, const AccountBalance& b) {
        if (const int byName = QString::compare(a.account.name, b.account.name); byName != 0)
            return byName < 0;
        return a.account.id < b.account.id;
    });
    return cash;
}

PlaceMenus OperationFormModel::mainMenus() const {
    return placeMenus(eligibleMain(), main);
}

PlaceMenus OperationFormModel::destinationMenus() const {
    return placeMenus(eligibleDestination(), destination);
}

PlaceMenus OperationFormModel::depositMenus() const {
    return placeMenus(eligibleDeposits(), deposit);
}

PlaceMenus OperationFormModel::sideMenus() const {
    return placeMenus(eligibleSide(), side);
}

// Searching the eligible list makes an id left over from another type resolve to none. The bank
// key plays no part here.
std::optional<AccountBalance> OperationFormModel::sourceAccount() const {
    return findAccount(eligibleMain(), main.accountId);
}

std::optional<AccountBalance> OperationFormModel::destinationAccount() const {
    if (!isTransfer())
        return std::nullopt;
    return findAccount(eligibleDestination(), destination.accountId);
}

std::optional<AccountBalance> OperationFormModel::depositAccount() const {
    if (!fundingOn())
        return std::nullopt;
    return findAccount(eligibleDeposits(), deposit.accountId);
}

// In cash mode a lone matching account is taken without being chosen: with one account
// side.accountId is ignored, with three it must name one of them, with none the result is empty.
std::optional<AccountBalance> OperationFormModel::sideAccount() const {
    if (!depositAccount())
        return std::nullopt;
    if (cashless)
        return findAccount(eligibleSide(), side.accountId);
    const auto cash = cashSideAccounts();
    if (cash.size() == 1)
        return cash.first();
    return findAccount(cash, side.accountId);
}

// Archive state and type are tested again because the category list can be replaced after the
// choice was made.
std::optional<Category> OperationFormModel::chosenCategory() const {
    if (isTransfer() || !categoryId)
        return std::nullopt;
    for (const Category& category : m_categories)
        if (category.id == *categoryId && !category.archived && category.kind == type)
            return category;
    return std::nullopt;
}

// The side account and the deposit share a currency, so the suffix is right as soon as the deposit
// alone is known.
std::optional<AccountBalance> OperationFormModel::amountAccount() const {
    if (fundingOn()) {
        if (const auto other = sideAccount())
            return other;
        return depositAccount();
    }
    return sourceAccount();
}

QString OperationFormModel::amountSuffix() const {
    const auto account = amountAccount();
    return account ? currencySuffix(account->account.currencyCode) : QStringLiteral("₽");
}

QList<Category> OperationFormModel::offeredCategories() const {
    if (isTransfer())
        return {};
    QList<Category> ofKind;
    for (const Category& category : m_categories)
        if (!category.archived && category.kind == type)
            ofKind.append(category);
    return m_hints ? arrangeCategories(ofKind, type, m_hints->categories)
                   : arrangeCategories(ofKind, type, QList<Operation>());
}

QStringList OperationFormModel::suggestions() const {
    return m_hints ? descriptionSuggestions(categoryId, m_hints->descriptions, type, descriptionText)
                   : QStringList();
}

// Choices that do not resolve become empty fields instead of errors; operationRefusal is what
// judges them. With funding on, the account comes from the side picker, otherwise from the main
// one.
OperationDraft OperationFormModel::draft(const std::optional<QString>& day,
                                         const std::optional<int>& minute) const {
    OperationDraft draft;
    draft.type = type;
    draft.funding = fundingOn();
    draft.amountMinor = parseMoney(amountText);
    draft.description = descriptionText;
    draft.happenedOn = day;
    if (draft.funding) {
        draft.deposit = accountOf(depositAccount());
        draft.account = accountOf(sideAccount());
    } else {
        draft.account = accountOf(sourceAccount());
    }
    if (isTransfer()) {
        if (!draft.funding)
            draft.toAccount = accountOf(destinationAccount());
    } else {
        draft.category = chosenCategory();
        draft.happenedMinute = minute;
    }
    return draft;
}

OperationDraft OperationFormModel::shownDraft() const {
    return draft(whenDay(), whenMinute());
}

std::optional<QString> OperationFormModel::refusal() const {
    return operationRefusal(shownDraft());
}

std::optional<QString> OperationFormModel::amountError() const {
    if (!amountTouched)
        return std::nullopt;
    return positiveAmountRefusal(amountText);
}

// Silent until a bank is picked, so an untouched picker shows no error. After that both the bank
// and the account must still be on offer.
std::optional<QString> OperationFormModel::mainError() const {
    if (fundingOn() || !main.bankKey)
        return std::nullopt;
    if (mainMenus().accountId)
        return std::nullopt;
    return chooseAccount;
}

std::optional<QString> OperationFormModel::destinationError() const {
    if (!isTransfer())
        return std::nullopt;
    const auto source = sourceAccount();
    if (!source)
        return std::nullopt;
    // Searched among all current accounts and not the eligible ones, so an account in another
    // currency gets its own message and is not reported as missing.
    const auto chosen = findAccount(m_accounts, destination.accountId);
    if (!chosen || isDeposit(*chosen))
        return QStringLiteral("Выберите счёт зачисления");
    if (chosen->account.id == source->account.id)
        return QStringLiteral("Выберите другой счёт");
    if (chosen->account.currencyCode != source->account.currencyCode)
        return QStringLiteral("Перевод только в одной валюте");
    return std::nullopt;
}

std::optional<QString> OperationFormModel::depositError() const {
    if (!fundingOn() || !deposit.bankKey || depositMenus().accountId)
        return std::nullopt;
    return chooseAccount;
}

// Reported as soon as a deposit is chosen, without waiting for a bank. In cash mode a single
// matching account never triggers it.
std::optional<QString> OperationFormModel::sideError() const {
    if (!depositAccount() || sideAccount())
        return std::nullopt;
    return chooseAccount;
}

// With no category on offer there is nothing to choose, so no error is given.
std::optional<QString> OperationFormModel::categoryError() const {
    if (isTransfer() || chosenCategory() || offeredCategories().isEmpty())
        return std::nullopt;
    return QStringLiteral("Выберите категорию");
}

// The full stamp is tried first, so a text with a time never counts as date only.
bool OperationFormModel::whenIsDateOnly() const {
    return !parseOperationStamp(whenText) && parseCalendarDate(whenText).has_value();
}

std::optional<QString> OperationFormModel::whenDay() const {
    if (const auto stamp = parseOperationStamp(whenText))
        return stamp->day;
    return parseCalendarDate(whenText);
}

std::optional<int> OperationFormModel::whenMinute() const {
    if (const auto stamp = parseOperationStamp(whenText))
        return stamp->minute;
    return std::nullopt;
}

} // namespace vovavev
