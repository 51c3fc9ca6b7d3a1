// Pictures of the frame for a person to look at: set VOVAVEV_SCREENSHOTS to a folder to write them.
#include "app/window_size.h"
#include "shared/widgets/calendar_day_field.h"
#include "shared/widgets/cards.h"
#include "shared/widgets/chips.h"
#include "shared/widgets/page_bar.h"
#include "shared/widgets/screen_page.h"
#include "shared/widgets/snack_bar.h"
#include "shared/widgets/text.h"
#include "shared/widgets/text_field.h"
#include "shared/widgets/typed_line_edit.h"
#include "ui/support/app_fixture.h"
#include "ui/support/screenshots.h"

#include <QDir>
#include <QLineEdit>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace vovavev;
using vovavev::test::AppFixture;

namespace {

// Builds one page that shows the shared widgets in several states side by side: a field with a
// helper text, one with an error, a filled and an empty day, enabled buttons and a disabled one.
// The page is returned without a parent, so the caller has to hand it to one. OfTheFrame looks up
// the key gallery-day again to open the picker, so the two strings must stay the same.
QWidget* gallery() {
    auto* page = new ScreenPage(QStringLiteral("Виджеты"));
    page->setBackAction([] {});
    auto* body = page->body();
    body->setSpacing(20);
    body->addWidget(makeText("Заголовок страницы", TextStyle::headlineSmall));
    auto* card = new Card;
    card->body()->setSpacing(12);
    card->body()->addWidget(makeText("Карточка", TextStyle::titleMedium));
    auto* muted = makeText("Пояснение под заголовком, приглушённым цветом.", TextStyle::bodyMedium);
    setMuted(muted);
    card->body()->addWidget(muted);
    auto* chips = new ChoiceChips;
    chips->addChip("chip-1", "Продукты", 1);
    chips->addChip("chip-2", "Транспорт", 2);
    chips->addChip("chip-3", "Кафе и рестораны", 3);
    chips->addChip("chip-4", "Связь", 4);
    chips->setSelection(2);
    card->body()->addWidget(chips);
    body->addWidget(card);

    auto* amount = new TextField("Сумма", "gallery-amount");
    amount->setHintText("0,00");
    attachMoneyInputFormatter(amount->edit());
    amount->setText("7 654,32");
    amount->setHelperText("В валюте счёта");
    body->addWidget(amount);
    auto* login = new TextField("Логин", "gallery-login");
    login->setErrorText("Укажите логин");
    body->addWidget(login);
    auto* day = new CalendarDayField("Дата", "gallery-day");
    day->setValue(QString("2024-03-09"));
    day->setClearable(true);
    body->addWidget(day);
    auto* empty = new CalendarDayField("Дата окончания", "gallery-end");
    empty->setHintText("22.10.2026");
    empty->setDense(true);
    body->addWidget(empty);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(makeButton("Сохранить", ButtonStyle::filled));
    buttons->addWidget(makeButton("Сохранить и ещё", ButtonStyle::tonal));
    buttons->addWidget(makeButton("Отмена", ButtonStyle::outlined));
    auto* disabled = makeButton("Нельзя", ButtonStyle::filled);
    disabled->setEnabled(false);
    buttons->addWidget(disabled);
    buttons->addStretch(1);
    body->addLayout(buttons);

    auto* lines = new Card(nullptr, 0);
    lines->body()->setContentsMargins(4, 6, 4, 6);
    auto* line = new ListLine("Наличные", "12 300,00 ₽", "account_balance_wallet");
    line->setChevron();
    lines->body()->addWidget(line);
    lines->body()->addWidget(new Divider);
    lines->body()->addWidget(new ListLine("Карта", "−1 200,50 ₽", "credit_card"));
    body->addWidget(lines);
    auto* pager = new PageBar;
    // The caption names the second fifty of 120 rows and the page passed with it is 1, so pages
    // count from zero here. A middle page has rows both before and after it.
    pager->setPage("51–100 из 120", 1, 120);
    body->addWidget(pager);
    body->addStretch(1);
    return page;
}

} // namespace

// Walks one app per brightness through the screens and compares nothing: the result is the set of
// images. Each picture depends on the page and window size left by the step before it, so moving a
// step changes the pictures after it.
TEST(Screenshots, OfTheFrame) {
    // Checked before an app is built, so a run without the folder ends here at once.
    if (test::screenshotFolder().isEmpty())
        GTEST_SKIP() << "set VOVAVEV_SCREENSHOTS to a folder to take them";
    for (Brightness brightness : {Brightness::light, Brightness::dark}) {
        const QString suffix = brightness == Brightness::light ? "light" : "dark";
        AppFixture::Options options;
        options.system = brightness;
        // A new fixture for each brightness starts again at the access screen, which is why both
        // access pictures come before useThisDevice().
        AppFixture app(options);
        test::saveScreenshot(app.screenshot(), "access-wide-" + suffix);
        app.resize(600, 760);
        test::saveScreenshot(app.screenshot(), "access-narrow-" + suffix);
        app.resize(1100, 760);
        app.useThisDevice();
        for (const char* path : {"/", "/plan", "/transactions", "/analytics", "/more"}) {
            app.go(path);
            // Slashes become dashes: /plan gives section-plan-wide-light, and the bare / gives
            // section--wide-light with two dashes.
            test::saveScreenshot(app.screenshot(),
                                 "section" + QString(path).replace('/', '-') + "-wide-" + suffix);
        }
        app.go("/more/settings");
        test::saveScreenshot(app.screenshot(), "settings-wide-" + suffix);
        app.resize(600, 900);
        test::saveScreenshot(app.screenshot(), "settings-narrow-" + suffix);
        app.go("/more");
        test::saveScreenshot(app.screenshot(), "more-narrow-" + suffix);
        app.click("shell-menu");
        test::saveScreenshot(app.screenshot(), "menu-narrow-" + suffix);
        // Picking an entry leaves the open menu before the window is widened for the gallery.
        app.click("menu-plan");
        app.resize(1100, 1000);
        app.push("/more/accounts");
        QWidget* widgets = gallery();
        // The gallery is put into the stack that holds the current page. This needs the page's
        // direct parent to be that QStackedWidget; addWidget() then makes the stack the gallery's
        // owner, so nothing here deletes it.
        auto* stack = qobject_cast<QStackedWidget*>(app.currentPage()->parentWidget());
        stack->addWidget(widgets);
        stack->setCurrentWidget(widgets);
        app.settle();
        showSnackBar(widgets, "Операция сохранена");
        app.settle();
        test::saveScreenshot(app.screenshot(), "widgets-" + suffix);
        auto* field = app.find<CalendarDayField>("gallery-day");
        // The picker is grabbed from its own widget, and reject() closes it without taking a day
        // before this round's app is destroyed.
        CalendarDayPicker* picker = field->openPicker();
        app.settle();
        test::saveScreenshot(picker->grab().toImage(), "picker-" + suffix);
        picker->reject();
        app.settle();
    }
}

TEST(Screenshots, AtTheMinimumWidth) {
    if (test::screenshotFolder().isEmpty())
        GTEST_SKIP() << "set VOVAVEV_SCREENSHOTS to a folder to take them";
    for (Brightness brightness : {Brightness::light, Brightness::dark}) {
        const QString suffix = brightness == Brightness::light ? "light" : "dark";
        AppFixture::Options options;
        options.system = brightness;
        // Set in the options rather than by a later resize, so the access screen is pictured at
        // this width too. The app's own constant keeps the pictures in step with the real limit.
        options.size = QSize(minimumWindowWidth, 760);
        AppFixture app(options);
        test::saveScreenshot(app.screenshot(), "access-minimum-" + suffix);
        app.useThisDevice();
        for (const char* path :
             {"/", "/plan", "/plan/new", "/transactions", "/transactions/new", "/analytics",
              "/more/accounts/new", "/more/reconciliation", "/more/settings"}) {
            app.go(path);
            // For example, /transactions/new is saved as minimum-transactions-new-light; the
            // prefix keeps these images apart from those of the other test in the same folder.
            test::saveScreenshot(app.screenshot(),
                                 "minimum" + QString(path).replace('/', '-') + "-" + suffix);
        }
    }
}
