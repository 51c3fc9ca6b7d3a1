/*
 * Drives the task and payment forms of the plan through a running app fixture, then checks both
 * what the form shows and what the database holds. A typical test opens a form by its route, fills
 * it by widget key, saves with the button or a Ctrl shortcut and waits for the location to be
 * /plan again. Rows are read after that wait, because a successful save finishes some time after
 * the click. Refused input keeps the form open, so those tests look for the message at once and
 * expect no rows. Categories a payment needs are added before its form is opened.
 */
#include "data/plan_payments_repository.h"
#include "data/tasks_repository.h"
#include "features/plan/payment_form_screen.h"
#include "features/plan/task_form_screen.h"
#include "support/qt_printers.h"
#include "ui/support/app_fixture.h"
#include "ui/support/ledger_data.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace vovavev;
using namespace vovavev::test;

namespace {

// The fixture's today is Saturday 2024-03-09.
class PlanFormsTest : public ::testing::Test {
protected:
    // gtest builds a new fixture object for each test, so this call and the app it acts on are
    // made anew every time.
    PlanFormsTest() { app.useThisDevice(); }

    // The live rows, those without a deletion mark, in no promised order: front() in the tests
    // relies on there being a single row. The repository handed to the callback is ignored and the
    // table is queried directly.
    std::vector<TaskRow> storedTasks() {
        return onDatabase(app, app.providers().tasksRepositoryProvider, [this](TasksRepository&) {
            AppDatabase& db = app.providers().databaseProvider.read();
            return db.select(db.tasks()).where(db.tasks().deletedAt.isNull()).all();
        });
    }
    // As with the tasks, an empty result means that no live payment exists; rows marked deleted do
    // not count.
    std::vector<PlanPaymentRow> storedPayments() {
        return onDatabase(
            app, app.providers().planPaymentsRepositoryProvider, [this](PlanPaymentsRepository&) {
                AppDatabase& db = app.providers().databaseProvider.read();
                return db.select(db.planPayments()).where(db.planPayments().deletedAt.isNull()).all();
            });
    }

    // Returns the id of the new category. The insert goes past the screens, so the lists are
    // refreshed by hand before a form is opened.
    QString addCategory(const QString& name, const QString& kind) {
        const QString id = onDatabase(
            app, app.providers().categoriesRepositoryProvider, [=](CategoriesRepository& categories) {
                return categories
                    .insert({.color = "red", .iconKey = "cart", .kind = kind, .name = name, .sortOrder = 0})
                    .id;
            });
        refreshLists(app);
        return id;
    }

    // Starts from /plan so that the pushed form has the plan beneath it, the place the tests
    // expect after leaving. The key may be any widget of the form that proves it is up. The
    // function must stay void, as ASSERT_ macros require, and a failed one ends this helper but
    // not the calling test.
    void openForm(const QString& location, const QString& saveKey) {
        app.go("/plan");
        app.push(location);
        ASSERT_TRUE(app.waitFor([&] { return app.isShown(saveKey); }));
    }

    AppFixture app;
};

TEST_F(PlanFormsTest, NewWeeklyTaskNeedsTitleAndWeekday) {
    openForm("/plan/new?day=2024-03-09", "task-save");
    EXPECT_EQ(app.pageTitle(), "Новая задача");
    EXPECT_TRUE(app.get<QAbstractButton>("task-when-today")->isChecked());
    EXPECT_EQ(QApplication::focusWidget(), app.find("task-title"));

    app.click("task-save");
    EXPECT_TRUE(app.showsText("Укажите название задачи"));
    // The spaces around the text are deliberate: the stored title below has none. Typing also
    // takes the error away before any second save.
    app.type("task-title", "  Полить цветы ");
    EXPECT_FALSE(app.showsText("Укажите название задачи"));

    app.click("task-repeat");
    app.click("task-frequency-weekly");
    // Weekdays count from Monday as 1, so the Saturday of the route gives 6.
    EXPECT_TRUE(app.get<QAbstractButton>("task-weekday-6")->isChecked()) << "the day's own weekday";
    // A click on a ticked day clears it, which leaves the weekly task with no day at all.
    app.click("task-weekday-6");
    app.click("task-save");
    EXPECT_TRUE(app.isShown("task-weekday-error"));
    EXPECT_TRUE(storedTasks().empty());
    app.click("task-weekday-3");
    EXPECT_FALSE(app.isShown("task-weekday-error"));
    // Clicked as 3 and then 1 but stored as "1,3": the order is that of the week, not of the
    // clicks.
    app.click("task-weekday-1");
    app.key(Qt::Key_Return, Qt::ControlModifier);

    ASSERT_TRUE(app.waitFor([&] { return app.location() == "/plan"; }));
    const std::vector<TaskRow> tasks = storedTasks();
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0].title, "Полить цветы");
    EXPECT_EQ(tasks[0].schedule, "weekly");
    EXPECT_EQ(tasks[0].weekdays, "1,3");
    // The start stays on the route's Saturday although the task repeats on days 1 and 3.
    EXPECT_EQ(tasks[0].startOn, "2024-03-09");
}

TEST_F(PlanFormsTest, FormsStartInTheTitleAndEscapeAsksThenLeavesWithoutWriting) {
    addCategory("Аренда", "expense");
    for (const auto& [location, title] : {std::pair{"/plan/new?day=2024-03-09", "task-title"},
                                          std::pair{"/plan/payment/new?day=2024-03-09", "payment-title"}}) {
        // Waits for the title field here, not for the save button, since the title is what must
        // take the focus.
        openForm(location, title);
        // The capture names title explicitly because a structured binding cannot be captured by a
        // lambda before C++20.
        ASSERT_TRUE(app.waitFor([&, &title = title] {
            return QApplication::focusWidget() == app.find(title);
        })) << location;
        // Typed into whatever holds the focus, so the next check fails if the form did not start
        // in its title.
        test::typeInto(QApplication::focusWidget(), "Черновик");
        EXPECT_EQ(app.text(title), "Черновик");
        app.key(Qt::Key_Escape);
        ASSERT_TRUE(app.isShown("leave-form-dialog")) << location;
        // The first Escape asks, this one dismisses the question, and the third asks again so that
        // the confirm button can leave the form.
        app.key(Qt::Key_Escape);
        EXPECT_EQ(app.text(title), "Черновик") << "Escape on the question keeps the form";
        app.key(Qt::Key_Escape);
        app.click("leave-form-confirm");
        EXPECT_EQ(app.location(), "/plan") << location;
    }
    EXPECT_TRUE(storedTasks().empty());
    EXPECT_TRUE(storedPayments().empty());
}

TEST_F(PlanFormsTest, AnItemGoneMeanwhileClosesItsForm) {
    for (const auto& [location, message] :
         {std::pair{"/plan/no-such-task?day=2024-03-09", "Задача уже удалена"},
          std::pair{"/plan/payment/no-such-payment?day=2024-03-09", "Платёж уже удалён"}}) {
        // Not openForm(), which would wait for a form to stay up; this one has to close by itself.
        app.go("/plan");
        app.push(location);
        ASSERT_TRUE(app.waitFor([&] { return app.location() == "/plan"; })) << location;
        EXPECT_EQ(app.lastSnackMessage(), message);
    }
}

TEST_F(PlanFormsTest, TaskFormStartsFromTheRouteDay) {
    // The 31st, neither today nor tomorrow: a date, and the last day of the month.
    openForm("/plan/new?day=2024-05-31", "task-save");
    EXPECT_TRUE(app.get<QAbstractButton>("task-when-date")->isChecked());
    EXPECT_EQ(app.text("task-date-shown"), "31.05.2024");
    app.click("task-repeat");
    app.click("task-frequency-monthly");
    EXPECT_EQ(app.get<QComboBox>("task-month-day")->currentText(), "Последний день месяца");

    // There is no 30 February, so the form falls back to the fixture's today, 9 March; the next
    // route, one day later, selects tomorrow.
    openForm("/plan/new?day=2024-02-30", "task-save");
    EXPECT_TRUE(app.get<QAbstractButton>("task-when-today")->isChecked());
    openForm("/plan/new?day=2024-03-10", "task-save");
    EXPECT_TRUE(app.get<QAbstractButton>("task-when-tomorrow")->isChecked());
}

TEST_F(PlanFormsTest, EditingATaskKeepsItsSchedule) {
    onDatabase(app, app.providers().tasksRepositoryProvider, [](TasksRepository& tasks) {
        tasks.insert({.dayOfMonth = 15,
                      .endOn = "2024-12-31",
                      .schedule = "monthly",
                      .startOn = "2024-03-01",
                      .title = "Счета"});
    });
    const QString id = storedTasks().front().id;
    openForm("/plan/" + id + "?day=2024-03-09", "task-save");
    EXPECT_EQ(app.pageTitle(), "Задача");
    EXPECT_EQ(app.text("task-title"), "Счета");
    // The stored start, 1 March, wins over the day in the route: 9 March would have ticked today.
    EXPECT_TRUE(app.get<QAbstractButton>("task-when-date")->isChecked());
    EXPECT_EQ(app.get<QComboBox>("task-month-day")->currentText(), "15");
    EXPECT_EQ(app.text("task-end-shown"), "31.12.2024");
    // Typing adds to the end of the stored title; the fields left alone must come back from the
    // save unchanged.
    app.type("task-title", " и налоги");
    app.click("task-save");
    ASSERT_TRUE(app.waitFor([&] { return app.location() == "/plan"; }));
    const TaskRow task = storedTasks().front();
    EXPECT_EQ(task.title, "Счета и налоги");
    EXPECT_EQ(task.dayOfMonth, 15);
    EXPECT_EQ(task.startOn, "2024-03-01");
    EXPECT_EQ(task.endOn, "2024-12-31");
}

TEST_F(PlanFormsTest, PaymentWithoutAmountAndTypeSwitch) {
    addCategory("Аренда", "expense");
    addCategory("Зарплата", "income");
    openForm("/plan/payment/new?day=2024-03-09", "payment-save");
    EXPECT_EQ(app.pageTitle(), "Платёж");
    EXPECT_TRUE(app.showsText("Пустую сумму вводят при выполнении"));
    app.click("payment-save");
    EXPECT_TRUE(app.showsText("Укажите название платежа"));

    app.type("payment-title", "Премия");
    app.click("payment-type-income");
    // The box's key goes on after the type, so it is found by its beginning.
    const auto combos =
        app.currentPage()->findChildren<QComboBox*>(QRegularExpression("^payment-category-income-"));
    ASSERT_EQ(combos.size(), 1);
    QComboBox* category = combos.first();
    // Two categories exist, but just the one of the chosen kind is offered.
    EXPECT_EQ(category->count(), 1);
    EXPECT_EQ(category->currentText(), "Зарплата");
    // Zero and empty differ: a typed 0 is refused, while an empty amount is accepted and stored as
    // no value.
    app.type("payment-amount", "0");
    app.click("payment-save");
    EXPECT_TRUE(app.showsText("Укажите сумму больше нуля"));
    app.get<QLineEdit>("payment-amount")->clear();
    app.get<QLineEdit>("payment-title")->setFocus();
    // Key_Enter is the keypad's key, which Qt reports apart from the Key_Return used for tasks.
    app.key(Qt::Key_Enter, Qt::ControlModifier);

    ASSERT_TRUE(app.waitFor([&] { return app.location() == "/plan"; }));
    const std::vector<PlanPaymentRow> payments = storedPayments();
    ASSERT_EQ(payments.size(), 1u);
    EXPECT_EQ(payments[0].type, "income");
    EXPECT_EQ(payments[0].amountMinor, std::nullopt);
    EXPECT_EQ(payments[0].schedule, "once");
    ASSERT_TRUE(app.waitFor([&] { return app.showsText("Наличные · Сумма при выполнении"); }));
}

TEST_F(PlanFormsTest, ArchivedCategoryAtSaveGetsAMessageAndNothingIsWritten) {
    const QString rent = addCategory("Аренда", "expense");
    openForm("/plan/payment/new?day=2024-03-09", "payment-save");
    app.type("payment-title", "Квартира");
    // Archived behind the open form and without refreshing the lists, so it is the save that has
    // to notice.
    onDatabase(app, app.providers().categoriesRepositoryProvider,
               [rent](CategoriesRepository& categories) { categories.setArchived(rent, true); });
    app.click("payment-save");
    ASSERT_TRUE(app.waitFor([&] { return app.isShown("payment-message"); }));
    EXPECT_EQ(app.text("payment-message"),
              "Категория «Аренда» убрана в архив или удалена. Выберите другую категорию");
    EXPECT_TRUE(storedPayments().empty());
    // The archived category was the only one, so the form has none left to offer.
    ASSERT_TRUE(app.waitFor([&] { return app.showsText("Сначала добавьте категорию в Справочнике"); }));
}

TEST_F(PlanFormsTest, WeeklyPaymentWithoutWeekdayIsRefused) {
    addCategory("Аренда", "expense");
    openForm("/plan/payment/new?day=2024-03-09", "payment-save");
    app.type("payment-title", "Кружок");
    app.click("payment-repeat");
    app.click("payment-frequency-weekly");
    // Saturday comes ticked from the route's day; this click clears it.
    app.click("payment-weekday-6");
    app.click("payment-save");
    EXPECT_TRUE(app.showsText("Выберите хотя бы один день недели"));
    EXPECT_TRUE(storedPayments().empty());
}

// The task's note takes one to three lines: the field grows with its text up to three lines, keeps a line
// break, drops control characters from a paste and stops at 200 characters.
TEST_F(PlanFormsTest, TheTaskNoteGrowsToThreeLinesAndKeepsItsLineBreaks) {
    openForm("/plan/new?day=2024-03-09", "task-save");
    auto* note = app.get<QPlainTextEdit>("task-details");
    ASSERT_TRUE(note);
    const int oneLine = note->height();
    note->setFocus();
    note->insertPlainText("взять паспорт\nи квитанцию\x07");
    app.settle();
    EXPECT_EQ(note->toPlainText(), "взять паспорт\nи квитанцию");
    const int twoLines = note->height();
    EXPECT_GT(twoLines, oneLine);
    note->insertPlainText("\nтри\nчетыре\nпять");
    app.settle();
    // The text has five lines now, yet the height is already that of three.
    const int fiveLines = note->height();
    EXPECT_GT(fiveLines, twoLines);
    note->insertPlainText("\nшесть");
    app.settle();
    EXPECT_EQ(note->height(), fiveLines) << "three lines at most; the rest scrolls";

    app.type("task-title", "Почта");
    app.key(Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(app.waitFor([&] { return app.location() == "/plan"; }));
    // The limit of three is on height alone: all six lines are stored.
    EXPECT_EQ(storedTasks().front().details, "взять паспорт\nи квитанцию\nтри\nчетыре\nпять\nшесть");

    openForm("/plan/new?day=2024-03-09", "task-save");
    // Fetched again, because the earlier pointer belongs to the form that was closed.
    note = app.get<QPlainTextEdit>("task-details");
    // The limit counts characters, not bytes: this letter takes two bytes in UTF-8, and 200 of the
    // 250 remain.
    note->insertPlainText(QString(250, QChar(u'я')));
    app.settle();
    EXPECT_EQ(note->toPlainText().size(), 200);
}

} // namespace
