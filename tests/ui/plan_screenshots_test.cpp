// Pictures of the plan, the upcoming payments and the two plan forms for a person to look at: set
// VOVAVEV_SCREENSHOTS to a folder to write them.
#include "data/plan_payments_repository.h"
#include "data/tasks_repository.h"
#include "ui/support/app_fixture.h"
#include "ui/support/ledger_data.h"
#include "ui/support/screenshots.h"

#include <QLineEdit>
#include <QScrollArea>
#include <functional>
#include <gtest/gtest.h>

using namespace vovavev;
using namespace vovavev::test;

namespace {

// Stores one task or payment for each kind of schedule the pictures need, all around Saturday
// 2024-03-09, so that day's plan has both done and open lines. The repositories are written
// directly, and for that reason the providers are invalidated at the end.
void fill(AppFixture& app) {
    const Account card = addCard(app, "Зарплатная", "Сбер", 4521050);
    const Category rent = addCategory(app, "Аренда", "expense", 0, "orange", "home");
    const Category salary = addCategory(app, "Зарплата", "income", 0, "green", "wallet");
    // Weekdays count from Monday as 1, so {3, 6} means Wednesday and Saturday, and the weekly task
    // falls on the 9th beside the daily one.
    onDatabase(app, app.providers().tasksRepositoryProvider, [](TasksRepository& tasks) {
        tasks.insert({.details = "Пакет документов для налогового вычета",
                      .schedule = "once",
                      .startOn = "2024-03-07",
                      .title = "Отправить декларацию"});
        tasks.insert({.schedule = "daily", .startOn = "2024-03-01", .title = "Зарядка"});
        tasks.insert(
            {.schedule = "weekly", .startOn = "2024-03-01", .title = "Полить цветы", .weekdays = {3, 6}});
    });
    // The id of the daily task was not kept at insertion, so its line is found by title among the
    // lines of the 9th. The title here must stay the same as in the insert above, or no mark is
    // written and the picture loses its finished task.
    onDatabase(app, app.providers().tasksRepositoryProvider, [&](TasksRepository& tasks) {
        for (const PlanDayLine& line : tasks.linesFor("2024-03-09"))
            if (line.title == "Зарядка")
                tasks.saveMark(line.taskId, "2024-03-09", true, "двадцать минут");
    });
    // Both payments fall on the 9th: the monthly one by its day of the month, the weekly one
    // because 6 is Saturday. The weekly one has no amount, which puts a payment without a sum in
    // the picture.
    onDatabase(app, app.providers().planPaymentsRepositoryProvider, [&](PlanPaymentsRepository& payments) {
        const QString flat = payments.insert({.accountId = card.id,
                                              .amountMinor = 3500000,
                                              .categoryId = rent.id,
                                              .comment = "Хозяйке, до 10-го",
                                              .dayOfMonth = 9,
                                              .schedule = "monthly",
                                              .startOn = "2024-01-01",
                                              .title = "Квартира",
                                              .type = "expense"});
        payments.insert({.accountId = card.id,
                         .categoryId = salary.id,
                         .schedule = "weekly",
                         .startOn = "2024-03-01",
                         .title = "Подработка",
                         .type = "income",
                         .weekdays = {1, 6}});
        // Completing the rent with its planned 3500000 minor units (35 000,00) gives the day a
        // paid line next to the open one.
        payments.complete(flat, "2024-03-09", 3500000);
    });
    app.providers().planDayProvider.invalidate();
    app.providers().invalidateLedger();
    app.settle();
}

// Leads the app to one screen, lets the caller change it, and saves it at two widths. The file
// name is joined from three parts: "plan", "-wide-" and "light" give "plan-wide-light".
void shoot(AppFixture& app, const QString& location, const QString& name, const QString& suffix,
           const std::function<void()>& prepare = {}) {
    // The forms stand on the plan, as when opened from it.
    const bool form = location.startsWith("/plan/");
    app.go(form ? "/plan" : location);
    if (form)
        app.push(location);
    // Runs once, before the first picture, so what it clicks or scrolls is done at the full width
    // and carries over to the narrow picture.
    if (prepare)
        prepare();
    app.settle();
    for (const auto& [width, size] : {std::pair{1100, "-wide-"}, std::pair{700, "-narrow-"}}) {
        app.resize(width, 900);
        test::saveScreenshot(app.screenshot(), name + size + suffix);
    }
    // The next screen has to open at the width the fixture started with, not at the 700 left by
    // the loop.
    app.resize(1100, 900);
}

// A scroll area goes to the nearest position it can reach, so a point far below the content lands
// on its end. The page must have a scroll area and be less than 5000 high for that.
void scrollToEnd(AppFixture& app) {
    app.currentPage()->findChild<QScrollArea*>()->ensureVisible(0, 5000);
}

} // namespace

TEST(PlanScreenshots, OfTheScreens) {
    if (test::screenshotFolder().isEmpty())
        GTEST_SKIP() << "set VOVAVEV_SCREENSHOTS to a folder to take them";
    for (const auto& [brightness, suffix] :
         {std::pair{Brightness::light, "light"}, std::pair{Brightness::dark, "dark"}}) {
        // A new app for each brightness keeps the data and the visited pages of the light run out
        // of the dark one.
        AppFixture app({.system = brightness, .size = QSize(1100, 900)});
        app.useThisDevice();
        fill(app);
        shoot(app, "/plan", "plan", suffix);
        shoot(app, "/plan", "plan-payments", suffix, [&] { scrollToEnd(app); });
        shoot(app, "/plan/new?day=2024-03-12", "task-form", suffix);
        // Save is pressed with no title typed, so the picture shows the form as it stands after
        // that attempt.
        shoot(app, "/plan/new?day=2024-03-12", "task-form-weekly", suffix, [&] {
            app.click("task-repeat");
            app.click("task-frequency-weekly");
            app.click("task-save");
        });
        shoot(app, "/plan/payment/new?day=2024-03-09", "payment-form", suffix);
        // Scrolling comes last, after the clicks that may change the height of the form.
        shoot(app, "/plan/payment/new?day=2024-03-09", "payment-form-end", suffix, [&] {
            app.click("payment-repeat");
            app.click("payment-frequency-monthly");
            app.click("payment-save");
            scrollToEnd(app);
        });
        shoot(app, "/more/upcoming", "upcoming", suffix);
    }
}
