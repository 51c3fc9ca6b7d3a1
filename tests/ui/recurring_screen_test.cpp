/*
 * Drives the list of recurring rules and the rule form inside the whole app, with a real database
 * behind them. The fixture prepares a card and an expense category; tests write rules straight
 * into the table, open a page, click or type, and check both the labels and the stored rows.
 * Opening the list runs the catch-up, which creates the operations already due and moves each
 * rule's next date, so rules have to be inserted before that. Results arrive from the database
 * later, hence the waits before most checks.
 */
#include "features/recurring/recurring_form_screen.h"
#include "shared/widgets/calendar_day_field.h"
#include "support/qt_printers.h"
#include "ui/support/app_fixture.h"
#include "ui/support/ledger_data.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QUuid>
#include <gtest/gtest.h>

using namespace vovavev;
using namespace vovavev::test;

namespace {

// The fixture's today is Saturday 2024-03-09.
class RecurringScreenTest : public ::testing::Test {
protected:
    RecurringScreenTest() {
        app.useThisDevice();
        // The opening balance of 1000000 minor units is what the balance check below subtracts
        // from.
        card = addCard(app, "Карта", "Банк", 1000000);
        rent = addCategory(app, "Аренда", "expense");
    }

    // A stored rule as restored data would leave it: nothing handled yet, no catch-up run.
    QString insertRule(const QString& title, const QString& startOn, std::optional<int> dayOfMonth,
                       std::optional<int> weekday = std::nullopt) {
        // The id is made here and returned because the widgets of a rule carry it in their names,
        // such as "recurring-next-" and the id.
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString accountId = card.id;
        const QString categoryId = rent.id;
        onDatabase(app, app.providers().recurringRepositoryProvider, [=, this](RecurringRepository&) {
            AppDatabase& db = app.providers().databaseProvider.read();
            const QDateTime now = db.nowUtc();
            // Pass either a day of the month or a weekday: a weekday makes the rule weekly,
            // otherwise it is monthly. nextOn starts equal to startOn even when that date is no
            // occurrence. With a start on 2024-03-10 and day 15, the list shows 15.03.2024 once
            // the catch-up has run.
            db.insert(db.recurringRules(),
                      {.id = id,
                       .title = title,
                       .type = QStringLiteral("expense"),
                       .accountId = accountId,
                       .categoryId = categoryId,
                       .amountMinor = 150000,
                       .frequency = weekday ? QStringLiteral("weekly") : QStringLiteral("monthly"),
                       .dayOfMonth = dayOfMonth ? std::optional<qint64>(*dayOfMonth) : std::nullopt,
                       .lastDayOfMonth = false,
                       .weekday = weekday ? std::optional<qint64>(*weekday) : std::nullopt,
                       .startOn = startOn,
                       .active = true,
                       .nextOn = startOn,
                       .createdAt = now,
                       .updatedAt = now});
        });
        return id;
    }

    // Counts the stored operations, not drawn lines, so it tells whether the catch-up created
    // something.
    qsizetype operationCount() {
        return onDatabase(app, app.providers().transactionsRepositoryProvider,
                          [](TransactionsRepository& operations) { return operations.listLive().size(); });
    }

    // The line shows the text and is drawn (a card rebuilt after a change shows on the next turn).
    bool shows(const QString& key, const QString& text) {
        // The widget may be missing for a moment while a card is rebuilt, so its presence is
        // checked before it is used.
        QWidget* widget = app.find(key);
        return widget && widget->isVisible() && app.text(key) == text;
    }

    void openList() { app.go("/more/recurring"); }

    AppFixture app;
    Account card;
    Category rent;
};

TEST_F(RecurringScreenTest, OpeningCatchesUpOnceAndRefreshesBalances) {
    // With day 15 and a start in January, the occurrences of 15 January and 15 February lie before
    // today, 9 March. That makes two operations and leaves 15 March as the next.
    const QString id = insertRule("Аренда", "2024-01-15", 15);
    openList();
    // The next date on screen is the sign that the catch-up has finished; counting operations
    // before it would be too early.
    ASSERT_TRUE(
        app.waitFor([&] { return app.text("recurring-next-" + id) == "Следующее срабатывание 15.03.2024"; }));
    EXPECT_EQ(operationCount(), 2);
    EXPECT_EQ(app.text("recurring-title-" + id), "Аренда");
    EXPECT_EQ(app.text("recurring-amount-" + id), "1 500,00 ₽");
    // The balances read again: the card lost the two payments.
    const auto& balances = app.providers().accountListProvider(todayOf(app)).read();
    ASSERT_TRUE(app.waitFor([&] { return !balances.loading; }));
    // The ledger holds more accounts than the card, such as the cash, so the card is picked out by
    // id. Two payments of 150000 take 300000 from it.
    for (const AccountBalance& balance : *balances.data) {
        if (balance.account.id == card.id) {
            EXPECT_EQ(balance.balanceMinor, 1000000 - 300000);
        }
    }

    // Coming back opens the list again. The rule already stands at 15 March, so a second catch-up
    // must not repeat the two payments.
    app.go("/");
    openList();
    EXPECT_EQ(operationCount(), 2);
}

TEST_F(RecurringScreenTest, SkipAndPauseChangeTheNextLine) {
    // The rule starts tomorrow, so nothing is due and every change of the next date below comes
    // from the buttons.
    const QString id = insertRule("Связь", "2024-03-10", 15);
    openList();
    const QString next = "recurring-next-" + id;
    ASSERT_TRUE(app.waitFor([&] { return app.text(next) == "Следующее срабатывание 15.03.2024"; }));
    EXPECT_TRUE(app.get<QPushButton>("recurring-skip-" + id)->isEnabled());
    // Skipping moves the date by one occurrence, from 15 March to 15 April, without creating an
    // operation for the skipped one; the count at the end confirms it.
    app.click("recurring-skip-" + id);
    EXPECT_TRUE(app.waitFor([&] { return shows(next, "Следующее срабатывание 15.04.2024"); }));

    app.click("recurring-pause-" + id);
    EXPECT_TRUE(app.waitFor([&] { return shows(next, "на паузе"); }));
    EXPECT_EQ(app.text("recurring-pause-" + id), "Возобновить");
    // The same button pauses and resumes. Resuming must return to 15 April, or the earlier skip
    // would be lost.
    app.click("recurring-pause-" + id);
    EXPECT_TRUE(app.waitFor([&] { return shows(next, "Следующее срабатывание 15.04.2024"); }));
    EXPECT_EQ(app.text("recurring-pause-" + id), "Пауза");
    EXPECT_EQ(operationCount(), 0);
}

TEST_F(RecurringScreenTest, WeeklyRuleMakesTodayAndOffersTheNextWeekToSkip) {
    // Saturday is weekday 6: today's occurrence is made by the catch-up, the next is a week on.
    const QString id = insertRule("Кружок", "2024-03-09", std::nullopt, 6);
    openList();
    ASSERT_TRUE(
        app.waitFor([&] { return app.text("recurring-next-" + id) == "Следующее срабатывание 16.03.2024"; }));
    EXPECT_TRUE(app.get<QPushButton>("recurring-skip-" + id)->isEnabled());
    EXPECT_EQ(operationCount(), 1);
}

TEST_F(RecurringScreenTest, RulesComeInPagesOfFifty) {
    // One rule more than a page holds, so the second page has exactly one card.
    for (int i = 1; i <= 51; ++i)
        insertRule(QString("Правило %1").arg(i, 2, 10, QChar('0')), "2024-03-10", 15);
    // Cards are counted by their title widgets. The visibility check matters because findChildren
    // also returns hidden widgets, which would make the count too high.
    const auto shownCards = [&] {
        int shown = 0;
        for (QWidget* widget : app.currentPage()->findChildren<QWidget*>())
            if (widget->objectName().startsWith("recurring-title-") && widget->isVisible())
                ++shown;
        return shown;
    };
    openList();
    ASSERT_TRUE(app.waitFor([&] { return shownCards() == 50; }));
    EXPECT_TRUE(app.isShown("recurring-page-bar"));
    app.click("page-next");
    EXPECT_TRUE(app.waitFor([&] { return shownCards() == 1; }));
}

TEST_F(RecurringScreenTest, DeleteAsksFirst) {
    const QString id = insertRule("Связь", "2024-03-10", 15);
    openList();
    ASSERT_TRUE(app.waitFor([&] { return app.isShown("recurring-title-" + id); }));
    app.click("recurring-delete-" + id);
    // The rule is not deleted by the first click: the confirmation has to appear and be clicked
    // too.
    ASSERT_TRUE(app.waitFor([&] { return app.isShown("rule-delete-confirm"); }));
    app.click("rule-delete-confirm");
    EXPECT_TRUE(app.waitFor([&] { return !app.find("recurring-title-" + id); }));
    // The deleted rule was the only one, so the list falls back to the text it shows when empty.
    EXPECT_TRUE(app.showsText("Правила, которые сами создают доход или расход."));
}

TEST_F(RecurringScreenTest, FormCreatesARuleWithTheKeyboard) {
    openList();
    app.click("recurring-add");
    // Focus in the title is awaited because the test goes on with the keyboard; the field is
    // looked up first, as the form may not be built yet.
    ASSERT_TRUE(app.waitFor(
        [&] { return app.find<QLineEdit>("rule-title") && app.get<QLineEdit>("rule-title")->hasFocus(); }));
    EXPECT_EQ(app.pageTitle(), "Новое правило");
    // Today is the 9th: that day of the month is chosen.
    EXPECT_EQ(app.get<QComboBox>("rule-day")->currentData().toInt(), 9);
    // The account field carries the id of the account it shows. A new rule takes the first one
    // offered, which may be the card or another account of the ledger.
    EXPECT_TRUE(app.find("rule-account-" + card.id) ||
                app.find("rule-account-" + storedBalances(app).first().account.id));

    // The checks in their order: the amount first; a blank title does nothing.
    app.key(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(app.showsText("Укажите сумму больше нуля"));
    app.type("rule-amount", "2500");
    // The amount is valid now, so the blank title alone stops this save, and the form stays open.
    app.type("rule-title", "   ");
    app.key(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(app.location(), "/more/recurring/new");

    // The spaces typed before are removed so that they do not end up in front of the new title.
    app.get<QLineEdit>("rule-title")->clear();
    app.type("rule-title", "Интернет");
    app.key(Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(app.waitFor([&] { return app.location() == "/more/recurring"; }));
    // The rule is read from the database, since the return to the list alone does not prove what
    // was saved; 2500 typed is 250000 minor units.
    const auto rules = onDatabase(app, app.providers().recurringRepositoryProvider,
                                  [](RecurringRepository& r) { return r.listLive(); });
    ASSERT_EQ(rules.size(), 1);
    EXPECT_EQ(rules[0].title, "Интернет");
    EXPECT_EQ(rules[0].amountMinor, 250000);
    EXPECT_TRUE(app.waitFor([&] { return shows("recurring-title-" + rules[0].id, "Интернет"); }));
    // Today's occurrence was made at once.
    EXPECT_EQ(operationCount(), 1);
}

TEST_F(RecurringScreenTest, EditingARuleShowsItsValuesAndSavesThem) {
    const QString id = insertRule("Связь", "2024-03-10", 15);
    app.go("/more/recurring/" + id);
    ASSERT_TRUE(app.waitFor([&] { return shows("rule-title", "Связь"); }));
    EXPECT_EQ(app.pageTitle(), "Изменить");
    EXPECT_EQ(app.text("rule-amount"), "1 500,00");
    EXPECT_EQ(app.get<QComboBox>("rule-day")->currentData().toInt(), 15);
    EXPECT_TRUE(app.find("rule-category-expense-" + rent.id));

    QLineEdit* amount = app.get<QLineEdit>("rule-amount");
    // The field already holds "1 500,00", and typing without clearing it would mix the two
    // amounts.
    amount->clear();
    app.type("rule-amount", "1750");
    app.key(Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(app.waitFor([&] { return app.location() == "/more/recurring"; }));
    const auto details = onDatabase(app, app.providers().recurringRepositoryProvider,
                                    [id](RecurringRepository& r) { return r.find(id); });
    ASSERT_TRUE(details);
    EXPECT_EQ(details->amountMinor, 175000);
    // A field that was not touched must survive the save, here the day of the month.
    EXPECT_EQ(details->dayOfMonth, 15);
}

TEST_F(RecurringScreenTest, FormOfAGoneRuleCloses) {
    app.go("/more/recurring");
    // The form is pushed on top of the list, so that closing itself has a page to return to when
    // the rule is not found.
    app.push("/more/recurring/no-such-rule");
    EXPECT_TRUE(app.waitFor([&] { return app.location() == "/more/recurring"; }));
}

TEST_F(RecurringScreenTest, FormOnTheThirtiethOffersTheLastDayAndEscapeCloses) {
    // The clock has to move before the form opens, because the form takes its first day from
    // today. On the 30th that is 0, the entry for the last day of the month.
    app.clock().set(QDateTime(QDate(2024, 3, 30), QTime(12, 0)));
    openList();
    app.click("recurring-add");
    ASSERT_TRUE(app.waitFor([&] { return app.isShown("rule-day"); }));
    EXPECT_EQ(app.get<QComboBox>("rule-day")->currentData().toInt(), 0);
    EXPECT_EQ(app.get<QComboBox>("rule-day")->currentText(), "Последний день месяца");
    app.key(Qt::Key_Escape);
    EXPECT_TRUE(app.waitFor([&] { return app.location() == "/more/recurring"; }));
}

TEST_F(RecurringScreenTest, ArchivedAccountStaysWhileChosenAndIsRefusedOnceArchivedMeanwhile) {
    const QString id = insertRule("Связь", "2024-03-10", 15);
    onDatabase(app, app.providers().accountsRepositoryProvider,
               [&](AccountsRepository& accounts) { accounts.setArchived(card.id, true); });
    // The account was archived directly in the repository, so the lists are read again to let the
    // form know it as archived.
    refreshLists(app);
    app.go("/more/recurring/" + id);
    ASSERT_TRUE(
        app.waitFor([&] { return app.isShown("rule-account-" + card.id) && shows("rule-title", "Связь"); }));
    QComboBox* accounts = app.get<QComboBox>("rule-account-" + card.id);
    // The cash is offered as a live account and the card because the rule still uses it; an
    // archived account that was not chosen would be missing.
    EXPECT_EQ(accounts->count(), 2) << "the archived card while it is chosen, and the cash";
    EXPECT_EQ(app.text("rule-title"), "Связь");

    // Another account archived behind the form's back is refused with a message; nothing changes.
    const QString cash = accounts->itemData(accounts->findText("Наличные")).toString();
    accounts->setCurrentIndex(accounts->findText("Наличные"));
    // QComboBox sends activated when the user picks an entry, not when the index is set from code,
    // so the signal is sent by hand to have the form take the choice.
    emit accounts->activated(accounts->currentIndex());
    app.settle();
    // The field is now found under the id of the cash, as its name follows the shown account.
    EXPECT_EQ(app.get<QComboBox>("rule-account-" + cash)->count(), 1) << "the archived card is gone";
    // The lists are deliberately not refreshed this time: the form still offers the cash, and the
    // refusal comes from the save itself.
    onDatabase(app, app.providers().accountsRepositoryProvider,
               [&](AccountsRepository& a) { a.setArchived(cash, true); });
    app.click("rule-save");
    EXPECT_TRUE(app.waitFor(
        [&] { return app.showsText("Счёт «Наличные» удалён или убран в архив. Выберите другой счёт"); }));
    const auto details = onDatabase(app, app.providers().recurringRepositoryProvider,
                                    [id](RecurringRepository& r) { return r.find(id); });
    ASSERT_TRUE(details);
    // The refused save left the stored rule with its old account, though that one is archived.
    EXPECT_EQ(details->accountId, card.id);
    // The form now offers what is left: no account at all, so the next save asks for one.
    EXPECT_TRUE(app.waitFor([&] { return app.showsText("Выберите счёт"); }));
}

} // namespace
