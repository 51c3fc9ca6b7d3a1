/*
 * Runs the plan page and the list of upcoming payments in the application fixture and follows each
 * action through to the database and back to the screen. Tasks and payments are inserted through
 * the repositories, after which the providers behind the pages are invalidated so that they read
 * again. Tests then click, type or press keys and wait for a visible result before looking at
 * stored marks, balances or operations. The waits matter, as loading and saving finish some time
 * after the action.
 */
#include "data/plan_payments_repository.h"
#include "data/tasks_repository.h"
#include "features/plan/plan_screen.h"
#include "features/plan/upcoming_screen.h"
#include "shared/widgets/page_bar.h"
#include "support/qt_printers.h"
#include "ui/support/app_fixture.h"
#include "ui/support/ledger_data.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace vovavev;
using namespace vovavev::test;

namespace {

// The fixture's today is Saturday 2024-03-09.
class PlanScreenTest : public ::testing::Test {
protected:
    PlanScreenTest() { app.useThisDevice(); }

    // Inserts past the page and then invalidates the day's list, which could otherwise still show
    // what it read before. The id is looked up by title, so titles within a test must differ.
    QString addTask(const QString& title, const QString& schedule, const QString& startOn) {
        onDatabase(app, app.providers().tasksRepositoryProvider, [=](TasksRepository& tasks) {
            tasks.insert({.schedule = schedule, .startOn = startOn, .title = title});
        });
        app.providers().planDayProvider.invalidate();
        return onlyTaskNamed(title);
    }

    // The title must already be stored, as the found row is used without a check. Deleted tasks
    // are not filtered out.
    QString onlyTaskNamed(const QString& title) {
        const auto& t = app.providers().databaseProvider.read().tasks();
        return onDatabase(app, app.providers().tasksRepositoryProvider, [&](TasksRepository&) {
            return app.providers().databaseProvider.read().select(t).where(t.title == title).one()->id;
        });
    }

    // The mark of one task on one day, or nothing when there is none. A mark flagged as deleted
    // counts as none.
    std::optional<TaskMarkRow> markOn(const QString& taskId, const QString& day) {
        return onDatabase(app, app.providers().tasksRepositoryProvider, [&](TasksRepository&) {
            AppDatabase& db = app.providers().databaseProvider.read();
            const TaskMarks& m = db.taskMarks();
            return db.select(m).where(m.taskId == taskId && m.day == day && m.deletedAt.isNull()).one();
        });
    }

    // Adds an expense from the cash account. The amount is in hundredths, so 50000 is 500,00;
    // without a value the sum is left open until the payment is done. Account and category are
    // fetched first and copied into the callback, as fetching them takes database calls of its
    // own.
    QString addPayment(const QString& title, std::optional<qint64> amount, const QString& schedule = "once",
                       const QString& startOn = "2024-03-09") {
        const QString cash = cashAccountId();
        const QString food = addCategory(QStringLiteral("Еда"));
        const QString id = onDatabase(app, app.providers().planPaymentsRepositoryProvider,
                                      [=](PlanPaymentsRepository& payments) {
                                          return payments.insert({.accountId = cash,
                                                                  .amountMinor = amount,
                                                                  .categoryId = food,
                                                                  .schedule = schedule,
                                                                  .startOn = startOn,
                                                                  .title = title,
                                                                  .type = "expense"});
                                      });
        // Two lists show payments, the day's plan and the upcoming month; both have to read again
        // after the insert.
        app.providers().planPaymentsDayProvider.invalidate();
        app.providers().upcomingPaymentsProvider.invalidate();
        return id;
    }

    // The first account of type "cash", or an empty id if there is none.
    QString cashAccountId() {
        for (const AccountBalance& balance : storedBalances(app))
            if (balance.account.type == QLatin1String("cash"))
                return balance.account.id;
        return {};
    }

    // In hundredths. No value means that no cash account was found, which a test can tell from a
    // balance of 0.
    std::optional<qint64> cashBalance() {
        for (const AccountBalance& balance : storedBalances(app))
            if (balance.account.type == QLatin1String("cash"))
                return balance.balanceMinor;
        return std::nullopt;
    }

    // Creates the category on the first call and hands out the same id afterwards, whatever name
    // is passed. Payments added in one test thus share a category, and its id stays in m_category
    // for the test that archives it.
    QString addCategory(const QString& name) {
        if (m_category.isEmpty())
            m_category = onDatabase(app, app.providers().categoriesRepositoryProvider,
                                    [name](CategoriesRepository& categories) {
                                        return categories
                                            .insert({.color = "red",
                                                     .iconKey = "cart",
                                                     .kind = "expense",
                                                     .name = name,
                                                     .sortOrder = 0})
                                            .id;
                                    });
        return m_category;
    }

    // Waits for either the counts or the failure text, so a list that fails to load ends the wait
    // as well and the following checks show what is wrong.
    void openPlan(const QString& location = "/plan") {
        app.go(location);
        ASSERT_TRUE(app.waitFor(
            [this] { return app.isShown("plan-counts") || app.showsText("Не удалось открыть список"); }));
    }

    QString shownDay() { return app.text("plan-day-shown"); }

    AppFixture app;
    QString m_category;
};

// A one-time task from the 8th that was not done is carried over to the 9th. Ticking it there must
// store the mark under the 9th, the day shown, and not under the day it was planned for.
TEST_F(PlanScreenTest, CarriedTaskIsTickedOnTheNextDay) {
    const QString id = addTask("Позвонить в банк", "once", "2024-03-08");
    openPlan();
    EXPECT_EQ(app.pageTitle(), "План");
    EXPECT_EQ(shownDay(), "09.03.2024");
    ASSERT_TRUE(app.waitFor([&] { return app.isShown("task-card-Позвонить в банк"); }));
    EXPECT_EQ(app.text("plan-counts"), "Выполнено 0 · Не выполнено 1");
    EXPECT_TRUE(app.isShown("plan-payments-empty"));

    app.click("task-done-" + id);
    // The mark is awaited in the database first and on the page afterwards, so both the save and
    // the reload behind the counts are covered.
    ASSERT_TRUE(app.waitFor([&] { return markOn(id, "2024-03-09").has_value(); }));
    EXPECT_TRUE(markOn(id, "2024-03-09")->done);
    ASSERT_TRUE(app.waitFor([&] { return app.text("plan-counts") == "Выполнено 1 · Не выполнено 0"; }));
    EXPECT_FALSE(app.isShown("task-complete-" + id));

    // Done on the 9th: gone from the 10th. Alt+Right moves a day on.
    app.key(Qt::Key_Right, Qt::AltModifier);
    ASSERT_TRUE(app.waitFor([&] { return shownDay() == "10.03.2024" && app.isShown("plan-empty"); }));
    // Alt+Home returns to today, from any distance; here it is one day back from the 10th.
    app.key(Qt::Key_Home, Qt::AltModifier);
    ASSERT_TRUE(app.waitFor([&] { return shownDay() == "09.03.2024"; }));

    // Space on the focused tile ticks it off again.
    ASSERT_TRUE(app.waitFor([&] { return app.text("plan-counts") == "Выполнено 1 · Не выполнено 0"; }));
    app.get<QWidget>("task-card-Позвонить в банк")->setFocus();
    app.key(Qt::Key_Space);
    ASSERT_TRUE(app.waitFor([&] { return app.text("plan-counts") == "Выполнено 0 · Не выполнено 1"; }));
    // Taking the tick back may either remove the mark or keep it with done unset; both count as
    // not done.
    ASSERT_TRUE(app.waitFor(
        [&] { return !markOn(id, "2024-03-09").has_value() || !markOn(id, "2024-03-09")->done; }));
}

// The comment is still being typed when the day changes. It must be saved under the 5th, where it
// was typed, and not under the 6th, which is on the screen by the time the save ends.
TEST_F(PlanScreenTest, CommentIsSavedForTheDayItWasTypedOn) {
    const QString id = addTask("Зарядка", "daily", "2024-03-01");
    openPlan("/plan?day=2024-03-05");
    EXPECT_EQ(shownDay(), "05.03.2024");
    ASSERT_TRUE(app.waitFor([&] { return app.isShown("task-comment-" + id); }));
    app.type("task-comment-" + id, "десять минут");
    // No Enter before this click: moving on to the next day is itself what commits the text.
    app.click("plan-next");

    ASSERT_TRUE(app.waitFor([&] { return markOn(id, "2024-03-05").has_value(); }));
    EXPECT_EQ(markOn(id, "2024-03-05")->comment, "десять минут");
    ASSERT_TRUE(app.waitFor([&] { return shownDay() == "06.03.2024"; }));
    // Lets pending work finish first, so that a comment wrongly carried to the 6th would have time
    // to appear. Both the field and the database must show nothing for that day.
    app.settle();
    EXPECT_EQ(app.text("task-comment-" + id), "");
    EXPECT_FALSE(markOn(id, "2024-03-06").has_value());

    // Enter commits too; the comment comes back with its day.
    app.type("task-comment-" + id, "пропустил");
    app.key(Qt::Key_Return);
    ASSERT_TRUE(app.waitFor([&] { return markOn(id, "2024-03-06").has_value(); }));
    app.click("plan-prev");
    // Back on the 5th the field shows that day's text again, not the one just saved for the 6th.
    ASSERT_TRUE(app.waitFor([&] { return app.text("task-comment-" + id) == "десять минут"; }));
}

TEST_F(PlanScreenTest, MovesAndDeletesTasks) {
    const QString once = addTask("Купить билеты", "once", "2024-03-09");
    const QString daily = addTask("Зарядка", "daily", "2024-03-01");
    openPlan();
    ASSERT_TRUE(app.waitFor([&] { return app.isShown("task-card-Купить билеты"); }));

    // Moving the task must take it off the 9th and put it on the 10th, so both days are looked at.
    app.click("task-tomorrow-" + once);
    ASSERT_TRUE(app.waitFor([&] { return !app.isShown("task-card-Купить билеты"); }));
    app.click("plan-tomorrow");
    ASSERT_TRUE(
        app.waitFor([&] { return shownDay() == "10.03.2024" && app.isShown("task-card-Купить билеты"); }));

    // The daily task is deleted while the 10th is shown. Of the two tasks on that day only the
    // moved one remains, hence one not done in the counts.
    app.click("task-delete-" + daily);
    app.click("task-delete-confirm");
    ASSERT_TRUE(app.waitFor([&] { return !app.isShown("task-card-Зарядка"); }));
    EXPECT_EQ(app.text("plan-counts"), "Выполнено 0 · Не выполнено 1");
}

TEST_F(PlanScreenTest, FailedMarkSaveIsReportedAndTheTextStays) {
    const QString id = addTask("Зарядка", "daily", "2024-03-01");
    openPlan();
    ASSERT_TRUE(app.waitFor([&] { return app.isShown("task-comment-" + id); }));
    // Makes the database itself refuse new marks: the trigger aborts each insert into task_marks,
    // while reading and other tables work as before. Waiting for the run to finish makes sure the
    // trigger is in place before anything is typed.
    app.providers()
        .databaseProvider.read()
        .run([&db = app.providers().databaseProvider.read()] {
            db.connection().exec("CREATE TRIGGER refuse_marks BEFORE INSERT ON task_marks "
                                 "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
        })
        .waitForFinished();

    app.type("task-comment-" + id, "важно");
    app.key(Qt::Key_Return);
    ASSERT_TRUE(app.waitFor([&] { return !app.lastSnackMessage().isEmpty(); }));
    EXPECT_EQ(app.lastSnackMessage(), "Не удалось сохранить отметку задачи «Зарядка» за 09.03.2024");
    // The text stays in the field after the failure, so the user does not have to type it again.
    EXPECT_EQ(app.text("task-comment-" + id), "важно");

    // Once the store takes it again, finishing the field once more saves the same text.
    app.providers()
        .databaseProvider.read()
        .run([&db = app.providers().databaseProvider.read()] {
            db.connection().exec("DROP TRIGGER refuse_marks");
        })
        .waitForFinished();
    // Nothing is typed this time. Enter on the unchanged text must still save, so the failed
    // attempt may not have been remembered as saved.
    app.get<QLineEdit>("task-comment-" + id)->setFocus();
    app.key(Qt::Key_Return);
    ASSERT_TRUE(app.waitFor([&] { return markOn(id, "2024-03-09").has_value(); }));
    EXPECT_EQ(markOn(id, "2024-03-09")->comment, "важно");
}

// Follows one payment through the whole circle: cancelled dialog, refused sums, a sum other than
// the planned one, the resulting operation, and its removal.
TEST_F(PlanScreenTest, PaymentDoneFromThePlanIsAnOperationAndUndoTakesItBack) {
    const QString id = addPayment("Обед", 50000);
    openPlan();
    ASSERT_TRUE(app.waitFor([&] { return app.isShown("plan-payment-" + id); }));
    EXPECT_TRUE(app.showsText("Наличные · 500,00 ₽"));

    app.click("plan-payment-do-" + id);
    ASSERT_TRUE(app.waitFor([&] { return app.isShown("payment-complete-amount"); }));
    // The dialog opens with the planned sum, 50000 hundredths shown as 500,00, and with the cursor
    // in that field.
    EXPECT_EQ(app.text("payment-complete-amount"), "500,00");
    EXPECT_EQ(QApplication::focusWidget(), app.find("payment-complete-amount"));
    // Escape closes the dialog and nothing is done.
    app.key(Qt::Key_Escape);
    ASSERT_TRUE(app.waitFor([&] { return !app.isShown("payment-complete-amount"); }));
    EXPECT_TRUE(app.isShown("plan-payment-do-" + id));

    app.click("plan-payment-do-" + id);
    ASSERT_TRUE(app.waitFor([&] { return app.isShown("payment-complete-amount"); }));
    // The dialog must stay open for each of these. Unlike in the payment form, an empty sum is
    // refused here, as the operation needs an amount. The field is cleared each time because
    // type() adds to what is there.
    for (const auto& [typed, message] :
         {std::pair{"", "Укажите сумму больше нуля"}, std::pair{"0", "Укажите сумму больше нуля"},
          std::pair{"100000000000000", "Слишком большая сумма"}}) {
        app.get<QLineEdit>("payment-complete-amount")->clear();
        app.type("payment-complete-amount", typed);
        app.click("payment-complete-save");
        EXPECT_TRUE(app.showsText(message)) << typed;
        EXPECT_TRUE(app.isShown("payment-complete-amount"));
    }
    app.get<QLineEdit>("payment-complete-amount")->clear();
    app.type("payment-complete-amount", "450");
    EXPECT_FALSE(app.showsText("Укажите сумму больше нуля")) << "typing clears the message";
    app.get<QLineEdit>("payment-complete-amount")->setFocus();
    app.key(Qt::Key_Return);
    ASSERT_TRUE(app.waitFor([&] { return app.isShown("plan-payment-done-" + id); }));
    EXPECT_TRUE(app.get<QCheckBox>("plan-payment-check-" + id)->isChecked());

    // The balance moves by the 450 that were typed, not by the planned 500. It starts from 0, so
    // the expense leaves -45000.
    EXPECT_EQ(cashBalance(), -45000);
    EXPECT_EQ(onDatabase(app, app.providers().transactionsRepositoryProvider,
                         [](TransactionsRepository& operations) { return operations.listLive().size(); }),
              1);
    app.go("/transactions");
    ASSERT_TRUE(app.waitFor([&] { return app.showsText("Расход · 450,00 ₽"); }));

    openPlan();
    // Unticking a done payment asks for confirmation first, as it takes the operation away again.
    // The balance then returns to 0 and the operation leaves the list.
    app.click("plan-payment-check-" + id);
    app.click("payment-uncomplete-confirm");
    ASSERT_TRUE(app.waitFor([&] { return app.isShown("plan-payment-do-" + id); }));
    EXPECT_EQ(cashBalance(), 0);
    app.go("/transactions");
    ASSERT_TRUE(app.waitFor([&] { return !app.showsText("Расход · 450,00 ₽"); }));
}

// The category is archived before the page opens, so the dialog accepts the prefilled 500,00 and
// the refusal comes only when saving. The payment must then still be waiting to be done.
TEST_F(PlanScreenTest, RefusedPaymentShowsTheRefusal) {
    const QString id = addPayment("Обед", 50000);
    onDatabase(app, app.providers().categoriesRepositoryProvider,
               [category = m_category](CategoriesRepository& categories) {
                   categories.setArchived(category, true);
               });
    openPlan();
    ASSERT_TRUE(app.waitFor([&] { return app.isShown("plan-payment-do-" + id); }));
    app.click("plan-payment-do-" + id);
    app.click("payment-complete-save");
    ASSERT_TRUE(app.waitFor([&] { return !app.lastSnackMessage().isEmpty(); }));
    EXPECT_TRUE(app.isShown("plan-payment-do-" + id));
}

// The list covers a whole month, past days included: today is the 9th, yet rows from the 1st are
// shown. March holds 31 + 31 + 27 = 89 rows, as the rent starts on the 5th, and April holds 3 × 30
// = 90, at 50 rows to a page.
TEST_F(PlanScreenTest, UpcomingListPagesAndOpensThePlanOnARowsDay) {
    addPayment("Кофе", 20000, "daily", "2024-03-01");
    addPayment("Газета", std::nullopt, "daily", "2024-03-01");
    const QString rent = addPayment("Аренда", 3000000, "daily", "2024-03-05");
    app.go("/more/upcoming");
    ASSERT_TRUE(app.waitFor([&] { return app.isShown("upcoming-day-2024-03-01"); }));
    EXPECT_TRUE(app.isShown("upcoming-list"));
    EXPECT_EQ(app.pageTitle(), "Предстоящие платежи");
    EXPECT_EQ(app.text("upcoming-month"), "Март 2024");
    auto* bar = app.get<PageBar>("upcoming-page-bar");
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->caption(), "1–50 из 89");
    EXPECT_TRUE(app.showsText("Наличные · Сумма при выполнении"));

    app.click(bar->nextButton());
    ASSERT_TRUE(app.waitFor([&] { return bar->caption() == "51–89 из 89"; }));
    // The second page starts at row 51, far beyond the two rows of 1 March, so that day must be
    // gone.
    EXPECT_FALSE(app.isShown("upcoming-day-2024-03-01"));

    // The month is changed from the second page, and the new month must start on its first page
    // again.
    app.click("upcoming-next");
    ASSERT_TRUE(app.waitFor(
        [&] { return app.text("upcoming-month") == "Апрель 2024" && bar->caption() == "1–50 из 90"; }));
    app.click("upcoming-prev");
    // The rent of the 5th is among rows 9 to 11, after two rows for each of the four days before,
    // so it is found only if March opens on its first page.
    ASSERT_TRUE(app.waitFor([&] { return app.isShown("upcoming-" + rent + "-2024-03-05"); }));
    app.settle(); // the rows are laid out once shown
    app.click("upcoming-" + rent + "-2024-03-05");
    // The row leads to its own day through the route, and the plan opens there instead of on
    // today.
    ASSERT_TRUE(app.waitFor([&] { return app.location() == "/plan?day=2024-03-05"; }));
    ASSERT_TRUE(app.waitFor([&] { return app.isShown("plan-payment-" + rent); }));
    EXPECT_EQ(shownDay(), "05.03.2024");
}

// Three ways to be wrong: a day that February 2024 does not have, month and day without leading
// zeros, and a line break (%0A) before a date that would otherwise be valid. Only a real day
// written exactly as yyyy-MM-dd may be taken.
TEST_F(PlanScreenTest, RouteDaysThatAreNoDaysFallBackToToday) {
    for (const QString location : {"/plan?day=2024-02-30", "/plan?day=2024-3-5", "/plan?day=%0A2024-03-05"}) {
        openPlan(location);
        EXPECT_EQ(shownDay(), "09.03.2024") << location.toStdString();
    }
}

} // namespace
