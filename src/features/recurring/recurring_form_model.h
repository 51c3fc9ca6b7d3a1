#pragma once

#include "data/recurring_repository.h"
#include "domain/account.h"
#include "domain/category.h"
#include "domain/operation.h"
#include "domain/reference_refusal.h"

#include <QList>
#include <QString>
#include <optional>

namespace vovavev {

// The state of the recurring rule form and the checks that turn it into the values to store.
class RecurringFormModel {
public:
    // A new rule from `today`: monthly on today's day (the last day after the 28th), weekly on its weekday.
    explicit RecurringFormModel(const QString& today);

    void fill(const RecurringRuleDetails& rule);
    // The accounts and categories as listed; archived ones are offered only while chosen.
    void setAccounts(const QList<Account>& accounts);
    void setCategories(const QList<Category>& categories);

    // Changes.
    void chooseType(const QString& chosen);  // forgets the category and the error
    void setAmountText(const QString& text); // typed: the amount's error shows from now on

    QList<Account> offeredAccounts() const;
    // The categories of the type.
    QList<Category> offeredCategories() const;
    // The pick while it is offered, else the first offered.
    std::optional<Account> shownAccount() const;
    std::optional<Category> shownCategory() const;
    QString currencyCode() const;
    bool monthly() const { return frequency == recurrence_frequency::monthly; }

    // The amount's error once it has been typed.
    std::optional<QString> shownAmountError() const;

    // The values to store, or none with `error` set; a blank title only keeps the form as it is.
    std::optional<RecurringRuleValues> values();
    // The save of the last values() was refused: the error names the account or category picked then,
    // and the pick is forgotten, so the form offers what there is now.
    void refused(ReferenceRefusedException::Reference reference);

    QString type = QString(operation_type::expense);
    QString title;
    QString amountText;
    bool amountTouched = false;
    QString description;
    QString frequency = QString(recurrence_frequency::monthly);
    int monthDay = 0; // 0: the last day of the month
    int weekday = 1;
    QString startOn;
    std::optional<QString> accountId;
    std::optional<QString> categoryId;
    QString error;

private:
    QList<Account> m_accounts;
    QList<Category> m_categories;
    QString m_savedAccountName;
    QString m_savedCategoryName;
};

} // namespace vovavev
