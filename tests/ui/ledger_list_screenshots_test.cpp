// Pictures of the home, currency and operation list screens with a realistic month of data, for a
// person to look at: set VOVAVEV_SCREENSHOTS to a folder to write them.
#include "shared/widgets/confirm_dialog.h"
#include "ui/ledger_list_seed.h"
#include "ui/support/app_fixture.h"
#include "ui/support/screenshots.h"

#include <QComboBox>
#include <QDir>
#include <gtest/gtest.h>

using namespace vovavev;
using vovavev::test::AppFixture;
using vovavev::test::LedgerSeed;

namespace {

// Accounts and categories come first because the operations need their ids. Amounts are in minor
// units and times in minutes from midnight.
void seedMonth(LedgerSeed& seed) {
    const QString cash = seed.cashId();
    const Account card = seed.account("Зарплатная карта Сбербанка", "card", "RUB", 4520050, "Сбербанк");
    const Account deposit = seed.account("Накопительный вклад", "deposit", "RUB", 30000000, "ВТБ");
    const Account dollars = seed.account("Долларовый счёт", "card", "USD", 125000, "Тинькофф");
    seed.account("Кроны", "other", "SEK", 430000, "Swedbank");
    const Category food = seed.category("Продукты");
    const Category cafe = seed.category("Кафе и рестораны");
    const Category transport = seed.category("Транспорт");
    const Category salary = seed.category("Зарплата", "income");
    const QStringList notes = {"Пятёрочка", "", "Обед с коллегами", "Метро", "", "ВкусВилл"};
    for (int day = 1; day <= 9; ++day) {
        // Pads the day to two digits: 3 gives 2024-03-03.
        const QString iso = QString("2024-03-%1").arg(day, 2, 10, QChar('0'));
        // Amount, note and time vary with the day: day 1 is 36730 at 547 minutes, 09:07, with an
        // empty note, and day 6 wraps round to the first note. Empty notes show how a row looks
        // without a description.
        seed.expense(cash, 35000 + day * 1730, iso, food.id, notes[day % notes.size()], 9 * 60 + day * 7);
        // Even days add a café and every third day the metro, so day 6 has three expenses and day
        // 1 only one.
        if (day % 2 == 0)
            seed.expense(card.id, 64000 + day * 990, iso, cafe.id, "Кофейня «Зерно»", 13 * 60 + 30);
        if (day % 3 == 0)
            seed.expense(card.id, 6300, iso, transport.id, "Метро", 8 * 60 + 40);
    }
    seed.income(card.id, 15000000, "2024-03-05", salary.id, "Аванс", 10 * 60);
    seed.transfer(card.id, cash, 500000, "2024-03-06");
    // Written through operation() because it fills the field before the last with the deposit's
    // id, which the shorter helpers leave empty.
    seed.operation({card.id, 2000000, food.id, "", 12 * 60, "2024-03-07", "expense", deposit.id, {}});
    // Voiding needs the id, so the operation is stored first and marked afterwards.
    const Operation voided = seed.expense(dollars.id, 4599, "2024-03-08", cafe.id, "Подписка", 20 * 60);
    seed.setVoided(voided.id);
    seed.refresh();
}

} // namespace

TEST(Screenshots, OfTheLedgerLists) {
    if (test::screenshotFolder().isEmpty())
        GTEST_SKIP() << "set VOVAVEV_SCREENSHOTS to a folder to take them";
    for (Brightness brightness : {Brightness::light, Brightness::dark}) {
        const QString suffix = brightness == Brightness::light ? "light" : "dark";
        AppFixture::Options options;
        options.system = brightness;
        // A new app for each brightness, so the empty screens can be taken again before anything
        // is seeded.
        AppFixture app(options);
        app.useThisDevice();
        test::saveScreenshot(app.screenshot(), "home-empty-" + suffix);
        app.go("/transactions");
        test::saveScreenshot(app.screenshot(), "transactions-empty-" + suffix);
        LedgerSeed seed(app);
        seedMonth(seed);
        for (const auto& [width, form] : {std::pair{1100, "wide"}, std::pair{700, "narrow"}}) {
            // The size is set before the pages are opened, so all three pictures of a pass share
            // it.
            app.resize(width, 760);
            app.go("/");
            test::saveScreenshot(app.screenshot(), QString("home-%1-%2").arg(form, suffix));
            app.go("/currency/RUB");
            test::saveScreenshot(app.screenshot(), QString("currency-%1-%2").arg(form, suffix));
            app.go("/transactions");
            test::saveScreenshot(app.screenshot(), QString("transactions-%1-%2").arg(form, suffix));
        }
        app.resize(1100, 900);
        app.get<QComboBox>("operation-period")->setCurrentIndex(3);
        app.settle();
        test::saveScreenshot(app.screenshot(), "transactions-custom-" + suffix);
        // Back to the first period, so the search for a void button below does not run on the
        // custom one.
        app.get<QComboBox>("operation-period")->setCurrentIndex(0);
        app.settle();
        // Takes the first visible void button and stops: the click may change the page, and this
        // list of pointers would not follow.
        for (QWidget* widget : app.currentPage()->findChildren<QWidget*>())
            if (widget->objectName().startsWith("void-") && widget->isVisible()) {
                app.click(widget);
                break;
            }
        if (auto* dialog = app.currentPage()->findChild<ConfirmDialog*>()) {
            test::saveScreenshot(app.screenshot(), "void-dialog-" + suffix);
            test::saveScreenshot(dialog->grab().toImage(), "void-dialog-only-" + suffix);
            // Rejecting closes the dialog without confirming the void.
            dialog->reject();
            app.settle();
        }
    }
}
