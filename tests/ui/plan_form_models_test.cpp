/*
 * Drives the plan form models as plain objects, with no window or database, and compares what they
 * hand over for saving with what a user picked. A schedule model is begun with start(), optionally
 * filled by load(), changed through its choose and set calls, then asked by check() and
 * schedule(). The task and payment models wrap such a schedule and add a title of their own; their
 * values() either returns the values to store or leaves the reason in the error fields. The day of
 * the save is passed into these calls, so results do not depend on the clock. The small builders
 * halfway down supply accounts and categories for the payment tests.
 */
#include "core/money.h"
#include "features/plan/payment_form_model.h"
#include "features/plan/task_form_model.h"
#include "support/qt_printers.h"

#include <functional>
#include <gtest/gtest.h>

namespace vovavev {
namespace {

using When = PlanScheduleModel::When;
using Repeat = PlanScheduleModel::Repeat;

// Weekdays are numbered from Monday as 1 to Sunday as 7, so this day preselects weekday 6 and day
// of the month 9. The tests below that call setWeekday(6, false) rely on that.
const QString today = QStringLiteral("2024-03-09"); // a Saturday

// One start day fills four choices at once, even though repeating is off, so that switching
// repetition on later finds sensible defaults. With today on the 9th, a start on 2024-03-10 gives
// tomorrow, month day 10 and weekday 7.
TEST(PlanScheduleModelTest, AStartDayChoosesWhenMonthDayAndWeekday) {
    struct Case {
        const char* day;
        When when;
        int monthDay;
        int weekday;
    };
    // Month day 0 stands for the last day of the month. The 29th maps to it, while 28 February
    // stays 28 even though February 2024 has 29 days. That last case also lies before today and is
    // still kept as a plain date.
    const Case cases[] = {
        {"2024-03-09", When::today, 9, 6},
        {"2024-03-10", When::tomorrow, 10, 7},
        {"2024-03-29", When::date, 0, 5}, // past the 28th: the last day of the month
        {"2024-02-28", When::date, 28, 3},
    };
    for (const Case& c : cases) {
        PlanScheduleModel model;
        model.start(QString::fromUtf8(c.day), today);
        EXPECT_EQ(model.when, c.when) << c.day;
        EXPECT_EQ(model.monthDay, c.monthDay) << c.day;
        EXPECT_EQ(model.weekdays, QSet<int>{c.weekday}) << c.day;
        EXPECT_EQ(model.repeat, Repeat::off) << c.day;
        // With repetition off the preselected weekday and month day must not leak into the result:
        // a "once" schedule carries its start day and nothing else.
        EXPECT_EQ(model.schedule(today), (PlanSchedule{"once", QString::fromUtf8(c.day)})) << c.day;
    }
}

// The model keeps the choice and not the day behind it, so a form left open past midnight saves
// relative to the day on which it is saved.
TEST(PlanScheduleModelTest, TodayAndTomorrowFollowTheDayOfTheSave) {
    PlanScheduleModel model;
    model.start(today, today);
    // Started on the 9th and saved on the 11th: "today" resolves to the 11th and "tomorrow" to the
    // 12th, while a chosen date stays on the 9th.
    EXPECT_EQ(model.startDay(QStringLiteral("2024-03-11")), QStringLiteral("2024-03-11"));
    model.chooseWhen(When::tomorrow, today);
    EXPECT_EQ(model.startDay(QStringLiteral("2024-03-11")), QStringLiteral("2024-03-12"));
    // A chosen date stays; choosing "Дата" first offers the day it was started on.
    model.chooseWhen(When::date, today);
    EXPECT_EQ(model.startDay(QStringLiteral("2024-03-11")), today);
}

// Round trip: a stored schedule that is loaded and not touched must come out equal, or merely
// opening and saving an item would change it. The five cases cover each kind of schedule, with and
// without an end, and both ways to give a monthly day.
TEST(PlanScheduleModelTest, StoredSchedulesComeBackAsTheyWere) {
    const PlanSchedule cases[] = {
        {"once", "2024-03-20"},
        {"daily", "2024-03-01", "2024-12-31"},
        {"weekly", "2024-03-04", std::nullopt, {1, 3, 5}},
        {"monthly", "2024-01-01", std::nullopt, {}, 15},
        {"monthly", "2024-01-31", "2025-01-31", {}, std::nullopt, true},
    };
    for (const PlanSchedule& stored : cases) {
        PlanScheduleModel model;
        model.start(today, today);
        // load() runs after start() has preselected Saturday and the 9th, so equality also proves
        // that those defaults are replaced or left out. The "daily" case, for instance, must not
        // gain weekday 6.
        model.load(stored, today);
        EXPECT_EQ(model.schedule(today), stored)
            << stored.schedule.toStdString() << " " << stored.startOn.toStdString();
        // Start days before today pass the check: "2024-03-01" is stored as it is and not pulled
        // forward to the 9th.
        EXPECT_TRUE(model.check(today));
    }
}

TEST(PlanScheduleModelTest, WhatCannotBeStoredIsShownBesideTheChoiceToMend) {
    struct Case {
        const char* what;
        std::function<void(PlanScheduleModel&)> change;
        bool weekdayError;
        bool endError;
    };
    // Each change is applied to a model started on Saturday the 9th. Clearing weekday 6 therefore
    // empties the weekday set, which matters only for a weekly schedule. An end on the 8th is
    // refused, while an end on the 9th, the start day itself, is allowed.
    const std::vector<Case> cases{
        {"weekly without a weekday",
         [](auto& m) {
             m.chooseRepeat(Repeat::weekly);
             m.setWeekday(6, false);
         },
         true, false},
        {"an end before the start", [](auto& m) { m.setEnd(QStringLiteral("2024-03-08")); }, false, true},
        {"an end on the start", [](auto& m) { m.setEnd(today); }, false, false},
        {"weekdays of a schedule that is not weekly",
         [](auto& m) {
             m.setWeekday(6, false);
             m.chooseRepeat(Repeat::daily);
         },
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlanScheduleModel model;
        model.start(today, today);
        c.change(model);
        // The errors are read only after check() has run. Its result must agree with them: true
        // exactly when neither error is expected.
        EXPECT_EQ(model.check(today), !c.weekdayError && !c.endError);
        EXPECT_EQ(model.weekdayError().has_value(), c.weekdayError);
        EXPECT_EQ(model.endError().has_value(), c.endError);
    }

    // Mending the choice takes the error away; leaving the weekly schedule hides it.
    PlanScheduleModel model;
    model.start(today, today);
    model.chooseRepeat(Repeat::weekly);
    model.setWeekday(6, false);
    // Two mistakes at once, no weekday and an end eight days before the start, so that the steps
    // below can mend one and see that the other still blocks the save.
    model.setEnd(QStringLiteral("2024-03-01"));
    EXPECT_FALSE(model.check(today));
    EXPECT_EQ(model.weekdayError(), QStringLiteral("Выберите хотя бы один день недели"));
    // The weekday error goes as soon as a day is set, without another check(). The next check()
    // still fails, now because of the end alone.
    model.setWeekday(1, true);
    EXPECT_FALSE(model.weekdayError());
    EXPECT_FALSE(model.check(today));
    EXPECT_EQ(model.endError(), QStringLiteral("Дата окончания раньше даты начала"));
    model.setEnd(std::nullopt);
    EXPECT_FALSE(model.endError());
    // Only Monday is left, as the preselected Saturday was removed earlier. The start stays on
    // Saturday the 9th and is not moved to the first matching weekday.
    EXPECT_EQ(model.schedule(today), (PlanSchedule{"weekly", today, std::nullopt, {1}}));
}

// values() stops at the first thing that is wrong. Here title and weekday are both missing, and
// only the title gets an error until it is mended.
TEST(TaskFormModelTest, TheTitleIsCheckedBeforeTheSchedule) {
    TaskFormModel model;
    model.start(today, today);
    model.schedule.chooseRepeat(Repeat::weekly);
    model.schedule.setWeekday(6, false);
    EXPECT_FALSE(model.values(today));
    EXPECT_EQ(model.title.error, QStringLiteral("Укажите название задачи"));
    EXPECT_FALSE(model.schedule.weekdayError()) << "one error at a time, the title first";

    // After a refused save the title is checked again on each set(), so blanks keep the error and
    // real text removes it at once, before the next values() call.
    model.title.set(QStringLiteral("   "));
    EXPECT_TRUE(model.title.error) << "blanks are no title";
    model.title.set(QStringLiteral("  Полить цветы "));
    EXPECT_FALSE(model.title.error);
    // With the title accepted, this call gets as far as the schedule and reports the missing
    // weekday.
    EXPECT_FALSE(model.values(today));
    EXPECT_TRUE(model.schedule.weekdayError());

    model.schedule.setWeekday(3, true);
    model.details = QStringLiteral("фикус");
    const std::optional<TaskValues> values = model.values(today);
    ASSERT_TRUE(values);
    // The title is stored without its outer blanks: "  Полить цветы " becomes "Полить цветы".
    EXPECT_EQ(*values, (TaskValues{.details = "фикус",
                                   .schedule = "weekly",
                                   .startOn = today,
                                   .title = "Полить цветы",
                                   .weekdays = {3}}));

    // A stored title longer than the field allows (a pasted or restored one) is refused too.
    PlanTask stored{"t1", QString(81, QLatin1Char('x')), QString(), {"once", today}};
    // fill() takes over the 81 characters without complaint; the length is judged when the values
    // are asked for.
    model.fill(stored, today);
    EXPECT_FALSE(model.values(today));
    EXPECT_TRUE(model.title.error);
}

// Builds an account with only the fields these tests look at. The name is derived from the id, so
// "card" is called "Счёт card", which the refusal message further down spells out. The balance
// itself is left unset.
AccountBalance balance(const QString& id, const QString& type, bool archived = false,
                       const QString& currency = QStringLiteral("RUB")) {
    AccountBalance result;
    result.account.id = id;
    result.account.name = QStringLiteral("Счёт ") + id;
    result.account.type = type;
    result.account.currencyCode = currency;
    result.account.archived = archived;
    return result;
}

Category category(const QString& id, const QString& kind, bool archived = false) {
    return {id,      QStringLiteral("Категория ") + id, kind, QStringLiteral("red"), QStringLiteral("cart"),
            archived};
}

// Keeps the order of the list, so comparing ids checks the order in which accounts are offered as
// well as which ones are.
QStringList ids(const QList<AccountBalance>& accounts) {
    QStringList result;
    for (const AccountBalance& account : accounts)
        result.append(account.account.id);
    return result;
}

// A payment form that could be saved as it stands, so each test breaks or changes only what it is
// about. The lists hold traps on purpose: a deposit, an archived cash account placed before the
// live one, and an archived expense category. No account or category is picked, which leaves the
// fallbacks in charge.
PaymentFormModel paymentModel() {
    PaymentFormModel model;
    model.setAccounts({balance("card", "card"), balance("dep", "deposit"), balance("old", "cash", true),
                       balance("cash", "cash"), balance("usd", "card", false, "USD")});
    model.setCategories(
        {category("rent", "expense"), category("gone", "expense", true), category("salary", "income")});
    model.start(today, today);
    model.title.set(QStringLiteral("Аренда"));
    return model;
}

TEST(PaymentFormModelTest, OffersAccountsAPaymentMayUseAndFallsBackToCash) {
    PaymentFormModel model = paymentModel();
    EXPECT_EQ(ids(model.accounts()), QStringList({"card", "cash", "usd"})) << "no deposit, nothing archived";
    // Nothing has been picked yet. The live cash account wins although "card" comes first in the
    // list, and the archived "old" is passed over although it is cash too.
    EXPECT_EQ(model.chosenAccount()->account.id, QStringLiteral("cash"));
    model.chooseAccount(QStringLiteral("usd"));
    EXPECT_EQ(model.currencyCode(), QStringLiteral("USD"));
    model.chooseAccount(QStringLiteral("dep"));
    EXPECT_EQ(model.chosenAccount()->account.id, QStringLiteral("cash")) << "a pick not offered";

    EXPECT_EQ(model.chosenCategory()->id, QStringLiteral("rent"));
    model.chooseCategory(QStringLiteral("rent"));
    // Categories belong to one type, so the picked "rent" cannot survive a switch to income. The
    // pick is dropped and the first category of the new type is shown instead.
    model.chooseType(QStringLiteral("income"));
    EXPECT_FALSE(model.pickedCategory) << "a new type forgets the category";
    EXPECT_EQ(model.chosenCategory()->id, QStringLiteral("salary"));
}

// Each problem has its own place: beside the title, beside the amount, in the line message, or
// beside the weekdays. The cases check that the right place is filled and the other three stay
// empty.
TEST(PaymentFormModelTest, SaveChecksInOrderAndSaysWhy) {
    struct Case {
        const char* what;
        std::function<void(PaymentFormModel&)> change;
        std::optional<QString> titleError;
        std::optional<QString> amountError;
        QString message;
        bool weekdayError;
    };
    const QString missingAmount = QStringLiteral("Укажите сумму больше нуля");
    // The first case breaks both title and amount and expects only the title error, which fixes
    // their order. The large amount, 10000000000000,01, comes to 1000000000000001 in hundredths.
    const std::vector<Case> cases{
        {"no title, no amount either",
         [](auto& m) {
             m.title.set({});
             m.setAmountText(QStringLiteral("0"));
         },
         QStringLiteral("Укажите название платежа"),
         std::nullopt,
         {},
         false},
        {"a zero amount",
         [](auto& m) { m.setAmountText(QStringLiteral("0")); },
         std::nullopt,
         missingAmount,
         {},
         false},
        {"an amount too large",
         [](auto& m) { m.setAmountText(QStringLiteral("10000000000000,01")); },
         std::nullopt,
         kAmountTooLargeMessage,
         {},
         false},
        {"no account a payment may use", [](auto& m) { m.setAccounts({balance("dep", "deposit")}); },
         std::nullopt, std::nullopt, QStringLiteral("Выберите счёт"), false},
        {"no category of the type", [](auto& m) { m.setCategories({category("salary", "income")}); },
         std::nullopt, std::nullopt, QStringLiteral("Сначала добавьте категорию в Справочнике"), false},
        {"weekly without a weekday",
         [](auto& m) {
             m.schedule.chooseRepeat(Repeat::weekly);
             m.schedule.setWeekday(6, false);
         },
         std::nullopt,
         std::nullopt,
         {},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh model for each case, as errors and changes would otherwise carry over into the
        // next one.
        PaymentFormModel model = paymentModel();
        c.change(model);
        EXPECT_FALSE(model.values(today));
        EXPECT_EQ(model.title.error, c.titleError);
        EXPECT_EQ(model.amountError, c.amountError);
        EXPECT_EQ(model.lineMessage(), c.message);
        EXPECT_EQ(model.schedule.weekdayError().has_value(), c.weekdayError);
    }
}

// Saves without picking an account or a category: the ones shown by fallback, "cash" and "rent",
// are what gets stored. The amount was never typed and is stored as absent, not as zero.
TEST(PaymentFormModelTest, SavesTheShownChoicesAndAnEmptyAmount) {
    PaymentFormModel model = paymentModel();
    model.comment = QStringLiteral("за март");
    model.schedule.setRepeating(true);
    model.schedule.chooseRepeat(Repeat::monthly);
    // Month day 0 turns into lastDayOfMonth, and no day number is stored beside it.
    model.schedule.chooseMonthDay(0);
    // Saved a day after the form was started, so the "today" choice gives a start on the 10th.
    std::optional<PlanPaymentValues> values = model.values(QStringLiteral("2024-03-10"));
    ASSERT_TRUE(values);
    EXPECT_EQ(*values, (PlanPaymentValues{.accountId = "cash",
                                          .amountMinor = std::nullopt,
                                          .categoryId = "rent",
                                          .comment = "за март",
                                          .lastDayOfMonth = true,
                                          .schedule = "monthly",
                                          .startOn = "2024-03-10",
                                          .title = "Аренда",
                                          .type = "expense"}));
    // Outer blanks and the blank between thousands are ignored, and a single decimal counts as
    // tenths: " 1 500,5 " is 1500.50, that is 150050 in hundredths.
    model.setAmountText(QStringLiteral(" 1 500,5 "));
    EXPECT_EQ(model.values(today)->amountMinor, 150050);
}

TEST(PaymentFormModelTest, ARefusedSaveNamesWhatWasPicked) {
    PaymentFormModel model = paymentModel();
    model.chooseAccount(QStringLiteral("card"));
    // The save attempt has to come first, because the refusal below speaks of the account and
    // category that this attempt carried.
    ASSERT_TRUE(model.values(today));
    // The lists read again meanwhile no longer hold the card; the message names the one saved.
    model.setAccounts({balance("cash", "cash")});
    model.refused(ReferenceRefusedException::Reference::account);
    EXPECT_EQ(model.lineMessage(),
              QStringLiteral("Счёт «Счёт card» убран в архив или удалён. Выберите другой счёт"));
    model.refused(ReferenceRefusedException::Reference::category);
    EXPECT_EQ(
        model.lineMessage(),
        QStringLiteral("Категория «Категория rent» убрана в архив или удалена. Выберите другую категорию"));
    // A later failure replaces the refusal text and names the payment by its title, with the given
    // reason after the colon.
    model.failed(QStringLiteral("диск полон"));
    EXPECT_EQ(model.lineMessage(), QStringLiteral("Не удалось сохранить платёж «Аренда»: диск полон"));
    model.chooseAccount(QStringLiteral("cash"));
    EXPECT_EQ(model.lineMessage(), QString()) << "a new pick clears the message";
}

} // namespace
} // namespace vovavev
