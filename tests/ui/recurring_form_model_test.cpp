/*
 * Tests the model behind the recurring rule form without a window or a database. Most tests take a
 * model that is ready to save, change its fields or lists, and then read what it would show or
 * store. values() is the centre: it gives either the rule to save, or nothing and a message in
 * error. refused() comes after it, when a save was turned down because the picked account or
 * category is gone.
 */
#include "core/money.h"
#include "features/recurring/recurring_form_model.h"
#include "support/qt_printers.h"

#include <functional>
#include <gtest/gtest.h>

namespace vovavev {
namespace {

// The name is built from the id, so "usd" becomes "Счёт usd"; the test of refused picks expects
// that name inside the message.
Account account(const QString& id, bool archived = false, const QString& currency = QStringLiteral("RUB")) {
    Account result;
    result.id = id;
    result.name = QStringLiteral("Счёт ") + id;
    result.type = QStringLiteral("card");
    result.currencyCode = currency;
    result.archived = archived;
    return result;
}

Category category(const QString& id, const QString& kind, bool archived = false) {
    return {id,      QStringLiteral("Категория ") + id, kind, QStringLiteral("red"), QStringLiteral("cart"),
            archived};
}

// Saturday 9 March 2024; a card, an archived card, the rent and an archived category.
RecurringFormModel ruleModel() {
    // The date sets defaults the later tests count on: day of the month 9 and weekday 6.
    RecurringFormModel model(QStringLiteral("2024-03-09"));
    model.setAccounts({account("card"), account("old", true), account("usd", false, "USD")});
    model.setCategories(
        {category("rent", "expense"), category("gone", "expense", true), category("salary", "income")});
    // Title and amount are the two things that have no default; with them filled, values()
    // succeeds and a test can break one thing at a time.
    model.title = QStringLiteral("Интернет");
    model.setAmountText(QStringLiteral("2 500"));
    return model;
}

QStringList ids(const QList<Account>& accounts) {
    QStringList result;
    for (const Account& a : accounts)
        result.append(a.id);
    return result;
}

TEST(RecurringFormModelTest, ANewRuleStartsOnTodaysDayAndWeekday) {
    // Day 28 stays a number, while 29 and 30 become 0, the form's choice for the last day of the
    // month. A 29 or 30 would be missing from some months. Weekdays run from Monday as 1, so
    // Thursday 28 March gives 4.
    const std::tuple<const char*, int, int> cases[] = {
        {"2024-03-09", 9, 6},
        {"2024-03-28", 28, 4},
        {"2024-03-30", 0, 6}, // the last day of the month
        {"2024-02-29", 0, 4},
    };
    for (const auto& [today, monthDay, weekday] : cases) {
        const RecurringFormModel model((QString::fromUtf8(today)));
        EXPECT_EQ(model.monthDay, monthDay) << today;
        EXPECT_EQ(model.weekday, weekday) << today;
        EXPECT_EQ(model.startOn, QString::fromUtf8(today));
        EXPECT_TRUE(model.monthly());
    }
}

TEST(RecurringFormModelTest, ArchivedChoicesAreOfferedOnlyWhileChosen) {
    RecurringFormModel model = ruleModel();
    EXPECT_EQ(ids(model.offeredAccounts()), QStringList({"card", "usd"}));
    EXPECT_EQ(model.shownAccount()->id, QStringLiteral("card")) << "the first offered";
    // Of the three categories one is archived and one is for income, which leaves the rent for a
    // new rule, as it starts out as an expense.
    EXPECT_EQ(model.offeredCategories().size(), 1);

    RecurringRuleDetails stored;
    stored.title = QStringLiteral("Связь");
    stored.type = QStringLiteral("expense");
    // Both picks are archived, as happens when a rule outlives its account or category. The form
    // must still show them, or opening the rule would silently change it.
    stored.accountId = QStringLiteral("old");
    stored.categoryId = QStringLiteral("gone");
    stored.amountMinor = 150000;
    stored.frequency = QStringLiteral("weekly");
    stored.weekday = 2;
    stored.startOn = QStringLiteral("2024-01-01");
    model.fill(stored);
    // The archived account appears in its place in the given list, not at the end.
    EXPECT_EQ(ids(model.offeredAccounts()), QStringList({"card", "old", "usd"}));
    EXPECT_EQ(model.shownAccount()->id, QStringLiteral("old"));
    EXPECT_EQ(model.shownCategory()->id, QStringLiteral("gone"));
    EXPECT_EQ(model.amountText, QStringLiteral("1 500,00"));

    // Moving to another account withdraws the archived one from the offer, so it cannot be picked
    // again.
    model.accountId = QStringLiteral("usd");
    EXPECT_EQ(ids(model.offeredAccounts()), QStringList({"card", "usd"})) << "once another is picked";
    EXPECT_EQ(model.currencyCode(), QStringLiteral("USD"));
    // The chosen category belongs to expenses, so after the change of type the first category
    // offered for income is shown instead.
    model.chooseType(QStringLiteral("income"));
    EXPECT_EQ(model.shownCategory()->id, QStringLiteral("salary"));
}

// The cases follow the order of the checks in values(). The first breaks both amount and title and
// expects the amount's message, which fixes that order.
TEST(RecurringFormModelTest, SaveSaysTheFirstThingMissing) {
    struct Case {
        const char* what;
        std::function<void(RecurringFormModel&)> change;
        QString error;
    };
    const std::vector<Case> cases{
        {"no amount, no title either",
         [](auto& m) {
             m.amountText.clear();
             m.title.clear();
         },
         QStringLiteral("Укажите сумму больше нуля")},
        {"an amount too large", [](auto& m) { m.amountText = QStringLiteral("10000000000000,01"); },
         kAmountTooLargeMessage},
        {"no category of the type", [](auto& m) { m.setCategories({category("salary", "income")}); },
         QStringLiteral("Сначала добавьте категорию в Справочнике")},
        {"no account", [](auto& m) { m.setAccounts({account("old", true)}); },
         QStringLiteral("Выберите счёт")},
        // A blank title keeps the form as it is, without a message.
        {"a blank title", [](auto& m) { m.title = QStringLiteral("   "); }, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new model for each case keeps one change, and the error it caused, from reaching the
        // next.
        RecurringFormModel model = ruleModel();
        c.change(model);
        // Nothing to save does not imply a message: the blank title leaves error empty, so a
        // caller has to look at the result and not at error alone.
        EXPECT_FALSE(model.values());
        EXPECT_EQ(model.error, c.error);
    }
}

TEST(RecurringFormModelTest, TheScheduleKeepsOnlyTheFieldsOfItsFrequency) {
    RecurringFormModel model = ruleModel();
    model.description = QStringLiteral("домашний");
    // Zero is turned into lastDayOfMonth, and dayOfMonth stays unset.
    model.monthDay = 0;
    std::optional<RecurringRuleValues> values = model.values();
    ASSERT_TRUE(values);
    // The whole value is compared, so fields not named here must have their defaults; the weekday
    // 6 held by the model must not leak into a monthly rule. "2 500" becomes 250000 minor units,
    // and the account and category are the first offered, since none was picked.
    EXPECT_EQ(*values, (RecurringRuleValues{.accountId = "card",
                                            .amountMinor = 250000,
                                            .categoryId = "rent",
                                            .description = "домашний",
                                            .frequency = "monthly",
                                            .lastDayOfMonth = true,
                                            .startOn = "2024-03-09",
                                            .title = "Интернет",
                                            .type = "expense"}));

    // The model still holds monthDay 0 from above, yet the weekly result must carry neither a day
    // nor the last-day flag.
    model.frequency = QStringLiteral("weekly");
    values = model.values();
    ASSERT_TRUE(values);
    EXPECT_EQ(values->weekday, 6);
    EXPECT_EQ(values->dayOfMonth, std::nullopt);
    EXPECT_FALSE(values->lastDayOfMonth);
}

TEST(RecurringFormModelTest, ARefusedPickIsNamedAndForgotten) {
    RecurringFormModel model = ruleModel();
    model.accountId = QStringLiteral("usd");
    // A refusal follows an attempt to save, so values() is called first, as the form would do.
    ASSERT_TRUE(model.values());
    model.refused(ReferenceRefusedException::Reference::account);
    EXPECT_EQ(model.error, QStringLiteral("Счёт «Счёт usd» удалён или убран в архив. Выберите другой счёт"));
    // With the pick forgotten, the model is back to having no chosen account, and the refused one
    // is not sent again by the next save.
    EXPECT_FALSE(model.accountId);

    model.categoryId = QStringLiteral("rent");
    ASSERT_TRUE(model.values());
    model.refused(ReferenceRefusedException::Reference::category);
    EXPECT_EQ(
        model.error,
        QStringLiteral("Категория «Категория rent» удалена или убрана в архив. Выберите другую категорию"));
    EXPECT_FALSE(model.categoryId);
}

// An untouched empty amount shows no error here, although values() would refuse it; a new form
// does not greet the user with a complaint. Typing 0 brings the message, and 12 takes it away.
TEST(RecurringFormModelTest, TheAmountsErrorShowsOnceTyped) {
    RecurringFormModel model(QStringLiteral("2024-03-09"));
    EXPECT_FALSE(model.shownAmountError());
    model.setAmountText(QStringLiteral("0"));
    EXPECT_EQ(model.shownAmountError(), QStringLiteral("Укажите сумму больше нуля"));
    model.setAmountText(QStringLiteral("12"));
    EXPECT_FALSE(model.shownAmountError());
}

} // namespace
} // namespace vovavev
