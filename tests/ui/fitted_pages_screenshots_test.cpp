// Pictures of the pages where texts, headings and amounts are most likely cut, at the smallest window and
// a wide one, in both themes, for a person to look at: set VOVAVEV_SCREENSHOTS to a folder to write them.
#include "app/window_size.h"
#include "ui/ledger_list_seed.h"
#include "ui/support/app_fixture.h"
#include "ui/support/screenshots.h"

#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

using namespace vovavev;
using vovavev::test::AppFixture;
using vovavev::test::LedgerSeed;

TEST(Screenshots, OfTheFittedPages) {
    if (test::screenshotFolder().isEmpty())
        GTEST_SKIP() << "set VOVAVEV_SCREENSHOTS to a folder to take them";
    for (Brightness brightness : {Brightness::light, Brightness::dark}) {
        const QString theme = brightness == Brightness::light ? "light" : "dark";
        AppFixture::Options options;
        options.system = brightness;
        AppFixture app(options);
        // The page as it opens, and scrolled to its end when it is longer than the window.
        const auto shoot = [&](const QString& name) {
            test::saveScreenshot(app.screenshot(), name);
            if (auto* area = app.currentPage()->findChild<QScrollArea*>())
                if (area->verticalScrollBar()->maximum() > 0) {
                    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
                    app.settle();
                    test::saveScreenshot(app.screenshot(), name + "-end");
                }
        };
        for (const QSize& size : {QSize(1280, 800), QSize(minimumWindowWidth, minimumWindowHeight)}) {
            app.resize(size.width(), size.height());
            test::saveScreenshot(app.screenshot(), QString("first-start-%1-%2").arg(size.width()).arg(theme));
        }
        app.useThisDevice();
        for (const QSize& size : {QSize(1280, 800), QSize(minimumWindowWidth, minimumWindowHeight)}) {
            app.resize(size.width(), size.height());
            for (const QString& location : {QString("/transactions/new"), QString("/more/catalog")}) {
                app.go(location);
                shoot(QString("fresh%1-%2-%3")
                          .arg(QString(location).replace('/', '-'))
                          .arg(size.width())
                          .arg(theme));
            }
        }

        LedgerSeed seed(app);
        const Account card = seed.account("Кредитная карта для поездок за границу", "card", "USD", 123456789,
                                          "Банк с длинным названием");
        const Category food = seed.category("Продукты и хозяйственные товары");
        const Category salary = seed.category("Зарплата", "income");
        seed.expense(card.id, 123456789, "2024-03-09", food.id, "Кофе с собой у вокзала перед электричкой",
                     10 * 60);
        seed.expense(seed.cashId(), 45000, "2024-03-09", food.id, "Хлеб", 8 * 60 + 5);
        seed.income(seed.cashId(), 9876543210, "2024-03-09", salary.id, "Аванс", 23 * 60 + 59);
        seed.refresh();
        for (const QSize& size : {QSize(1280, 800), QSize(minimumWindowWidth, minimumWindowHeight)}) {
            app.resize(size.width(), size.height());
            for (const QString& location :
                 {QString("/transactions"), QString("/transactions/new"), QString("/more/summary"),
                  QString("/more/catalog"), QString("/more/recurring"), QString("/")}) {
                app.go(location);
                const QString name =
                    QString("%1-%2-%3").arg(QString(location).replace('/', '-')).arg(size.width()).arg(theme);
                shoot("page" + name);
            }
        }
    }
}
