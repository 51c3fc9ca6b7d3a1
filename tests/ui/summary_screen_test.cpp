/*
 * Checks the summary of a day or a period: which account headers and operation lines are shown,
 * their totals, the links out of them, and the period fields with their pages. Each test seeds
 * accounts and operations, refreshes the lists and only then opens the screen. Widgets are found
 * by keys built from operation and account ids, so one operation can have a line under more than
 * one account. Expected days and totals rest on the fixture's fixed clock.
 */
#include "features/summary/summary_screen.h"
#include "shared/widgets/calendar_day_field.h"
#include "shared/widgets/page_bar.h"
#include "ui/ledger_list_seed.h"
#include "ui/support/app_fixture.h"

#include <QCalendarWidget>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace vovavev;
using vovavev::test::AppFixture;
using vovavev::test::LedgerSeed;

namespace {

// The fixed clock stands on Saturday 2024-03-09.
class SummaryScreenTest : public ::testing::Test {
protected:
    SummaryScreenTest() { app.useThisDevice(); }

    // Waits for the totals as well as for the page, so callers can read lines and sums straight
    // away.
    SummaryScreen* open() {
        app.go("/more/summary");
        app.waitFor([this] { return screen() && app.isShown("summary-totals"); });
        return screen();
    }

    SummaryScreen* screen() const { return qobject_cast<SummaryScreen*>(app.currentPage()); }

    // Goes through the picker as a user would: the day takes effect on accept(), not on selection.
    // The day is given in ISO form, such as 2024-03-31.
    void pickDay(const QString& key, const QString& day) {
        CalendarDayPicker* picker = app.get<CalendarDayField>(key)->openPicker();
        picker->calendar()->setSelectedDate(QDate::fromString(day, Qt::ISODate));
        picker->accept();
        app.settle();
    }

    // The keys of the shown headers and lines, in order.
    QStringList shownKeys() const {
        // findChildren() walks the tree depth first in child order, and the comparisons in the
        // tests rely on that order. Headers count too, so one account with ten lines gives eleven
        // keys.
        QStringList keys;
        for (QWidget* widget : app.currentPage()->findChildren<QWidget*>()) {
            const QString key = widget->objectName();
            if ((key.startsWith("summary-account-") || key.startsWith("summary-line-")) &&
                widget->isVisible())
                keys << key;
        }
        return keys;
    }

    // Any visible label under the widget's own parent counts; positions are not compared.
    bool showsBelow(const QString& key, const QString& text) const {
        QWidget* widget = app.find(key);
        if (!widget)
            return false;
        for (QLabel* label : widget->parentWidget()->findChildren<QLabel*>())
            if (label->text() == text && label->isVisible())
                return true;
        return false;
    }

    AppFixture app;
    // Built from app, so it must stay declared after it: members are constructed in order of
    // declaration.
    LedgerSeed seed{app};
};

TEST_F(SummaryScreenTest, AnEmptyDayListsTheLiveAccountsWithZeroTotals) {
    const Account card = seed.account("Карта", "card");
    const Account old = seed.account("Старая", "card");
    seed.archive(old.id);
    seed.refresh();
    open();
    EXPECT_EQ(app.text("summary-day-shown"), "09.03.2024");
    EXPECT_EQ(app.text("summary-empty"), "За этот день операций нет");
    // Two headers and no lines: the live accounts are listed even on a day without operations.
    EXPECT_EQ(shownKeys(), (QStringList{"summary-account-" + seed.cashId(), "summary-account-" + card.id}));
    EXPECT_TRUE(showsBelow("summary-account-" + card.id, "Доходов нет"));
    EXPECT_TRUE(showsBelow("summary-account-" + card.id, "Расходов нет"));
    EXPECT_EQ(app.text("summary-total-all-RUB-total"), "0,00 ₽");
    EXPECT_FALSE(app.find("summary-total-" + old.id)) << "an archived account without lines stays out";
}

// Money moves between an ordinary account and a deposit in both directions, next to a voided
// expense and a plain transfer that must leave no line.
TEST_F(SummaryScreenTest, TopUpWithdrawalAndTheirTotals) {
    const Account card = seed.account("Карта", "card");
    const Account deposit = seed.account("Вклад", "deposit");
    const Category savings = seed.category("Накопления");
    const Category back = seed.category("Возврат", "income");
    // The 600 is the time in minutes after midnight, shown below as 10:00.
    const Operation topUp =
        seed.operation({card.id, 100000, savings.id, {}, 600, "2024-03-09", "expense", deposit.id, {}});
    const Operation withdrawal =
        seed.operation({seed.cashId(), 40000, back.id, {}, 700, "2024-03-09", "income", deposit.id, {}});
    const Operation voided = seed.expense(card.id, 500, "2024-03-09", savings.id);
    seed.setVoided(voided.id);
    seed.transfer(card.id, seed.cashId(), 300, "2024-03-09");
    seed.refresh();
    open();
    const QString cash = seed.cashId();
    EXPECT_FALSE(app.isShown("summary-empty"));
    // The top-up is listed twice, under the card it left and under the deposit it reached, with
    // the account id closing each key.
    EXPECT_EQ(shownKeys(),
              (QStringList{"summary-account-" + cash, "summary-line-" + withdrawal.id + "-" + cash,
                           "summary-account-" + card.id, "summary-line-" + topUp.id + "-" + card.id,
                           "summary-account-" + deposit.id, "summary-line-" + topUp.id + "-" + deposit.id}));
    EXPECT_EQ(app.text("summary-time-" + topUp.id + "-" + card.id), "10:00");
    EXPECT_TRUE(showsBelow("summary-time-" + topUp.id + "-" + card.id, "Пополнение"));
    EXPECT_TRUE(showsBelow("summary-time-" + withdrawal.id + "-" + cash, "Снятие"));
    EXPECT_EQ(app.text("summary-total-" + card.id + "-expense"), "1 000,00 ₽");
    EXPECT_EQ(app.text("summary-total-" + deposit.id + "-total"), "0,00 ₽");
    EXPECT_EQ(app.text("summary-total-" + cash + "-income"), "400,00 ₽");
    // 400,00 received in cash less 1 000,00 spent from the card gives −600,00; the deposit adds
    // nothing, as its own total is zero.
    EXPECT_EQ(app.text("summary-total-all-RUB-total"), "−600,00 ₽");

    // The line under the deposit opens the same operation as the one under the card would, since
    // the location uses only the operation's id.
    app.click("summary-line-" + topUp.id + "-" + deposit.id);
    EXPECT_EQ(app.location(), "/transactions/" + topUp.id);
    app.go("/more/summary");
    ASSERT_TRUE(app.waitFor([&] { return app.isShown("summary-add-" + card.id); }));
    app.click("summary-add-" + card.id);
    // The new operation is to start with the account of that header and the day on show.
    EXPECT_EQ(app.location(), "/transactions/new?account=" + card.id + "&day=2024-03-09");
}

TEST_F(SummaryScreenTest, DaysAndPeriodWithItsErrorAndPages) {
    const Category food = seed.category("Еда");
    const QString cash = seed.cashId();
    seed.expense(cash, 100, "2024-03-08", food.id);
    // With the expense above this makes 60 operations, enough for a full page of 50 and a short
    // one of 10.
    seed.expenses(cash, food.id, "2024-03-01", 59);
    seed.refresh();
    open();
    EXPECT_EQ(shownKeys().size(), 1);
    app.click("summary-prev");
    // The header plus the single expense of 8 March.
    ASSERT_TRUE(app.waitFor([&] { return shownKeys().size() == 2; }));
    EXPECT_EQ(screen()->shownFrom(), "2024-03-08");

    app.click("summary-period");
    pickDay("summary-from", "2024-03-01");
    // 29 February is a day before the chosen start, which makes the period invalid until the end
    // is picked again.
    pickDay("summary-to", "2024-02-29");
    EXPECT_EQ(app.text("summary-period-error"), "Дата конца раньше даты начала");
    EXPECT_EQ(screen()->shownFrom(), "2024-03-08") << "the chosen day stands in for the unset period";
    pickDay("summary-to", "2024-03-31");
    EXPECT_FALSE(app.isShown("summary-period-error"));
    ASSERT_TRUE(app.waitFor([&] { return app.isShown("summary-pages"); }));
    EXPECT_EQ(screen()->shownTo(), "2024-03-31");
    EXPECT_EQ(app.get<PageBar>("summary-pages")->caption(), "1–50 из 60");
    app.get<PageBar>("summary-pages")->nextButton()->click();
    // The first page starts with the same header: wait for the short second page itself.
    EXPECT_TRUE(app.waitFor([&] {
        return app.get<PageBar>("summary-pages")->caption() == "51–60 из 60" && shownKeys().size() == 11;
    }));
    const QStringList second = shownKeys();
    // The wait above doesn't stop the test when it fails, and first() must not be called on an
    // empty list.
    ASSERT_FALSE(second.isEmpty());
    EXPECT_EQ(second.first(), "summary-account-" + cash)
        << "the second page starts with its account's header";
    EXPECT_EQ(second.size(), 11);

    // Switching the period off and on keeps the typed days.
    app.click("summary-period");
    // With the period off the screen goes back to the single day chosen before it, so the end is 8
    // March again.
    EXPECT_EQ(screen()->shownTo(), "2024-03-08");
    app.click("summary-period");
    EXPECT_EQ(app.text("summary-from-shown"), "01.03.2024");
    EXPECT_EQ(screen()->shownTo(), "2024-03-31");
}

} // namespace
