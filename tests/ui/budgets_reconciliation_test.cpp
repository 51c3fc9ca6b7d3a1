/*
 * Checks the budget and reconciliation screens by typing into their fields, over one account of 1
 * 200,00 ₽ and one expense category made for each test. Expenses are written straight through the
 * repository, then the lists are refreshed and a page is opened. Amounts in code are in
 * hundredths, so 120000 is shown as 1 200,00 ₽. Results are checked both in the page's texts and,
 * for what was or was not stored, in the repositories. Saving and loading take time, so tests wait
 * for a text or a stored value to change.
 */
#include "shared/widgets/calendar_day_field.h"
#include "support/qt_printers.h"
#include "ui/support/app_fixture.h"
#include "ui/support/ledger_data.h"

#include <QCalendarWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace vovavev;
using namespace vovavev::test;

namespace {

// The fixture's today is Saturday 2024-03-09; 2024-03-10 is a Sunday.
class ControlScreensTest : public ::testing::Test {
protected:
    ControlScreensTest() {
        app.useThisDevice();
        card = addCard(app, "Карта", "Банк", 120000);
        food = addCategory(app, "Еда", "expense");
    }

    void addExpense(qint64 amount, const QString& day, const QString& description = {}) {
        OperationValues values;
        values.accountId = card.id;
        values.amountMinor = amount;
        values.categoryId = food.id;
        values.description = description;
        values.happenedMinute = 600;
        values.happenedOn = day;
        values.type = QStringLiteral("expense");
        onDatabase(app, app.providers().transactionsRepositoryProvider,
                   [values](TransactionsRepository& operations) { operations.create(values); });
        // The write went past the screens, so the lists have to be told to read the data again.
        refreshLists(app);
    }

    // Reads the database and not the page, which lets a test tell a typed limit from a saved one.
    QList<BudgetLimit> storedLimits() {
        return onDatabase(app, app.providers().budgetsRepositoryProvider,
                          [](BudgetsRepository& budgets) { return budgets.listLive(); });
    }

    // The element shows the text and is drawn (a card made anew shows on the next turn).
    bool shows(const QString& key, const QString& text) { return app.isShown(key) && app.text(key) == text; }

    // Works on the picker directly: the day is selected, the picker accepted, and the page given
    // time to react before the next check.
    void pickDay(const QString& key, QDate day) {
        CalendarDayPicker* picker = app.get<CalendarDayField>(key)->openPicker();
        picker->calendar()->setSelectedDate(day);
        picker->accept();
        app.settle();
    }

    // Declared before the account and category, so it exists when the constructor fills them and
    // is destroyed after them.
    AppFixture app;
    Account card;
    Category food;
};

TEST_F(ControlScreensTest, BudgetRemainderFollowsTypingAndZeroRemovesTheLimit) {
    // Of the three expenses only this one lies between the first of the month and today, so 500,00
    // counts as spent.
    addExpense(50000, "2024-03-02");
    addExpense(9900, "2024-03-20"); // later this month: not yet
    addExpense(7000, "2024-02-28"); // last month
    app.go("/more/budgets");
    ASSERT_TRUE(app.waitFor([&] { return app.isShown("budget-spent-RUB"); }));
    EXPECT_EQ(app.text("budget-name-RUB"), "Российский рубль");
    EXPECT_EQ(app.text("budget-spent-RUB"), "Потрачено 500,00 ₽");
    EXPECT_FALSE(app.isShown("budget-left-RUB")) << "no limit";

    QLineEdit* limit = app.get<QLineEdit>("budget-limit-RUB");
    // The typed text must replace what the field holds, not be added to it.
    limit->selectAll();
    typeInto(limit, "300");
    // 300,00 − 500,00 = −200,00. Overspending marks both labels as errors, and the marks follow
    // the typing before anything is saved.
    EXPECT_EQ(app.text("budget-left-RUB"), "Остаток лимита −200,00 ₽");
    EXPECT_TRUE(app.get<QLabel>("budget-left-RUB")->property("errorText").toBool());
    EXPECT_TRUE(app.get<QLabel>("budget-spent-RUB")->property("errorText").toBool());
    // Added to the 300 already there, this makes 3000, and 3 000,00 − 500,00 leaves 2 500,00.
    typeInto(limit, "0");
    EXPECT_EQ(app.text("budget-left-RUB"), "Остаток лимита 2 500,00 ₽");
    EXPECT_FALSE(app.get<QLabel>("budget-left-RUB")->property("errorText").toBool());
    EXPECT_TRUE(storedLimits().isEmpty()) << "typing stores nothing";

    app.click("budget-save-RUB");
    ASSERT_TRUE(app.waitFor([&] { return !storedLimits().isEmpty(); }));
    EXPECT_EQ(storedLimits(), (QList<BudgetLimit>{{"RUB", 300000}}));

    // Looked up again, because the card may have been made anew after the save and the old pointer
    // would then dangle.
    limit = app.get<QLineEdit>("budget-limit-RUB");
    limit->selectAll();
    typeInto(limit, "0");
    // A typed zero already hides the remainder; the stored limit goes only with the save below.
    EXPECT_FALSE(app.isShown("budget-left-RUB"));
    app.click("budget-save-RUB");
    // Zero is not stored as a limit of 0: the entry itself disappears from the list.
    ASSERT_TRUE(app.waitFor([&] { return storedLimits().isEmpty(); }));
    app.settle();
    EXPECT_EQ(app.text("budget-limit-RUB"), "0,00");
    EXPECT_FALSE(app.isShown("budget-left-RUB"));
}

TEST_F(ControlScreensTest, BudgetLimitThatIsNoAmountIsRefusedAndNothingStored) {
    app.go("/more/budgets");
    ASSERT_TRUE(app.waitFor([&] { return app.isShown("budget-limit-RUB"); }));
    // The field lets a minus sign and very long numbers in, so these inputs are refused only when
    // saving. A lone minus gets the same message as a negative amount.
    const struct {
        const char* typed;
        const char* message;
    } cases[] = {
        {"-5", "Укажите сумму больше нуля"},
        {"-", "Укажите сумму больше нуля"},
        {"99999999999999999", "Слишком большая сумма"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        QLineEdit* limit = app.get<QLineEdit>("budget-limit-RUB");
        limit->clear();
        typeInto(limit, c.typed);
        app.click("budget-save-RUB");
        EXPECT_TRUE(app.showsText(c.message));
        EXPECT_TRUE(storedLimits().isEmpty());
    }
    // Letters never get into the field.
    QLineEdit* limit = app.get<QLineEdit>("budget-limit-RUB");
    limit->clear();
    typeInto(limit, "12abc");
    EXPECT_EQ(limit->text(), "12");
    EXPECT_FALSE(app.showsText("Укажите сумму больше нуля")) << "a valid amount clears the message";
}

TEST_F(ControlScreensTest, MorePageLeadsToTheControlScreens) {
    for (const auto& [key, title] :
         {std::pair{"more-recurring", "Периодические платежи"}, std::pair{"more-budgets", "Бюджеты"},
          std::pair{"more-reconciliation", "Сверка"}}) {
        // The click of the previous round has left this page, so each round opens it again.
        app.go("/more");
        app.click(key);
        EXPECT_EQ(app.pageTitle(), title);
    }
}

TEST_F(ControlScreensTest, BudgetCardsInCurrencyOrder) {
    addAccount(app, accountValues("Доллары", "card", "Банк", 0, "USD"));
    addAccount(app, accountValues("Евро", "card", "Банк", 0, "EUR"));
    // There is no account in pounds, so this card can only come from the stored limit. 1000 is
    // shown as 10,00.
    onDatabase(app, app.providers().budgetsRepositoryProvider,
               [](BudgetsRepository& budgets) { budgets.setLimit("GBP", 1000); });
    app.go("/more/budgets");
    ASSERT_TRUE(app.waitFor([&] { return app.isShown("budget-name-GBP"); }));
    const QStringList texts = app.shownTexts();
    QStringList names;
    for (const QString& text : texts)
        if (text == "Российский рубль" || text == "Евро" || text == "Фунт стерлингов" || text == "Доллар США")
            names << text;
    // Rubles come first, then EUR, GBP and USD by code, whatever order the accounts were added in.
    EXPECT_EQ(names, QStringList({"Российский рубль", "Евро", "Фунт стерлингов", "Доллар США"}));
    EXPECT_EQ(app.text("budget-limit-GBP"), "10,00");
}

TEST_F(ControlScreensTest, FactAgainstComputedShowsTheStatus) {
    app.go("/more/reconciliation");
    ASSERT_TRUE(app.waitFor([&] { return app.isShown("status-" + card.id); }));
    EXPECT_EQ(app.text("status-" + card.id), "факт не внесён");
    EXPECT_TRUE(app.showsText("Расчётный остаток 1 200,00 ₽"));

    // The difference is the fact minus the computed balance: 1 000 − 1 200 is a shortage of 200,
    // and 1 300 − 1 200 below is a surplus of 100.
    typeInto(app.get<QLineEdit>("fact-" + card.id), "1000");
    app.click("fact-save-" + card.id);
    EXPECT_TRUE(app.waitFor([&] { return shows("status-" + card.id, "Недостача 200,00 ₽"); }));
    EXPECT_EQ(app.text("fact-" + card.id), "1 000,00");

    QLineEdit* fact = app.get<QLineEdit>("fact-" + card.id);
    // After the save the field holds "1 000,00", which the new number has to replace.
    fact->selectAll();
    typeInto(fact, "1300");
    app.click("fact-save-" + card.id);
    EXPECT_TRUE(app.waitFor([&] { return shows("status-" + card.id, "Избыток 100,00 ₽"); }));

    // An empty fact clears the day's fact.
    app.get<QLineEdit>("fact-" + card.id)->clear();
    app.click("fact-save-" + card.id);
    EXPECT_TRUE(app.waitFor([&] { return shows("status-" + card.id, "факт не внесён"); }));
}

TEST_F(ControlScreensTest, SundayWeekBlockAfterTheFirstFact) {
    addExpense(30000, "2024-03-05", "обед");
    // One day after the fixture's today, but inside the week that ends on the chosen Sunday, so it
    // counts in the 400,00 spent.
    addExpense(10000, "2024-03-10");
    app.go("/more/reconciliation");
    pickDay("reconciliation-day", QDate(2024, 3, 10));
    ASSERT_TRUE(app.waitFor([&] { return app.isShown("status-" + card.id); }));
    // Lets the page finish loading, so that a week block arriving late would still be caught by
    // the check below.
    app.settle();
    EXPECT_FALSE(app.isShown("reconciliation-week"));

    // The computed balance on Sunday is 1 200 − 300 − 100 = 800, so this fact leaves no
    // difference.
    typeInto(app.get<QLineEdit>("fact-" + card.id), "800");
    app.click("fact-save-" + card.id);
    ASSERT_TRUE(app.waitFor([&] { return app.isShown("reconciliation-week"); }));
    EXPECT_EQ(app.text("reconciliation-week"), "Неделя 04.03.2024–10.03.2024");
    EXPECT_EQ(app.text("reconciliation-spent-RUB"), "Потрачено 400,00 ₽");
    EXPECT_TRUE(app.showsText("Еда · обед · 300,00 ₽"));
    EXPECT_EQ(app.text("status-" + card.id), "Нет расхождения");

    // Today again: Saturday has no week block.
    app.click("reconciliation-today");
    EXPECT_TRUE(app.waitFor([&] { return !app.isShown("reconciliation-week"); }));
}

TEST_F(ControlScreensTest, PeriodChecksKeepThePreviousList) {
    // Up to today both expenses count: 1 200 − 300 − 100 = 800. For the period 1 to 5 March the
    // one of the 7th falls outside, which leaves 900.
    addExpense(30000, "2024-03-03");
    addExpense(10000, "2024-03-07");
    app.go("/more/reconciliation");
    ASSERT_TRUE(app.waitFor([&] { return app.showsText("Расчётный остаток 800,00 ₽"); }));
    app.click("reconciliation-period");
    ASSERT_TRUE(app.waitFor([&] { return app.isShown("reconciliation-from"); }));
    pickDay("reconciliation-from", QDate(2024, 3, 1));
    pickDay("reconciliation-to", QDate(2024, 3, 5));
    EXPECT_TRUE(app.isShown("reconciliation-period-hint"));
    EXPECT_FALSE(app.isShown("reconciliation-period-error"));
    // From the first day's computed balance, plus the operations after it up to the last day.
    EXPECT_TRUE(app.waitFor([&] { return app.showsText("Расчётный остаток 900,00 ₽"); }));

    // The start is still 1 March, so this end lies before it. A refused period shows the error in
    // place of the hint and keeps the list already loaded.
    pickDay("reconciliation-to", QDate(2024, 2, 1));
    EXPECT_EQ(app.text("reconciliation-period-error"), "Дата конца раньше даты начала");
    EXPECT_FALSE(app.isShown("reconciliation-period-hint"));
    // From here to 1 February 2024 is a year and one day, just too long.
    pickDay("reconciliation-from", QDate(2023, 1, 31));
    EXPECT_EQ(app.text("reconciliation-period-error"), "Период не длиннее года");
    EXPECT_TRUE(app.showsText("Расчётный остаток 900,00 ₽")) << "the previous period stays";
    // Exactly a year, from 31 January to 31 January, is the longest period accepted.
    pickDay("reconciliation-to", QDate(2024, 1, 31));
    EXPECT_FALSE(app.isShown("reconciliation-period-error"));

    // Leaving period mode forgets the period: the chosen day again.
    app.click("reconciliation-period");
    EXPECT_FALSE(app.isShown("reconciliation-from"));
    EXPECT_TRUE(app.waitFor([&] { return app.showsText("Расчётный остаток 800,00 ₽"); }));
}

TEST_F(ControlScreensTest, FactBeyondTheEntryBoundIsRefused) {
    app.go("/more/reconciliation");
    ASSERT_TRUE(app.waitFor([&] { return app.isShown("fact-" + card.id); }));
    typeInto(app.get<QLineEdit>("fact-" + card.id), "99999999999999999");
    app.click("fact-save-" + card.id);
    EXPECT_TRUE(app.showsText("Слишком большая сумма"));
    EXPECT_EQ(app.text("status-" + card.id), "факт не внесён");
    // The message alone would not prove that nothing was written, so the day's lines are read from
    // the database, with today as both ends of the range.
    const auto lines = onDatabase(app, app.providers().accountsRepositoryProvider, [](AccountsRepository& a) {
        return a.listReconciliation("2024-03-09", "2024-03-09");
    });
    for (const ReconciliationLine& line : lines)
        EXPECT_FALSE(line.actualMinor) << line.account.name.toStdString();
}

} // namespace
