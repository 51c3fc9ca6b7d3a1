// Pictures of the accounts, deposits and catalog screens for a person to look at: set
// VOVAVEV_SCREENSHOTS to a folder to write them.
#include "shared/widgets/calendar_day_field.h"
#include "ui/support/app_fixture.h"
#include "ui/support/ledger_data.h"
#include "ui/support/screenshots.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDir>
#include <QScrollArea>
#include <QTabBar>
#include <gtest/gtest.h>

using namespace vovavev;
using namespace vovavev::test;

namespace {

// Fills storage with enough variety for the pictures: positive and negative balances, a second
// currency, a deposit with a full term, an archived deposit and an archived category. Amounts are
// in minor units, so 4521050 stands for 45 210,50. One test below picks an account by its
// position, so keep the order of the accounts.
void fill(AppFixture& app) {
    addCard(app, "Зарплатная", "Сбер", 4521050);
    addCard(app, "Кредитка", "Т-Банк", -1250000);
    addAccount(app, accountValues("Доллары", "other", "Райффайзен", 120000, "USD"));
    AccountValues deposit = accountValues("Накопительный", "deposit", "Сбер", 30000000);
    deposit.annualRateBps = 1650;
    deposit.openedOn = "2024-01-15";
    deposit.maturityOn = "2025-01-15";
    deposit.color = "teal";
    addAccount(app, deposit);
    AccountValues old = accountValues("Старый вклад", "deposit", "Т-Банк", 1500000);
    old.annualRateBps = 800;
    old.maturityOn = "2023-12-31";
    old.color = "purple";
    const Account archived = addAccount(app, old);
    // The account is added first and archived by its id in a second step.
    onDatabase(app, app.providers().accountsRepositoryProvider,
               [&](AccountsRepository& accounts) { accounts.setArchived(archived.id, true); });
    const QStringList expenses = {"Продукты", "Транспорт", "Кафе и рестораны", "Здоровье", "Подарки"};
    const QStringList icons = {"cart", "bus", "food", "health", "gift"};
    const QStringList colours = {"green", "blue", "orange", "red", "purple"};
    // The three lists run in parallel and must stay equally long; the index also serves as the
    // position passed to addCategory().
    for (int i = 0; i < expenses.size(); ++i)
        addCategory(app, expenses[i], "expense", i, colours[i], icons[i]);
    const Category old_ = addCategory(app, "Старое хобби", "expense", 5, "gray", "tag");
    onDatabase(app, app.providers().categoriesRepositoryProvider,
               [&](CategoriesRepository& categories) { categories.setArchived(old_.id, true); });
    addCategory(app, "Зарплата", "income", 0, "green", "wallet");
    addCategory(app, "Проценты по вкладам", "income", 1, "teal", "percent");
    // The rows were written directly to storage, so the cached accounts and banks are marked stale
    // before the screens read them.
    app.providers().invalidate(WriteGroup::accounts);
    app.providers().invalidate(WriteGroup::banks);
    app.settle();
}

// Opens a route, brings the page into the wanted state and writes a wide and a narrow picture.
// prepare runs after go() because it works on the new page, and the wide size is restored so that
// the next call starts from the same layout.
void shoot(AppFixture& app, const QString& location, const QString& name, const QString& suffix,
           const std::function<void()>& prepare = {}) {
    app.go(location);
    if (prepare)
        prepare();
    app.settle();
    app.resize(1100, 900);
    test::saveScreenshot(app.screenshot(), name + "-wide-" + suffix);
    app.resize(700, 900);
    test::saveScreenshot(app.screenshot(), name + "-narrow-" + suffix);
    app.resize(1100, 900);
}

} // namespace

TEST(AccountsScreenshots, OfTheScreens) {
    // Without a folder the test is skipped, not failed, so normal runs write no files.
    if (test::screenshotFolder().isEmpty())
        GTEST_SKIP() << "set VOVAVEV_SCREENSHOTS to a folder to take them";
    // Each brightness gets a new app filled from scratch, so what one pass does cannot show in the
    // pictures of the other.
    for (Brightness brightness : {Brightness::light, Brightness::dark}) {
        const QString suffix = brightness == Brightness::light ? "light" : "dark";
        AppFixture::Options options;
        options.system = brightness;
        options.size = QSize(1100, 900);
        AppFixture app(options);
        app.useThisDevice();
        fill(app);
        shoot(app, "/more/accounts", "accounts", suffix);
        shoot(app, "/more/deposits", "deposits", suffix);
        shoot(app, "/more/accounts/new", "account-new", suffix, [&] {
            app.type("account-name", "Карта");
            auto* type = app.get<QComboBox>("account-type");
            type->setCurrentIndex(1);
        });
        shoot(app, "/more/deposits/new", "deposit-new", suffix, [&] {
            app.type("account-name", "Вклад");
            // The form is left in a faulty state on purpose, so that its messages appear in the
            // picture: a known bank in other letter case, a rate that would become 101, and a
            // closing day before the opening day.
            app.type("account-bank-name", "сбер");
            app.type("account-rate", "10");
            app.type("account-rate", "1");
            for (const auto& [key, day] : {std::pair{"account-opened", QDate(2024, 3, 1)},
                                           std::pair{"account-maturity", QDate(2024, 2, 1)}}) {
                CalendarDayPicker* picker = app.get<CalendarDayField>(key)->openPicker();
                picker->calendar()->setSelectedDate(day);
                picker->accept();
            }
            // The point lies far down, so the scroll area moves as close to it as its range
            // allows.
            app.currentPage()->findChild<QScrollArea*>()->ensureVisible(0, 2000);
        });
        // Position 4 counts from 0 over the stored accounts, including the one a new app starts
        // with. Changing the accounts in fill() may make this open another one.
        const QString depositId = storedBalances(app).at(4).account.id;
        shoot(app, "/more/deposits/" + depositId, "deposit-edit", suffix, [&] {
            auto* scroll = app.currentPage()->findChild<QScrollArea*>();
            scroll->ensureVisible(0, 2000);
        });
        shoot(app, "/more/catalog", "catalog", suffix);
        // The same route as the picture before, but switched to the third tab.
        shoot(app, "/more/catalog", "catalog-banks", suffix,
              [&] { app.currentPage()->findChild<QTabBar*>()->setCurrentIndex(2); });
        shoot(app, "/more/catalog/new?kind=income", "category-new", suffix, [&] {
            app.type("category-name", "Кешбэк");
            app.click("category-icon-percent");
            app.click("category-color-indigo");
        });
        shoot(app, "/more/settings", "settings-ledger", suffix, [&] {
            auto* scroll = app.currentPage()->findChild<QScrollArea*>();
            scroll->ensureVisible(0, 500);
        });
        // The settings page again, scrolled further down than for the picture above.
        shoot(app, "/more/settings", "settings-openings", suffix, [&] {
            auto* scroll = app.currentPage()->findChild<QScrollArea*>();
            scroll->ensureVisible(0, 1400);
        });
    }
}
