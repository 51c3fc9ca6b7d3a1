/*
 * Holds what was entered in the payment form and turns it into values to store. The lists are
 * filtered as they come in, and picks are kept as ids that are looked up again on every request,
 * so a pick that is no longer offered gives way to a fallback. values() runs the checks and, when
 * they pass, remembers the names it used; refused() and failed() build their messages from those
 * names and so belong after a successful values().
 */
#include "features/plan/payment_form_model.h"

#include "core/input_format.h"
#include "core/money.h"

namespace vovavev {

namespace {

// categoryError() compares the message with this text to decide where it is shown, so whoever sets
// that message must use this constant.
const QString chooseCategoryText = QStringLiteral("Выберите категорию");

} // namespace

// Replaces the list but leaves pickedAccount alone: a pick missing from this list is used again if
// a later list brings it back.
void PaymentFormModel::setAccounts(const QList<AccountBalance>& balances) {
    m_accounts.clear();
    for (const AccountBalance& balance : balances)
        if (paymentAccountAllowed(balance.account.archived, balance.account.type))
            m_accounts.append(balance);
}

// Categories of every kind are kept. categories() narrows them to the current type, so switching
// the type needs no new data.
void PaymentFormModel::setCategories(const QList<Category>& categories) {
    m_categories.clear();
    for (const Category& category : categories)
        if (!category.archived)
            m_categories.append(category);
}

void PaymentFormModel::start(const QString& day, const QString& today) {
    schedule.start(day, today);
}

// The stored ids are taken over even if the account or category is no longer offered;
// chosenAccount() and chosenCategory() then supply the fallback.
void PaymentFormModel::fill(const PlanPayment& payment, const QString& today) {
    title.text = payment.title;
    comment = payment.comment;
    type = payment.type;
    pickedAccount = payment.accountId;
    pickedCategory = payment.categoryId;
    // A payment without an amount becomes empty text, which values() turns back into no amount.
    amountText = payment.amountMinor ? formatMoneyInputValue(*payment.amountMinor) : QString();
    schedule.load(payment.when, today);
}

void PaymentFormModel::chooseType(const QString& chosen) {
    type = chosen;
    pickedCategory.reset();
    message.clear();
}

void PaymentFormModel::chooseAccount(const QString& id) {
    pickedAccount = id;
    message.clear();
}

void PaymentFormModel::chooseCategory(const QString& id) {
    pickedCategory = id;
    message.clear();
}

void PaymentFormModel::setAmountText(const QString& text) {
    amountText = text;
    amountError.reset();
}

// The category's kind is compared directly with the operation type, so both must use the same
// strings.
QList<Category> PaymentFormModel::categories() const {
    QList<Category> ofType;
    for (const Category& category : m_categories)
        if (category.kind == type)
            ofType.append(category);
    return ofType;
}

// With a bank account A first and a cash account B second, a pick of A gives A, while no pick, or
// the id of an archived account, gives B. An unset pick equals no id, so it needs no check of its
// own.
std::optional<AccountBalance> PaymentFormModel::chosenAccount() const {
    for (const AccountBalance& balance : m_accounts)
        if (balance.account.id == pickedAccount)
            return balance;
    for (const AccountBalance& balance : m_accounts)
        if (balance.account.type == account_type::cash)
            return balance;
    if (m_accounts.isEmpty())
        return std::nullopt;
    return m_accounts.first();
}

std::optional<Category> PaymentFormModel::chosenCategory() const {
    const QList<Category> offered = categories();
    for (const Category& category : offered)
        if (category.id == pickedCategory)
            return category;
    if (offered.isEmpty())
        return std::nullopt;
    return offered.first();
}

// Follows the account that would be stored, which may be a fallback and not the pick. RUB is used
// only while there is no account to offer.
QString PaymentFormModel::currencyCode() const {
    const std::optional<AccountBalance> account = chosenAccount();
    return account ? account->account.currencyCode : QStringLiteral("RUB");
}

// Stops at the first part that fails, so one problem is reported at a time, and m_saved is left as
// it was.
std::optional<PlanPaymentValues> PaymentFormModel::values(const QString& today) {
    const std::optional<QString> checkedTitle = title.checked(QStringLiteral("Укажите название платежа"));
    if (!checkedTitle)
        return std::nullopt;
    // Empty: the amount is asked for when the payment is done.
    std::optional<qint64> amount;
    // Text made only of spaces counts as empty. Anything else must pass the refusal check before
    // it is parsed.
    if (!amountText.trimmed().isEmpty()) {
        amountError = positiveAmountRefusal(amountText);
        if (amountError)
            return std::nullopt;
        amount = parseMoney(amountText.trimmed());
    }
    const std::optional<AccountBalance> account = chosenAccount();
    const std::optional<Category> category = chosenCategory();
    if (!account)
        message = QStringLiteral("Выберите счёт");
    else if (categories().isEmpty())
        message = QStringLiteral("Сначала добавьте категорию в Справочнике");
    else if (!category)
        message = chooseCategoryText;
    if (!account || !category)
        return std::nullopt;
    if (!schedule.check(today))
        return std::nullopt;

    // The names are copied now because the lists may have been replaced, without this account or
    // category, by the time refused() has to name it.
    m_saved = {*checkedTitle, account->account.name, category->name};
    PlanPaymentValues values{.accountId = account->account.id,
                             .amountMinor = amount,
                             .categoryId = category->id,
                             .comment = comment,
                             .title = *checkedTitle,
                             .type = type};
    setPlanSchedule(values, schedule.schedule(today));
    return values;
}

void PaymentFormModel::refused(ReferenceRefusedException::Reference reference) {
    if (reference == ReferenceRefusedException::Reference::account)
        message = QStringLiteral("Счёт «%1» убран в архив или удалён. Выберите другой счёт")
                      .arg(m_saved.accountName);
    else
        message = QStringLiteral("Категория «%1» убрана в архив или удалена. Выберите другую категорию")
                      .arg(m_saved.categoryName);
}

void PaymentFormModel::failed(const QString& reason) {
    message = QStringLiteral("Не удалось сохранить платёж «%1»: %2").arg(m_saved.title, reason);
}

// Removes the errors only; what was entered and picked stays.
void PaymentFormModel::clearErrors() {
    title.error.reset();
    amountError.reset();
    schedule.clearErrors();
    message.clear();
}

std::optional<QString> PaymentFormModel::categoryError() const {
    if (message != chooseCategoryText)
        return std::nullopt;
    return message;
}

// Empty while the message belongs under the category, so the same text is not shown in two places.
QString PaymentFormModel::lineMessage() const {
    return categoryError() ? QString() : message;
}

} // namespace vovavev
