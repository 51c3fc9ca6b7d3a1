/*
 * Drives the account list and the account form inside a running app, then checks both what is on
 * screen and what reached the database. Widgets are found by object name, acted on through the
 * fixture, and the result is read back with helpers such as storedBalances and storedAccount.
 * Reads and writes finish later than the click that starts them, so steps that depend on one wait
 * for its shown or stored effect first. Shown texts are compared word for word in Russian, so
 * rewording a label breaks the tests that look for it. The text formatting test stands apart and
 * needs no app.
 */
#include "features/accounts/account_form_screen.h"
#include "features/accounts/account_texts.h"
#include "features/accounts/accounts_screen.h"
#include "shared/widgets/async_state_view.h"
#include "shared/widgets/calendar_day_field.h"
#include "shared/widgets/page_bar.h"
#include "shared/widgets/screen_page.h"
#include "support/qt_printers.h"
#include "ui/support/app_fixture.h"
#include "ui/support/ledger_data.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace vovavev;
using namespace vovavev::test;

namespace {

// GoogleTest builds a new object of this class for each TEST_F, so the app member, and the widgets
// got through it, never outlive one test.
class AccountsScreenTest : public ::testing::Test {
protected:
    // Runs before every test body, so the tests can go straight to a page.
    AccountsScreenTest() { app.useThisDevice(); }

    QComboBox* combo(const QString& key) { return app.get<QComboBox>(key); }

    // The picker's object name ends with the id of the chosen bank and so changes with the choice.
    // That is why it is searched by prefix on each call instead of by a fixed key. Null means the
    // current page has no picker yet, which callers have to wait out before using the result.
    QComboBox* bankPick() {
        for (auto* box : app.currentPage()->findChildren<QComboBox*>())
            if (box->objectName().startsWith(QLatin1String("bank-pick-")))
                return box;
        return nullptr;
    }

    // Selects by the stored type code, not by the visible label. An unknown code makes findData
    // return -1, which would leave the box with nothing selected.
    void chooseType(const QString& type) {
        QComboBox* box = combo("account-type");
        box->setCurrentIndex(box->findData(type));
        app.settle();
    }

    // Goes through the real picker dialog: the day is set on its calendar and reaches the field
    // when the dialog is accepted.
    void pickDay(const QString& key, QDate day) {
        auto* field = app.get<CalendarDayField>(key);
        CalendarDayPicker* picker = field->openPicker();
        picker->calendar()->setSelectedDate(day);
        picker->accept();
        app.settle();
    }

    bool saveEnabled() { return app.get<QPushButton>("account-save")->isEnabled(); }

    // Saving has succeeded once the form is no longer the current page. The result of the wait is
    // dropped, so a save that is refused shows up in the checks that follow; tests make sure
    // beforehand that the button is enabled.
    void save() {
        app.click("account-save");
        app.waitFor([this] { return !qobject_cast<AccountFormScreen*>(app.currentPage()); });
    }

    // Gives the first stored account with exactly this name, with its balance, or nothing when
    // there is none. Names are matched as stored, so a test has to ask for the capitalised form.
    std::optional<AccountBalance> balanceNamed(const QString& name) {
        for (const AccountBalance& balance : storedBalances(app))
            if (balance.account.name == name)
                return balance;
        return std::nullopt;
    }

    void openList(const QString& location) {
        app.go(location);
        // Until the list has been read the page shows its loading state (the page's own back button is a
        // tool button too, so the buttons of the rows cannot tell).
        app.waitFor([this] {
            // A page that has not built its state view yet counts as still loading, hence the null
            // check before isLoading.
            auto* state = app.currentPage()->findChild<AsyncStateView*>();
            return state && !state->isLoading();
        });
    }

    AppFixture app;
};

// Rates are held in hundredths of a percent, so 1250 reads as 12,50 and 10000 as 100,00. The
// second argument decides whether the rate and the term join the line.
TEST(AccountTexts, DetailsLineAndTerm) {
    Account deposit;
    deposit.name = "Вклад";
    deposit.type = "deposit";
    deposit.currencyCode = "RUB";
    deposit.bankName = "Сбер";
    deposit.annualRateBps = 1250;
    deposit.openedOn = "2024-01-15";
    deposit.maturityOn = "2025-01-15";
    EXPECT_EQ(accountDetailsLine(deposit, true), "Сбер · RUB · 12,50 % · 15.01.2024–15.01.2025");
    EXPECT_EQ(accountDetailsLine(deposit, false), "Сбер · RUB");
    deposit.openedOn.reset();
    deposit.annualRateBps.reset();
    // A missing part goes together with its separator: without an opening day the term is the
    // closing day alone, with no dash before it.
    EXPECT_EQ(accountDetailsLine(deposit, true), "Сбер · RUB · 15.01.2025");
    deposit.maturityOn.reset();
    EXPECT_EQ(accountDetailsLine(deposit, true), "Сбер · RUB");
    Account cash;
    cash.name = "Кошелёк";
    cash.type = "cash";
    cash.currencyCode = "USD";
    // With no bank, the name of the account type takes the first place in the line.
    EXPECT_EQ(accountDetailsLine(cash, false), "Наличные · USD");
    EXPECT_EQ(rateFieldText(1250), "12,50");
    // The fraction is padded to two digits: 5 is 0 whole percent and 05 hundredths, not 0,5.
    EXPECT_EQ(rateFieldText(5), "0,05");
    EXPECT_EQ(rateFieldText(10000), "100,00");
}

TEST_F(AccountsScreenTest, CreatesACardWithANewBankAndListsItWithItsBalance) {
    openList("/more/accounts");
    EXPECT_EQ(app.pageTitle(), "Счета");
    EXPECT_TRUE(app.shownTexts().contains("Активные"));
    EXPECT_TRUE(app.shownTexts().contains("Наличные · RUB"));

    app.click("accounts-add");
    EXPECT_EQ(app.location(), "/more/accounts/new");
    EXPECT_EQ(app.pageTitle(), "Новый счёт");
    EXPECT_EQ(combo("account-type")->currentData().toString(), "cash");
    EXPECT_EQ(combo("account-currency")->currentData().toString(), "RUB");
    EXPECT_EQ(combo("account-currency")->count(), 27);
    EXPECT_EQ(combo("account-currency")->itemText(26), "Вона (KRW)");
    EXPECT_EQ(app.get<QLineEdit>("account-opening")->text(), "0,00");
    EXPECT_TRUE(app.get<QAbstractButton>("account-color-green")->isChecked());
    // A new form starts as cash, which has no bank, so the bank field appears only after the type
    // is changed.
    EXPECT_FALSE(app.isShown("account-bank-name"));

    app.type("account-name", "зарплатная");
    EXPECT_EQ(app.get<QLineEdit>("account-name")->text(), "Зарплатная");
    chooseType("card");
    EXPECT_TRUE(app.isShown("account-bank-name"));
    EXPECT_FALSE(app.isShown("account-rate"));
    EXPECT_FALSE(saveEnabled()) << "a card needs a bank";
    app.type("account-bank-name", "Сбер");
    EXPECT_TRUE(saveEnabled());
    combo("account-currency")->setCurrentIndex(1);
    // Typing adds to what the field holds, so the initial 0,00 has to be cleared first.
    app.get<QLineEdit>("account-opening")->clear();
    app.type("account-opening", "1000,5");
    EXPECT_EQ(app.get<QLineEdit>("account-opening")->text(), "1 000,5");
    app.click("account-color-purple");
    save();

    EXPECT_EQ(app.location(), "/more/accounts");
    const auto stored = balanceNamed("Зарплатная");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->account.type, "card");
    EXPECT_EQ(stored->account.bankName, QString("Сбер"));
    EXPECT_EQ(stored->account.currencyCode, "USD");
    // Amounts are stored in minor units: 1000,5 is completed to 1000,50 and becomes 100050.
    EXPECT_EQ(stored->account.openingMinor, 100050);
    EXPECT_EQ(stored->account.color, "purple");
    // The list is back on screen before it has read the new account, so its row is awaited before
    // the texts are checked.
    ASSERT_TRUE(app.waitFor([&] { return app.isShown("actions-" + stored->account.id); }));
    EXPECT_TRUE(app.shownTexts().contains("Сбер · USD"));
    EXPECT_TRUE(app.shownTexts().contains("1 000,50 $"));
    EXPECT_EQ(storedBanks(app).size(), 1);
}

TEST_F(AccountsScreenTest, ReusesAnExistingBankTypedInAnotherLetterCase) {
    // The bank is stored before the form opens, and the next wait lasts until the picker has
    // loaded it.
    const BankName bank = onDatabase(app, app.providers().accountsRepositoryProvider,
                                     [](AccountsRepository& accounts) { return accounts.addBank("Т-Банк"); });
    app.go("/more/accounts/new");
    app.waitFor([this] { return bankPick() && bankPick()->count() == 1; });
    chooseType("card");
    EXPECT_EQ(bankPick()->placeholderText(), "Укажите название банка");
    app.type("account-name", "Кредитка");
    // Differs from the stored name by the spaces around it and by letter case, and must still be
    // recognised as the same bank.
    app.type("account-bank-name", "  т-банк ");
    auto* field = app.get<QLineEdit>("account-bank-name");
    EXPECT_TRUE(app.shownTexts().contains("Такой банк уже есть"));
    EXPECT_EQ(field->text(), "  Т-банк ") << "the field keeps what was typed, its first letter capitalised";

    // "Добавить" with a known name chooses that bank instead of making another.
    app.click("account-bank-add");
    EXPECT_EQ(bankPick()->objectName(), "bank-pick-" + bank.id);
    EXPECT_EQ(bankPick()->currentText(), "Т-Банк");
    save();

    const auto stored = balanceNamed("Кредитка");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->account.bankId, bank.id);
    // The count is still one, so neither the button nor the save made a second bank.
    EXPECT_EQ(storedBanks(app).size(), 1);
}

TEST_F(AccountsScreenTest, AddsANewBankFromTheFormAndChoosesIt) {
    app.go("/more/accounts/new");
    chooseType("other");
    // Pressing the button with an empty field must explain itself and create nothing.
    app.click("account-bank-add");
    EXPECT_TRUE(app.shownTexts().contains("Укажите название банка"));
    app.type("account-bank-name", "Альфа");
    app.click("account-bank-add");
    // The bank is in the database before the picker lists it, so both are awaited; the store is
    // asked first, and the picker is looked at only when that holds.
    ASSERT_TRUE(app.waitFor([this] { return storedBanks(app).size() == 1 && bankPick()->count() == 1; }));
    const BankName bank = storedBanks(app).first();
    EXPECT_EQ(bank.name, "Альфа");
    EXPECT_EQ(app.get<QLineEdit>("account-bank-name")->text(), "");
    EXPECT_EQ(bankPick()->objectName(), "bank-pick-" + bank.id);
    app.type("account-name", "Брокер");
    // A fatal check, because with a disabled button save() would wait for a form that never
    // closes.
    ASSERT_TRUE(saveEnabled());
    save();
    EXPECT_EQ(balanceNamed("Брокер")->account.bankId, bank.id);
}

TEST_F(AccountsScreenTest, SavesADepositWithRateAndDaysAndOpensItAgain) {
    app.go("/more/deposits/new");
    EXPECT_EQ(app.pageTitle(), "Новый депозит");
    EXPECT_EQ(combo("account-type")->currentData().toString(), "deposit");
    EXPECT_TRUE(app.get<QAbstractButton>("account-color-teal")->isChecked());
    app.waitFor([this] { return bankPick() != nullptr; });
    EXPECT_TRUE(app.isShown("account-rate"));
    app.type("account-name", "Вклад");
    app.type("account-bank-name", "Сбер");

    auto* rate = app.get<QLineEdit>("account-rate");
    app.type("account-rate", "10");
    // Appended to the 10 already there, this would make 101, which is over the limit of 100.
    app.type("account-rate", "1");
    EXPECT_EQ(rate->text(), "10") << "101 is refused and the field keeps what it had";
    EXPECT_TRUE(app.shownTexts().contains("Ставка — число от 0 до 100 %"));
    rate->clear();
    app.type("account-rate", "12.5");
    EXPECT_EQ(rate->text(), "12,5");
    EXPECT_FALSE(app.shownTexts().contains("Ставка — число от 0 до 100 %"));

    pickDay("account-opened", QDate(2024, 3, 1));
    // One month before the opening day, so the form must refuse the pair until the closing day is
    // moved to 2025.
    pickDay("account-maturity", QDate(2024, 2, 1));
    EXPECT_TRUE(app.shownTexts().contains("Дата окончания раньше даты открытия"));
    EXPECT_FALSE(saveEnabled());
    pickDay("account-maturity", QDate(2025, 3, 1));
    EXPECT_FALSE(app.shownTexts().contains("Дата окончания раньше даты открытия"));
    EXPECT_EQ(app.get<QLabel>("account-maturity-shown")->text(), "01.03.2025");
    ASSERT_TRUE(saveEnabled());
    save();
    EXPECT_EQ(app.location(), "/more/deposits");

    const auto stored = balanceNamed("Вклад");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->account.annualRateBps, 1250);
    EXPECT_EQ(stored->account.openedOn, QString("2024-03-01"));
    EXPECT_EQ(stored->account.maturityOn, QString("2025-03-01"));
    ASSERT_TRUE(app.waitFor([&] { return app.isShown("actions-" + stored->account.id); }));
    EXPECT_TRUE(app.shownTexts().contains("Сбер · RUB · 12,50 % · 01.03.2024–01.03.2025"));

    chooseAction(app, "actions-" + stored->account.id, "Изменить");
    EXPECT_EQ(app.location(), "/more/deposits/" + stored->account.id);
    // The rate field belongs to deposits, so its appearance shows that the stored account has been
    // read into the form.
    ASSERT_TRUE(app.waitFor([this] { return app.isShown("account-rate"); }));
    EXPECT_EQ(app.pageTitle(), "Счёт");
    EXPECT_EQ(app.get<QLineEdit>("account-name")->text(), "Вклад");
    // Typed as 12,5 but rebuilt from the stored 1250, hence the two decimals.
    EXPECT_EQ(app.get<QLineEdit>("account-rate")->text(), "12,50");
    EXPECT_EQ(app.get<QLabel>("account-opened-shown")->text(), "01.03.2024");
    EXPECT_EQ(bankPick()->currentText(), "Сбер");

    // Turning the deposit into a card drops its rate and days.
    chooseType("card");
    save();
    // Looked up by the same id, which proves that the edit changed the existing account instead of
    // adding another.
    const auto changed = storedAccount(app, stored->account.id);
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->type, "card");
    EXPECT_FALSE(changed->annualRateBps);
    EXPECT_FALSE(changed->openedOn);
    EXPECT_EQ(changed->bankName, QString("Сбер"));
}

TEST_F(AccountsScreenTest, ABlankNameIsExplainedAndNothingTypedIsLost) {
    app.go("/more/accounts/new");
    app.type("account-name", "К");
    app.get<QLineEdit>("account-opening")->clear();
    app.type("account-opening", "250");
    // Key presses go to the focused widget, and the amount field was the last one typed into.
    app.get<QLineEdit>("account-name")->setFocus();
    app.key(Qt::Key_Backspace);
    EXPECT_TRUE(app.shownTexts().contains("Укажите название"));
    EXPECT_FALSE(saveEnabled());
    // The button is disabled, so the click must neither save nor leave the page, and the amount
    // typed earlier must survive.
    app.click("account-save");
    EXPECT_EQ(app.location(), "/more/accounts/new");
    EXPECT_EQ(app.get<QLineEdit>("account-opening")->text(), "250");
    // Spaces alone count as a blank name.
    app.type("account-name", "   ");
    EXPECT_FALSE(saveEnabled());
    app.type("account-name", "Копилка");
    EXPECT_FALSE(app.shownTexts().contains("Укажите название"));
    EXPECT_TRUE(saveEnabled());
}

TEST_F(AccountsScreenTest, ArchivesAndRestoresAndHidesArchivedBalancesOnlyInTheAccountsList) {
    const Account deposit = addAccount(app, accountValues("Вклад", "deposit", "Сбер", 500000));
    openList("/more/accounts");
    ASSERT_TRUE(app.waitFor([&] { return app.isShown("account-balance-" + deposit.id); }));
    // The first stored balance belongs to the account that exists before the test adds its own.
    // Its balance is 0, while the deposit holds 500000 minor units and so shows its amount.
    EXPECT_FALSE(app.find("account-balance-" + storedBalances(app).first().account.id))
        << "a balance of 0 is not shown";

    chooseAction(app, "actions-" + deposit.id, "В архив");
    // Two waits in a row: first for the write to reach the database, then for the list to redraw
    // from it.
    ASSERT_TRUE(app.waitFor([&] { return storedAccount(app, deposit.id)->archived; }));
    ASSERT_TRUE(app.waitFor([&] { return app.shownTexts().contains("Архив"); }));
    EXPECT_FALSE(app.isShown("account-balance-" + deposit.id));

    openList("/more/deposits");
    EXPECT_EQ(app.pageTitle(), "Депозиты");
    ASSERT_TRUE(app.waitFor([&] { return app.isShown("account-balance-" + deposit.id); }));
    EXPECT_TRUE(app.shownTexts().contains("Архив"));
    // The only deposit is archived, so the heading for active ones has no rows and must be absent.
    EXPECT_FALSE(app.shownTexts().contains("Активные"));

    chooseAction(app, "actions-" + deposit.id, "Вернуть");
    ASSERT_TRUE(app.waitFor([&] { return !storedAccount(app, deposit.id)->archived; }));
    ASSERT_TRUE(app.waitFor([&] { return app.shownTexts().contains("Активные"); }));
}

// Paints of a widget, and whether a given child was there at the first one.
class FirstPaint final : public QObject {
public:
    // The watched widget must outlive the constructor call only; Qt drops the filter by itself
    // when either object is destroyed. The object must be created before the paint it is meant to
    // catch.
    FirstPaint(QWidget* watched, QString childKey) : m_childKey(std::move(childKey)) {
        watched->installEventFilter(this);
    }
    // Empty until the first paint, so "not painted yet" stays distinct from "painted without the
    // child".
    std::optional<bool> childAtFirstPaint;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Tests whether a value is present, not what it is, so a first result of false is not
        // overwritten by a later paint. A filter runs before the widget handles the event, so the
        // children are seen as they are when painting starts.
        if (event->type() == QEvent::Paint && !childAtFirstPaint)
            childAtFirstPaint = watched->findChild<QWidget*>(m_childKey) != nullptr;
        // Lets the event go on to the widget, which still paints as usual.
        return false;
    }

private:
    QString m_childKey;
};

TEST_F(AccountsScreenTest, AListOutOfSightTakesAWriteAndHasItsCardAtTheFirstPaintWhenShownAgain) {
    openList("/more/accounts");
    // Becomes null if the page is deleted, so the check after the push can tell a page kept alive
    // but hidden from one that was destroyed.
    const QPointer<QWidget> list = app.currentPage();
    ASSERT_TRUE(list);
    // Under another page of its section, hidden by the section's stack.
    app.push("/more/budgets");
    ASSERT_FALSE(list.isNull());
    ASSERT_FALSE(list->isVisible());

    const Account card = addCard(app, "Новая карта", "Сбер");
    EXPECT_FALSE(list->findChild<QWidget*>("account-" + card.id)) << "out of sight, no card is built";

    // Installed while the list is hidden and before the pop, so the first paint it records is the
    // one on return.
    FirstPaint paint(list, "account-" + card.id);
    app.router().pop();
    app.settle();
    ASSERT_EQ(app.currentPage(), list.data());
    EXPECT_TRUE(app.isShown("account-" + card.id));
    // Must hold before the value is read: dereferencing an empty optional is undefined.
    ASSERT_TRUE(paint.childAtFirstPaint);
    EXPECT_TRUE(*paint.childAtFirstPaint) << "the old list is never painted";
}

// Three accounts cover the three outcomes: one with an operation is refused in a second dialog,
// one named by a monthly rule is refused in a snack message, and one that nothing names is
// deleted.
TEST_F(AccountsScreenTest, DeletesOnlyAnAccountThatNothingNames) {
    const Account used = addCard(app, "С операцией", "Сбер");
    const Account ruled = addCard(app, "С правилом", "Сбер");
    const Account spare = addCard(app, "Лишний", "Сбер");
    const Category food = addCategory(app, "Еда", "expense");
    addVoidedExpense(app, used.id, food.id);
    addMonthlyRule(app, ruled.id, food.id);
    openList("/more/accounts");
    ASSERT_TRUE(app.waitFor([&] { return app.isShown("actions-" + spare.id); }));

    // A voided operation still counts.
    chooseAction(app, "actions-" + used.id, "Удалить");
    ASSERT_TRUE(shownDialog());
    EXPECT_EQ(shownDialog()->windowTitle(), "Удалить счёт?");
    EXPECT_TRUE(shownDialogTexts().contains("Счёт исчезнет без возможности вернуть."));
    pressDialogButton(app, "account-delete-confirm");
    ASSERT_TRUE(app.waitFor([] { return shownDialog() != nullptr; }));
    EXPECT_TRUE(shownDialogTexts().contains("У счёта есть операции. Его можно архивировать"));
    pressDialogButton(app, "account-in-use-ok");
    EXPECT_TRUE(storedAccount(app, used.id));

    chooseAction(app, "actions-" + ruled.id, "Удалить");
    pressDialogButton(app, "account-delete-confirm");
    // Nothing earlier in this test leaves a snack message, so any text here comes from this
    // refusal.
    ASSERT_TRUE(app.waitFor([this] { return !app.lastSnackMessage().isEmpty(); }));
    EXPECT_EQ(app.lastSnackMessage(), "Счёт указан в периодическом платеже. Его можно архивировать");
    EXPECT_TRUE(storedAccount(app, ruled.id));

    chooseAction(app, "actions-" + spare.id, "Удалить");
    // Cancelling must leave the account in place, so the same row can be used again for the real
    // deletion.
    pressDialogButton(app, "account-delete-cancel");
    EXPECT_TRUE(storedAccount(app, spare.id));
    chooseAction(app, "actions-" + spare.id, "Удалить");
    pressDialogButton(app, "account-delete-confirm");
    ASSERT_TRUE(app.waitFor([&] { return !app.find("actions-" + spare.id); }));
    EXPECT_FALSE(storedAccount(app, spare.id));
}

TEST_F(AccountsScreenTest, EmptyDepositsAndPagesOfFifty) {
    openList("/more/deposits");
    EXPECT_TRUE(app.shownTexts().contains("Депозитов нет"));

    // Numbers are padded to two digits, giving names from 00 to 49. With the account that was
    // there from the start this makes 51, one more than a page holds.
    for (int i = 0; i < 50; ++i)
        addCard(app, QStringLiteral("Карта %1").arg(i, 2, 10, QLatin1Char('0')), "Сбер");
    // Marks account data read earlier as stale, so the list opened next counts the new cards.
    app.providers().invalidate(WriteGroup::accounts);
    openList("/more/accounts");
    auto* pager = app.currentPage()->findChild<PageBar*>();
    ASSERT_TRUE(app.waitFor([&] { return pager->isVisible(); }));
    EXPECT_EQ(pager->caption(), "1–50 из 51");
    app.click(pager->nextButton());
    EXPECT_EQ(pager->caption(), "51–51 из 51");
    EXPECT_TRUE(app.shownTexts().contains("Карта 49"));
    EXPECT_TRUE(app.shownTexts().contains("Активные")) << "every page has its heading";
}

TEST_F(AccountsScreenTest, AFormOfAnAccountDeletedMeanwhileClosesWithAMessage) {
    const Account card = addCard(app, "Временная", "Сбер");
    // The form is pushed on top of the list, so closing it has a page to return to.
    app.go("/more/accounts");
    app.push("/more/accounts/" + card.id);
    ASSERT_TRUE(app.waitFor([this] { return app.get<QLineEdit>("account-name")->text() == "Временная"; }));
    // Deletes through the repository while the form is open and filled, so the form learns of it
    // only when it tries to save.
    onDatabase(app, app.providers().accountsRepositoryProvider,
               [&](AccountsRepository& accounts) { return accounts.deleteForever(card.id); });
    app.click("account-save");
    ASSERT_TRUE(app.waitFor([this] { return app.location() == "/more/accounts"; }));
    EXPECT_EQ(app.lastSnackMessage(), "Счёт уже удалён");

    // Opening the form for an id that no longer exists must also end on the list, this time
    // without a save.
    app.push("/more/accounts/" + card.id);
    ASSERT_TRUE(app.waitFor([this] { return app.location() == "/more/accounts"; }));
}

} // namespace
