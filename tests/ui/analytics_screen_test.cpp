/*
 * Drives the analytics page inside a running application and compares what it shows with sums
 * worked out by hand. A test puts operations into the ledger through the seed, refreshes, opens
 * the page, and then picks days or switches modes as a user would. Widgets are looked up by their
 * object names, which carry the ISO day or the category id, so the checks follow a card or a share
 * line to its figures. Amounts are seeded in minor units, and the periods expected by default
 * follow from the fixture's fixed day. Later tests follow the links into the list of operations,
 * count how often the figures are worked out, and make two answers overlap.
 */
#include "features/analytics/analytics_charts.h"
#include "features/analytics/analytics_screen.h"
#include "features/transactions/transactions_screen.h"
#include "shared/widgets/calendar_day_field.h"
#include "shared/widgets/page_bar.h"
#include "ui/ledger_list_seed.h"
#include "ui/support/app_fixture.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace vovavev;
using vovavev::test::AppFixture;
using vovavev::test::LedgerSeed;

namespace {

// The fixed clock stands on Saturday 2024-03-09.
class AnalyticsScreenTest : public ::testing::Test {
protected:
    AnalyticsScreenTest() { app.useThisDevice(); }

    // Returns after the page and its income figure are on screen, so a test can read texts or take
    // a baseline straight away. Operations have to be seeded and refreshed before this call if the
    // first figures are to hold them.
    AnalyticsScreen* open() {
        app.go("/analytics");
        app.waitFor([this] { return screen() && app.isShown("analytics-period-income"); });
        return screen();
    }

    // Null while another page is current, which is what lets open() wait for the navigation to
    // end.
    AnalyticsScreen* screen() const { return qobject_cast<AnalyticsScreen*>(app.currentPage()); }

    // Takes the day in ISO form and goes through the real picker dialog. Each call changes one end
    // of the period, so picking both ends passes through a period made of the new start and the
    // old end.
    void pickDay(const QString& key, const QString& day) {
        CalendarDayPicker* picker = app.get<CalendarDayField>(key)->openPicker();
        picker->calendar()->setSelectedDate(QDate::fromString(day, Qt::ISODate));
        picker->accept();
        app.settle();
    }

    // Collects the days of the cards on the current page of buckets. isHidden() tells only of a
    // widget's own flag, not of a hidden ancestor, so the parent and grandparent are asked too;
    // otherwise cards in a hidden container would be counted. The page bar shares the prefix and
    // is left out by name. The prefix has 17 characters, so "analytics-bucket-2024-03-01" gives
    // "2024-03-01".
    QStringList bucketKeys() const {
        QStringList keys;
        for (QWidget* widget : app.currentPage()->findChildren<QWidget*>())
            if (widget->objectName().startsWith("analytics-bucket-") &&
                widget->objectName() != "analytics-bucket-pages" && !widget->isHidden() &&
                !widget->parentWidget()->isHidden() && !widget->parentWidget()->parentWidget()->isHidden())
                keys << widget->objectName().mid(17);
        return keys;
    }

    // The texts of the labels inside a line, in order.
    QStringList lineTexts(const QString& key) const {
        // A missing line gives an empty list, so the comparison in the test fails instead of the
        // program crashing on a null widget.
        QStringList texts;
        if (QWidget* line = app.get(key))
            for (QLabel* label : line->findChildren<QLabel*>())
                texts << label->text();
        return texts;
    }

    void chooseMode(const QString& mode) { app.click("analytics-mode-" + mode); }

    // The seed is built from the application, so it has to stay declared after it.
    AppFixture app;
    LedgerSeed seed{app};
};

TEST_F(AnalyticsScreenTest, FreshPageShowsTheMonthByDaysAndTheEmptyTexts) {
    open();
    EXPECT_EQ(app.text("analytics-range"), "01.03.2024–31.03.2024");
    EXPECT_EQ(app.text("analytics-from-shown"), "01.03.2024");
    EXPECT_EQ(app.text("analytics-to-shown"), "31.03.2024");
    const QStringList keys = bucketKeys();
    ASSERT_EQ(keys.size(), 31);
    EXPECT_EQ(keys.first(), "2024-03-01");
    EXPECT_EQ(keys.last(), "2024-03-31");
    // The 31 cards of March fit on one page; the next test shows that a page holds 50.
    EXPECT_FALSE(app.isShown("analytics-bucket-pages"));
    EXPECT_TRUE(app.isShown("analytics-empty"));
    EXPECT_FALSE(app.isShown("analytics-chart")) << "no chart of empty axes";
    EXPECT_EQ(app.text("analytics-share-expense-empty"), "Доля 0,00 %");
    EXPECT_EQ(app.text("analytics-deposit-topup"), "0,00 ₽");
    // find() is expected to give null here: the widget is absent, not merely hidden.
    EXPECT_FALSE(app.find("analytics-month-title")) << "the month detail is for months mode";
    EXPECT_FALSE(app.isShown("analytics-currency"));
}

TEST_F(AnalyticsScreenTest, CustomPeriodItsErrorsAndPages) {
    const Category food = seed.category("Еда");
    seed.expense(seed.cashId(), 12345, "2024-03-05", food.id);
    seed.refresh();
    open();

    // The start is moved first, so the period in between, 01.01 to 31.03, is valid as well. 2024
    // is a leap year, which makes the full period 366 days.
    pickDay("analytics-from", "2024-01-01");
    pickDay("analytics-to", "2024-12-31");
    EXPECT_EQ(app.text("analytics-range"), "01.01.2024–31.12.2024");
    EXPECT_EQ(bucketKeys().size(), 50);
    auto* pages = app.get<PageBar>("analytics-bucket-pages");
    ASSERT_TRUE(pages);
    // Seven steps from the first page skip 7 × 50 = 350 days, so the eighth page holds days 351 to
    // 366, which is 16 cards.
    for (int i = 0; i < 7; ++i) {
        app.get<PageBar>("analytics-bucket-pages")->nextButton()->click();
        app.settle();
    }
    EXPECT_EQ(app.get<PageBar>("analytics-bucket-pages")->caption(), "351–366 из 366");
    EXPECT_EQ(bucketKeys().size(), 16);
    // The total covers the whole period, not the page in view: 5 March is day 65 and its card is
    // on the second page.
    EXPECT_EQ(app.text("analytics-period-expense"), "123,45 ₽");

    // An end before the start shows the error and keeps the figures of the period in force.
    pickDay("analytics-to", "2023-12-31");
    EXPECT_EQ(app.text("analytics-period-error"), "Дата конца раньше даты начала");
    EXPECT_EQ(app.text("analytics-range"), "01.01.2024–31.12.2024");
    EXPECT_EQ(app.text("analytics-period-expense"), "123,45 ₽");
    // Clearing one end takes the error away, but the figures stay with the last valid period.
    app.click("analytics-from-clear");
    EXPECT_FALSE(app.isShown("analytics-period-error"));
    EXPECT_EQ(app.text("analytics-range"), "01.01.2024–31.12.2024");

    // From 31.12.2022 to 01.01.2024 is 1 + 365 + 1 = 367 days, one more than the 366 accepted
    // above.
    pickDay("analytics-from", "2022-12-31");
    pickDay("analytics-to", "2024-01-01");
    EXPECT_EQ(app.text("analytics-period-error"), "Период не длиннее года");
    // Months mode has its own limit. January 2021 to January 2024 touches 37 months and is
    // refused; starting in February leaves exactly 36, which is accepted.
    chooseMode("months");
    pickDay("analytics-from", "2021-01-01");
    pickDay("analytics-to", "2024-01-01");
    EXPECT_EQ(app.text("analytics-period-error"), "Период не длиннее трёх лет");
    pickDay("analytics-from", "2021-02-01");
    EXPECT_FALSE(app.isShown("analytics-period-error"));
    EXPECT_EQ(bucketKeys().size(), 36);
}

TEST_F(AnalyticsScreenTest, SwitchingModesDropsTheCustomPeriod) {
    open();
    pickDay("analytics-from", "2024-02-01");
    pickDay("analytics-to", "2024-02-10");
    EXPECT_EQ(bucketKeys().size(), 10);
    chooseMode("weeks");
    // The default of weeks mode is eight whole weeks, Monday to Sunday, ending with the one that
    // holds today. Saturday 09.03 lies in the week of 04.03 to 10.03, and 56 days back from its
    // end is 15.01.
    EXPECT_EQ(app.text("analytics-from-shown"), "15.01.2024");
    EXPECT_EQ(app.text("analytics-to-shown"), "10.03.2024");
    EXPECT_EQ(bucketKeys(), (QStringList{"2024-01-15", "2024-01-22", "2024-01-29", "2024-02-05", "2024-02-12",
                                         "2024-02-19", "2024-02-26", "2024-03-04"}));
    // Going back to days gives the current month, not the ten days of February picked before.
    chooseMode("days");
    EXPECT_EQ(app.text("analytics-range"), "01.03.2024–31.03.2024");
}

TEST_F(AnalyticsScreenTest, ACategoryShareOpensTheListOfExactlyItsOperations) {
    const QString cash = seed.cashId();
    const Category food = seed.category("Еда");
    const Category cafe = seed.category("Кафе");
    const Category salary = seed.category("Зарплата", "income");
    const Operation first = seed.expense(cash, 30000, "2024-03-02", food.id);
    const Operation second = seed.expense(cash, 10000, "2024-03-31", food.id);
    // One day before the period starts, so it must count neither in the share nor in the list.
    seed.expense(cash, 10000, "2024-02-29", food.id);
    seed.expense(cash, 20000, "2024-03-03", cafe.id);
    seed.income(cash, 500000, "2024-03-04", salary.id);
    // The same category in dollars is not part of the rouble share.
    const Operation lunch =
        seed.expense(seed.account("Доллары", "card", "USD").id, 1500, "2024-03-05", food.id);
    seed.refresh();
    open();

    // Food makes 300 + 100 = 400 roubles of 600 spent in March, the cafe the other 200. 400 / 600
    // is 66.666… %, and the expected 66,66 shows that the share is cut off, not rounded up.
    EXPECT_EQ(lineTexts("analytics-share-expense-" + food.id), (QStringList{"Еда", "400,00 ₽ · 66,66 %"}));
    app.click("analytics-share-expense-" + food.id);
    ASSERT_TRUE(app.waitFor([&] { return qobject_cast<TransactionsScreen*>(app.currentPage()); }));
    EXPECT_EQ(app.location(), "/transactions?from=2024-03-01&to=2024-03-31&type=expense&category=" + food.id +
                                  "&currency=RUB");
    // Reads the ids of the operations on screen from their edit buttons, from top to bottom of the
    // list; "edit-" is 5 characters long. It is called again inside waitFor because the list may
    // fill after the page has appeared.
    const auto shownEdits = [&] {
        QStringList shown;
        for (QWidget* widget : app.currentPage()->findChildren<QPushButton*>())
            if (widget->objectName().startsWith("edit-") && widget->isVisible())
                shown << widget->objectName().mid(5);
        return shown;
    };
    EXPECT_TRUE(app.waitFor([&] {
        // Latest day first: 31 March stands before 2 March.
        return shownEdits() == QStringList{second.id, first.id};
    })) << shownEdits().join(' ').toStdString();

    // The filter bar says which currency the list holds; clearing it brings the dollars in.
    EXPECT_EQ(app.text("operation-currency-clear"), "Только RUB");
    app.click("operation-currency-clear");
    EXPECT_TRUE(app.waitFor([&] {
        // The dollar lunch of 5 March takes its place by date, between the two rouble operations.
        return shownEdits() == QStringList{second.id, lunch.id, first.id};
    })) << shownEdits().join(' ').toStdString();
    EXPECT_FALSE(app.isShown("operation-currency-clear"));

    // A day's card opens the list for that day and currency, without type or category.
    app.go("/analytics");
    app.click("analytics-bucket-2024-03-03");
    EXPECT_EQ(app.location(), "/transactions?from=2024-03-03&to=2024-03-03&currency=RUB");
}

TEST_F(AnalyticsScreenTest, TwoCurrenciesRoubleFirstUntilAnotherIsChosen) {
    const Account dollars = seed.account("Доллары", "card", "USD");
    const Category food = seed.category("Еда");
    seed.expense(seed.cashId(), 50000, "2024-03-02", food.id);
    seed.expense(dollars.id, 2500, "2024-03-02", food.id);
    seed.refresh();
    open();
    auto* currencies = app.get<QComboBox>("analytics-currency");
    ASSERT_TRUE(currencies && currencies->isVisible());
    EXPECT_EQ(currencies->itemText(0), "₽ RUB");
    EXPECT_EQ(currencies->itemText(1), "$ USD");
    EXPECT_EQ(app.text("analytics-period-expense"), "500,00 ₽");
    currencies->setCurrentIndex(1);
    // setCurrentIndex() called from code does not send activated(), which Qt keeps for a choice
    // made by the user, so the test sends it itself.
    emit currencies->activated(1);
    EXPECT_TRUE(app.waitFor([&] { return app.text("analytics-period-expense") == "25,00 $"; }))
        << app.text("analytics-period-expense").toStdString();
    EXPECT_EQ(app.text("analytics-expense-2024-03-02"), "25,00 $");
}

TEST_F(AnalyticsScreenTest, MonthDetailWithItsPiesAndArrows) {
    const QString cash = seed.cashId();
    const Category food = seed.category("Еда");
    seed.expense(cash, 50000, "2024-01-10", food.id);
    seed.expense(cash, 70000, "2024-03-02", food.id);
    seed.refresh();
    open();
    chooseMode("months");
    // The detail starts at the month that holds today.
    EXPECT_EQ(app.text("analytics-month-title"), "Итог месяца Март 2024");
    EXPECT_TRUE(app.find("analytics-month-expense-chart"));
    EXPECT_FALSE(app.find("analytics-month-income-chart")) << "no pie without a sum above 0";
    EXPECT_EQ(app.text("analytics-month-income-empty"), "Доля 0,00 %");
    // Two steps back from March reach January, the first month of the default period, so the back
    // button must then be off.
    app.click("analytics-month-prev");
    app.click("analytics-month-prev");
    EXPECT_EQ(app.text("analytics-month-title"), "Итог месяца Январь 2024");
    EXPECT_FALSE(app.get<QToolButton>("analytics-month-prev")->isEnabled());
    EXPECT_TRUE(app.get<QToolButton>("analytics-month-next")->isEnabled());
    app.click("analytics-month-expense-" + food.id);
    EXPECT_EQ(app.location(), "/transactions?from=2024-01-01&to=2024-01-31&type=expense&category=" + food.id +
                                  "&currency=RUB");

    // A period without today's month shows its last month; the forward button stops there.
    app.go("/analytics");
    // No mode is chosen again here: the check of the month title relies on months mode lasting
    // through the visit to the operations.
    pickDay("analytics-from", "2023-01-01");
    pickDay("analytics-to", "2023-06-30");
    EXPECT_EQ(app.text("analytics-month-title"), "Итог месяца Июнь 2023");
    EXPECT_FALSE(app.get<QToolButton>("analytics-month-next")->isEnabled());
}

TEST_F(AnalyticsScreenTest, FiguresAreWorkedOutOncePerChangeAndTheChartTellsItsSums) {
    const Category food = seed.category("Еда");
    seed.expense(seed.cashId(), 123456, "2024-03-05", food.id);
    seed.refresh();
    AnalyticsScreen* page = open();
    // A baseline taken after opening, so the checks below count just the work caused by the mode
    // switch and by the new expense.
    const int before = page->computations();
    chooseMode("weeks");
    EXPECT_EQ(page->computations(), before + 1);
    seed.expense(seed.cashId(), 100, "2024-03-06", food.id);
    seed.refresh();
    // 1 234,56 plus the new 1,00 gives 1 235,56. The wait lets the refreshed figures arrive before
    // the counter is read.
    app.waitFor([&] { return app.text("analytics-period-expense") == "1 235,56 ₽"; });
    EXPECT_EQ(page->computations(), before + 2);

    auto* chart = app.get<AnalyticsBarChart>("analytics-chart");
    ASSERT_TRUE(chart && chart->isVisible());
    // The week of 04.03 is the last of eight groups.
    const QString tip = chart->tooltipAt(chart->plot()->width() - 1);
    EXPECT_EQ(tip, "04.03.2024–10.03.2024\nРасходы: 1 235,56 ₽\nДоходы: 0,00 ₽");
}

TEST_F(AnalyticsScreenTest, AnAnswerForAPeriodLeftBehindIsNeverShown) {
    const Category food = seed.category("Еда");
    seed.expense(seed.cashId(), 1000, "2024-02-10", food.id);
    seed.expense(seed.cashId(), 2000, "2024-02-20", food.id);
    seed.refresh();
    AnalyticsScreen* page = open();
    QStringList shown;
    // Connected after open(), so the view of the first opening is not recorded. Each entry joins
    // the first bucket's day with the expense in minor units, or -1 if the report has no such sum.
    QObject::connect(page, &AnalyticsScreen::viewTaken, page, [&] {
        shown << page->view().report.buckets.first().from + "/" +
                     QString::number(page->view().report.expenseMinor().value_or(-1));
    });
    // Both periods are asked for before either answer can arrive: the first answer comes stale.
    const auto pickAtOnce = [&](const QString& key, const QString& day) {
        CalendarDayPicker* picker = app.get<CalendarDayField>(key)->openPicker();
        picker->calendar()->setSelectedDate(QDate::fromString(day, Qt::ISODate));
        picker->accept();
    };
    pickAtOnce("analytics-from", "2024-02-01");
    pickAtOnce("analytics-from", "2024-02-15");
    app.settle();
    // One computation for opening and one for each pick: the stale answer is worked out but not
    // taken into the view.
    EXPECT_EQ(page->computations(), 3);
    // From 15.02 only the expense of 20 February is left, 2000 minor units; the answer for 01.02
    // would have added the 1000 of 10 February.
    EXPECT_EQ(shown, QStringList{"2024-02-15/2000"});
    EXPECT_EQ(app.text("analytics-period-expense"), "20,00 ₽");
    EXPECT_EQ(app.text("analytics-range"), "15.02.2024–31.03.2024");
    QStringList keys = bucketKeys();
    // ISO days sort as text in date order. 15 days of February and 31 of March make the 46 cards.
    keys.sort();
    ASSERT_EQ(keys.size(), 46);
    EXPECT_EQ(keys.first(), "2024-02-15");
}

} // namespace
