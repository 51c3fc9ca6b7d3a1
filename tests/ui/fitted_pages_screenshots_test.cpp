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

namespace {

const QList<QSize> sizes{QSize(1280, 800), QSize(minimumWindowWidth, minimumWindowHeight)};

// The page as it opens, and scrolled to its end when it is longer than the window.
void shoot(AppFixture& app, const QString& name) {
    test::saveScreenshot(app.screenshot(), name);
    if (auto* area = app.currentPage()->findChild<QScrollArea*>())
        if (area->verticalScrollBar()->maximum() > 0) {
            area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
            app.settle();
            test::saveScreenshot(app.screenshot(), name + "-end");
        }
}

QString pictureName(const QString& prefix, const QString& location, const QSize& size,
                    Brightness brightness) {
    return QString("%1%2-%3-%4")
        .arg(prefix, QString(location).replace('/', '-'))
        .arg(size.width())
        .arg(brightness == Brightness::light ? "light" : "dark");
}

} // namespace

// The first start: the sign-in page, then a new ledger's form and catalog with nothing in them.
TEST(Screenshots, OfAFirstStart) {
    if (test::screenshotFolder().isEmpty())
        GTEST_SKIP() << "set VOVAVEV_SCREENSHOTS to a folder to take them";
    for (Brightness brightness : {Brightness::light, Brightness::dark}) {
        AppFixture::Options options;
        options.system = brightness;
        AppFixture app(options);
        for (const QSize& size : sizes) {
            app.resize(size.width(), size.height());
            shoot(app, pictureName("first-start", "", size, brightness));
        }
        app.useThisDevice();
        for (const QSize& size : sizes) {
            app.resize(size.width(), size.height());
            for (const QString& location : {QString("/transactions/new"), QString("/more/catalog")}) {
                app.go(location);
                shoot(app, pictureName("fresh", location, size, brightness));
            }
        }
    }
}

// Long names and large amounts on the pages where they are most likely cut.
TEST(Screenshots, OfTheFittedPages) {
    if (test::screenshotFolder().isEmpty())
        GTEST_SKIP() << "set VOVAVEV_SCREENSHOTS to a folder to take them";
    for (Brightness brightness : {Brightness::light, Brightness::dark}) {
        AppFixture::Options options;
        options.system = brightness;
        AppFixture app(options);
        app.useThisDevice();
        LedgerSeed seed(app);
        const Account card = seed.account("Кредитная карта для поездок за границу", "card", "USD", 123456789,
                                          "Банк с длинным названием");
        const Category food = seed.category("Продукты и хозяйственные товары");
        const Category salary = seed.category("Зарплата", "income");
        const Operation coffee = seed.expense(card.id, 123456789, "2024-03-09", food.id,
                                              "Кофе с собой у вокзала перед электричкой", 10 * 60);
        seed.expense(seed.cashId(), 45000, "2024-03-09", food.id, "Хлеб", 8 * 60 + 5);
        seed.income(seed.cashId(), 9876543210, "2024-03-09", salary.id, "Аванс", 23 * 60 + 59);
        seed.refresh();
        for (const QSize& size : sizes) {
            app.resize(size.width(), size.height());
            for (const QString& location :
                 {QString("/transactions"), QString("/transactions/new"), "/transactions/" + coffee.id,
                  QString("/more/summary"), QString("/more/catalog"), QString("/more/recurring"),
                  QString("/")})
                if (app.go(location))
                    shoot(app, pictureName("page",
                                           location.startsWith("/transactions/" + coffee.id)
                                               ? QString("/transactions/change")
                                               : location,
                                           size, brightness));
        }
    }
}
