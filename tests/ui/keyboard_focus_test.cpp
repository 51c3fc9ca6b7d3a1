#include "shared/widgets/color_dots.h"
#include "shared/widgets/theme_colors.h"
#include "ui/support/app_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace vovavev;
using vovavev::test::AppFixture;

namespace {

TEST(KeyboardAndFocus, ComingBackToASectionGivesTheFocusBackToTheHalfFilledForm) {
    AppFixture app;
    app.useThisDevice();
    app.click("nav-transactions");
    app.push("/transactions/new");
    ASSERT_TRUE(app.waitFor([&] { return QApplication::focusWidget() == app.find("operation-amount"); }));
    test::typeInto(QApplication::focusWidget(), "12");
    app.click("operation-description");
    test::typeInto(QApplication::focusWidget(), "Ча");

    app.click("nav-home");
    app.click("nav-transactions");
    EXPECT_EQ(app.location(), "/transactions/new");
    ASSERT_TRUE(
        app.waitFor([&] { return QApplication::focusWidget() == app.find("operation-description"); }));
    // Typing goes on where it stopped, without a click.
    test::typeInto(QApplication::focusWidget(), "й");
    EXPECT_EQ(app.text("operation-description"), "Чай");
    EXPECT_EQ(app.text("operation-amount"), "12");
    // And Ctrl+Enter reaches the form (still refused: no account or category chosen).
    app.key(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(app.location(), "/transactions/new");
}

// The account and category forms: the name has the focus at once, Ctrl+Enter saves and goes back to the
// list; Escape with a typed name asks first, and leaving keeps nothing.
TEST(KeyboardAndFocus, FormsStartInTheNameSaveOnCtrlEnterAndEscapeAsksBeforeGoingBack) {
    const struct {
        const char* list;
        const char* form;
        const char* nameKey;
    } forms[] = {{"/more/accounts", "/more/accounts/new", "account-name"},
                 {"/more/catalog", "/more/catalog/new", "category-name"}};
    for (const auto& f : forms) {
        SCOPED_TRACE(f.form);
        AppFixture app;
        app.useThisDevice();
        app.go(f.list);
        app.push(f.form);
        ASSERT_TRUE(app.waitFor([&] { return QApplication::focusWidget() == app.find(f.nameKey); }));
        // Untouched, Escape leaves at once.
        app.key(Qt::Key_Escape);
        ASSERT_EQ(app.location(), f.list);

        app.push(f.form);
        ASSERT_TRUE(app.waitFor([&] { return QApplication::focusWidget() == app.find(f.nameKey); }));
        test::typeInto(QApplication::focusWidget(), "Escape test");
        app.key(Qt::Key_Escape);
        ASSERT_TRUE(app.isShown("leave-form-dialog"));
        app.click("leave-form-confirm");
        ASSERT_EQ(app.location(), f.list);
        EXPECT_FALSE(app.showsText("Escape test"));

        app.push(f.form);
        ASSERT_TRUE(app.waitFor([&] { return QApplication::focusWidget() == app.find(f.nameKey); }));
        test::typeInto(QApplication::focusWidget(), "Keyboard");
        app.key(Qt::Key_Return, Qt::ControlModifier);
        EXPECT_TRUE(app.waitFor([&] { return app.location() == f.list && app.showsText("Keyboard"); }))
            << app.location().toStdString();
    }
}

// Escape closes the innermost thing open over a form - a drop-down's list, a field's menu, the date
// picker, the question itself - and nothing else; the typed text stays. On the form with changes it asks.
TEST(KeyboardAndFocus, EscapeClosesOnlyWhatIsOpenAndAFormWithChangesAsksBeforeLeaving) {
    AppFixture app;
    app.useThisDevice();
    app.click("nav-transactions");
    app.key(Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(app.waitFor([&] { return QApplication::focusWidget() == app.find("operation-amount"); }));
    test::typeInto(QApplication::focusWidget(), "77");
    app.settle();
    const QString form = app.location();

    const auto stillThere = [&](const char* step) {
        SCOPED_TRACE(step);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_EQ(app.location(), form);
        EXPECT_EQ(app.text("operation-amount"), "77");
    };

    // The bank drop-down, reached by Tab and opened from the keyboard.
    app.key(Qt::Key_Tab);
    app.key(Qt::Key_Tab);
    auto* bank = qobject_cast<QComboBox*>(QApplication::focusWidget());
    ASSERT_NE(bank, nullptr) << QApplication::focusWidget()->objectName().toStdString();
    app.key(Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(app.waitFor([&] { return QApplication::activePopupWidget() != nullptr; }));
    app.key(Qt::Key_Escape);
    stillThere("drop-down");
    EXPECT_EQ(QApplication::focusWidget(), bank);

    // A field's own menu, opened with the menu key.
    QWidget* description = app.get("operation-description");
    description->setFocus(Qt::TabFocusReason);
    test::typeInto(description, "Чай");
    // As the menu key asks for it.
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, description->rect().center(),
                              description->mapToGlobal(description->rect().center()));
    QApplication::sendEvent(description, &menuKey);
    ASSERT_TRUE(app.waitFor([&] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }));
    app.key(Qt::Key_Escape);
    stillThere("menu");
    EXPECT_EQ(app.text("operation-description"), "Чай");

    // Escape on the form asks; Escape on the question closes the question only.
    app.key(Qt::Key_Escape);
    ASSERT_TRUE(app.isShown("leave-form-dialog"));
    app.key(Qt::Key_Escape);
    app.settle();
    EXPECT_FALSE(app.isShown("leave-form-dialog"));
    stillThere("question");
    EXPECT_EQ(app.text("operation-description"), "Чай");

    app.key(Qt::Key_Escape);
    app.click("leave-form-confirm");
    EXPECT_EQ(app.location(), "/transactions");
    EXPECT_FALSE(app.showsText("Чай"));
}

TEST(KeyboardAndFocus, EscapeOnTheDatePickerClosesThePickerOnly) {
    AppFixture app;
    app.useThisDevice();
    app.go("/plan");
    app.click("plan-add");
    test::typeInto(QApplication::focusWidget(), "Полить цветы");
    app.click("task-repeat");
    app.get("task-end")->setFocus(Qt::TabFocusReason);
    app.key(Qt::Key_Return);
    ASSERT_TRUE(app.waitFor([&] { return app.isShown("calendar-day-picker-ok"); }));
    app.key(Qt::Key_Escape);
    EXPECT_FALSE(app.isShown("calendar-day-picker-ok"));
    EXPECT_NE(app.location(), "/plan");
    EXPECT_EQ(app.text("task-title"), "Полить цветы");
    // The typed title is a change: Escape asks, and "Отмена" keeps the form.
    app.key(Qt::Key_Escape);
    ASSERT_TRUE(app.isShown("leave-form-dialog"));
    app.click("leave-form-cancel");
    EXPECT_NE(app.location(), "/plan");
    EXPECT_EQ(app.text("task-title"), "Полить цветы");
    // So does the back arrow.
    app.click("page-back");
    ASSERT_TRUE(app.isShown("leave-form-dialog"));
    app.click("leave-form-cancel");
    EXPECT_EQ(app.text("task-title"), "Полить цветы");
    app.click("page-back");
    app.click("leave-form-confirm");
    EXPECT_EQ(app.location(), "/plan");
}

// A form opened the way a person opens it, with a mouse click on its button, takes the typing at once:
// the letters go into the first field and a space does not press the back arrow.
TEST(KeyboardAndFocus, FormsOpenedByAClickTakeTheTypingAtOnce) {
    const struct {
        const char* list;
        const char* button;
        const char* field;
    } forms[] = {{"/plan", "plan-add", "task-title"},
                 {"/more/catalog", "catalog-add", "category-name"},
                 {"/more/accounts", "accounts-add", "account-name"},
                 {"/plan", "plan-add-payment", "payment-title"}};
    for (const auto& f : forms) {
        SCOPED_TRACE(f.button);
        AppFixture app;
        app.useThisDevice();
        app.go(f.list);
        app.click(f.button);
        ASSERT_NE(app.location(), f.list);
        const QString form = app.location();
        test::typeInto(QApplication::focusWidget(), "Полить цветы");
        app.settle();
        EXPECT_EQ(app.location(), form) << "the space went to the back arrow";
        EXPECT_EQ(app.text(f.field), "Полить цветы");
    }
}

// Ctrl+Enter saves from a date field too; the plain Return there still opens the calendar.
TEST(KeyboardAndFocus, CtrlEnterOnADateFieldSavesTheForm) {
    AppFixture app;
    app.useThisDevice();
    app.go("/plan");
    app.click("plan-add");
    test::typeInto(QApplication::focusWidget(), "Полить цветы");
    app.click("task-repeat");
    QWidget* end = app.get("task-end");
    ASSERT_TRUE(end);
    end->setFocus(Qt::TabFocusReason);
    app.key(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(app.waitFor([&] { return app.location() == "/plan"; })) << app.location().toStdString();
    EXPECT_FALSE(app.find("calendar-day-picker-ok")) << "no calendar opened";
    EXPECT_TRUE(app.waitFor([&] { return app.showsText("Полить цветы"); }));

    app.click("plan-add");
    app.click("task-repeat");
    app.get("task-end")->setFocus(Qt::TabFocusReason);
    app.key(Qt::Key_Return);
    EXPECT_TRUE(app.waitFor([&] { return app.isShown("calendar-day-picker-ok"); }));
    app.key(Qt::Key_Escape);
}

// Tab on the home page goes through the currency cards first, then the buttons under them, and every
// stop shows where it is; Return presses what has the focus.
TEST(KeyboardAndFocus, TabFollowsTheHomePageAndReturnPressesTheFocusedStop) {
    AppFixture app;
    app.useThisDevice();
    ASSERT_TRUE(app.waitFor([&] { return app.isShown("home-currency-RUB"); }));
    QWidget* page = app.currentPage();
    QWidget* start = app.get("nav-home");
    start->setFocus(Qt::TabFocusReason);
    QStringList stops;
    for (int i = 0; i < 8; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        app.settle();
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus);
        if (!page->isAncestorOf(focus))
            break;
        EXPECT_TRUE(focus->isVisible() && focus->width() > 0) << "a stop that shows nothing";
        stops << focus->objectName();
    }
    EXPECT_EQ(stops, (QStringList{"home-currency-RUB", "home-expense", "home-income", "home-transfer"}));

    app.get("home-income")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(app.waitFor([&] { return app.location() == "/transactions/new?type=income"; }))
        << app.location().toStdString();
}

// A question opened from a card's menu, from the keyboard: once it is answered the keyboard is on the
// menu's button again.
TEST(KeyboardAndFocus, AfterADialogTheKeyboardIsBackOnTheControlThatOpenedIt) {
    AppFixture app;
    app.useThisDevice();
    app.go("/more/accounts");
    QToolButton* actions = nullptr;
    ASSERT_TRUE(app.waitFor([&] {
        for (auto* button : app.currentPage()->findChildren<QToolButton*>())
            if (button->objectName().startsWith("actions-") && button->isVisible())
                actions = button;
        return actions != nullptr;
    }));
    for (const int answer : {Qt::Key_Escape, Qt::Key_Return}) {
        SCOPED_TRACE(answer);
        actions->setFocus(Qt::TabFocusReason);
        // The menu runs its own loop: its keys are pressed from inside it. "Удалить" is the last entry.
        bool menuShown = false;
        QTimer::singleShot(0, &app.window(), [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            menuShown = menu != nullptr;
            if (!menu)
                return;
            QTest::keyClick(menu, Qt::Key_Up);
            QTest::keyClick(menu, Qt::Key_Return);
        });
        app.key(Qt::Key_Space);
        ASSERT_TRUE(menuShown);
        ASSERT_TRUE(app.waitFor([&] { return app.isShown("account-delete-dialog"); }));
        // Return on the focused "Отмена" answers as Escape does.
        app.key(answer);
        ASSERT_TRUE(app.waitFor([&] { return !app.isShown("account-delete-dialog"); }));
        EXPECT_TRUE(app.waitFor([&] { return QApplication::focusWidget() == actions; }))
            << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString()
                                            : std::string("nothing"));
    }
}

// The control that has the keyboard stands in a ring of the primary colour, the section bar's buttons,
// segments, dots and chips included, in light and in dark; a mouse click shows none.
TEST(KeyboardAndFocus, TheKeyboardsControlShowsARingInBothThemes) {
    AppFixture app;
    app.useThisDevice();
    const auto ringColourAt = [&](QWidget* control) -> std::optional<QColor> {
        app.settle();
        auto* ring = app.find("focus-ring");
        if (!ring || !ring->isVisible())
            return std::nullopt;
        const QRect around(ring->mapTo(&app.window(), QPoint()), ring->size());
        const QRect controlArea(control->mapTo(&app.window(), QPoint()), control->size());
        EXPECT_TRUE(around.contains(controlArea.center()) && around.width() >= controlArea.width());
        return app.screenshot().pixelColor(around.left() + 1, around.center().y());
    };
    for (const char* theme : {"settings-theme-light", "settings-theme-dark"}) {
        SCOPED_TRACE(theme);
        app.go("/more/settings");
        app.click(theme);
        // The old picture fades out over the new one first.
        ASSERT_TRUE(app.waitFor([&] { return !app.isShown("theme-fade"); }));
        const QColor primary = currentColorScheme().primary;
        for (const char* key : {"nav-home", "nav-more"}) {
            app.get(key)->setFocus(Qt::TabFocusReason);
            const auto colour = ringColourAt(app.get(key));
            ASSERT_TRUE(colour) << key;
            EXPECT_LT(std::abs(colour->red() - primary.red()) + std::abs(colour->green() - primary.green()) +
                          std::abs(colour->blue() - primary.blue()),
                      60)
                << key << " " << colour->name().toStdString() << " for " << primary.name().toStdString();
        }
        for (const auto& [form, prefix] : {std::pair{"/more/accounts/new", "account-color-"},
                                           std::pair{"/transactions/new", "operation-type-"}}) {
            app.push(form);
            const auto controls = [&, prefix = QString(prefix)] {
                QList<QWidget*> found;
                for (QWidget* control : app.currentPage()->findChildren<QWidget*>())
                    if (control->isVisible() && control->objectName().startsWith(prefix))
                        found << control;
                return found;
            };
            ASSERT_TRUE(app.waitFor([&] { return !controls().isEmpty(); })) << form;
            for (QWidget* control : controls()) {
                control->setFocus(Qt::TabFocusReason);
                EXPECT_TRUE(ringColourAt(control)) << control->objectName().toStdString();
            }
            app.router().pop();
        }
        app.click("nav-home");
        EXPECT_FALSE(app.isShown("focus-ring")) << "a click shows no ring";
    }
}

// The colour dots, the icon chips and the segments of a switch are one Tab stop each, at the chosen
// one; the arrows move inside without choosing, Space and Enter choose, and each keeps its name.
TEST(KeyboardAndFocus, AGroupOfChoicesIsOneTabStopWithTheArrowsInside) {
    AppFixture app;
    app.useThisDevice();
    const auto stopsFrom = [&](const QString& first) {
        QStringList stops;
        app.get(first)->setFocus(Qt::TabFocusReason);
        for (int i = 0; i < 60; ++i) {
            app.key(Qt::Key_Tab);
            QWidget* focus = QApplication::focusWidget();
            if (!focus || !app.currentPage()->isAncestorOf(focus) || focus->objectName() == first)
                break;
            stops << focus->objectName();
        }
        return stops;
    };
    const auto countOf = [](const QStringList& stops, const QString& prefix) {
        return std::count_if(stops.begin(), stops.end(),
                             [&](const QString& s) { return s.startsWith(prefix); });
    };

    app.go("/more/catalog");
    app.push("/more/catalog/new");
    ASSERT_TRUE(app.waitFor([&] { return QApplication::focusWidget() == app.find("category-name"); }));
    const QStringList stops = stopsFrom("category-name");
    EXPECT_EQ(countOf(stops, "category-color-"), 1) << stops.join(' ').toStdString();
    EXPECT_EQ(countOf(stops, "category-icon-"), 1) << stops.join(' ').toStdString();
    EXPECT_TRUE(stops.contains("category-icon-tag")) << "the stop is the chosen chip";

    auto* dots = app.currentPage()->findChild<ColorDots*>();
    ASSERT_NE(dots, nullptr);
    const QList<ColorDot*> row = dots->dots();
    const QString chosen = dots->color();
    const qsizetype at =
        std::find_if(row.begin(), row.end(), [&](ColorDot* d) { return d->colorKey() == chosen; }) -
        row.begin();
    ASSERT_LT(at, row.size());
    row[at]->setFocus(Qt::TabFocusReason);
    app.key(Qt::Key_Right);
    ColorDot* next = row[(at + 1) % row.size()];
    EXPECT_EQ(QApplication::focusWidget(), next);
    EXPECT_EQ(dots->color(), chosen) << "an arrow moves, it does not choose";
    app.key(Qt::Key_Space);
    EXPECT_EQ(dots->color(), next->colorKey());
    app.key(Qt::Key_End);
    EXPECT_EQ(QApplication::focusWidget(), row.last());
    app.key(Qt::Key_Right);
    EXPECT_EQ(QApplication::focusWidget(), row.first()) << "the arrows go round";
    app.key(Qt::Key_Return);
    EXPECT_TRUE(app.waitFor([&] { return dots->color() == row.first()->colorKey(); }));
    for (ColorDot* dot : row)
        EXPECT_FALSE(dot->accessibleName().isEmpty());
    // Now the chosen dot is where Tab comes in.
    EXPECT_EQ(countOf(stopsFrom("category-name"), row.first()->objectName()), 1);

    auto* icons = app.get("category-icon-tag")->parentWidget();
    app.get("category-icon-tag")->setFocus(Qt::TabFocusReason);
    app.key(Qt::Key_Left);
    QWidget* chip = QApplication::focusWidget();
    ASSERT_TRUE(chip && chip != app.get("category-icon-tag") && chip->parentWidget() == icons);
    app.key(Qt::Key_Return);
    EXPECT_TRUE(app.waitFor([&] { return qobject_cast<QAbstractButton*>(chip)->isChecked(); }));
    EXPECT_FALSE(app.get<QAbstractButton>("category-icon-tag")->isChecked());

    // The switch of the operation form: Tab meets one segment, the chosen one.
    app.go("/transactions");
    app.push("/transactions/new");
    ASSERT_TRUE(app.waitFor([&] { return QApplication::focusWidget() == app.find("operation-amount"); }));
    app.key(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), app.get("operation-type-expense"));
    const QStringList form = stopsFrom("operation-type-expense");
    EXPECT_EQ(countOf(form, "operation-type-"), 0) << form.join(' ').toStdString();
    app.get("operation-type-expense")->setFocus(Qt::TabFocusReason);
    app.key(Qt::Key_Right);
    EXPECT_EQ(QApplication::focusWidget(), app.get("operation-type-income"));
    app.key(Qt::Key_Return);
    EXPECT_TRUE(app.waitFor([&] { return app.get<QAbstractButton>("operation-type-income")->isChecked(); }));
}

// Escape on a page pushed over a list goes back; on the first page of a section it does nothing.
TEST(KeyboardAndFocus, EscapeGoesBackFromAPushedPageOnly) {
    AppFixture app;
    app.useThisDevice();
    app.go("/more");
    app.push("/more/settings");
    app.key(Qt::Key_Escape);
    EXPECT_EQ(app.location(), "/more");
    app.key(Qt::Key_Escape);
    EXPECT_EQ(app.location(), "/more");
}

} // namespace
