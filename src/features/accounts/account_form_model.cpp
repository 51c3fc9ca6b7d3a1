/*
 * Holds the account form's draft and turns it into the values to store, without touching widgets
 * or the database. The form writes each change into the draft and asks for errors, labels and
 * whether saving is possible. Most answers are worked out from the draft on each call; the bank
 * field's error is stored, because it depends on the last action. toSave repeats the full check
 * and then settles the bank, where a typed name wins over a chosen one.
 */
#include "features/accounts/account_form_model.h"

#include "core/input_format.h"
#include "core/money.h"
#include "features/accounts/account_texts.h"

#include <QStringList>

namespace vovavev {

namespace {

const QString bankMissing = QStringLiteral("Укажите название банка");
const QString bankExists = QStringLiteral("Такой банк уже есть");

} // namespace

// Compares the days as text, which gives the right order for a fixed-width year-month-day form:
// "2026-02-28" comes before "2026-03-01". Equal days are accepted, and so is a missing one.
bool depositDaysInverted(const std::optional<QString>& openedOn, const std::optional<QString>& maturityOn) {
    return openedOn && maturityOn && *maturityOn < *openedOn;
}

bool accountDraftCanSave(const AccountDraft& draft) {
    const QString name = draft.name.trimmed();
    if (name.isEmpty() || name.size() > 40)
        return false;
    if (!parseMoney(draft.openingText) || moneyTextTooLarge(draft.openingText))
        return false;
    // Cash needs no bank, so leftovers of an earlier type in the bank fields do not block saving.
    if (draft.type != account_type::cash) {
        const QString newBank = draft.newBankText.trimmed();
        if (!draft.chosenBankId && newBank.isEmpty())
            return false;
        // Checked even when a bank is chosen, because toSave prefers the typed name.
        if (newBank.size() > 40)
            return false;
    }
    // The rate and the days count for deposits alone; for other types toSave drops them.
    if (draft.type == account_type::deposit) {
        if (!rateFieldIsAcceptable(draft.rateText))
            return false;
        if (depositDaysInverted(draft.openedOn, draft.maturityOn))
            return false;
    }
    return true;
}

// Picks the message for a text already refused; it does not judge the text. "12.345 %" becomes
// "12,345", whose second piece has three digits, so the message is about decimals. "150" has one
// piece and "1,2,3" has three, so both get the range message.
QString rateRefusal(const QString& text) {
    QString digits = text;
    digits.remove(QLatin1Char(' ')).remove(QLatin1Char('%')).replace(QLatin1Char('.'), QLatin1Char(','));
    const QStringList pieces = digits.split(QLatin1Char(','));
    if (pieces.size() == 2 && pieces.at(1).size() > 2)
        return QStringLiteral("Не больше двух знаков после запятой");
    return QStringLiteral("Ставка — число от 0 до 100 %");
}

Account AccountFormModel::fresh(bool deposit) {
    Account account;
    account.type = deposit ? QString(account_type::deposit) : QString(account_type::cash);
    account.currencyCode = QStringLiteral("RUB");
    account.color = deposit ? QStringLiteral("teal") : QStringLiteral("green");
    return account;
}

void AccountFormModel::fill(const Account& account) {
    // Replaces the whole draft, so a half-typed bank name is dropped. A type missing from the list
    // falls back to the first one, which keeps the form's menu able to show it.
    draft = {.name = account.name,
             .type = accountTypes().contains(account.type) ? account.type : accountTypes().first(),
             .openingText = formatMoneyInputValue(account.openingMinor),
             .chosenBankId = account.bankId,
             .newBankText = {},
             .rateText = account.annualRateBps ? rateFieldText(*account.annualRateBps) : QString(),
             .openedOn = account.openedOn,
             .maturityOn = account.maturityOn};
    currencyCode = currencyByCode(account.currencyCode).code;
    color = accountColorKeys().contains(account.color) ? account.color : QStringLiteral("green");
}

void AccountFormModel::setBanks(const QList<BankName>& banks) {
    m_banks = banks;
}

void AccountFormModel::touchName() {
    nameTouched = true;
}

void AccountFormModel::setNewBankText(const QString& text) {
    draft.newBankText = text;
    // The error follows every change of the text: it appears when a listed bank matches and goes
    // when none does.
    newBankError = bankNamed(text) ? std::optional(bankExists) : std::nullopt;
}

void AccountFormModel::chooseBank(const std::optional<QString>& bankId) {
    draft.chosenBankId = bankId;
}

int AccountFormModel::chosenBankIndex() const {
    // An unset choice equals no id, and a chosen bank that is not in the list is not found either;
    // both give -1.
    for (qsizetype at = 0; at < m_banks.size(); ++at)
        if (m_banks.at(at).id == draft.chosenBankId)
            return static_cast<int>(at);
    return -1;
}

QString AccountFormModel::bankPlaceholder() const {
    if (chosenBankIndex() >= 0 || !draft.newBankText.isEmpty())
        return {};
    return showsDeposit() ? QStringLiteral("Укажите банк депозита")
                          : QStringLiteral("Укажите название банка");
}

QString AccountFormModel::newBankLabel() const {
    // Two fields both labelled "Банк" read as one repeated; beside the menu the field is for a new bank.
    return m_banks.isEmpty() ? QStringLiteral("Банк") : QStringLiteral("Новый банк");
}

std::optional<QString> AccountFormModel::nameError() const {
    // An empty name is reported after the user has touched the field, so a new form does not open
    // with an error.
    if (!nameTouched || !draft.name.trimmed().isEmpty())
        return std::nullopt;
    return QStringLiteral("Укажите название");
}

std::optional<QString> AccountFormModel::openingError() const {
    // Covers the size alone. Text that cannot be parsed shows no message here, yet still keeps
    // canSave false.
    return moneyTextTooLarge(draft.openingText) ? std::optional(kAmountTooLargeMessage) : std::nullopt;
}

std::optional<QString> AccountFormModel::maturityError() const {
    if (!depositDaysInverted(draft.openedOn, draft.maturityOn))
        return std::nullopt;
    return QStringLiteral("Дата окончания раньше даты открытия");
}

std::optional<BankName> AccountFormModel::bankNamed(const QString& name) const {
    for (const BankName& bank : m_banks)
        if (bankNamesMatch(name, bank.name))
            return bank;
    return std::nullopt;
}

std::optional<QString> AccountFormModel::bankToAdd() {
    const QString name = draft.newBankText.trimmed();
    if (name.isEmpty()) {
        newBankError = bankMissing;
        return std::nullopt;
    }
    // A duplicate is chosen as well as reported, so the caller has to redraw the menu even though
    // no name comes back.
    if (const std::optional<BankName> existing = bankNamed(name)) {
        draft.chosenBankId = existing->id;
        newBankError = bankExists;
        return std::nullopt;
    }
    return name;
}

void AccountFormModel::bankAdded(const BankName& bank) {
    draft.chosenBankId = bank.id;
    // The list may already hold this bank if it was reloaded meanwhile; the check prevents a
    // second entry.
    if (!bankNamed(bank.name))
        m_banks.append(bank);
    draft.newBankText.clear();
    newBankError.reset();
}

std::optional<AccountSave> AccountFormModel::toSave() {
    // After this check the opening amount is known to parse, so the fallback to 0 below does not
    // hide a bad text.
    if (!canSave())
        return std::nullopt;
    const bool deposit = showsDeposit();
    AccountSave save;
    // Deposit values stay in the draft when the user switches to another type; they are left out
    // here and not erased, so switching back brings them back.
    save.values = {.annualRateBps = deposit ? parseRateBps(draft.rateText) : std::nullopt,
                   .bankName = {},
                   .color = color,
                   .currencyCode = currencyCode,
                   .maturityOn = deposit ? draft.maturityOn : std::nullopt,
                   .name = draft.name,
                   .openedOn = deposit ? draft.openedOn : std::nullopt,
                   .openingMinor = parseMoney(draft.openingText).value_or(0),
                   .type = draft.type};
    if (!showsBank())
        return save;
    // The chosen bank while the field is empty, else the bank the field names, made if new.
    const QString typed = draft.newBankText.trimmed();
    // The typed name decides whenever there is one. With "A" chosen and "B" typed, the account
    // goes to "B": the listed bank if there is one, otherwise a new one.
    if (typed.isEmpty()) {
        if (const int at = chosenBankIndex(); at >= 0)
            save.values.bankName = m_banks.at(at).name;
    } else if (const std::optional<BankName> existing = bankNamed(typed)) {
        draft.chosenBankId = existing->id;
        save.values.bankName = existing->name;
    } else {
        save.values.bankName = typed;
        save.newBank = true;
    }
    // Catches a chosen id that is absent from the list, for example before the banks have arrived:
    // canSave accepts the id, but there is no name to store.
    if (save.values.bankName.isEmpty()) {
        newBankError = bankMissing;
        return std::nullopt;
    }
    return save;
}

} // namespace vovavev
