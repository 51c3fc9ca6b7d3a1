/*
 * Drives the operations list through the running program and checks the filter and card-text
 * functions beneath it directly. A screen test signs in on this device, writes operations through
 * LedgerSeed, calls refresh() so the lists read the store again, opens /transactions and then
 * waits for the expected cards, since reading is asynchronous. Amounts are in minor units (50000
 * is 500,00 ₽), times are minutes after midnight, and the fixture's clock stands at 2024-03-09,
 * which fixes what "today" and "last month" mean.
 */
#include "data/export_files.h"
#include "domain/ledger_builders.h"
#include "features/transactions/operation_list_filter.h"
#include "features/transactions/operation_page_view.h"
#include "features/transactions/transactions_screen.h"
#include "shared/widgets/async_state_view.h"
#include "shared/widgets/calendar_day_field.h"
#include "shared/widgets/confirm_dialog.h"
#include "shared/widgets/page_bar.h"
#include "shared/widgets/snack_bar.h"
#include "ui/ledger_list_seed.h"
#include "ui/support/app_fixture.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vovavev;
using vovavev::test::AppFixture;
using vovavev::test::LedgerSeed;

namespace {

// Null when another page is shown, so tests that dereference it directly must already be on the
// list.
TransactionsScreen* listScreen(const AppFixture& app) {
    return qobject_cast<TransactionsScreen*>(app.currentPage());
}

// Ids of the operation cards on the page, in order.
QStringList shownOperations(const AppFixture& app) {
    QStringList ids;
    // A card is recognised by its edit button, named "edit-" (five characters, hence mid(5)) plus
    // the operation id. findChildren() follows child order, not screen position, so the result is
    // in page order only because the view keeps its children in that order; the test on reused
    // cards checks this.
    for (QWidget* widget : app.currentPage()->findChildren<QPushButton*>())
        if (widget->objectName().startsWith("edit-") && widget->isVisible())
            ids << widget->objectName().mid(5);
    return ids;
}

// Types as the keyboard would, letters outside ASCII included (the test library's key clicks take ASCII
// only).
void typeText(AppFixture& app, const QString& key, const QString& text) {
    // A failed ASSERT in a helper returns from the helper only; the calling test runs on.
    QWidget* edit = app.get(key);
    ASSERT_TRUE(edit);
    edit->setFocus(Qt::OtherFocusReason);
    for (const QChar ch : text) {
        // A line edit inserts the text of the event, so the key code can stay 0. One QChar is sent
        // at a time, so a character outside the basic plane would arrive as two halves.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(edit, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(edit, &release);
    }
    // This does not outlast a timer with a real delay, such as the pause before a search starts,
    // so callers still wait for the list with waitFor().
    app.settle();
}

// Gives an empty text when the page has no state view, so a waitFor() around it keeps polling
// instead of failing.
QString listMessage(const AppFixture& app) {
    auto* state = app.currentPage()->findChild<AsyncStateView*>();
    return state ? state->shownText() : QString();
}

void choose(AppFixture& app, const QString& menuKey, const QString& entry) {
    auto* menu = app.get<QComboBox>(menuKey);
    ASSERT_TRUE(menu);
    // findText() matches the whole entry and its case by default, and gives -1 for an entry that
    // is not there.
    const int index = menu->findText(entry);
    ASSERT_GE(index, 0) << entry.toStdString();
    // Setting the index emits currentIndexChanged but not activated, which Qt keeps for a choice
    // made by the user. Choosing the entry that is already current emits neither.
    menu->setCurrentIndex(index);
    app.settle();
}

// Opens the field's picker with a real click, then sets the day and accepts in code, so no test
// depends on where the calendar draws a day.
void pickDay(AppFixture& app, const QString& fieldKey, const QDate& day) {
    auto* field = app.get<CalendarDayField>(fieldKey);
    ASSERT_TRUE(field);
    app.click(field);
    CalendarDayPicker* picker = field->picker();
    ASSERT_TRUE(picker);
    picker->calendar()->setSelectedDate(day);
    picker->accept();
    app.settle();
}

// The error is found by the label's errorText property and must be visible; an empty result
// therefore means that the user sees no error.
QString fieldError(const AppFixture& app, const QString& fieldKey) {
    for (QLabel* label : app.get(fieldKey)->findChildren<QLabel*>())
        if (label->property("errorText").toBool() && label->isVisible())
            return label->text();
    return {};
}

// The save dialog's answer: a path, or none as when the user cancels; remembers what was suggested.
class FakeExportFiles final : public ExportFiles {
public:
    // Read at the moment of the call, so a test sets it before it starts the export.
    std::optional<QString> answer;
    // Grows by one with each save request, so its size also tells that a request was made when the
    // answer is a cancel and nothing else shows.
    QStringList suggested;

    // The future is finished on return: no dialog opens and the export goes on at once.
    QFuture<std::optional<QString>> chooseSavePath(QWidget*, const QString&, const QString& name) override {
        suggested << name;
        return QtFuture::makeReadyFuture(answer);
    }
    QFuture<std::optional<QString>> chooseOpenPath(QWidget*, const QString&) override {
        return QtFuture::makeReadyFuture(answer);
    }
};

QString snackText(const AppFixture& app) {
    SnackBar* bar = SnackBar::of(app.currentPage());
    return bar ? bar->lastMessage() : QString();
}

// The cash account is taken from the seed by id alone; the others are created for the test and
// kept whole, so their names and ids are both at hand.
struct Ledger {
    QString cash;
    Account card;
    Account dollars;
    Category food;
    Category salary;
};

// Braced initialisers are evaluated left to right, so the accounts and categories are created in
// the order written. The caller still has to call refresh() once its operations are in.
Ledger basicLedger(LedgerSeed& seed) {
    Ledger ledger{seed.cashId(), seed.account("Карта"), seed.account("Доллары", "card", "USD"),
                  seed.category("Еда"), seed.category("Зарплата", "income")};
    return ledger;
}

} // namespace

// Both texts stand for an empty list. What tells them apart is the filter: with none set the
// screen explains what belongs here, with a category chosen it says nothing was found, and taking
// the filter off brings the first text back.
TEST(TransactionsScreen, EmptyTextsTellAnEmptyStoreFromAFilterThatFindsNothing) {
    AppFixture app;
    app.useThisDevice();
    LedgerSeed seed(app);
    const Category unused = seed.category("Подарки");
    seed.refresh();
    app.go("/transactions");
    EXPECT_TRUE(app.waitFor([&] { return listMessage(app) == "Расходы, доходы и переводы."; }))
        << listMessage(app).toStdString();
    choose(app, "operation-category", "Подарки");
    EXPECT_TRUE(app.waitFor([&] { return listMessage(app) == "Ничего не найдено"; }));
    // The menu shows names but the filter holds the id.
    EXPECT_EQ(listScreen(app)->filter().categoryId, unused.id);
    choose(app, "operation-category", "Все категории");
    EXPECT_TRUE(app.waitFor([&] { return listMessage(app) == "Расходы, доходы и переводы."; }));
}

// Puts one operation of each kind on a single day, two of them voided, and reads back the day's
// header, the order and texts of the cards and where each button leads.
TEST(TransactionsScreen, CardsShowTitlesPlacesAndDayDeltas) {
    AppFixture app;
    app.useThisDevice();
    LedgerSeed seed(app);
    const Ledger l = basicLedger(seed);
    // 13 * 60 + 5 is minute 785, shown as 13:05 on the card.
    const Operation lunch = seed.expense(l.cash, 50000, "2024-03-08", l.food.id, "Обед", 13 * 60 + 5);
    const Operation pay = seed.income(l.card.id, 20000, "2024-03-08", l.salary.id, {}, 9 * 60);
    const Operation voided = seed.expense(l.cash, 100000, "2024-03-08", l.food.id, {}, 11 * 60);
    seed.setVoided(voided.id);
    const Operation move = seed.transfer(l.cash, l.card.id, 5000, "2024-03-08");
    const Operation dollars = seed.expense(l.dollars.id, 1000, "2024-03-08", l.food.id, {}, 8 * 60);
    seed.setVoided(dollars.id);
    seed.refresh();

    app.go("/transactions");
    ASSERT_TRUE(app.waitFor([&] { return app.isShown("day-2024-03-08"); }));
    // A currency with only a voided operation still gets its (zero) delta.
    for (const auto& [currency, text] : {std::pair{"RUB", "300,00 ₽"}, {"USD", "0,00 $"}}) {
        auto* delta = app.get<QLabel>(QString("day-delta-2024-03-08-") + currency);
        ASSERT_TRUE(delta);
        EXPECT_EQ(delta->text(), text);
        // The width check catches a label that counts as visible but has been squeezed to almost
        // nothing by the layout.
        EXPECT_TRUE(delta->isVisible() && delta->width() > 20) << currency;
    }
    // Within a day the later time comes first: 13:05, 11:00, 09:00, 08:00, and last the transfer,
    // which was seeded without a time. Voided operations keep their place.
    EXPECT_EQ(shownOperations(app), (QStringList{lunch.id, voided.id, pay.id, dollars.id, move.id}));

    QWidget* lunchCard = app.get("operation-" + lunch.id);
    QStringList texts;
    for (QLabel* label : lunchCard->findChildren<QLabel*>())
        if (label->isVisible())
            texts << label->text();
    // The whole list is compared, so it also proves that a live card does not say "Аннулирована".
    EXPECT_EQ(texts,
              (QStringList{"Расход · 500,00 ₽", "Обед", "08.03.2024, 13:05 · Наличные · Еда"}));
    EXPECT_EQ(app.get<QPushButton>("void-" + voided.id)->text(), "Вернуть");
    EXPECT_EQ(app.get<QPushButton>("void-" + lunch.id)->text(), "Аннулировать");
    QStringList voidedTexts;
    for (QLabel* label : app.get("operation-" + voided.id)->findChildren<QLabel*>())
        if (label->isVisible())
            voidedTexts << label->text();
    EXPECT_EQ(voidedTexts, (QStringList{"Расход · 1 000,00 ₽", "Аннулирована",
                                        "08.03.2024, 11:00 · Наличные · Еда"}));

    // Each of these clicks leaves the list, so the test goes back to it before the next one. The
    // day's own button carries the day into the form, the general one below does not.
    app.click("day-add-2024-03-08");
    EXPECT_EQ(app.location(), "/transactions/new?day=2024-03-08");
    app.go("/transactions");
    app.click("edit-" + lunch.id);
    EXPECT_EQ(app.location(), "/transactions/" + lunch.id);
    app.go("/transactions");
    app.click("repeat-" + lunch.id);
    EXPECT_EQ(app.location(), "/transactions/new?repeat=" + lunch.id);
    app.go("/transactions");
    app.click("operations-add");
    EXPECT_EQ(app.location(), "/transactions/new");
}

// A text that reads as an amount is compared with the amount exactly and is not looked up in
// descriptions; other texts are matched against descriptions and category names.
TEST(TransactionsScreen, SearchReadsAmountsExactlyAndOtherwiseSearchesTexts) {
    AppFixture app;
    app.useThisDevice();
    LedgerSeed seed(app);
    const Ledger l = basicLedger(seed);
    const Operation spent = seed.expense(l.cash, 10000, "2024-03-01", l.food.id, "Хлеб");
    const Operation moved = seed.transfer(l.cash, l.card.id, 10000, "2024-03-02");
    const Operation voided = seed.income(l.card.id, 10000, "2024-03-03", l.salary.id);
    seed.setVoided(voided.id);
    const Operation bigger = seed.expense(l.cash, 100000, "2024-03-04", l.food.id, "Сто");
    const Operation ten = seed.expense(l.cash, 1000, "2024-03-05", l.food.id, "100 граммов");
    seed.refresh();
    app.go("/transactions");
    ASSERT_TRUE(app.waitFor([&] { return shownOperations(app).size() == 5; }));

    // "100" is 10000 minor units and finds the three operations of that amount, of whatever type
    // and voided or not. It finds neither 1 000,00 nor the description "100 граммов", which
    // belongs to an operation of 10,00 that "10" finds. The sign "₽", letter case and outer spaces
    // make no difference.
    const QList<std::pair<QString, QStringList>> cases = {
        {"100", {voided.id, moved.id, spent.id}},
        {"10", {ten.id}},
        {"100,00 ₽", {voided.id, moved.id, spent.id}},
        {"хле", {spent.id}},
        {"ЗАРПЛ", {voided.id}},
        {"  сто ", {bigger.id}},
    };
    // No two neighbouring cases expect the same ids, so the list left by one case cannot satisfy
    // the wait of the next. Keep it so when adding a case.
    for (const auto& [text, expected] : cases) {
        app.get<QLineEdit>("operation-search")->clear();
        typeText(app, "operation-search", text);
        // The capture renames the structured binding because a lambda cannot capture one directly
        // before C++20.
        EXPECT_TRUE(app.waitFor([&, &expected = expected] { return shownOperations(app) == expected; }))
            << text.toStdString() << ": " << shownOperations(app).join(", ").toStdString();
    }
}

// The menus narrow the list together. The type is therefore set back to all before the account is
// chosen: no expense was made from the card, and the list would come out empty.
TEST(TransactionsScreen, MenusFilterByTypeAccountAndCategory) {
    AppFixture app;
    app.useThisDevice();
    LedgerSeed seed(app);
    const Ledger l = basicLedger(seed);
    const Operation food = seed.expense(l.cash, 100, "2024-03-01", l.food.id);
    const Operation pay = seed.income(l.card.id, 200, "2024-03-02", l.salary.id);
    const Operation move = seed.transfer(l.cash, l.card.id, 300, "2024-03-03");
    seed.refresh();
    app.go("/transactions");
    ASSERT_TRUE(app.waitFor([&] { return shownOperations(app).size() == 3; }));

    choose(app, "operation-type", "Расход");
    EXPECT_TRUE(app.waitFor([&] { return shownOperations(app) == QStringList{food.id}; }));
    choose(app, "operation-type", "Все типы");
    choose(app, "operation-account", "Карта · ₽");
    // The destination of a transfer counts as the account's too.
    EXPECT_TRUE(app.waitFor([&] { return shownOperations(app) == (QStringList{move.id, pay.id}); }));
    // The transfer has no category, so it drops out and the income is left.
    choose(app, "operation-category", "Зарплата");
    EXPECT_TRUE(app.waitFor([&] { return shownOperations(app) == QStringList{pay.id}; }));
    // Last month is February 2024 on the fixture's clock, and all three operations are from March.
    choose(app, "operation-period", "Прошлый месяц");
    EXPECT_TRUE(app.waitFor([&] { return listMessage(app) == "Ничего не найдено"; }));
}

// Walks the two day fields through an unfinished, a reversed, an overlong and a valid period.
// Until the period is valid the list stays unlimited, so both operations remain on it.
TEST(TransactionsScreen, CustomPeriodShowsItsErrorsAndLimitsOnlyWhenValid) {
    AppFixture app;
    app.useThisDevice();
    LedgerSeed seed(app);
    const Ledger l = basicLedger(seed);
    const Operation early = seed.expense(l.cash, 100, "2023-01-15", l.food.id);
    const Operation late = seed.expense(l.cash, 200, "2024-03-01", l.food.id);
    seed.refresh();
    app.go("/transactions");
    ASSERT_TRUE(app.waitFor([&] { return shownOperations(app).size() == 2; }));

    EXPECT_FALSE(app.isShown("operation-from"));
    choose(app, "operation-period", "Свои даты");
    ASSERT_TRUE(app.isShown("operation-from"));
    ASSERT_TRUE(app.isShown("operation-to"));

    pickDay(app, "operation-from", QDate(2024, 3, 1));
    EXPECT_EQ(fieldError(app, "operation-to"), "");
    EXPECT_EQ(shownOperations(app).size(), 2); // one day alone limits nothing
    pickDay(app, "operation-to", QDate(2024, 2, 1));
    EXPECT_EQ(fieldError(app, "operation-to"), "Дата конца раньше даты начала");
    // pickDay() has already run the program until it is quiet, so a limit applied by mistake would
    // most likely have changed the list by now.
    EXPECT_EQ(shownOperations(app).size(), 2);

    pickDay(app, "operation-from", QDate(2023, 1, 1));
    // From 2023-01-01 to 2024-01-02 is 367 days with both ends counted; the pick of 2023-12-31
    // below makes it 365.
    pickDay(app, "operation-to", QDate(2024, 1, 2));
    EXPECT_EQ(fieldError(app, "operation-to"), "Период не длиннее года");
    EXPECT_EQ(shownOperations(app).size(), 2);

    pickDay(app, "operation-to", QDate(2023, 12, 31));
    EXPECT_EQ(fieldError(app, "operation-to"), "");
    EXPECT_TRUE(app.waitFor([&] { return shownOperations(app) == QStringList{early.id}; }));
    EXPECT_EQ(app.get<QLabel>("operation-to-shown")->text(), "31.12.2023");

    // Clearing one end leaves a single day, which again limits nothing, so the operation of 2024
    // comes back on top.
    app.click("operation-to-clear");
    EXPECT_TRUE(app.waitFor([&] { return shownOperations(app) == (QStringList{late.id, early.id}); }));
}

// The days come newest first, so the 60 + 45 = 105 operations dated after today lie ahead of
// today's, and with 30 and 20 more the total is 155.
TEST(TransactionsScreen, PagesOfFiftyAndTodayOnALaterPage) {
    AppFixture app; // today is 2024-03-09
    app.useThisDevice();
    LedgerSeed seed(app);
    const Ledger l = basicLedger(seed);
    seed.expenses(l.cash, l.food.id, "2024-03-20", 60);
    seed.expenses(l.cash, l.food.id, "2024-03-15", 45);
    seed.expenses(l.cash, l.food.id, "2024-03-09", 30);
    seed.expenses(l.cash, l.food.id, "2024-03-01", 20);
    seed.refresh();
    app.go("/transactions");
    ASSERT_TRUE(app.waitFor([&] { return shownOperations(app).size() == 50; }));

    auto* bar = app.get<PageBar>("operations-page-bar");
    ASSERT_TRUE(bar && bar->isVisible());
    EXPECT_EQ(bar->caption(), "1–50 из 155");
    EXPECT_FALSE(bar->previousButton()->isEnabled());
    app.click(bar->nextButton());
    EXPECT_TRUE(app.waitFor([&] { return bar->caption() == "51–100 из 155"; }));
    // The second page holds the last 10 operations of 20 March and the first 40 of 15 March, so
    // today has not begun yet.
    EXPECT_FALSE(app.isShown("day-2024-03-09"));

    // Today's first operation is the 106th: page 3 (index 2).
    app.click("operations-today");
    ASSERT_TRUE(app.waitFor([&] { return bar->caption() == "101–150 из 155"; }))
        << bar->caption().toStdString();
    EXPECT_EQ(listScreen(app)->page(), 2);
    ASSERT_TRUE(app.isShown("day-2024-03-09"));
    QScrollArea* scroll = listScreen(app)->scrollArea();
    // Five operations of 15 March still stand above today's header on this page, so bringing it
    // into view takes some scrolling. The scroll is waited for, as it need not happen together
    // with the new caption.
    EXPECT_TRUE(app.waitFor([&] { return scroll->verticalScrollBar()->value() > 0; }));
    QWidget* header = app.get("day-2024-03-09");
    // Maps the header's top left corner into the viewport. The checks ask that it lies in view,
    // not that it is at the very top.
    const QPoint atViewport = header->mapTo(scroll->viewport(), QPoint(0, 0));
    EXPECT_GE(atViewport.y(), 0);
    EXPECT_LT(atViewport.y(), scroll->viewport()->height());
    // The third page ends at 150, so five operations are left for a fourth.
    EXPECT_TRUE(bar->nextButton()->isEnabled());
}

TEST(TransactionsScreen, VoidAsksFirstAndRestoreDoesNot) {
    AppFixture app;
    app.useThisDevice();
    LedgerSeed seed(app);
    const Ledger l = basicLedger(seed);
    const Operation lunch = seed.expense(l.cash, 50000, "2024-03-08", l.food.id);
    seed.refresh();
    // The cash balance as the accounts list has it now, or -1 while it is loading or lacks the
    // account. No step of this test gives a balance of -1, so a wait cannot mistake it for a real
    // one.
    auto cashBalance = [&] {
        const auto& state = app.providers().accountListProvider("2024-03-09").read();
        if (!state.hasData() || state.loading)
            return qint64(-1);
        for (const AccountBalance& balance : *state.data)
            if (balance.account.id == l.cash)
                return balance.balanceMinor;
        return qint64(-1);
    };
    app.go("/transactions");
    ASSERT_TRUE(app.waitFor([&] { return app.isShown("void-" + lunch.id); }));
    ASSERT_TRUE(app.waitFor([&] { return cashBalance() == -50000; }));

    app.click("void-" + lunch.id);
    // The dialog is looked for among the page's children, so it has to be created with the page or
    // a widget on it as its parent.
    auto* dialog = app.currentPage()->findChild<ConfirmDialog*>();
    ASSERT_TRUE(dialog && dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), "Аннулировать операцию?");
    EXPECT_EQ(dialog->actionButton()->text(), "Аннулировать");
    app.click(dialog->cancelButton());
    // Checked without a wait because click() ends when the program is quiet: a write started by
    // cancelling would have had its turn.
    EXPECT_EQ(cashBalance(), -50000);
    EXPECT_EQ(app.get<QPushButton>("void-" + lunch.id)->text(), "Аннулировать");

    app.click("void-" + lunch.id);
    // Looked up again, since the pointer to the cancelled dialog may no longer be valid.
    dialog = app.currentPage()->findChild<ConfirmDialog*>();
    ASSERT_TRUE(dialog);
    app.click(dialog->actionButton());
    EXPECT_TRUE(app.waitFor([&] { return cashBalance() == 0; }));
    // The button is fetched anew on each poll, so the wait holds even if the refreshed list gives
    // the operation another card.
    EXPECT_TRUE(app.waitFor([&] { return app.get<QPushButton>("void-" + lunch.id)->text() == "Вернуть"; }));
    EXPECT_EQ(app.get<QLabel>("day-delta-2024-03-08-RUB")->text(), "0,00 ₽");

    app.click("void-" + lunch.id);
    // Asks for no dialog at all, not just a hidden one. That also needs the two earlier dialogs to
    // be deleted after closing, not kept for reuse.
    EXPECT_EQ(app.currentPage()->findChild<ConfirmDialog*>(), nullptr);
    EXPECT_TRUE(app.waitFor([&] { return cashBalance() == -50000; }));
    EXPECT_TRUE(
        app.waitFor([&] { return app.get<QPushButton>("void-" + lunch.id)->text() == "Аннулировать"; }));
}

// Works on a view of its own that is never shown, so cards are found by name and not by
// visibility. The operations run from minute 600 down to 597, which is the order of a page.
TEST(TransactionsScreen, APageShownAgainKeepsTheCardsOfUnchangedOperationsInPageAndKeyboardOrder) {
    AppFixture app;
    OperationPageView view;
    QList<Operation> page;
    for (int i = 0; i < 4; ++i) {
        Operation operation =
            test::makeOperation(QStringLiteral("op-%1").arg(i), "expense", "2024-03-08", 600 - i);
        operation.description = QStringLiteral("Покупка %1").arg(i);
        page.append(operation);
    }
    view.showOperations(page);
    const auto cardOf = [&](const QString& id) { return view.findChild<OperationCard*>("operation-" + id); };
    // Keeps the cards' addresses for comparison only; they are not dereferenced after the second
    // showOperations().
    QHash<QString, OperationCard*> before;
    for (const Operation& operation : page)
        before.insert(operation.id, cardOf(operation.id));

    // A save: a new operation on top, one edited, one gone off the page.
    Operation fresh = test::makeOperation("op-new", "expense", "2024-03-09", 10);
    fresh.description = "Новая";
    QList<Operation> next{fresh, page[0], page[1], page[2]};
    // next[2] is op-1, since the new operation has moved the old ones down by one place.
    next[2].description = "Изменена";
    view.showOperations(next);

    // The same pointer means the card was kept, not rebuilt with equal content. For the edited and
    // the new operation only the content is checked, as they may get any card.
    EXPECT_EQ(cardOf("op-0"), before["op-0"]);
    EXPECT_EQ(cardOf("op-2"), before["op-2"]);
    ASSERT_TRUE(cardOf("op-1") && cardOf("op-new"));
    EXPECT_EQ(cardOf("op-1")->shown(), next[2]);
    EXPECT_EQ(cardOf("op-new")->shown(), fresh);
    EXPECT_EQ(cardOf("op-3"), nullptr);

    // Children, layout and Tab follow the page, whichever card shows what.
    QStringList children;
    // A card without an operation id shows nothing from the page and is passed over here.
    for (OperationCard* card : view.findChildren<OperationCard*>(Qt::FindDirectChildrenOnly))
        if (!card->operationId().isEmpty())
            children << card->operationId();
    const QStringList expected{"op-new", "op-0", "op-1", "op-2"};
    EXPECT_EQ(children, expected);
    QStringList laidOut;
    // Items that are not cards, such as a day's header or a spacer, fall out through the cast.
    for (int i = 0; i < view.layout()->count(); ++i)
        if (auto* card = qobject_cast<OperationCard*>(view.layout()->itemAt(i)->widget()))
            laidOut << card->operationId();
    EXPECT_EQ(laidOut, expected);
    QStringList tabbed;
    // The focus chain is a ring with no end, so the walk stops by count. Were one of the four edit
    // buttons out of the chain, the walk would come round and list op-new twice.
    for (QWidget* at = view.findChild<QWidget*>("edit-op-new"); at && tabbed.size() < 4;
         at = at->nextInFocusChain())
        if (at->objectName().startsWith("edit-"))
            tabbed << at->objectName().mid(5);
    EXPECT_EQ(tabbed, expected);
}

// Opening the list with parameters replaces the whole filter, the typed search included; opening
// it again with the same ones changes nothing. Of the three operations one is outside January and
// one is an income of another category, so a single card passes.
TEST(TransactionsScreen, RouteParametersAreTakenOverOnce) {
    AppFixture app;
    app.useThisDevice();
    LedgerSeed seed(app);
    const Ledger l = basicLedger(seed);
    const Operation inside = seed.expense(l.cash, 100, "2024-01-10", l.food.id);
    seed.expense(l.cash, 200, "2024-02-10", l.food.id);
    seed.income(l.cash, 300, "2024-01-11", l.salary.id);
    seed.refresh();

    const QString location = "/transactions?from=2024-01-01&to=2024-01-31&type=expense&category=" + l.food.id;
    app.go("/transactions");
    // Typed so that there is a search for the route to clear.
    typeText(app, "operation-search", "что-то");
    app.go(location);
    TransactionsScreen* screen = listScreen(app);
    ASSERT_TRUE(screen);
    OperationListFilter expected;
    expected.type = "expense";
    expected.categoryId = l.food.id;
    expected.period = OperationPeriod::custom;
    expected.from = "2024-01-01";
    expected.to = "2024-01-31";
    EXPECT_EQ(screen->filter(), expected);
    EXPECT_EQ(screen->page(), 0);
    EXPECT_EQ(app.get<QLineEdit>("operation-search")->text(), "");
    EXPECT_EQ(app.get<QComboBox>("operation-period")->currentText(), "Свои даты");
    EXPECT_EQ(app.get<QLabel>("operation-from-shown")->text(), "01.01.2024");
    EXPECT_TRUE(app.waitFor([&] { return shownOperations(app) == QStringList{inside.id}; }));

    // The same parameters again leave the user's later changes alone.
    choose(app, "operation-type", "Все типы");
    app.go(location);
    // The screen must be the same object: a new one would start without the user's change, and the
    // check of the type below would mean something else.
    EXPECT_EQ(listScreen(app), screen);
    EXPECT_EQ(screen->filter().type, std::nullopt);
}

// Without two real days a route is refused as a whole and the filter is left exactly as it was:
// the first query has no end day, the second names 30 February.
TEST(OperationListFilter, RouteTakeOverNeedsBothRealDays) {
    OperationListFilter filter;
    filter.search = "кофе";
    filter.accountId = "a1";
    const OperationListFilter before = filter;
    EXPECT_FALSE(applyRouteFilter(filter, QUrlQuery("from=2024-01-01&type=income")));
    EXPECT_FALSE(applyRouteFilter(filter, QUrlQuery("from=2024-01-01&to=2024-02-30")));
    EXPECT_EQ(filter, before);
    // The key puts the values in a fixed order and writes "null" for an absent one, so the order
    // of the parameters in the query makes no difference.
    EXPECT_EQ(routeFilterKey(QUrlQuery("to=2024-01-31&from=2024-01-01")),
              "2024-01-01|2024-01-31|null|null|null");

    // A type or currency the program does not know is dropped, a known currency kept.
    ASSERT_TRUE(applyRouteFilter(filter, QUrlQuery("from=2024-01-01&to=2024-01-31&type=bogus&currency=XYZ")));
    EXPECT_EQ(filter.type, std::nullopt);
    EXPECT_EQ(filter.currencyCode, std::nullopt);
    ASSERT_TRUE(applyRouteFilter(filter, QUrlQuery("from=2024-01-01&to=2024-01-31&currency=USD")));
    EXPECT_EQ(filter.currencyCode, "USD");
    // The account and the search set at the top are gone although the query does not mention them:
    // a route that is taken over starts from an empty filter.
    EXPECT_EQ(filter.accountId, std::nullopt);
    EXPECT_EQ(filter.search, "");
    EXPECT_EQ(filter.period, OperationPeriod::custom);
}

// 2024 is a leap year, so its first to last day makes 366 days and still passes; one day more
// makes 367 and the limit is dropped without any other failure.
TEST(OperationListFilter, SelectionKeepsCustomDaysOnlyWhenValid) {
    OperationListFilter filter;
    filter.period = OperationPeriod::custom;
    filter.from = "2024-01-01";
    filter.to = "2024-12-31";
    filter.search = "1 000,5";
    OperationSelection selection = selectionOf(filter, "2024-03-09");
    EXPECT_EQ(selection.from, "2024-01-01");
    // "1 000,5" is read with its grouping space, and the single decimal stands for 50 minor units:
    // 1000,50 gives 100050.
    EXPECT_EQ(selection.amountMinor, 100050);
    filter.to = "2025-01-01";
    EXPECT_EQ(selectionOf(filter, "2024-03-09").from, std::nullopt);
    filter.period = OperationPeriod::thisMonth;
    // Under a preset period the custom days left in the filter neither reach the selection nor
    // count as an error, though the same days were too long a moment ago.
    EXPECT_EQ(selectionOf(filter, "2024-03-09").from, std::nullopt);
    EXPECT_EQ(periodErrorText(filter), std::nullopt);
}

// An expense tied to a deposit reads as a top-up and an income as a withdrawal, and the arrow
// follows the money: account to deposit, then deposit to account.
TEST(OperationListFilter, CardTextsByKind) {
    Operation topUp;
    topUp.type = "expense";
    topUp.accountName = "Карта";
    topUp.depositId = "d";
    topUp.depositName = "Вклад";
    topUp.happenedOn = "2024-03-09";
    topUp.happenedMinute = 9 * 60;
    topUp.categoryName = "Сбережения";
    EXPECT_EQ(operationTitle(topUp), "Пополнение");
    EXPECT_EQ(operationDetails(topUp), "09.03.2024, 09:00 · Карта → Вклад · Сбережения");

    Operation withdrawal = topUp;
    withdrawal.type = "income";
    withdrawal.categoryName.clear();
    EXPECT_EQ(operationTitle(withdrawal), "Снятие");
    // An empty category takes its separator with it.
    EXPECT_EQ(operationDetails(withdrawal), "09.03.2024, 09:00 · Вклад → Карта");
    withdrawal.depositName.reset();
    // Without the deposit's name the place falls back to the account alone, even though the
    // deposit id is still set.
    EXPECT_EQ(operationPlace(withdrawal), "Карта");

    Operation transfer;
    transfer.type = "transfer";
    transfer.accountName = "Наличные";
    transfer.toAccountName = "Карта";
    transfer.happenedOn = "2024-03-09";
    EXPECT_EQ(operationTitle(transfer), "Перевод");
    // No minute was set, so the time is left out and not shown as 00:00.
    EXPECT_EQ(operationDetails(transfer), "09.03.2024 · Наличные → Карта");
}

TEST(LedgerListScreens, UnreadableStoreShowsWhatIsWrongWithTheFile) {
    AppFixture app;
    // Not a database at all: every read fails.
    QDir().mkpath(app.home().appDataDir());
    // The file has to be in place before useThisDevice(), which opens the home section and with it
    // the first screen that reads the store.
    QFile file(app.home().appDataDir() + "/vovavev.sqlite");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // An SQLite file starts with a fixed header; this content has none, so SQLite refuses it as
    // not being a database.
    file.write(QByteArray(4096, 'x'));
    file.close();
    app.useThisDevice();
    for (const char* location : {"/", "/currency/RUB", "/transactions"}) {
        app.go(location);
        EXPECT_TRUE(app.waitFor([&] { return app.isShown("storage-failure"); })) << location;
        EXPECT_EQ(app.text("storage-failure-title"), "Файл данных повреждён") << location;
    }
}

// Follows the export through its outcomes: a filtered list, a cancelled dialog, the full list and
// a path that cannot be written.
TEST(TransactionsScreen, CsvExportWritesEverySelectedOperationOfAllPages) {
    AppFixture app; // today is 2024-03-09
    app.useThisDevice();
    LedgerSeed seed(app);
    const Ledger l = basicLedger(seed);
    seed.expenses(l.cash, l.food.id, "2024-03-05", 120, 250);
    seed.income(l.card.id, 500000, "2024-03-01", l.salary.id, "аванс; \"март\"");
    const Operation voided = seed.expense(l.card.id, 100, "2024-03-02", l.food.id, "ошибка");
    seed.setVoided(voided.id);
    seed.refresh();

    auto files = std::make_shared<FakeExportFiles>();
    // The factory shares the fake with the test, so an answer changed later is the one the next
    // export gets.
    app.providers().exportFilesProvider.setFactory([files] { return files; });
    QTemporaryDir dir;
    app.go("/transactions");
    ASSERT_TRUE(app.waitFor([&] { return shownOperations(app).size() == 50; }));

    // The food category narrows the list to 121 rows over three pages; the file holds all of them,
    // the voided one marked.
    choose(app, "operation-category", "Еда");
    files->answer = dir.filePath("еда.csv");
    app.key(Qt::Key_E, Qt::ControlModifier);
    ASSERT_TRUE(app.waitFor([&] { return snackText(app).startsWith("Файл"); }))
        << snackText(app).toStdString();
    EXPECT_EQ(snackText(app), "Файл «еда.csv» сохранён: 121 строка");
    EXPECT_EQ(files->suggested, QStringList{"операции-2024-03-09.csv"});
    QFile file(*files->answer);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.startsWith("\xEF\xBB\xBF\xD0\x94")); // the byte order mark, then "Дата"
    // The split at line ends holds because no exported field here contains one. The 122 lines are
    // the header and 121 operations.
    const QStringList lines = QString::fromUtf8(text).split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 122);
    // 250 minor units appear as -2,50, and the empty columns are the ones these expenses have
    // nothing for; "нет" at the end means not voided.
    EXPECT_EQ(lines.filter(";-2,50;RUB;Наличные;;Еда;;нет").size(), 120);
    EXPECT_EQ(lines.filter("02.03.2024;10:00;Расход;-1,00;RUB;Карта;;Еда;ошибка;да").size(), 1);
    EXPECT_TRUE(app.get<QPushButton>("operations-export")->isEnabled());

    // The button does the same with every operation; a cancelled dialog writes nothing.
    choose(app, "operation-category", "Все категории");
    files->answer.reset();
    app.click("operations-export");
    // A cancelled export brings no new file message to wait for, so the second request to the fake
    // is the sign that it ran.
    EXPECT_TRUE(app.waitFor([&] { return files->suggested.size() == 2; }));
    EXPECT_TRUE(app.get<QPushButton>("operations-export")->isEnabled());
    files->answer = dir.filePath("все.csv");
    app.click("operations-export");
    // Waits for the new file's name, since the message of the first export also begins with
    // "Файл".
    ASSERT_TRUE(app.waitFor([&] { return snackText(app).contains("все.csv"); }))
        << snackText(app).toStdString();
    EXPECT_EQ(snackText(app), "Файл «все.csv» сохранён: 122 строки");

    // A folder that does not exist: the message names the file, and no file appears.
    files->answer = dir.filePath("нет/операции.csv");
    app.click("operations-export");
    ASSERT_TRUE(app.waitFor([&] { return snackText(app).contains("нет"); })) << snackText(app).toStdString();
    // Only the start is compared; what follows the colon is left open.
    EXPECT_TRUE(snackText(app).startsWith("Не удалось сохранить файл " +
                                          QDir::toNativeSeparators(*files->answer) + ": "));
    EXPECT_FALSE(QFile::exists(*files->answer));
}
