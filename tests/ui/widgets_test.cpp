/*
 * Drives the widgets with simulated mouse, key and wheel input and checks the resulting text,
 * signals, geometry and painted pixels. Single widgets mostly sit in a Host window, which shows
 * itself first and lets events settle after each addition; the snack bar and wheel tests run
 * inside an AppFixture instead. Signals are collected into local lists, so a test can check that a
 * change was reported exactly once or not at all. The clipboard and the application-wide theme
 * outlive a single widget: ThemeOnApp puts the theme back when it goes out of scope, so widgets
 * drawn under it must be created after it.
 */
#include "core/clock.h"
#include "shared/widgets/calendar_day_field.h"
#include "shared/widgets/chips.h"
#include "shared/widgets/page_bar.h"
#include "shared/widgets/page_frame.h"
#include "shared/widgets/snack_bar.h"
#include "shared/widgets/theme_colors.h"
#include "shared/widgets/typed_line_edit.h"
#include "ui/support/app_fixture.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStyleOptionButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace vovavev;

namespace {

// A small window to put one widget in.
struct Host {
    // Must stay declared before the column, whose initialiser installs the layout on this already
    // built window.
    QWidget window;
    QVBoxLayout* column = new QVBoxLayout(&window);
    Host() {
        window.resize(480, 320);
        window.show();
        // A fatal ASSERT cannot be used in a constructor, so a window that never appears is
        // recorded as a failure and the test goes on.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // The layout reparents the widget to the window, so the Host deletes it and the returned
    // pointer is good only while the Host lives. Returning W* rather than QWidget* lets the caller
    // create and keep the widget in one expression.
    template <typename W> W* add(W* widget) {
        column->addWidget(widget);
        test::waitForQuiet();
        return widget;
    }
};

using Spy = QList<std::optional<QString>>;

// Searches the labels at any depth and needs the whole text to match. A label that exists but is
// hidden does not count, which is how the tests tell a hint or error that has gone from one still
// on screen.
bool showsText(const QWidget* parent, const QString& text) {
    const auto labels = parent->findChildren<QLabel*>();
    return std::any_of(labels.begin(), labels.end(),
                       [&](QLabel* l) { return l->isVisible() && l->text() == text; });
}

} // namespace

TEST(CalendarDayField, ShowsItsDayOrItsHintAndClearsWithoutOpeningThePicker) {
    Host host;
    auto* field = host.add(new CalendarDayField("Дата погашения", "account-maturity"));
    field->setHintText("22.10.2026");
    field->setClearable(true);
    Spy changes;
    QObject::connect(field, &CalendarDayField::dayChanged,
                     [&](const std::optional<QString>& day) { changes << day; });

    auto* shown = field->findChild<QLabel*>("account-maturity-shown");
    auto* clear = field->findChild<QToolButton*>("account-maturity-clear");
    // findChild gives null when no child has that name, so the test stops here instead of
    // dereferencing it below.
    ASSERT_TRUE(shown && clear);
    EXPECT_EQ(field->objectName(), "account-maturity");
    EXPECT_EQ(shown->text(), "");
    EXPECT_FALSE(clear->isVisible()) << "nothing to clear";
    EXPECT_TRUE(showsText(field, "22.10.2026"));

    // Values go in and out as year-month-day text, while the label shows day.month.year:
    // 2024-03-09 appears as 09.03.2024.
    field->setValue(QString("2024-03-09"));
    EXPECT_EQ(shown->text(), "09.03.2024");
    EXPECT_TRUE(clear->isVisible());
    EXPECT_EQ(clear->toolTip(), "Отмена");
    EXPECT_FALSE(showsText(field, "22.10.2026"));
    EXPECT_TRUE(changes.isEmpty()) << "setting the value is not a change by the user";

    // A click on the field itself opens the picker, so the null picker checked below shows that
    // this click stayed with the clear button. The list must hold exactly one entry, an empty
    // optional, meaning the day was removed.
    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_EQ(changes, Spy{std::nullopt});
    EXPECT_EQ(field->value(), std::nullopt);
    EXPECT_EQ(field->picker(), nullptr);
    EXPECT_FALSE(clear->isVisible());

    field->setErrorText(QString("Дата раньше открытия"));
    EXPECT_TRUE(showsText(field, "Дата раньше открытия"));
    field->setErrorText(std::nullopt);
    EXPECT_FALSE(showsText(field, "Дата раньше открытия"));
}

TEST(CalendarDayField, PicksADayInTheRussianCalendarTitledWithTheLabel) {
    Host host;
    // A fixed today makes the starting day of an empty field predictable whatever the date on the
    // machine running the test.
    FixedClock clock(QDateTime(QDate(2031, 7, 14), QTime(9, 0)));
    auto* field = host.add(new CalendarDayField("Дата", "operation-day"));
    field->setClock(&clock);
    Spy changes;
    QObject::connect(field, &CalendarDayField::dayChanged,
                     [&](const std::optional<QString>& day) { changes << day; });

    QTest::mouseClick(field, Qt::LeftButton, {}, field->rect().center());
    CalendarDayPicker* picker = field->picker();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->windowTitle(), "Дата");
    EXPECT_EQ(picker->calendar()->minimumDate(), QDate(2000, 1, 1));
    EXPECT_EQ(picker->calendar()->maximumDate(), QDate(2100, 12, 31));
    EXPECT_EQ(picker->calendar()->locale().language(), QLocale::Russian);
    EXPECT_EQ(picker->selectedDate(), QDate(2031, 7, 14)) << "an empty field starts at today";

    // Selecting in the calendar is only a proposal; the field takes the day and emits dayChanged
    // once OK is clicked.
    picker->calendar()->setSelectedDate(QDate(2031, 7, 2));
    QTest::mouseClick(picker->findChild<QPushButton*>("calendar-day-picker-ok"), Qt::LeftButton);
    test::waitForQuiet();
    EXPECT_EQ(changes, Spy{QString("2031-07-02")});
    EXPECT_EQ(field->findChild<QLabel*>("operation-day-shown")->text(), "02.07.2031");

    // Dismissed: nothing changes. Reopened: it starts at the field's day.
    changes.clear();
    picker = field->openPicker();
    EXPECT_EQ(picker->selectedDate(), QDate(2031, 7, 2));
    picker->calendar()->setSelectedDate(QDate(2031, 8, 1));
    picker->reject();
    test::waitForQuiet();
    EXPECT_TRUE(changes.isEmpty());
    EXPECT_EQ(field->value(), "2031-07-02");
}

TEST(TypingFilters, RefuseOrTidyEveryEditAndPutTheCaretAtTheEnd) {
    struct Case {
        QString name;
        std::function<void(QLineEdit*)> attach;
        QString typed;
        QString shown;
    };
    // Each row gives the typed text and what must be left of it. In the row 12,345x, the 5 would
    // be a third decimal, the x is no digit and the last comma is a second one, so 12,34 remains.
    // For the rate 1015, the text 101 exceeds 100 and is refused, then 105 is refused too, leaving
    // 10. The code filter keeps the first six digits and skips the separators.
    const QList<Case> cases = {
        {"money minus", attachMoneyInputFormatter, "-", "−"},
        {"money second minus", attachMoneyInputFormatter, "--5", "−5"},
        {"money grouping", attachMoneyInputFormatter, "7654321,5", "7 654 321,5"},
        {"money trailing comma", attachMoneyInputFormatter, "12.", "12,"},
        {"money third decimal and second comma", attachMoneyInputFormatter, "1,2,34", "1,23"},
        {"money letters", attachMoneyInputFormatter, "1a2", "12"},
        {"money refusals in a row", attachMoneyInputFormatter, "12,345x,", "12,34"},
        {"rate above 100", attachRateInputFormatter, "1015", "10"},
        {"rate 100 with a fraction", attachRateInputFormatter, "100,5", "100,"},
        {"login", attachLoginInputFormatter, "User_01x Ёж", "user01x"},
        {"e-mail", attachEmailInputFormatter, " Me@Mail.RU ", "me@mail.ru"},
        {"code", attachCodeInputFormatter, "90-21 47 38 55", "902147"},
    };
    for (const Case& c : cases) {
        // A fresh window and edit for each row, so neither text nor an earlier filter carries
        // over.
        Host host;
        auto* edit = host.add(new QLineEdit);
        c.attach(edit);
        edit->setFocus();
        test::typeInto(edit, c.typed);
        EXPECT_EQ(edit->text(), c.shown) << c.name.toStdString();
        // Tidying can change the length, so the caret is compared with the shown text: 7654321,5
        // is 9 characters typed but 11 once grouped, and the caret belongs at 11.
        EXPECT_EQ(edit->cursorPosition(), c.shown.size()) << c.name.toStdString();
    }
}

TEST(TypingFilters, FilterPastedTextAndLeaveTextSetByTheProgram) {
    Host host;
    auto* edit = host.add(new QLineEdit);
    attachMoneyInputFormatter(edit);
    edit->setFocus();
    // Overwrites the clipboard shared by the whole application. The currency sign and the space
    // before it have to be dropped by the paste.
    QGuiApplication::clipboard()->setText("1 234,5 ₽");
    QTest::keySequence(edit, QKeySequence::Paste);
    EXPECT_EQ(edit->text(), "1 234,5");

    // Text set by the program arrives already formatted with two decimals, and the filter has to
    // leave it as it is.
    edit->setText("1 234,50");
    QTest::keyClick(edit, Qt::Key_End);
    test::typeInto(edit, "9");
    EXPECT_EQ(edit->text(), "1 234,50") << "a third decimal is refused; the text set before stays";
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(edit->text(), "1 234,5");
}

TEST(PageBar, EnablesOnlyThePagesThatExistAndAsksForTheNeighbours) {
    Host host;
    auto* bar = host.add(new PageBar);
    QList<int> asked;
    QObject::connect(bar, &PageBar::pageRequested, [&](int page) { asked << page; });

    // Pages count from 0 and the last argument is the total number of rows. With 50 rows to a
    // page, 50 rows fill page 0 and leave no next page, while a 51st row creates page 1.
    bar->setPage("1–50 из 50", 0, 50);
    EXPECT_FALSE(bar->previousButton()->isEnabled());
    EXPECT_FALSE(bar->nextButton()->isEnabled());
    bar->setPage("1–50 из 51", 0, 51);
    EXPECT_FALSE(bar->previousButton()->isEnabled());
    EXPECT_TRUE(bar->nextButton()->isEnabled());
    QTest::mouseClick(bar->nextButton(), Qt::LeftButton);
    // The test plays the owner of the bar here, answering the request for page 1 by setting that
    // page. The signal carries the page wanted, so the two clicks report 1 and then 0.
    bar->setPage("51–51 из 51", 1, 51);
    EXPECT_TRUE(bar->previousButton()->isEnabled());
    EXPECT_FALSE(bar->nextButton()->isEnabled());
    QTest::mouseClick(bar->previousButton(), Qt::LeftButton);
    EXPECT_EQ(asked, QList<int>({1, 0}));
    EXPECT_EQ(bar->previousButton()->text(), "Назад");
    EXPECT_EQ(bar->nextButton()->text(), "Дальше");
}

TEST(ChoiceChips, KeepOneChoiceAndCanAllowNone) {
    Host host;
    auto* chips = host.add(new ChoiceChips);
    ChoiceChip* food = chips->addChip("category-food", "Продукты", "food");
    ChoiceChip* taxi = chips->addChip("category-taxi", "Такси", "taxi");
    QList<QVariant> changes;
    QObject::connect(chips, &ChoiceChips::selectionChanged, [&](const QVariant& v) { changes << v; });

    QTest::mouseClick(food, Qt::LeftButton);
    QTest::mouseClick(taxi, Qt::LeftButton);
    // Clicking the chosen chip again must neither clear it nor emit: three clicks leave only two
    // entries in the list.
    QTest::mouseClick(taxi, Qt::LeftButton);
    EXPECT_EQ(chips->selection(), "taxi");
    EXPECT_FALSE(food->isChecked());
    EXPECT_TRUE(taxi->isChecked());
    EXPECT_EQ(changes, QList<QVariant>({"food", "taxi"}));

    chips->setAllowsNone(true);
    // With none allowed, the same repeated click clears the choice, and the selection becomes an
    // invalid QVariant.
    QTest::mouseClick(taxi, Qt::LeftButton);
    EXPECT_FALSE(chips->selection().isValid());
    EXPECT_FALSE(taxi->isChecked());
}

TEST(PageFrame, CentresItsColumnAtMost720Wide) {
    // At 1000 the column stops at 720 and the remaining 280 is split evenly, giving a left edge of
    // 140. At 600 the limit is not reached, so the column fills the width from 0.
    for (const auto& [width, column, left] : {std::tuple{1000, 720, 140}, std::tuple{600, 600, 0}}) {
        QWidget window;
        auto* frame = new PageFrame;
        (new QVBoxLayout(&window))->addWidget(frame);
        // The layout's default margins would narrow the frame and shift the expected numbers.
        window.layout()->setContentsMargins(0, 0, 0, 0);
        window.resize(width, 400);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_EQ(frame->content()->geometry(), QRect(left, 0, column, 400)) << width;
    }
}

TEST(SnackBar, TheWindowKeepsTheLastMessage) {
    test::AppFixture app;
    app.useThisDevice();
    showSnackBar(app.currentPage(), "Операция сохранена");
    // Sent straight after the first, so the newer message has to replace the older one rather than
    // wait behind it.
    showSnackBar(app.currentPage(), "Операция удалена");
    EXPECT_EQ(app.lastSnackMessage(), "Операция удалена");
    EXPECT_EQ(app.window().snackBar().shownMessage(), "Операция удалена");
}

namespace {

// One notch of the wheel turned towards the user, over the middle of the widget.
void turnWheel(QWidget* widget) {
    const QPointF middle = QRectF(widget->rect()).center();
    // The turn is given as an angle, in eighths of a degree, where 120 is one usual notch and a
    // negative value points towards the user. The pixel delta stays empty.
    QWheelEvent wheel(middle, widget->mapToGlobal(middle), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &wheel);
    test::waitForQuiet();
}

TEST(WheelGuard, DropDownsAndSpinBoxesTakeTheWheelOnlyWithTheFocus) {
    test::AppFixture app;
    app.useThisDevice();
    app.go("/more/accounts");
    app.click("accounts-add");
    auto* currency = app.get<QComboBox>("account-currency");
    ASSERT_TRUE(currency);
    auto* spin = new QSpinBox(app.currentPage());
    // The value starts at 0, so the range has to reach below it. With the default minimum of 0 a
    // downward turn could change nothing, and the check would pass even if the spin box took the
    // wheel.
    spin->setRange(-10, 10);
    spin->show();

    for (QWidget* widget : std::initializer_list<QWidget*>{currency, spin}) {
        SCOPED_TRACE(widget->metaObject()->className());
        // A turn of the wheel must not give them the focus before it reaches them.
        EXPECT_EQ(widget->focusPolicy(), Qt::StrongFocus);
        // Moves the focus to another field, so neither widget under test holds it when the wheel
        // turns.
        app.get("account-name")->setFocus();
        // Reading the state by property name lets one loop serve both types: the index for a
        // drop-down, the value for the spin box.
        const QVariant before = widget->property(qobject_cast<QComboBox*>(widget) ? "currentIndex" : "value");
        turnWheel(widget);
        EXPECT_EQ(widget->property(qobject_cast<QComboBox*>(widget) ? "currentIndex" : "value"), before);
    }
    EXPECT_EQ(currency->currentData().toString(), "RUB");

    currency->setFocus();
    // The same turn now moves the choice from index 0 to 1, which also proves that the event does
    // reach the drop-down and that the unchanged index above was a refusal.
    turnWheel(currency);
    EXPECT_EQ(currency->currentIndex(), 1) << "with the focus the wheel chooses";
}

} // namespace

namespace {

// The theme of one brightness on the whole application while it lives, as the window sets it.
struct ThemeOnApp {
    // The default member initialisers run before this body, so the old style sheet, palette and
    // colour scheme are already saved when the new ones are set. Only the scheme member holds the
    // new theme, for tests to compare colours with.
    explicit ThemeOnApp(Brightness brightness) : scheme(buildTheme(brightness).scheme) {
        const AppTheme theme = buildTheme(brightness);
        setCurrentColorScheme(theme.scheme);
        QApplication::setPalette(theme.palette);
        qApp->setStyleSheet(theme.styleSheet);
    }
    // Restores in the reverse order of the constructor.
    ~ThemeOnApp() {
        qApp->setStyleSheet(styleSheet);
        QApplication::setPalette(palette);
        setCurrentColorScheme(previous);
    }
    ColorScheme scheme;
    QString styleSheet = qApp->styleSheet();
    QPalette palette = QApplication::palette();
    ColorScheme previous = currentColorScheme();
};

// The check box's indicator as the window draws it, over the page colour.
QImage indicatorImage(QCheckBox* box, QStyle::State state, const QColor& page) {
    QStyleOptionButton option;
    option.initFrom(box);
    // Replaces the state taken from the widget, so a caller gets a disabled look simply by leaving
    // out State_Enabled, without touching the box itself.
    option.state = state;
    option.rect = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    QImage image(option.rect.size(), QImage::Format_ARGB32);
    // Pixels the style leaves unpainted keep the page colour, which lets a test count them as
    // empty.
    image.fill(page);
    // The image is only as large as the indicator, so the rectangle moves to the origin; at its
    // place within the widget it could be drawn partly outside.
    option.rect.moveTo(0, 0);
    QPainter painter(&image);
    box->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter, box);
    return image;
}

// How many pixels of the area are (nearly) of that colour.
int pixelsOf(const QImage& image, const QRect& area, const QColor& color) {
    int count = 0;
    // QRect's bottom and right are the last row and column inside the area, hence the inclusive
    // comparisons.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // The differences of the three channels are added up and must stay below 30: 9 off in
            // each gives 27 and counts, 10 off in each gives 30 and does not. This tolerates
            // slight blending at smooth edges.
            if (std::abs(pixel.red() - color.red()) + std::abs(pixel.green() - color.green()) +
                    std::abs(pixel.blue() - color.blue()) <
                30)
                ++count;
        }
    return count;
}

} // namespace

TEST(CheckBox, ATickedBoxShowsItsTickAndFocusAndDisabledStatesLookApart) {
    for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
        SCOPED_TRACE(brightness == Brightness::light ? "light" : "dark");
        // Declared before the Host, so the box is destroyed before the previous theme returns.
        ThemeOnApp theme(brightness);
        const ColorScheme& c = theme.scheme;
        Host host;
        auto* box = host.add(new QCheckBox(QStringLiteral("Повторять")));
        const QStyle::State enabled = QStyle::State_Enabled;
        const QImage off = indicatorImage(box, enabled | QStyle::State_Off, c.surface);
        const QImage on = indicatorImage(box, enabled | QStyle::State_On, c.surface);
        const QImage focused =
            indicatorImage(box, enabled | QStyle::State_On | QStyle::State_HasFocus, c.surface);
        const QImage disabled = indicatorImage(box, QStyle::State_On, c.surface);
        const QImage disabledOff = indicatorImage(box, QStyle::State_Off, c.surface);

        // The inside of the box (the outline left out).
        const int side = 18;
        // Takes the box as 18 wide and centred in the image, then drops 3 pixels on each side,
        // leaving 12 by 12, or 144 pixels. In an image 24 wide the area would start at (24 - 18) /
        // 2 + 3 = 6.
        const QRect inside((on.width() - side) / 2 + 3, (on.height() - side) / 2 + 3, side - 6, side - 6);
        EXPECT_GT(pixelsOf(on, inside, c.primary), 20) << "filled";
        EXPECT_GT(pixelsOf(on, inside, c.onPrimary), 8) << "a tick in the colour on the fill";
        EXPECT_EQ(pixelsOf(off, inside, c.primary), 0);
        EXPECT_EQ(pixelsOf(off, inside, c.surface), inside.width() * inside.height())
            << "an empty box is empty";

        // The focus ring lies outside the box; the disabled box keeps its tick but loses the colour.
        EXPECT_NE(focused, on);
        // The top three rows of the image, where the ring must add pixels of the primary colour
        // compared with the same ticked box without focus.
        const QRect ringRow(0, 0, on.width(), 3);
        EXPECT_GT(pixelsOf(focused, ringRow, c.primary), pixelsOf(on, ringRow, c.primary));
        EXPECT_NE(disabled, on);
        EXPECT_EQ(pixelsOf(disabled, inside, c.primary), 0);
        // The tick of a disabled box is looked for in the page colour, since its fill is no longer
        // the primary one.
        EXPECT_GT(pixelsOf(disabled, inside, c.surface), 8) << "the tick of a disabled box";
        EXPECT_NE(disabledOff, off);
    }
}
