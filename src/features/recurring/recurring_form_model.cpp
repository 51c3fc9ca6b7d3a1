/*
 * Keeps what has been entered for a recurring rule and turns it into the values to store. The
 * offered accounts and categories are filtered again on every call from the lists last set, and
 * the shown pick is derived from them, so the form and values() agree on one account and one
 * category even when the user picked none. A successful values() also keeps the names of that
 * pair, which refused() needs for its message.
 */
#include "features/recurring/recurring_form_model.h"

#include "core/calendar_date.h"
#include "core/input_format.h"
#include "core/money.h"

#include <QDate>

namespace vovavev {

RecurringFormModel::RecurringFormModel(const QString& today) : startOn(today) {
    if (const std::optional<QDate> date = dateFromIso(today)) {
        // Days 29 to 31 are missing from some months, so they become 0, the last day. For
        // 2024-01-30 this gives monthDay 0 and weekday 2, Tuesday; an unreadable date leaves both
        // at their defaults.
        monthDay = date->day() <= 28 ? date->day() : 0;
        weekday = date->dayOfWeek();
    }
}

void RecurringFormModel::fill(const RecurringRuleDetails& rule) {
    title = rule.title;
    amountText = formatMoneyInputValue(rule.amountMinor);
    description = rule.description;
    startOn = rule.startOn;
    type = rule.type;
    frequency = rule.frequency;
    accountId = rule.accountId;
    categoryId = rule.categoryId;
    // A weekly rule without a day of the month gets 1, so switching it to monthly starts from a
    // valid day.
    monthDay = rule.lastDayOfMonth ? 0 : rule.dayOfMonth.value_or(1);
    weekday = rule.weekday.value_or(1);
}

void RecurringFormModel::setAccounts(const QList<Account>& accounts) {
    m_accounts = accounts;
}

void RecurringFormModel::setCategories(const QList<Category>& categories) {
    m_categories = categories;
}

void RecurringFormModel::chooseType(const QString& chosen) {
    type = chosen;
    // Categories are offered by type, so a pick made under the old type could not be offered under
    // the new one.
    categoryId.reset();
    error.clear();
}

void RecurringFormModel::setAmountText(const QString& text) {
    amountText = text;
    amountTouched = true;
}

QList<Account> RecurringFormModel::offeredAccounts() const {
    QList<Account> offered;
    // An archived account stays while it is the pick; otherwise editing an old rule would silently
    // move it to the first offered account.
    for (const Account& account : m_accounts)
        if (!account.archived || account.id == accountId)
            offered.append(account);
    return offered;
}

QList<Category> RecurringFormModel::offeredCategories() const {
    QList<Category> offered;
    for (const Category& category : m_categories)
        if (category.kind == type && (!category.archived || category.id == categoryId))
            offered.append(category);
    return offered;
}

std::optional<Account> RecurringFormModel::shownAccount() const {
    const QList<Account> offered = offeredAccounts();
    for (const Account& account : offered)
        if (account.id == accountId)
            return account;
    return offered.isEmpty() ? std::nullopt : std::optional(offered.first());
}

std::optional<Category> RecurringFormModel::shownCategory() const {
    const QList<Category> offered = offeredCategories();
    for (const Category& category : offered)
        if (category.id == categoryId)
            return category;
    return offered.isEmpty() ? std::nullopt : std::optional(offered.first());
}

QString RecurringFormModel::currencyCode() const {
    const std::optional<Account> account = shownAccount();
    return account ? account->currencyCode : QStringLiteral("RUB");
}

std::optional<QString> RecurringFormModel::shownAmountError() const {
    return amountTouched ? positiveAmountRefusal(amountText) : std::nullopt;
}

std::optional<RecurringRuleValues> RecurringFormModel::values() {
    const std::optional<Account> account = shownAccount();
    const std::optional<Category> category = shownCategory();
    // The first failing check gives the error, so a bad amount hides a missing category.
    if (const std::optional<QString> amountError = positiveAmountRefusal(amountText))
        error = *amountError;
    else if (offeredCategories().isEmpty())
        error = QStringLiteral("Сначала добавьте категорию в Справочнике");
    else if (!category)
        error = QStringLiteral("Выберите категорию");
    else if (!account)
        error = QStringLiteral("Выберите счёт");
    else
        error.clear();
    if (!error.isEmpty() || title.trimmed().isEmpty())
        return std::nullopt;

    m_savedAccountName = account->name;
    m_savedCategoryName = category->name;
    // Exactly one of the three schedule fields is set: monthDay 15 gives dayOfMonth 15, monthDay 0
    // gives lastDayOfMonth, and a weekly rule has only its weekday.
    return RecurringRuleValues{
        .accountId = account->id,
        .amountMinor = parseMoney(amountText.trimmed()).value_or(0),
        .categoryId = category->id,
        .dayOfMonth = monthly() && monthDay != 0 ? std::optional(monthDay) : std::nullopt,
        .description = description,
        .frequency = frequency,
        .lastDayOfMonth = monthly() && monthDay == 0,
        .startOn = startOn,
        .title = title,
        .type = type,
        .weekday = monthly() ? std::nullopt : std::optional(weekday),
    };
}

void RecurringFormModel::refused(ReferenceRefusedException::Reference reference) {
    if (reference == ReferenceRefusedException::Reference::account) {
        error = QStringLiteral("Счёт «") + m_savedAccountName +
                QStringLiteral("» удалён или убран в архив. Выберите другой счёт");
        // With the pick gone, shownAccount() falls back to the first account offered.
        accountId.reset();
    } else {
        error = QStringLiteral("Категория «") + m_savedCategoryName +
                QStringLiteral("» удалена или убрана в архив. Выберите другую категорию");
        categoryId.reset();
    }
}

} // namespace vovavev
