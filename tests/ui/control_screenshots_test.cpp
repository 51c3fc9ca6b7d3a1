// Pictures of the recurring, budgets and reconciliation screens for a person to look at: set
// VOVAVEV_SCREENSHOTS to a folder to write them.
#include "shared/widgets/calendar_day_field.h"
#include "ui/support/app_fixture.h"
#include "ui/support/ledger_data.h"
#include "ui/support/screenshots.h"

#include <QCalendarWidget>
#include <QLineEdit>
#include <QScrollArea>
#include <functional>
#include <gtest/gtest.h>

using namespace vovavev;
using namespace vovavev::test;

namespace {

// Writes one ledger for all the pictures, dated around 10 March 2024, the day the app is set to.
// Amounts are in minor units, so 4521050 stands for 45 210,50.
void fill(AppFixture& app) {
    const Account salary = addCard(app, "Зарплатная", "Сбер", 4521050);
    addAccount(app, accountValues("Доллары", "other", "Райффайзен", 120000, "USD"));
    const Category food = addCategory(app, "Продукты", "expense", 0, "green", "cart");
    const Category home = addCategory(app, "Квартира", "expense", 1, "blue", "home");
    addCategory(app, "Зарплата", "income", 0, "green", "wallet");
    // Keeps the account, the time and the type the same, so the calls below differ only in what
    // the pictures need to vary.
    const auto expense = [&](const QString& category, qint64 amount, const QString& day,
                             const QString& text) {
        OperationValues values{.accountId = salary.id,
                               .amountMinor = amount,
                               .categoryId = category,
                               .description = text,
                               .happenedMinute = 600,
                               .happenedOn = day,
                               .type = QStringLiteral("expense")};
        onDatabase(app, app.providers().transactionsRepositoryProvider,
                   [values](TransactionsRepository& operations) { operations.create(values); });
    };
    // The four expenses add up to 3547050, more than the 3000000 set below as the RUB limit. One
    // has no description, so a row without text is there as well.
    expense(food.id, 245000, "2024-03-04", "Ашан");
    expense(food.id, 87050, "2024-03-06", "");
    expense(home.id, 3200000, "2024-03-01", "Аренда за март");
    expense(food.id, 15000, "2024-03-09", "Кофе");
    // Starts after the current day, so creating it leaves nothing due yet.
    RecurringRuleValues rule{.accountId = salary.id,
                             .amountMinor = 3200000,
                             .categoryId = home.id,
                             .dayOfMonth = 1,
                             .frequency = QStringLiteral("monthly"),
                             .startOn = QStringLiteral("2024-04-01"),
                             .title = QStringLiteral("Аренда квартиры"),
                             .type = QStringLiteral("expense")};
    // Starts on 11 March, a Monday, which agrees with weekday 1. The long title shows how a card
    // copes with text that does not fit on one line.
    RecurringRuleValues weekly{.accountId = salary.id,
                               .amountMinor = 49900,
                               .categoryId = food.id,
                               .frequency = QStringLiteral("weekly"),
                               .startOn = QStringLiteral("2024-03-11"),
                               .title =
                                   QStringLiteral("Доставка продуктов по понедельникам с длинным названием"),
                               .type = QStringLiteral("expense"),
                               .weekday = 1};
    onDatabase(app, app.providers().recurringRepositoryProvider, [=](RecurringRepository& rules) {
        rules.create(rule, "2024-03-10");
        rules.create(weekly, "2024-03-10");
        // Switches off whichever rule is listed first, so the pictures hold both an active and a
        // paused one.
        rules.setActive(rules.listLive().first().id, false, "2024-03-10");
    });
    onDatabase(app, app.providers().budgetsRepositoryProvider,
               [](BudgetsRepository& budgets) { budgets.setLimit("RUB", 3000000); });
    onDatabase(app, app.providers().accountsRepositoryProvider, [&](AccountsRepository& accounts) {
        accounts.saveFact(salary.id, 50000, "Сверил с выпиской", "2024-03-10");
    });
    // Comes after the last write, so the lists are read again with the complete ledger.
    refreshLists(app);
}

// Saves three pictures of one page: for "budgets" in the light theme they are budgets-wide-light,
// budgets-narrow-light and budgets-narrow-end-light. The page must contain a scroll area.
void shoot(AppFixture& app, const QString& location, const QString& name, const QString& suffix,
           const std::function<void()>& prepare = {}) {
    app.go(location);
    app.currentPage()->findChild<QScrollArea*>()->ensureVisible(0, 0);
    // Runs once, before the first picture, so the state it sets up has to survive the resizing. An
    // empty function counts as false and is skipped.
    if (prepare)
        prepare();
    // Narrow comes second because the picture of the page's end below is taken at the width this
    // loop leaves behind.
    for (const auto& [width, form] : {std::pair{1100, "wide"}, std::pair{700, "narrow"}}) {
        app.resize(width, 900);
        test::saveScreenshot(app.screenshot(), QString("%1-%2-%3").arg(name, form, suffix));
    }
    // The end of the page too, where the last cards and the save buttons are.
    app.currentPage()->findChild<QScrollArea*>()->ensureVisible(0, 5000);
    // Lets the scrolling finish before the picture; the 5000 above only has to lie beyond the end,
    // since the scroll area stops at its limit.
    app.settle();
    test::saveScreenshot(app.screenshot(), QString("%1-narrow-end-%2").arg(name, suffix));
    // Back to the wide size, so that the next page opens as this one did.
    app.resize(1100, 900);
}

} // namespace

TEST(ControlScreenshots, OfTheScreens) {
    if (test::screenshotFolder().isEmpty())
        GTEST_SKIP() << "set VOVAVEV_SCREENSHOTS to a folder to take them";
    // Each theme gets its own app and its own ledger, and the suffix keeps the second round from
    // overwriting the first one's files.
    for (Brightness brightness : {Brightness::light, Brightness::dark}) {
        const QString suffix = brightness == Brightness::light ? "light" : "dark";
        AppFixture::Options options;
        options.system = brightness;
        options.size = QSize(1100, 900);
        options.now = QDateTime(QDate(2024, 3, 10), QTime(12, 0)); // a Sunday: the week block shows
        AppFixture app(options);
        app.useThisDevice();
        fill(app);
        shoot(app, "/more/recurring", "recurring", suffix);
        shoot(app, "/more/recurring/new", "recurring-form", suffix);
        // The same form again, now after a failed attempt to save. Seventeen nines with two more
        // digits for the minor units come to about 1e19, past the 9.2e18 or so that a qint64 can
        // hold.
        shoot(app, "/more/recurring/new", "recurring-form-weekly", suffix, [&] {
            app.click("rule-frequency-weekly");
            app.type("rule-amount", "99999999999999999");
            app.key(Qt::Key_Return, Qt::ControlModifier);
        });
        shoot(app, "/more/budgets", "budgets", suffix);
        shoot(app, "/more/reconciliation", "reconciliation", suffix);
        // The period is entered backwards, from 4 March to 1 March, to picture how the page
        // answers that.
        shoot(app, "/more/reconciliation", "reconciliation-period", suffix, [&] {
            app.click("reconciliation-period");
            for (const auto& [key, day] : {std::pair{"reconciliation-from", QDate(2024, 3, 4)},
                                           std::pair{"reconciliation-to", QDate(2024, 3, 1)}}) {
                // The picker comes back already open and without blocking, so the day can be set
                // and accepted here as a person would do it.
                CalendarDayPicker* picker = app.get<CalendarDayField>(key)->openPicker();
                picker->calendar()->setSelectedDate(day);
                picker->accept();
                app.settle();
            }
        });
    }
}
