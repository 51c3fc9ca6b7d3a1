// Pictures of the analytics and summary screens with a few months of data in two currencies and a
// deposit, for a person to look at: set VOVAVEV_SCREENSHOTS to a folder to write them.
#include "shared/widgets/calendar_day_field.h"
#include "ui/ledger_list_seed.h"
#include "ui/support/app_fixture.h"
#include "ui/support/screenshots.h"

#include <QCalendarWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

using namespace vovavev;
using vovavev::test::AppFixture;
using vovavev::test::LedgerSeed;

namespace {

// Covers 28 days of January and of February and the first nine of March, 65 days, with a rouble
// expense on each. Amounts are in hundredths, so 4520050 is 45 200,50. They are worked out from
// the date and nothing is random, so each run seeds the same data.
void seedMonths(LedgerSeed& seed) {
    const QString cash = seed.cashId();
    const Account card = seed.account("Зарплатная карта", "card", "RUB", 4520050, "Сбербанк");
    const Account deposit = seed.account("Накопительный вклад", "deposit", "RUB", 30000000, "ВТБ");
    const Account dollars = seed.account("Долларовый счёт", "card", "USD", 125000, "Тинькофф");
    const QList<Category> spending = {seed.category("Продукты"),  seed.category("Кафе и рестораны"),
                                      seed.category("Транспорт"), seed.category("Связь"),
                                      seed.category("Здоровье"),  seed.category("Одежда"),
                                      seed.category("Подарки")};
    const Category salary = seed.category("Зарплата", "income");
    const Category interest = seed.category("Проценты", "income");
    const Category savings = seed.category("Накопления");
    for (int month = 1; month <= 3; ++month) {
        for (int day = 1; day <= (month == 3 ? 9 : 28); ++day) {
            const QString iso =
                QString("2024-%1-%2").arg(month, 2, 10, QChar('0')).arg(day, 2, 10, QChar('0'));
            // Walks through the seven categories day by day and starts one further each month: 1
            // January takes index 2, 1 February index 3.
            const Category& category = spending[(day + month) % spending.size()];
            // Odd days are paid in cash, even ones by card, and the sum grows with the date: 1
            // January gives 25000 + 1730 + 990 = 27720, or 277,20. Only days divisible by three
            // carry a text.
            seed.expense(day % 2 ? cash : card.id, 25000 + day * 1730 + month * 990, iso, category.id,
                         day % 3 ? "" : "Пятёрочка", 9 * 60 + day * 7);
            // The second currency needs a spread of its own: the 5th to the 25th in both full
            // months and 5 March make eleven expenses, the first of 1500 + 500 = 2000.
            if (day % 5 == 0)
                seed.expense(dollars.id, 1500 + day * 100, iso, spending[1].id, "Подписка", 20 * 60);
        }
        const QString first = QString("2024-%1-05").arg(month, 2, 10, QChar('0'));
        seed.income(card.id, 15000000, first, salary.id, "Аванс", 10 * 60);
        seed.income(deposit.id, 120000, first, interest.id, "Проценты по вкладу", 9 * 60);
        // An expense of the card that also names the deposit, which the expense() calls above have
        // no argument for. The fields are positional, so their order matters.
        seed.operation({card.id, 2000000, savings.id, "", 12 * 60, first, "expense", deposit.id, {}});
    }
    seed.income(dollars.id, 50000, "2024-03-04", salary.id, "Премия", 11 * 60);
    // The running app has already drawn the empty ledger, so it has to be told that the data
    // changed before the next pictures.
    seed.refresh();
}

void pickDay(AppFixture& app, const QString& key, QDate day) {
    CalendarDayPicker* picker = app.get<CalendarDayField>(key)->openPicker();
    picker->calendar()->setSelectedDate(day);
    picker->accept();
    app.settle();
}

// Grabs the widget inside the scroll area and not the area itself, so the picture holds the whole
// column, also what is scrolled out of view.
void saveColumn(AppFixture& app, const QString& name) {
    if (auto* scroll = app.currentPage()->findChild<QScrollArea*>("analytics-list"))
        test::saveScreenshot(scroll->widget()->grab().toImage(), name);
}

} // namespace

TEST(Screenshots, OfTheReports) {
    if (test::screenshotFolder().isEmpty())
        GTEST_SKIP() << "set VOVAVEV_SCREENSHOTS to a folder to take them";
    for (Brightness brightness : {Brightness::light, Brightness::dark}) {
        const QString suffix = brightness == Brightness::light ? "light" : "dark";
        AppFixture::Options options;
        options.system = brightness;
        // A new app for each brightness starts with an empty ledger again, which the first picture
        // needs before seedMonths() runs. A full run gives 2 × (1 + 2 × 9) = 38 pictures.
        AppFixture app(options);
        app.useThisDevice();
        app.go("/analytics");
        test::saveScreenshot(app.screenshot(), "analytics-empty-" + suffix);
        LedgerSeed seed(app);
        seedMonths(seed);
        // The two widths lie on either side of 840 pixels, where the shell changes between its
        // wide and its narrow menu.
        for (const auto& [width, form] : {std::pair{1100, "wide"}, std::pair{700, "narrow"}}) {
            app.resize(width, 900);
            app.go("/analytics");
            for (const QString mode : {"days", "weeks", "months"}) {
                app.click("analytics-mode-" + mode);
                test::saveScreenshot(app.screenshot(), QString("analytics-%1-%2-%3").arg(mode, form, suffix));
                saveColumn(app, QString("analytics-%1-%2-%3-column").arg(mode, form, suffix));
            }
            if (auto* scroll = app.currentPage()->findChild<QScrollArea*>("analytics-list")) {
                const QWidget* title = app.get("analytics-month-title");
                // The title's place is measured inside the scrolled widget, so it does not depend
                // on the present scroll position. Taking off 16 leaves a small gap above: a title
                // at 640 scrolls to 624.
                scroll->verticalScrollBar()->setValue(title->mapTo(scroll->widget(), QPoint(0, 0)).y() - 16);
                app.settle();
                test::saveScreenshot(app.screenshot(), QString("analytics-month-%1-%2").arg(form, suffix));
            }
            app.click("analytics-mode-days");
            app.go("/more/summary");
            test::saveScreenshot(app.screenshot(), QString("summary-day-%1-%2").arg(form, suffix));
            app.click("summary-prev");
            app.click("summary-period");
            pickDay(app, "summary-from", QDate(2024, 3, 1));
            pickDay(app, "summary-to", QDate(2024, 3, 9));
            test::saveScreenshot(app.screenshot(), QString("summary-period-%1-%2").arg(form, suffix));
            // The same app goes on to the next width, so the second click undoes the first; the
            // next "summary-day" picture must not start from the period.
            app.click("summary-period");
        }
    }
}
