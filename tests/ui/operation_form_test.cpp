/*
 * Drives the operation form through the running application and then checks what reached the
 * database, so a test covers the path from key press to stored row and account balance. A typical
 * test opens an address, fills fields found by object name, saves, waits for the list or for a new
 * row, and reads the operations back. The fixture supplies the accounts, the categories and a
 * clock that is set by hand, with 9 March 2024 as the current day. Saving and rereading do not
 * finish at once, so results are awaited before they are compared. Loops over several cases share
 * one database, and each case has to undo or allow for what the previous one stored.
 */
#include "data/accounts_repository.h"
#include "data/categories_repository.h"
#include "data/database_provider.h"
#include "data/transactions_repository.h"
#include "features/transactions/operation_form_screen.h"
#include "features/transactions/operation_form_widgets.h"
#include "shared/widgets/chips.h"
#include "shared/widgets/screen_page.h"
#include "support/qt_printers.h"
#include "ui/support/app_fixture.h"
#include "ui/support/operation_form_fixture.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace vovavev {
namespace {

using test::AppFixture;
using test::OperationFormTest;

// One row of the table below: how to fill the form for one kind of operation and what has to be
// stored afterwards. The amount, description and clock are the same for all rows and stay in the
// loop.
struct KindCase {
    const char* name;
    QString location;
    // Runs after the amount is typed and before the description, and makes just the choices that
    // differ between kinds.
    std::function<void(OperationFormTest&)> fill;
    QString type;
    QString account; // which of cash / card / deposit, by name
    QString deposit; // stored depositId's account name, empty for none
    QString toAccount;
    // Whether a category id must be stored; a transfer is the row that has none.
    bool category;
    // Minutes since midnight, or nullopt for a transfer, which stores a day without a time.
    std::optional<int> minute;
    QList<std::pair<QString, qint64>> balances; // account name and its balance after the save
};

// The table runs against one database. Saving at 14:07 after opening at 12:00 tells the two
// moments apart: 14 * 60 + 7 = 847 must be stored, and not 720.
TEST_F(OperationFormTest, RecordsEveryKindStoredAtTheMomentOfSaving) {
    const QList<KindCase> cases{
        {"expense",
         "/transactions/new?type=expense",
         [](OperationFormTest& t) {
             // The bank goes first because the name of the place box is built from it:
             // "operation-place-", the bank, then the kind of operation. Until a bank is chosen,
             // no box with this name can be expected.
             t.choose("operation-bank", "Наличные");
             t.choose("operation-place-Наличные-expense", "Наличные");
             t.app.click("operation-category-" + t.food.id);
         },
         "expense",
         "Наличные",
         "",
         "",
         true,
         847,
         {{"Наличные", -125050}, {"Виза", 100000}}},
        {"income",
         "/transactions/new?type=income",
         [](OperationFormTest& t) {
             t.choose("operation-bank", "Сбер");
             t.choose("operation-place-Сбер-income", "Виза");
             t.app.click("operation-category-" + t.salary.id);
         },
         "income",
         "Виза",
         "",
         "",
         true,
         847,
         {{"Виза", 225050}}},
        {"transfer",
         "/transactions/new?type=transfer",
         [](OperationFormTest& t) {
             t.choose("operation-bank", "Сбер");
             t.choose("operation-place-Сбер-transfer", "Виза");
             // On the receiving side the box is named after the bank and the currency of the
             // source, so the source account has to be chosen before this one.
             t.choose("operation-to-bank", "Наличные");
             t.choose("operation-to-place-Наличные-RUB", "Наличные");
         },
         "transfer",
         "Виза",
         "",
         "Наличные",
         false,
         std::nullopt,
         {{"Виза", -25050}, {"Наличные", 125050}}},
        {"top-up from a card",
         "/transactions/new",
         [](OperationFormTest& t) {
             // The chip switches an expense into a deposit top-up. The operation remains of type
             // "expense": the paying card is stored as its account and the deposit separately, so
             // one row moves both balances, 100000 - 125050 = -25050 and 500000 + 125050 = 625050.
             t.app.click("operation-funding");
             t.choose("operation-deposit-bank", "Сбер");
             t.choose("operation-deposit-Сбер", "Вклад");
             t.segment("operation-cashless-bank");
             t.choose("operation-side-bank", "Сбер");
             t.choose("operation-side-Сбер-RUB", "Виза");
             t.app.click("operation-category-" + t.food.id);
         },
         "expense",
         "Виза",
         "Вклад",
         "",
         true,
         847,
         {{"Виза", -25050}, {"Вклад", 625050}}},
        {"withdrawal in cash",
         "/transactions/new?type=income",
         [](OperationFormTest& t) {
             // The same chip on an income makes it a withdrawal. No cashless segment is pressed
             // here, so the money arrives in cash: 0 + 125050, and the deposit drops to 500000 -
             // 125050 = 374950.
             t.app.click("operation-funding");
             t.choose("operation-deposit-bank", "Сбер");
             t.choose("operation-deposit-Сбер", "Вклад");
             // The only rouble cash account needs no choice.
             EXPECT_EQ(t.text("operation-cash-balance"), "Наличные · 0,00 ₽");
             t.app.click("operation-category-" + t.salary.id);
         },
         "income",
         "Наличные",
         "Вклад",
         "",
         true,
         847,
         {{"Наличные", 125050}, {"Вклад", 374950}}},
    };
    for (const KindCase& test : cases) {
        SCOPED_TRACE(test.name);
        // The previous case left the clock at 14:07, so it is put back before the form opens.
        setTime(12, 0);
        // Operations of earlier cases remain in the list even when voided. Their ids are
        // remembered so that the new one can be told apart without relying on the order of the
        // list.
        QStringList before;
        for (const Operation& operation : operations())
            before.append(operation.id);
        open(test.location);
        app.type("operation-amount", "1250,5");
        test.fill(*this);
        // The blanks around the word are deliberate: the stored description is expected without
        // them.
        app.type("operation-description", "  Запись ");
        ASSERT_TRUE(saveEnabled());
        // Stored when saved, not when opened.
        setTime(14, 7);
        app.click("operation-save");
        ASSERT_TRUE(app.waitFor([&] { return app.location() == "/transactions"; }))
            << app.location().toStdString();

        const auto stored = operations();
        // This has to stop the test on failure, because the search below is dereferenced without a
        // check. One more row than before means that an id outside the remembered ones exists.
        ASSERT_EQ(stored.size(), before.size() + 1);
        const Operation& operation = *std::find_if(
            stored.begin(), stored.end(), [&](const Operation& o) { return !before.contains(o.id); });
        EXPECT_EQ(operation.type, test.type);
        EXPECT_EQ(operation.accountName, test.account);
        EXPECT_EQ(operation.depositName.value_or(""), test.deposit);
        EXPECT_EQ(operation.toAccountName.value_or(""), test.toAccount);
        EXPECT_EQ(operation.categoryId.has_value(), test.category);
        // "1250,5" means 1250 roubles and 50 kopecks, a single decimal digit counting as tens:
        // 1250 * 100 + 50 = 125050.
        EXPECT_EQ(operation.amountMinor, 125050);
        EXPECT_EQ(operation.happenedOn, "2024-03-09");
        EXPECT_EQ(operation.happenedMinute, test.minute);
        EXPECT_EQ(operation.description, "Запись");
        for (const auto& [name, expected] : test.balances)
            EXPECT_EQ(balance(accountNamed(name)), expected) << name.toStdString();

        // Undo the balances so that the next case starts from the opening amounts.
        onDatabase(app.providers().transactionsRepositoryProvider,
                   [id = operation.id](TransactionsRepository& repository) {
                       // A voided operation no longer counts in the balances but keeps its row,
                       // which is why the cases compare with the remembered ids and not with an
                       // empty list.
                       repository.setVoided(id, true);
                       return 0;
                   });
    }
}

// Follows one field through a series of edits without reopening the form, so each step starts from
// the text the step before it left.
TEST_F(OperationFormTest, AmountFieldRefusesWhatTheMoneyFilterRefusesAndSaysWhenItIsNotAboveZero) {
    open("/transactions/new");
    EXPECT_EQ(QApplication::focusWidget(), app.find("operation-amount")) << "the amount takes the focus";
    // Characters are judged one at a time: "12,34" is accepted and the third decimal digit is
    // dropped, leaving the rest untouched.
    app.type("operation-amount", "12,345");
    EXPECT_EQ(text("operation-amount"), "12,34");
    // A letter, a second comma and a minus are each refused, and a refusal must not disturb the
    // text or block the next key.
    app.type("operation-amount", "x,-");
    EXPECT_EQ(text("operation-amount"), "12,34") << "refused edits in a row";
    EXPECT_FALSE(app.isShown("operation-amount-error"));

    auto* amount = app.get<QLineEdit>("operation-amount");
    amount->selectAll();
    // The field is emptied by a real key press, since the error is meant to appear after an edit
    // by the user; a new form with an empty amount shows none.
    QTest::keyClick(amount, Qt::Key_Backspace);
    app.settle();
    EXPECT_TRUE(app.isShown("operation-amount-error")) << "an emptied amount is reported";
    EXPECT_EQ(text("operation-amount-error"), "Укажите сумму больше нуля");
    app.type("operation-amount", "7654321");
    EXPECT_EQ(text("operation-amount"), "7 654 321");

    // Twenty digits, and one kopeck above the largest amount, are too large rather than missing.
    for (const char* typed : {"12345678901234567890", "10000000000000,01"}) {
        // Typing through the fixture adds to the text already there, so the field is emptied
        // before each value. That also brings up the "above zero" message, which the check then
        // expects to be replaced.
        amount->selectAll();
        QTest::keyClick(amount, Qt::Key_Backspace);
        app.type("operation-amount", typed);
        EXPECT_EQ(text("operation-amount-error"), "Слишком большая сумма") << typed;
        EXPECT_FALSE(saveEnabled()) << typed;
    }
}

TEST_F(OperationFormTest, APastedSpreadsheetCellKeepsItsNumberAndDropsTheLineFeed) {
    open("/transactions/new");
    // A cell copied from a spreadsheet ends with a line feed. It must neither make the field
    // refuse the whole paste nor end up in the text.
    QGuiApplication::clipboard()->setText(QStringLiteral("1500\n"));
    auto* amount = app.get<QLineEdit>("operation-amount");
    amount->setFocus();
    QTest::keyClick(amount, Qt::Key_V, Qt::ControlModifier);
    app.settle();
    EXPECT_EQ(text("operation-amount"), "1 500");
    // Continues behind the pasted number, which shows that the field is still editable and the
    // cursor stands at the end: 1500 and 50 kopecks become 150050.
    app.type("operation-amount", ",50");
    EXPECT_EQ(text("operation-amount"), "1 500,50");
    choose("operation-bank", "Наличные");
    choose("operation-place-Наличные-expense", "Наличные");
    app.click("operation-category-" + food.id);
    app.click("operation-save");
    ASSERT_TRUE(app.waitFor([&] { return app.location() == "/transactions"; }));
    const auto stored = operations();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].amountMinor, 150050);
}

TEST_F(OperationFormTest, PreselectsTheRoutesAccountUnlessADepositIsGivenForATransfer) {
    // A deposit cannot be the source of a transfer, so the account from the address is dropped and
    // the form starts with no bank. The place box then carries "null" in its name where the bank
    // would stand, and is disabled.
    open("/transactions/new?type=transfer&account=" + deposit.id);
    EXPECT_EQ(shown("operation-bank"), "");
    EXPECT_FALSE(app.get<QComboBox>("operation-place-null-transfer")->isEnabled());

    open("/transactions/new?type=transfer&account=" + card.id);
    EXPECT_EQ(shown("operation-bank"), "Сбер");
    EXPECT_EQ(shown("operation-place-Сбер-transfer"), "Виза · 1 000,00 ₽");

    // An expense may be paid from a deposit directly.
    open("/transactions/new?type=deposit&account=" + deposit.id);
    // The ending of the name shows that type "deposit" in the address opens the expense form.
    // There the deposit is accepted as the paying account.
    EXPECT_EQ(shown("operation-place-Сбер-expense"), "Вклад · 5 000,00 ₽");
}

TEST_F(OperationFormTest, TransferDestinationOffersOnlyTheSourcesCurrency) {
    // Gives one bank two currencies and puts a second rouble card in another bank, so that the
    // filter has to work on the list of banks as well as on the accounts inside a bank.
    addAccount("Доллары", "card", "Сбер", 0, "USD");
    addAccount("Тинькофф", "card", "Тинькофф", 0);
    open("/transactions/new?type=transfer");
    EXPECT_FALSE(app.get<QComboBox>("operation-to-bank")->isEnabled()) << "nothing to choose before a source";
    EXPECT_TRUE(entries("operation-to-bank").isEmpty());

    choose("operation-bank", "Сбер");
    EXPECT_EQ(entries("operation-place-Сбер-transfer"),
              QStringList({"Виза · 1 000,00 ₽", "Доллары · 0,00 $"}))
        << "no deposit as a source";
    choose("operation-place-Сбер-transfer", "Доллары");
    // With a dollar source, banks without a dollar account disappear from the list. What remains
    // is the bank of the source itself.
    EXPECT_EQ(entries("operation-to-bank"), QStringList({"Сбер"}));
    choose("operation-to-bank", "Сбер");
    // The source is still offered as its own destination, so choosing it is possible. It is the
    // save button that rules this out, below.
    EXPECT_EQ(entries("operation-to-place-Сбер-USD"), QStringList({"Доллары · 0,00 $"}));
    choose("operation-to-place-Сбер-USD", "Доллары");
    app.type("operation-amount", "5");
    EXPECT_FALSE(saveEnabled()) << "the same account on both sides";

    choose("operation-place-Сбер-transfer", "Виза");
    // The currency went from dollars to roubles, so the box is now a different one, with RUB in
    // its name, and must not carry over the old choice.
    EXPECT_EQ(shown("operation-to-place-Сбер-RUB"), "") << "a new source clears the destination";
    EXPECT_EQ(entries("operation-to-bank"), QStringList({"Наличные", "Сбер", "Тинькофф"}));
    choose("operation-to-bank", "Тинькофф");
    choose("operation-to-place-Тинькофф-RUB", "Тинькофф");
    EXPECT_TRUE(saveEnabled());
}

TEST_F(OperationFormTest, SaveAndAnotherKeepsTypePlacesAndCategory) {
    open("/transactions/new?type=expense");
    app.type("operation-amount", "300");
    choose("operation-bank", "Сбер");
    choose("operation-place-Сбер-expense", "Виза");
    app.click("operation-category-" + food.id);
    app.type("operation-description", "Кофе");
    app.click("operation-save-another");
    // The form stays at the same address after this kind of save, so a change of location cannot
    // be awaited. The stored row is the sign that the save is done.
    ASSERT_TRUE(app.waitFor([&] { return operations().size() == 1; }));
    app.settle();

    EXPECT_EQ(app.location(), "/transactions/new?type=expense");
    EXPECT_EQ(text("operation-amount"), "");
    EXPECT_EQ(text("operation-description"), "");
    // The form has emptied the amount itself. Unlike an amount deleted by the user, that must not
    // be reported as an error.
    EXPECT_FALSE(app.isShown("operation-amount-error"));
    EXPECT_TRUE(app.waitFor([&] {
        // The entry has to be reread after the save: 1 000,00 less 300,00 is 700,00.
        return shown("operation-place-Сбер-expense") == "Виза · 700,00 ₽";
    })) << "with the balance after the save: "
        << shown("operation-place-Сбер-expense").toStdString();
    EXPECT_TRUE(app.get<ChoiceChip>("operation-category-" + food.id)->isChecked());
    EXPECT_EQ(QApplication::focusWidget(), app.find("operation-amount"));
    // Place and category are kept, so the missing amount is what holds the button back; typing 50
    // is enough for the second save.
    EXPECT_FALSE(saveEnabled());

    app.type("operation-amount", "50");
    app.key(Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(app.waitFor([&] { return app.location() == "/transactions"; }));
    EXPECT_EQ(operations().size(), 2);
    EXPECT_EQ(balance(card), 100000 - 30000 - 5000);
}

TEST_F(OperationFormTest, AKindWithoutCategoriesPointsToTheCatalog) {
    open("/transactions/new?type=expense");
    EXPECT_FALSE(app.isShown("operation-open-catalog")) << "expenses have a category";
    app.click("operation-type-income");
    EXPECT_FALSE(app.isShown("operation-open-catalog"));

    onDatabase(app.providers().categoriesRepositoryProvider,
               [id = salary.id](CategoriesRepository& repository) { return repository.deleteForever(id); });
    // The repository was called directly, behind the back of the open form. Without this the form
    // would go on showing the categories it had read before.
    app.providers().invalidate(WriteGroup::categories); // as the catalog does after a removal
    ASSERT_TRUE(app.waitFor([&] { return app.isShown("operation-open-catalog"); }));
    app.type("operation-amount", "10");
    choose("operation-bank", "Наличные");
    choose("operation-place-Наличные-income", "Наличные");
    // The amount and the account are filled in, so the missing category is the one thing left that
    // keeps the button off.
    EXPECT_FALSE(saveEnabled());
    app.key(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(operations().isEmpty()) << "the shortcut is off as well";

    app.click("operation-open-catalog");
    EXPECT_EQ(app.location(), "/catalog");
}

// A new ledger: the cash account and no category at all.
class FreshLedgerFormTest : public OperationFormTest {
public:
    // Replaces the setup of the parent fixture and does not call it. Of the fixture's accounts and
    // categories just the cash account is assigned here, so tests of this class must not use the
    // card, the deposit or the ready-made categories.
    void SetUp() override {
        app.useThisDevice();
        cash = accountNamed(QStringLiteral("Наличные"));
    }
};

TEST_F(FreshLedgerFormTest, TheFirstExpenseIsSavedAfterOnePressForTheCommonCategories) {
    open("/transactions/new?type=expense");
    ASSERT_TRUE(app.isShown("operation-open-catalog"));
    ASSERT_TRUE(app.isShown("starter-categories"));
    app.click("starter-categories");
    ASSERT_TRUE(app.waitFor([&] { return !app.isShown("starter-categories"); }));
    EXPECT_EQ(app.location(), "/transactions/new?type=expense") << "the form stays";

    // The categories are created by the button and their ids are not known in advance. The chip is
    // therefore found by its label, and its object name serves later to get the id.
    QString foodChip;
    for (QWidget* widget : app.currentPage()->findChildren<QAbstractButton*>())
        if (widget->isVisible() && widget->objectName().startsWith("operation-category-") &&
            static_cast<QAbstractButton*>(widget)->text() == "Продукты")
            foodChip = widget->objectName();
    ASSERT_FALSE(foodChip.isEmpty()) << "the expense categories are offered at once";
    app.type("operation-amount", "250");
    choose("operation-bank", "Наличные");
    choose("operation-place-Наличные-expense", "Наличные");
    app.click(foodChip);
    ASSERT_TRUE(saveEnabled());
    app.click("operation-save");
    ASSERT_TRUE(app.waitFor([&] { return operations().size() == 1; }));
    const Operation saved = operations().first();
    EXPECT_EQ(saved.amountMinor, 25000);
    EXPECT_EQ(saved.type, "expense");
    // The object name is the prefix followed by the category id, so cutting the prefix off gives
    // the id that must have been stored.
    EXPECT_EQ(saved.categoryId,
              std::optional<QString>(foodChip.mid(QStringLiteral("operation-category-").size())));

    // Both kinds came in the one write: the income side has its own now.
    open("/transactions/new?type=income");
    // A missing button proves little on an empty page, so the catalog link is checked too: it
    // would be shown if there were no income category.
    EXPECT_FALSE(app.isShown("starter-categories"));
    EXPECT_FALSE(app.isShown("operation-open-catalog"));
}

TEST_F(OperationFormTest, DayHandedOverStartsTheFormAndStoresTheOperationOnIt) {
    // The day is what the address hands over; the other two are the same day as the form shows it
    // and as the database stores it.
    struct Case {
        const char* name;
        QString day;
        QString shownDay;
        QString storedDay;
    };
    // The second and third rows are refused for different reasons: 30 February does not exist even
    // in a leap year, and "8.3.2024" is not written as year-month-day. Both fall back to the
    // current day, 9 March, without an error.
    const QList<Case> cases{{"yesterday from its header", "2024-03-08", "08.03.2024", "2024-03-08"},
                            {"no such date", "2024-02-30", "09.03.2024", "2024-03-09"},
                            {"not a day", "8.3.2024", "09.03.2024", "2024-03-09"}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        setTime(12, 0);
        const auto before = operations().size();
        open("/transactions/new?day=" + test.day);
        // The address sets the day alone; the time beside it comes from the clock.
        EXPECT_EQ(text("operation-when"), test.shownDay + ", 12:00");
        app.type("operation-amount", "10");
        choose("operation-bank", "Наличные");
        choose("operation-place-Наличные-expense", "Наличные");
        app.click("operation-category-" + food.id);
        // Moved on after opening, so that the stored minute shows which moment was used: 18 * 60 +
        // 30 = 1110, the number the search below looks for.
        setTime(18, 30);
        app.click("operation-save");
        ASSERT_TRUE(app.waitFor([&] { return operations().size() == before + 1; }));
        const auto stored = operations();
        const auto found = std::find_if(stored.begin(), stored.end(),
                                        [](const Operation& o) { return o.happenedMinute == 1110; });
        ASSERT_NE(found, stored.end());
        EXPECT_EQ(found->happenedOn, test.storedDay);
        onDatabase(app.providers().transactionsRepositoryProvider,
                   [id = found->id](TransactionsRepository& repository) {
                       // Each case saves at 18:30 and is found by that minute, so its operation is
                       // deleted before the next case looks for its own.
                       repository.softDelete(id);
                       return 0;
                   });
    }
}

TEST_F(OperationFormTest, ChangingKeepsTheStoredMomentAndTheVoidedState) {
    OperationValues values;
    values.type = "expense";
    values.accountId = card.id;
    values.categoryId = food.id;
    values.amountMinor = 20000;
    values.happenedOn = "2024-03-01";
    values.happenedMinute = 600;
    values.description = "Обед";
    const Operation stored = store(values);
    onDatabase(app.providers().transactionsRepositoryProvider,
               [id = stored.id](TransactionsRepository& repository) {
                   // Voided before the form opens, because the form reads the operation and the
                   // balances on opening.
                   repository.setVoided(id, true);
                   return 0;
               });

    auto* form = open("/transactions/" + stored.id);
    ASSERT_TRUE(form);
    EXPECT_EQ(form->title(), "Изменить");
    EXPECT_FALSE(app.isShown("operation-save-another"));
    EXPECT_EQ(text("operation-amount"), "200,00");
    EXPECT_EQ(text("operation-when"), "01.03.2024, 10:00");
    // A voided expense is not subtracted, so the card shows its full 1 000,00 and not 800,00.
    EXPECT_EQ(shown("operation-place-Сбер-expense"), "Виза · 1 000,00 ₽");
    EXPECT_EQ(text("operation-description"), "Обед");

    auto* amount = app.get<QLineEdit>("operation-amount");
    amount->setFocus();
    // The field holds "200,00"; with the text selected the new number replaces it and is not added
    // behind it.
    amount->selectAll();
    test::typeInto(amount, "250");
    // A clock far from the stored 10:00 would give minute 945 if the save took the current time.
    // The checks below want 600 and 1 March.
    setTime(15, 45);
    app.click("operation-save");
    ASSERT_TRUE(app.waitFor([&] { return app.location() == "/transactions"; }));
    const auto all = operations();
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all[0].amountMinor, 25000);
    EXPECT_EQ(all[0].happenedOn, "2024-03-01");
    EXPECT_EQ(all[0].happenedMinute, 600);
    EXPECT_TRUE(all[0].voidedAt.has_value()) << "a voided operation stays voided";
}

TEST_F(OperationFormTest, ChangingATransferToAnExpenseGivesItTheCurrentTime) {
    OperationValues values;
    values.type = "transfer";
    values.accountId = card.id;
    values.toAccountId = cash.id;
    values.amountMinor = 5000;
    // The minute is left unset, as it is for a transfer, and so the form shows a date without a
    // time at first.
    values.happenedOn = "2024-02-29";
    const Operation stored = store(values);
    open("/transactions/" + stored.id);
    EXPECT_EQ(text("operation-when"), "29.02.2024");
    EXPECT_EQ(shown("operation-to-place-Наличные-RUB"), "Наличные · 50,00 ₽");
    // The caption has no name to look up, so it is found as the visible label whose buddy is the
    // date field. It is looked up again on each call because the caption changes with the type; an
    // empty string means none was found.
    const auto label = [&] {
        const auto labels = app.currentPage()->findChildren<QLabel*>();
        for (QLabel* candidate : labels)
            if (candidate->isVisible() && candidate->buddy() == app.find("operation-when"))
                return candidate->text();
        return QString();
    };
    EXPECT_EQ(label(), "Дата");

    // Set before the type is switched, so that the time the form fills in is known: 9 * 60 + 15 =
    // 555. The stored day is kept and joined with the current time.
    setTime(9, 15);
    app.click("operation-type-expense");
    EXPECT_EQ(text("operation-when"), "29.02.2024, 09:15");
    EXPECT_EQ(label(), "Дата и время");
    EXPECT_FALSE(saveEnabled()) << "an expense needs a category";
    app.click("operation-category-" + food.id);
    app.click("operation-save");
    ASSERT_TRUE(app.waitFor([&] { return app.location() == "/transactions"; }));
    const auto all = operations();
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all[0].type, "expense");
    EXPECT_EQ(all[0].happenedOn, "2024-02-29");
    EXPECT_EQ(all[0].happenedMinute, 555);
    // The destination belonged to the transfer and must be cleared with the change of type, or the
    // expense would still point to a second account.
    EXPECT_FALSE(all[0].toAccountId);
}

TEST_F(OperationFormTest, RepeatCopiesAnOperationAsANewOne) {
    OperationValues values;
    values.type = "expense";
    values.accountId = cash.id;
    // An expense with a deposit is a top-up, so the repeated form must also restore the pressed
    // chip and both sides: 5 000,00 + 700,00 on the deposit and 0 - 700,00 in cash.
    values.depositId = deposit.id;
    values.categoryId = food.id;
    values.amountMinor = 70000;
    values.happenedOn = "2024-02-10";
    values.happenedMinute = 480;
    values.description = "Пополнение";
    const Operation stored = store(values);

    setTime(16, 20);
    auto* form = open("/transactions/new?repeat=" + stored.id);
    ASSERT_TRUE(form);
    EXPECT_EQ(form->title(), "Новая операция");
    EXPECT_TRUE(app.isShown("operation-save-another"));
    EXPECT_EQ(text("operation-when"), "09.03.2024, 16:20");
    EXPECT_TRUE(app.get<ChoiceChip>("operation-funding")->isChecked());
    EXPECT_EQ(shown("operation-deposit-Сбер"), "Вклад · 5 700,00 ₽");
    EXPECT_EQ(text("operation-cash-balance"), "Наличные · −700,00 ₽");
    app.click("operation-save");
    ASSERT_TRUE(app.waitFor([&] { return app.location() == "/transactions"; }));

    const auto all = operations();
    ASSERT_EQ(all.size(), 2);
    // The first row is the copy, dated 9 March; the original is from 10 February. Its minute is
    // the current one, 16 * 60 + 20 = 980, and not the copied 480.
    EXPECT_EQ(all[0].happenedOn, "2024-03-09");
    EXPECT_EQ(all[0].happenedMinute, 980);
    EXPECT_EQ(all[0].depositId, deposit.id);
    EXPECT_EQ(all[0].description, "Пополнение");
    // The original and the copy each add 70000, which shows that the original was left in place.
    EXPECT_EQ(balance(deposit), 500000 + 140000);
}

TEST_F(OperationFormTest, ARefusedSaveReportsWhyAndKeepsWhatWasTyped) {
    // A second cash account, removable without touching the fixture's own. It has no bank, and
    // such accounts are found under the entry "Наличные" in the bank list.
    const Account wallet = addAccount("Кошелёк", "cash", "", 0);
    struct Case {
        const char* name;
        std::function<void(OperationFormTest&)> removeMeanwhile;
        QString message;
        QString emptyAfterwards; // the key of what the form shows once it has read the lists again
    };
    const QList<Case> cases{
        {"category",
         [](OperationFormTest& t) {
             t.onDatabase(t.app.providers().categoriesRepositoryProvider,
                          [id = t.food.id](CategoriesRepository& r) { return r.deleteForever(id); });
         },
         "Выберите категорию", "operation-open-catalog"},
        {"account",
         [&](OperationFormTest& t) {
             t.onDatabase(t.app.providers().accountsRepositoryProvider,
                          [id = wallet.id](AccountsRepository& r) { return r.deleteForever(id); });
         },
         "Выберите счёт", "operation-place-Наличные-expense"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        open("/transactions/new");
        app.type("operation-amount", "99");
        choose("operation-bank", "Наличные");
        choose("operation-place-Наличные-expense", "Кошелёк");
        app.click("operation-category-" + food.id);
        app.type("operation-description", "Булочка");
        // Removed from another screen while the form was open.
        test.removeMeanwhile(*this);
        // The removal went straight to the repository and the form has not been told, so it still
        // offers the old choice. The refusal therefore has to come from the save itself.
        ASSERT_TRUE(saveEnabled());
        app.click("operation-save");
        ASSERT_TRUE(app.waitFor([&] { return app.lastSnackMessage() == test.message; }))
            << app.lastSnackMessage().toStdString();

        EXPECT_EQ(app.location(), "/transactions/new");
        EXPECT_EQ(text("operation-amount"), "99");
        EXPECT_EQ(text("operation-description"), "Булочка");
        EXPECT_TRUE(operations().isEmpty());
        // The form now shows what there is, and the save waits for a new choice.
        EXPECT_TRUE(app.waitFor([&] { return !saveEnabled(); }));
        EXPECT_TRUE(app.isShown(test.emptyAfterwards));
        // The first case deleted the category for good. A new one gets another id, and the chip is
        // addressed by id, so the member has to be replaced before the next case runs.
        food = addCategory("Продукты", "expense");
    }
}

TEST_F(OperationFormTest, ChangingAnOperationThatIsGoneClosesTheForm) {
    // The list is opened first so that the form, on closing itself, has a page to go back to.
    app.go("/transactions");
    app.push("/transactions/no-such-operation");
    EXPECT_TRUE(app.waitFor([&] { return app.location() == "/transactions"; }))
        << app.location().toStdString();
}

TEST_F(OperationFormTest, KeyboardAloneRecordsAnExpenseAndEscapeLeaves) {
    open("/transactions/new");
    // No click comes first: the typing goes to whatever has the focus, which relies on the form
    // giving it to the amount on opening.
    test::typeInto(QApplication::focusWidget(), "42");
    app.key(Qt::Key_Tab); // the deposit chip
    EXPECT_EQ(QApplication::focusWidget(), app.find("operation-funding"));
    app.key(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), app.find("operation-bank"));
    // Down changes the entry of the closed box, from nothing to the first one. It has to come
    // before the Tab, since the place box is disabled and named differently until a bank is
    // chosen.
    app.key(Qt::Key_Down); // "Наличные"
    app.key(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), app.find("operation-place-Наличные-expense"));
    app.key(Qt::Key_Down);
    app.key(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), app.find("operation-category-" + food.id));
    app.key(Qt::Key_Space);
    app.key(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), app.find("operation-description"));
    test::typeInto(QApplication::focusWidget(), "чай");
    // Key_Enter is the key on the number pad; the other shortcut checks here use Key_Return, so
    // both keys are covered.
    app.key(Qt::Key_Enter, Qt::ControlModifier);
    ASSERT_TRUE(app.waitFor([&] { return app.location() == "/transactions"; }));
    const auto all = operations();
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all[0].amountMinor, 4200);
    EXPECT_EQ(all[0].accountId, cash.id);
    // Typed in lower case: the first letter is expected to be capitalised by the time it is
    // stored.
    EXPECT_EQ(all[0].description, "Чай");

    open("/transactions/new");
    // Nothing has been typed into this second form, so Escape goes back at once and no operation
    // is added.
    app.key(Qt::Key_Escape);
    EXPECT_EQ(app.location(), "/transactions");
    EXPECT_EQ(operations().size(), 1);
}

} // namespace
} // namespace vovavev
