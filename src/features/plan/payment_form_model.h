#pragma once

#include "data/plan_payments_repository.h"
#include "domain/account.h"
#include "domain/category.h"
#include "domain/operation.h"
#include "domain/reference_refusal.h"
#include "features/plan/plan_form_model.h"

#include <QList>
#include <optional>

namespace vovavev {

// The state of the planned payment form and the checks that turn it into the values to store.
class PaymentFormModel {
public:
    // The data the form offers from: accounts a payment may use, categories not archived.
    void setAccounts(const QList<AccountBalance>& balances);
    void setCategories(const QList<Category>& categories);

    void start(const QString& day, const QString& today);
    void fill(const PlanPayment& payment, const QString& today);

    // Changes; each clears the message.
    void chooseType(const QString& chosen); // forgets the category
    void chooseAccount(const QString& id);
    void chooseCategory(const QString& id);
    // Typing clears the amount's error.
    void setAmountText(const QString& text);

    const QList<AccountBalance>& accounts() const { return m_accounts; }
    // The categories of the type.
    QList<Category> categories() const;
    // The pick while it is offered, else the first cash account, else the first account.
    std::optional<AccountBalance> chosenAccount() const;
    // The pick while it is offered, else the first category.
    std::optional<Category> chosenCategory() const;
    QString currencyCode() const;

    // The values to store, or none with an error set: the title's, the amount's, the message, or the
    // schedule's, checked in that order.
    std::optional<PlanPaymentValues> values(const QString& today);
    // The save of the last values() was refused: the message names the account or category picked then.
    void refused(ReferenceRefusedException::Reference reference);
    // The save failed for another reason, described by `reason`.
    void failed(const QString& reason);
    void clearErrors();

    // "Выберите категорию" shows under the category, every other message on the form's line.
    std::optional<QString> categoryError() const;
    QString lineMessage() const;

    PlanTitle title;
    QString comment;
    QString type = QString(operation_type::expense);
    std::optional<QString> pickedAccount;
    std::optional<QString> pickedCategory;
    QString amountText;
    std::optional<QString> amountError;
    PlanScheduleModel schedule;
    QString message;

private:
    // What the last values() named, for the messages of a refused save.
    struct Saved {
        QString title;
        QString accountName;
        QString categoryName;
    };

    QList<AccountBalance> m_accounts;
    QList<Category> m_categories;
    Saved m_saved;
};

} // namespace vovavev
