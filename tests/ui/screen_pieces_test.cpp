/*
 * Exercises the shared widgets, mostly in a bare window, and the pieces tied to providers inside
 * an app fixture whose clock can be set. For lists the path is an AsyncValue shown by
 * AsyncStateView, then records laid out by PagedCardList, whose pageChanged signal makes the
 * screen show its numbers again. For data, a write invalidates a group, and a watcher reads again
 * when its block is due to. Focus, layout and the closing of dialogs go through the event loop, so
 * tests show a window and wait or process events before they look. Widgets made with new mostly
 * belong to a parent on the stack, which deletes them.
 */
#include "core/input_format.h"
#include "core/money.h"
#include "shared/widgets/async_state_view.h"
#include "shared/widgets/confirm_dialog.h"
#include "shared/widgets/database_write.h"
#include "shared/widgets/family_watcher.h"
#include "shared/widgets/fitted_label.h"
#include "shared/widgets/menu_box.h"
#include "shared/widgets/money_field.h"
#include "shared/widgets/page_bar.h"
#include "shared/widgets/paged_card_list.h"
#include "shared/widgets/screen_page.h"
#include "shared/widgets/text.h"
#include "ui/ledger_list_seed.h"
#include "ui/support/app_fixture.h"
#include "ui/support/ledger_data.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <memory>

using namespace vovavev;
using vovavev::test::AppFixture;
using vovavev::test::LedgerSeed;

namespace {

// A shown window with a column to put the widget under test in. window is declared before column
// because members are initialised in that order and the layout takes the window as its parent. The
// constructor waits for the window to be exposed, since focus and popups need one on screen; it
// uses EXPECT_ because ASSERT_ cannot be used in a constructor.
struct Host {
    QWidget window;
    QVBoxLayout* column = new QVBoxLayout(&window);
    Host() {
        window.resize(480, 320);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
};

// Sends one notch of the wheel, 120 units, downwards to the middle of the widget. The result tells
// whether the event was accepted; Qt passes a real wheel turn that was ignored on to the parent.
bool wheelDown(QWidget* widget) {
    const QPointF centre = QRectF(widget->rect()).center();
    QWheelEvent event(centre, widget->mapToGlobal(centre), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
    return event.isAccepted();
}

// The money text of a card or a label with that key; empty when there is none.
QString moneyOf(const AppFixture& app, const QString& key) {
    QWidget* widget = app.find(key);
    // A null widget passes through this cast as null and ends up with the empty list below, so a
    // missing key gives an empty string.
    if (auto* label = qobject_cast<QLabel*>(widget))
        return label->text();
    // A card can hold several fitted labels; the last one found is read as its money.
    const auto labels = widget ? widget->findChildren<FittedLabel*>() : QList<FittedLabel*>();
    return labels.isEmpty() ? QString() : labels.last()->text();
}

} // namespace

TEST(MenuBox, TakesTheWheelOnlyWhileFocusedSoThePageScrollsOverIt) {
    Host host;
    auto* other = new QLineEdit(&host.window);
    auto* menu = new MenuBox(QStringLiteral("period"), &host.window);
    host.column->addWidget(other);
    host.column->addWidget(menu);
    fillMenu(menu, {{"Все дни", "all"}, {"Сегодня", "today"}, {"Неделя", "week"}}, QStringLiteral("all"));
    // The focus is put elsewhere on purpose, so that the first turn of the wheel meets an
    // unfocused menu.
    other->setFocus();

    EXPECT_FALSE(wheelDown(menu)) << "passed on to the page";
    EXPECT_EQ(menu->currentData().toString(), "all");
    // StrongFocus takes Tab and clicks but not the wheel, unlike the WheelFocus a QComboBox starts
    // with.
    EXPECT_EQ(menu->focusPolicy(), Qt::StrongFocus) << "the wheel does not take the focus either";

    menu->setFocus();
    // Focus depends on the window being active, which may take a moment, hence the wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->hasFocus(); }));
    // One notch moves one item down, from "all" to "today".
    wheelDown(menu);
    EXPECT_EQ(menu->currentData().toString(), "today");
}

TEST(MenuBox, ANarrowBoxCutsItsChoiceWithTheWholeTextInItsToolTip) {
    Host host;
    auto* menu = new MenuBox(QStringLiteral("account"), &host.window);
    // Aligned left so that the column does not treat the whole width as the box's; with the fixed
    // 160 pixels the long name has to be cut.
    host.column->addWidget(menu, 0, Qt::AlignLeft);
    menu->setFixedWidth(160);
    const QString longName = QStringLiteral("Кредитная карта для поездок за границу");
    fillMenu(menu, {{"Наличные", "cash"}, {longName, "card"}}, QStringLiteral("card"));
    // grab() renders at once, without waiting for the event loop, so the tool tip can be read on
    // the next line.
    menu->grab(); // paints it
    EXPECT_EQ(menu->toolTip(), longName);
    // Same items, shorter choice: the tool tip set for the long name has to be taken back.
    fillMenu(menu, {{"Наличные", "cash"}, {longName, "card"}}, QStringLiteral("cash"));
    menu->grab(); // paints it
    EXPECT_EQ(menu->toolTip(), QString()) << "a choice that fits needs none";

    // With a tool tip of the screen's own in place, even a choice that is cut must not replace it.
    menu->setToolTip(QStringLiteral("Счёт списания"));
    fillMenu(menu, {{"Наличные", "cash"}, {longName, "card"}}, QStringLiteral("card"));
    menu->grab(); // paints it
    EXPECT_EQ(menu->toolTip(), QStringLiteral("Счёт списания")) << "the screen's own tool tip stays";
}

TEST(MenuBox, TheListIsAsWideAsItsLongestItemWithinTheScreen) {
    Host host;
    auto* menu = new MenuBox(QStringLiteral("account"), &host.window);
    host.column->addWidget(menu, 0, Qt::AlignLeft);
    menu->setFixedWidth(160);
    const QString longName = QStringLiteral("Кредитная карта для поездок за границу");
    fillMenu(menu, {{"Наличные", "cash"}, {longName, "card"}}, QStringLiteral("cash"));
    // The tool tip of a single item in the list, apart from that of the box itself.
    const auto tipOf = [&](int i) { return menu->itemData(i, Qt::ToolTipRole).toString(); };

    menu->showPopup();
    // The view is the same object for both popups below, so the pointer is kept across the refill.
    QAbstractItemView* list = menu->view();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->isVisible(); }));
    EXPECT_GT(list->window()->width(), menu->width());
    // Measured on the viewport, the part items are drawn in, since the popup's frame adds to the
    // window's width.
    EXPECT_GE(list->viewport()->width(), QFontMetrics(list->font()).horizontalAdvance(longName))
        << "the long name is shown whole";
    // The list is wide enough for the whole name here, so the item has no tool tip.
    EXPECT_EQ(tipOf(1), QString());
    menu->hidePopup();

    // An item wider than the screen: the list takes the screen's width and the item its tool tip.
    const QString huge = QStringList(30, longName).join(u' ');
    // Thirty copies of the long name in one item, to go past the width of the screen.
    fillMenu(menu, {{"Наличные", "cash"}, {huge, "huge"}}, QStringLiteral("cash"));
    menu->showPopup();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->isVisible(); }));
    const QRect screen = menu->screen()->availableGeometry();
    EXPECT_LE(list->window()->width(), screen.width());
    // The width alone would not prove this: a popup placed under its box could be narrow enough
    // and still cross an edge.
    EXPECT_TRUE(screen.contains(list->window()->geometry())) << "nothing of the list is off the screen";
    EXPECT_EQ(tipOf(1), huge);
    // The tool tip is given per item: the short one beside the huge one stays without.
    EXPECT_EQ(tipOf(0), QString());
    menu->hidePopup();
}

TEST(LabelledMenu, LabelsItsMenuWhichCarriesTheKey) {
    Host host;
    auto* block =
        new LabelledMenu(QStringLiteral("Валюта"), QStringLiteral("account-currency"), &host.window);
    host.column->addWidget(block);
    EXPECT_EQ(block->label()->text(), "Валюта");
    // The buddy link is what ties the label to its control in Qt, for example for a shortcut in
    // the label's text.
    EXPECT_EQ(block->label()->buddy(), block->menu());
    // The key belongs to the menu and not to the block around it, so a search by key finds the
    // control itself.
    EXPECT_EQ(host.window.findChild<MenuBox*>("account-currency"), block->menu());
}

TEST(MoneyField, ShowsTheCurrencySignAndReadsOnlyMoney) {
    Host host;
    auto* field = new MoneyField(QStringLiteral("Начальный остаток"), QStringLiteral("opening"),
                                 QStringLiteral("USD"), &host.window);
    host.column->addWidget(field);
    // Looks the label up on each call, so the check holds whether setCurrency() changes the label
    // or replaces it.
    auto suffix = [&] { return field->edit()->findChild<QLabel*>(QStringLiteral("suffix"))->text(); };
    EXPECT_EQ(suffix(), currencyByCode("USD").sign);
    field->setCurrency(QStringLiteral("EUR"));
    EXPECT_EQ(suffix(), currencyByCode("EUR").sign);

    // No text gives no value, which is different from an amount of zero.
    EXPECT_EQ(field->amount(), std::nullopt) << "empty";
    // Amounts are in minor units: 123450 stands for 1234.50.
    field->setAmount(123450);
    EXPECT_EQ(field->amount(), 123450);
    EXPECT_EQ(field->text(), formatMoneyInputValue(123450));

    // Emptied first, because typing adds to the text already there.
    field->setText({});
    field->edit()->setFocus();
    test::typeInto(field->edit(), QStringLiteral("12а,5"));
    EXPECT_EQ(field->text(), "12,5") << "the letter is refused as it is typed";
    // "12,5" is read as 12.50, so 1250 minor units.
    EXPECT_EQ(field->amount(), 1250);
}

TEST(ConfirmDialog, CarriesTheCallersKeysAndActsOnlyOnTheAction) {
    Host host;
    // Counts runs of the action over all three dialogs opened below, so it shows both that closing
    // does not run it and that confirming runs it once.
    int confirmed = 0;
    const ConfirmTexts texts{QStringLiteral("Удалить правило?"),
                             QStringLiteral("Правило больше не создаст операции."),
                             QStringLiteral("Удалить")};
    // QPointer turns null when the dialog is deleted, which lets the test wait for its end without
    // touching freed memory.
    auto open = [&] {
        return QPointer<ConfirmDialog>(openConfirmDialog(
            &host.window, ConfirmKeys::keysFor(QStringLiteral("rule-delete")), texts, [&] { ++confirmed; }));
    };

    QPointer<ConfirmDialog> dialog = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->isVisible(); }));
    // keysFor() turns one base key into three: "rule-delete" gives the dialog, cancel and confirm
    // keys checked here.
    EXPECT_EQ(dialog->objectName(), "rule-delete-dialog");
    EXPECT_EQ(dialog->windowTitle(), "Удалить правило?");
    EXPECT_EQ(dialog->cancelButton()->objectName(), "rule-delete-cancel");
    EXPECT_EQ(dialog->cancelButton()->text(), "Отмена");
    EXPECT_EQ(dialog->actionButton()->objectName(), "rule-delete-confirm");
    EXPECT_EQ(dialog->actionButton()->text(), "Удалить");
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog; })) << "closed dialogs delete themselves";

    dialog = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->isVisible(); }));
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog; }));
    // Checked after both ways out, the cancel button and Escape.
    EXPECT_EQ(confirmed, 0);

    dialog = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->isVisible(); }));
    QTest::mouseClick(dialog->actionButton(), Qt::LeftButton);
    // mouseClick() delivers the click before it returns, so the count can be read without a wait.
    EXPECT_EQ(confirmed, 1);
}

TEST(AsyncStateView, ShowsProgressFailureOrContentAndKeepsContentWhileReadingAgain) {
    Host host;
    auto* content = new QLabel(QStringLiteral("список"));
    auto* view = new AsyncStateView(content, &host.window);
    host.column->addWidget(view);

    AsyncValue<int> state; // loading, nothing yet
    // show() returns true when the content is on screen. The states below give false for loading
    // without data, false for an error, true for data and true for loading with data kept.
    EXPECT_FALSE(view->show(state));
    EXPECT_TRUE(view->isLoading());
    // The progress bar waits, so a quick read never blinks; a slow one shows it.
    auto* progress = view->findChild<QWidget*>("list-progress");
    ASSERT_TRUE(progress);
    // isVisibleTo() asks about the widget relative to the view, so the answer does not depend on
    // the window around it.
    EXPECT_FALSE(progress->isVisibleTo(view));
    EXPECT_TRUE(QTest::qWaitFor([&] { return progress->isVisibleTo(view); }, 2000));

    state.loading = false;
    state.error = std::make_exception_ptr(std::runtime_error("no table"));
    EXPECT_FALSE(view->show(state));
    // The reader sees a general text; the exception's own words, "no table", are not part of it.
    EXPECT_EQ(view->shownText(), "Не удалось открыть список");

    // The same state object goes on to the next case, so the error has to be cleared before the
    // data counts.
    state.error = nullptr;
    state.data = 3;
    EXPECT_TRUE(view->show(state));
    EXPECT_TRUE(content->isVisibleTo(view));

    state.loading = true; // read again after a write: the previous data stays on screen
    EXPECT_TRUE(view->show(state));
    EXPECT_TRUE(content->isVisibleTo(view));
}

// The view is as tall as what it shows: an empty list leaves no band under its heading, and a long list
// being read leaves no hole around the progress bar.
TEST(AsyncStateView, TakesTheRoomOfWhatItShowsOnly) {
    Host host;
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    // Without this the layout's default margins would give the empty content a height of its own,
    // and the 0 expected below would not hold.
    column->setContentsMargins(0, 0, 0, 0);
    auto* view = new AsyncStateView(content, &host.window);
    host.column->addWidget(view);
    // The stretch takes the spare height of the window, so the view need not fill it.
    host.column->addStretch(1);
    // The height the column gives it: what it asks for, and at least what it cannot do without.
    const auto shownHeight = [&] {
        // Checked on every measurement: a minimum above the wanted height would force the view
        // taller than its hint.
        EXPECT_LE(view->minimumSizeHint().height(), view->sizeHint().height());
        return view->sizeHint().height();
    };

    AsyncValue<int> state;
    state.loading = false;
    // A value of 0 is still data; it is the content without children that makes the height 0.
    state.data = 0;
    ASSERT_TRUE(view->show(state));
    EXPECT_EQ(shownHeight(), 0) << "an empty list";

    auto* tall = new QWidget;
    tall->setFixedHeight(250);
    column->addWidget(tall);
    // No show() call in between: the view's hint follows the content's layout when a widget is
    // added.
    EXPECT_EQ(shownHeight(), 250);

    // The 250-pixel content still exists but is not what is shown, so it must not count towards
    // the height.
    view->showLoading();
    const int loading = shownHeight();
    EXPECT_GT(loading, 0);
    EXPECT_LT(loading, 250);

    view->showText(QStringLiteral("Пусто"));
    EXPECT_LT(shownHeight(), 250);
    EXPECT_TRUE(view->show(state));
    EXPECT_EQ(shownHeight(), 250) << "the content gets its room back";
}

// A screen that lists numbers as cards and keeps the card of a number while it is listed, as a screen
// with fields in its cards does.
struct NumberCards {
    // Declared first because the list below is built from it.
    ScreenPage page{QStringLiteral("Числа")};
    PagedCardList* list =
        new PagedCardList(page, QStringLiteral("Всё о числах."), QStringLiteral("numbers-bar"));
    QList<int> numbers;
    // The cards of the page shown last, by number. QPointer makes a card that was deleted read as
    // null, so it is built again instead of being used after its end.
    QHash<int, QPointer<QLabel>> shown;
    // How many cards were built in all, which tells a kept card from one made again.
    int made = 0;

    NumberCards() {
        // The list says just that the page changed; the screen then lays out its numbers again.
        QObject::connect(list, &PagedCardList::pageChanged, [this] { show(); });
        page.resize(480, 600);
        page.show();
    }
    // Calls back for each number on the current page and hands over the old card where there is
    // one. The new map is filled during the call and replaces shown afterwards, so old cards can
    // be found throughout and numbers no longer on the page drop out: after going from 1–50 to
    // 51–100 it holds 51–100.
    void show() {
        QHash<int, QPointer<QLabel>> kept;
        list->showPage(numbers, [&](int number) {
            QLabel* card = shown.value(number);
            if (!card) {
                card = new QLabel(QString::number(number));
                card->setObjectName(QStringLiteral("number-%1").arg(number));
                ++made;
            }
            kept.insert(number, card);
            return card;
        });
        shown = kept;
    }
    // Searches the page's descendants, so null means that the card has left the page and not
    // merely that it is hidden.
    QWidget* card(int number) const {
        return page.findChild<QWidget*>(QStringLiteral("number-%1").arg(number));
    }
    PageBar* bar() const { return page.findChild<PageBar*>("numbers-bar"); }
};

TEST(PagedCardList, PagesOfFiftyKeepTheirCardsAndLetTheOthersGoAtOnce) {
    NumberCards screen;
    AsyncValue<QList<int>> state;
    EXPECT_FALSE(screen.list->showState(state));
    EXPECT_FALSE(screen.bar()->isVisible());

    for (int i = 1; i <= 120; ++i)
        screen.numbers << i;
    state.loading = false;
    state.data = screen.numbers;
    ASSERT_TRUE(screen.list->showState(state));
    // showState() decides between progress, failure and content; the cards themselves come from
    // this call.
    screen.show();
    // The callback ran for the 50 numbers of the first page and not for all 120.
    EXPECT_EQ(screen.made, 50);
    EXPECT_TRUE(screen.card(50));
    EXPECT_FALSE(screen.card(51));
    ASSERT_TRUE(screen.bar()->isVisible());
    EXPECT_EQ(screen.bar()->caption(), "1–50 из 120");

    QTest::mouseClick(screen.bar()->nextButton(), Qt::LeftButton);
    // Pages count from 0, so the second one is 1.
    EXPECT_EQ(screen.list->page(), 1);
    EXPECT_FALSE(screen.card(50)) << "the cards of the page left are out of the window at once";
    EXPECT_TRUE(screen.card(51) && screen.card(100));

    // A new list of the same numbers keeps their cards; a shorter one moves to its last page.
    QWidget* kept = screen.card(60);
    // 119 numbers are left, and the second page still holds 51–100.
    screen.numbers.removeLast();
    screen.show();
    EXPECT_EQ(screen.card(60), kept);
    // 50 cards for each of the two pages visited; showing the second page again built none.
    EXPECT_EQ(screen.made, 100);
    // The numbers are cut to 60 without a show(), so the pager still goes by 119 and offers a
    // third page.
    screen.numbers = screen.numbers.mid(0, 60);
    QTest::mouseClick(screen.bar()->nextButton(), Qt::LeftButton); // still offered: the list was longer
    // The click asked for page 2, but 60 numbers end on page 1, so the list settles there and
    // lists 51–60.
    EXPECT_EQ(screen.list->page(), 1);
    EXPECT_EQ(screen.card(60), kept);
    EXPECT_FALSE(screen.card(61));
    EXPECT_EQ(screen.bar()->caption(), "51–60 из 60");

    // Fifty fit on one page and need no pager; nothing at all leaves the heading alone.
    screen.numbers = screen.numbers.mid(0, 50);
    screen.show();
    // With 50 numbers page 1 no longer exists, and the list returns to page 0.
    EXPECT_EQ(screen.list->page(), 0);
    EXPECT_FALSE(screen.bar()->isVisible());
    screen.numbers.clear();
    // Called without a text, it shows the one given when the list was made.
    screen.list->showEmpty();
    EXPECT_FALSE(screen.card(1));
    EXPECT_FALSE(screen.bar()->isVisible());
    EXPECT_EQ(screen.page.findChild<AsyncStateView*>()->shownText(), "Всё о числах.");
}

// A list among other things on its screen: its cards in a layout of the screen's, a heading over the
// first odd and the first even number of each page, the pager where the screen puts it.
struct PlacedNumbers {
    // The outer widget is declared first, since the column is built on it. The label above goes
    // into the cards' layout before the list is made, and the state view wraps the box with that
    // layout.
    QWidget host;
    QVBoxLayout* column = new QVBoxLayout(&host);
    QWidget* above = new QLabel(QStringLiteral("Сверху"));
    QVBoxLayout* cards = new QVBoxLayout;
    QWidget* box = new QWidget;
    AsyncStateView* state;
    PagedCardList* list;
    QList<int> numbers;

    PlacedNumbers() {
        box->setLayout(cards);
        cards->addWidget(above);
        state = new AsyncStateView(box);
        list = new PagedCardList(cards, state, QStringLiteral("placed-bar"), &host);
        column->addWidget(state);
        // The pager is placed by hand here, below the view, and so outside the part that the state
        // view swaps.
        column->addWidget(list->pageBar());
        QObject::connect(list, &PagedCardList::pageChanged, [this] { show(); });
        // 101 numbers make two full pages and a third with a single record.
        for (int i = 1; i <= 101; ++i)
            numbers << i;
        host.resize(480, 600);
        host.show();
    }
    void show() {
        // Both flags start anew on each call, so each page gets its own headings even in the
        // middle of the numbers.
        bool oddHeaded = false;
        bool evenHeaded = false;
        // The callback may return several widgets for one record: here a heading, when it is due,
        // followed by the card.
        list->showPage(numbers, [&](int number) {
            QList<QWidget*> widgets;
            bool& headed = number % 2 ? oddHeaded : evenHeaded;
            if (!headed) {
                headed = true;
                widgets << new QLabel(number % 2 ? QStringLiteral("Нечётные") : QStringLiteral("Чётные"));
            }
            auto* card = new QLabel(QString::number(number));
            card->setObjectName(QStringLiteral("number-%1").arg(number));
            return widgets << card;
        });
    }
    // Reads the layout in its order and not the widget's children, so it proves what stands above
    // what; items that are not labels are skipped.
    QStringList shownTexts() const {
        QStringList texts;
        for (int i = 0; i < cards->count(); ++i)
            if (auto* label = qobject_cast<QLabel*>(cards->itemAt(i)->widget()))
                texts << label->text();
        return texts;
    }
};

TEST(PagedCardList, AListPlacedByItsScreenKeepsItsPageAndGoesBackWhenItsLastPageEmpties) {
    PlacedNumbers screen;
    screen.show();
    EXPECT_EQ(screen.shownTexts().mid(0, 4), (QStringList{"Сверху", "Нечётные", "1", "Чётные"}))
        << "the screen's own widget stays above the cards";
    // The screen's own label, two headings and 50 cards: 53 widgets.
    EXPECT_EQ(screen.shownTexts().size(), 1 + 2 + 50);
    QTest::mouseClick(screen.list->pageBar()->nextButton(), Qt::LeftButton);
    QTest::mouseClick(screen.list->pageBar()->nextButton(), Qt::LeftButton);
    // 101 is odd and alone on its page, so the heading for even numbers is not made.
    EXPECT_EQ(screen.shownTexts(), (QStringList{"Сверху", "Нечётные", "101"}));
    EXPECT_EQ(screen.list->pageBar()->caption(), "101–101 из 101");

    // Read again unchanged, the list stays on its page; its only record deleted, the page before shows.
    screen.show();
    EXPECT_EQ(screen.list->page(), 2);
    // 100 numbers fill pages 0 and 1, so page 2 is gone and the list steps back to 1.
    screen.numbers.removeLast();
    screen.show();
    EXPECT_EQ(screen.list->page(), 1);
    EXPECT_EQ(screen.list->pageBar()->caption(), "51–100 из 100");
    EXPECT_FALSE(screen.list->pageBar()->nextButton()->isEnabled());

    // Another page being read keeps the pager; a failure takes it away.
    AsyncValue<QList<int>> state;
    // A fresh state is loading and has no data, so the content is not shown, yet the reader can
    // still turn the page.
    EXPECT_FALSE(screen.list->showState(state));
    EXPECT_TRUE(screen.list->pageBar()->isVisible());
    state.loading = false;
    state.error = std::make_exception_ptr(std::runtime_error("disk"));
    EXPECT_FALSE(screen.list->showState(state));
    EXPECT_FALSE(screen.list->pageBar()->isVisible());

    // Nothing to list and no text for it: the place stays, empty but for the screen's own widget.
    state.error = {};
    state.data = QList<int>{};
    // An empty list counts as data, hence true; saying that there is nothing is left to
    // showEmpty().
    ASSERT_TRUE(screen.list->showState(state));
    screen.list->showEmpty(QString());
    EXPECT_EQ(screen.shownTexts(), QStringList{"Сверху"});
    EXPECT_EQ(screen.state->shownText(), QString());
}

TEST(PagedCardList, APageReadAlreadyShowsWhereTheReaderClampedIt) {
    PlacedNumbers screen;
    int asked = -1;
    // Cuts the link to the screen's own show(), so that a click records the page asked for and
    // does not lay out the numbers.
    QObject::disconnect(screen.list, &PagedCardList::pageChanged, nullptr, nullptr);
    QObject::connect(screen.list, &PagedCardList::pageChanged, [&] { asked = screen.list->page(); });

    // The reader got page 3 of 60 records and gave back page 1, the last one.
    RecordPage<int> page = slicePage(screen.numbers.mid(0, 60), 3);
    // The list is told page 3 first, as if it had asked for it; the page handed over next carries
    // its real number, and that one wins.
    screen.list->setPage(3);
    screen.list->showPage(page, [](int number) { return new QLabel(QString::number(number)); });
    EXPECT_EQ(screen.list->page(), 1);
    // The screen's own label and the ten records 51–60.
    EXPECT_EQ(screen.shownTexts().size(), 1 + 10);
    QTest::mouseClick(screen.list->pageBar()->previousButton(), Qt::LeftButton);
    // One before page 1 is 0. Had the list still counted from the 3 it asked for, this would be 2.
    EXPECT_EQ(asked, 0) << "the screen reads the page asked for";
}

TEST(DatabaseWrite, InvalidatesTheGroupAfterASuccessAndReportsAFailureInTheSnackBar) {
    AppFixture app;
    app.useThisDevice();
    Providers& providers = app.providers();
    auto& categories = providers.categoryListProvider;
    // Starts the first read and waits for its data before changes are counted, so that the count
    // below belongs to the writes.
    categories.read();
    ASSERT_TRUE(app.waitFor([&] { return categories.peek().hasData(); }));
    int changes = 0;
    QObject::connect(&categories, &ProviderBase::changed, [&] { ++changes; });
    QWidget* screen = app.currentPage();

    std::optional<int> done;
    std::exception_ptr failed;
    // This write throws: the failure callback gets the exception, the snack bar gets the text
    // passed with the group, and the success callback must stay silent.
    writeOnDatabase(
        screen, providers, providers.categoriesRepositoryProvider,
        [](CategoriesRepository&) -> int { throw std::runtime_error("disk I/O error"); },
        {WriteGroup::categories, QStringLiteral("Не удалось сохранить категорию")},
        [&](int value) { done = value; }, [&](const std::exception_ptr& error) { failed = error; });
    ASSERT_TRUE(app.waitFor([&] { return failed != nullptr; }));
    EXPECT_EQ(app.lastSnackMessage(), "Не удалось сохранить категорию");
    EXPECT_FALSE(done);
    EXPECT_EQ(changes, 0) << "nothing was written, nothing reads again";

    writeOnDatabase(
        screen, providers, providers.categoriesRepositoryProvider, [](CategoriesRepository&) { return 7; },
        {WriteGroup::categories, QStringLiteral("Не удалось сохранить категорию")},
        [&](int value) {
            done = value;
            // Checked inside the callback, since after the wait it would no longer show which of
            // the two came first.
            EXPECT_GT(changes, 0) << "the group is invalidated before the caller goes on";
        });
    ASSERT_TRUE(app.waitFor([&] { return done.has_value(); }));
    EXPECT_EQ(*done, 7);
}

// Screens that show today's balances move to the new day at midnight, without being shown again.
TEST(FamilyWatcher, BalancesMoveToTheNewDayAtMidnight) {
    // One place that shows a balance, the key of its widget and the text expected there before
    // midnight.
    struct Case {
        const char* location;
        QString key; // the account's id follows a key ending in "-"
        QString before;
    };
    const QList<Case> cases = {
        {"/", "home-currency-RUB", "0,00 ₽"},
        {"/more/accounts", "account-balance-", QString()}, // a zero balance is not shown
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location);
        AppFixture::Options options;
        // A tenth of a second before midnight on 9 March.
        options.now = QDateTime(QDate(2024, 3, 9), QTime(23, 59, 59, 900));
        // Each case needs an app of its own, because the one before has already moved its clock to
        // the next day.
        AppFixture app(options);
        LedgerSeed seed(app);
        const QString cash = seed.cashId();
        // Dated the next day, so the 10000 minor units are not yet part of today's balance.
        seed.expense(cash, 10000, "2024-03-10", seed.category("Еда").id);
        app.useThisDevice();
        app.go(c.location);
        const QString key = c.key.endsWith('-') ? c.key + cash : c.key;
        ASSERT_TRUE(app.waitFor([&] { return moneyOf(app, key) == c.before; }))
            << moneyOf(app, key).toStdString();

        // The only thing that happens here is the clock passing midnight; the expense then counts
        // and the balance becomes −100,00 ₽.
        app.clock().set(QDateTime(QDate(2024, 3, 10), QTime(0, 0, 0, 30)));
        EXPECT_TRUE(app.waitFor([&] { return moneyOf(app, key) == "−100,00 ₽"; }))
            << moneyOf(app, key).toStdString();
    }
}

// A section nobody looks at reads nothing: not at start, and not again after each write while it stays
// hidden. Shown, it reads what is current.
TEST(FamilyWatcher, AHiddenSectionReadsOnlyWhenItIsShown) {
    AppFixture app;
    LedgerSeed seed(app);
    const QString cash = seed.cashId();
    const QString food = seed.category("Еда").id;
    seed.expense(cash, 10000, "2024-03-09", food);
    app.useThisDevice();
    ASSERT_TRUE(app.waitFor([&] { return moneyOf(app, "home-currency-RUB") == "−100,00 ₽"; }));
    // The provider is made per day, so this is the instance for the fixture's today.
    auto& analytics = app.providers().analyticsLedgerProvider(QStringLiteral("2024-03-09"));
    // The number of entries once a read is complete, and -1 while there is no data or a read is
    // due. It uses peek(), so that looking does not itself start a read.
    const auto entries = [&] {
        const auto& state = analytics.peek();
        return state.hasData() && !state.loading ? state.data->snapshot->size() : qsizetype(-1);
    };
    EXPECT_EQ(entries(), -1) << "the analytics section was read at start";

    app.go("/analytics");
    ASSERT_TRUE(app.waitFor([&] { return entries() == 1; }));

    app.go("/");
    seed.expense(cash, 2500, "2024-03-09", food);
    seed.refresh();
    // 10000 and 2500 minor units make 125,00. The visible home section serves as the sign that the
    // refresh has gone through before the hidden one is examined.
    ASSERT_TRUE(app.waitFor([&] { return moneyOf(app, "home-currency-RUB") == "−125,00 ₽"; }));
    // Still loading means that the old data was marked stale but nobody has asked for it again.
    EXPECT_TRUE(analytics.peek().loading) << "the hidden analytics section was worked out again";

    app.go("/analytics");
    EXPECT_TRUE(app.waitFor([&] { return entries() == 2; }));
}

// A wrapping label measures its height again when its text or its type changes, not from what it
// measured before.
TEST(TextLabel, MeasuresAgainAfterItsTextOrTypeChanged) {
    QLabel* label = makeText(QStringLiteral("Кофе"), TextStyle::bodyMedium);
    // The label has no parent here, so the test has to own it.
    std::unique_ptr<QLabel> owner(label);
    const int oneLine = label->heightForWidth(120);
    label->setText(QStringLiteral("Кофе и булочка в кафе у дома по дороге на работу"));
    const int wrapped = label->heightForWidth(120);
    EXPECT_GT(wrapped, oneLine);
    // Asked a second time with nothing changed, the label must give the same height.
    EXPECT_EQ(label->heightForWidth(120), wrapped);
    QFont larger = label->font();
    // pixelSize() is -1 for a font set in points, so a fixed size is used in that case.
    larger.setPixelSize(larger.pixelSize() > 0 ? larger.pixelSize() * 2 : 28);
    label->setFont(larger);
    EXPECT_GT(label->heightForWidth(120), wrapped);
    label->setText(QStringLiteral("Кофе"));
    // One word in the doubled type still takes less height than the long text did in the smaller
    // type, so a height left over from before would show.
    EXPECT_LT(label->heightForWidth(120), wrapped);
}

// A block that hides itself while its data is read (nothing to show yet) still hears when the data
// comes, or it could never show itself again.
TEST(FamilyWatcher, ABlockThatHidItselfWhileReadingShowsAgain) {
    AppFixture app;
    app.useThisDevice();
    // Declared after app and so destroyed before it: the block and its watcher go while the clock
    // and the providers still exist.
    Host host;
    auto* block = new QWidget;
    host.column->addWidget(block);
    // The key function turns the day into the provider's key. The block is the watcher's parent
    // and goes with it.
    auto* watcher = new FamilyWatcher<QString, QList<AccountBalance>>(
        app.clock(), app.providers().accountListProvider, [](const QString& today) { return today; }, block);
    int calls = 0;
    watcher->onChange([&calls, block](const AsyncValue<QList<AccountBalance>>& state) {
        ++calls;
        // Hides the block whenever a read is under way, which is the situation that could leave it
        // hidden for good.
        block->setVisible(state.hasData() && !state.loading);
    });
    ASSERT_TRUE(app.waitFor([&] { return block->isVisible(); }));

    const int before = calls;
    app.providers().invalidate(WriteGroup::accounts);
    // Marked stale, the block hides itself at once; the answer must bring it back.
    EXPECT_GT(calls, before);
    // No wait here: invalidate() reaches the watcher before it returns.
    EXPECT_FALSE(block->isVisible());
    // More than one further call is needed: the first reports the stale state, a later one the
    // data.
    EXPECT_TRUE(app.waitFor([&] { return block->isVisible() && calls > before + 1; }));
}

TEST(ScreenPage, HeadingsStayPutWhenTheScrollBarComesAndGoes) {
    ScreenPage page{QStringLiteral("Заголовок")};
    QLabel* heading = makeText(QStringLiteral("Раздел"), TextStyle::titleMedium);
    page.body()->addWidget(heading);
    auto* tall = new QWidget;
    // 600 pixels fit into the page at a height of 1000 and not at 400, which is what makes the
    // scroll bar come and go.
    tall->setMinimumHeight(600);
    page.body()->addWidget(tall);
    QScrollArea* area = page.scrollArea();
    // Positions are taken relative to the page, so widgets inside and outside the scroll area can
    // be compared.
    const auto xOf = [&](QWidget* widget) { return widget->mapTo(&page, QPoint(0, 0)).x(); };
    // Finds the title by its text. The cast in the last return gives the lambda the same return
    // type on both paths.
    const auto titleLabel = [&] {
        for (QLabel* label : page.findChildren<QLabel*>())
            if (label->text() == page.title())
                return label;
        return static_cast<QLabel*>(nullptr);
    };
    QLabel* title = titleLabel();
    ASSERT_TRUE(title);

    // Wide (the column centred) and narrow (the column filling the page), each without and with a bar.
    for (const int width : {1280, 520}) {
        page.resize(width, 1000);
        page.show();
        // Lets the pending layout run; the positions read below would otherwise be those from
        // before the resize.
        QApplication::processEvents();
        ASSERT_EQ(area->verticalScrollBar()->maximum(), 0);
        const int headingX = xOf(heading);
        const int titleX = xOf(title);
        const int columnWidth = heading->width();

        page.resize(width, 400);
        QApplication::processEvents();
        // Confirms that the page really overflows now, without which the comparisons below would
        // prove nothing.
        ASSERT_GT(area->verticalScrollBar()->maximum(), 0) << width;
        EXPECT_EQ(xOf(heading), headingX) << width;
        EXPECT_EQ(xOf(title), titleX) << width;
        EXPECT_EQ(heading->width(), columnWidth) << width;

        // The page still scrolls, and shows a bar to drag that follows it.
        QScrollBar* shown = nullptr;
        // Looks for the bar the reader can see, which need not be the scroll area's own; the
        // checks below compare the two.
        for (QScrollBar* bar : area->findChildren<QScrollBar*>())
            if (bar->isVisible() && bar->orientation() == Qt::Vertical)
                shown = bar;
        ASSERT_TRUE(shown) << width;
        EXPECT_EQ(shown->maximum(), area->verticalScrollBar()->maximum());
        // QRect::right() is the last pixel inside, one less than the width for a bar that ends at
        // the edge.
        EXPECT_GE(shown->geometry().right(), area->width() - 1);
        const QPoint middle = area->viewport()->rect().center();
        QWheelEvent wheel(middle, area->viewport()->mapToGlobal(middle), {}, {0, -120}, Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(area->viewport(), &wheel);
        // The wheel is sent to the viewport, and the shown bar has to follow the area's value.
        EXPECT_GT(area->verticalScrollBar()->value(), 0) << width;
        EXPECT_EQ(shown->value(), area->verticalScrollBar()->value());
        // The other direction: moving the shown bar has to move the page.
        shown->setValue(0);
        EXPECT_EQ(area->verticalScrollBar()->value(), 0) << "dragging the shown bar scrolls the page";
    }
}
