// Every page, walked: it fits the window at its minimum width (nothing runs past the right edge where no
// one can reach it; the pages scroll only up and down), and a screen reader can name each Tab stop.
#include "app/window_size.h"
#include "shared/widgets/fitted_label.h"
#include "shared/widgets/menu_box.h"
#include "ui/ledger_list_seed.h"
#include "ui/support/app_fixture.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QLabel>
#include <gtest/gtest.h>

using namespace vovavev;
using vovavev::test::AppFixture;
using vovavev::test::LedgerSeed;

namespace {

// Inside a part that scrolls sideways on purpose (the bars of a chart), where a wide widget is reachable.
bool scrollsSideways(const QWidget* widget) {
    for (const QWidget* parent = widget->parentWidget(); parent; parent = parent->parentWidget())
        if (const auto* area = qobject_cast<const QAbstractScrollArea*>(parent))
            if (area->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff &&
                area->viewport()->isAncestorOf(widget))
                return true;
    return false;
}

// The widgets that ask for more width than the window has, for a message that names the culprit.
QStringList tooWide(AppFixture& app) {
    QStringList wide;
    for (QWidget* widget : app.currentPage()->findChildren<QWidget*>())
        if (widget->isVisible() && !scrollsSideways(widget) &&
            widget->minimumSizeHint().width() > app.window().width() - 48)
            wide.append(QStringLiteral("%1(%2)")
                            .arg(widget->objectName().isEmpty() ? widget->metaObject()->className()
                                                                : widget->objectName())
                            .arg(widget->minimumSizeHint().width()));
    return wide;
}

// The shown widgets of the page whose right edge lies beyond the window's, with their keys or classes.
QStringList cutOnTheRight(AppFixture& app) {
    QWidget& window = app.window();
    QStringList cut;
    for (QWidget* widget : app.currentPage()->findChildren<QWidget*>()) {
        if (!widget->isVisible() || widget->width() <= 0 || widget->isWindow() || scrollsSideways(widget))
            continue;
        const QRect box(widget->mapTo(&window, QPoint(0, 0)), widget->size());
        if (box.right() >= window.width() || box.left() < 0) {
            const QString name =
                widget->objectName().isEmpty() ? widget->metaObject()->className() : widget->objectName();
            cut.append(QStringLiteral("%1 [%2..%3]").arg(name).arg(box.left()).arg(box.right()));
        }
    }
    return cut;
}

// The shown labels whose text does not fit them: a line wider than the label that is neither wrapped nor
// elided with the whole text in its tool tip (a word longer than a wrapping label counts as well).
QStringList cutTexts(AppFixture& app) {
    QStringList cut;
    for (QLabel* label : app.currentPage()->findChildren<QLabel*>()) {
        if (!label->isVisible() || label->text().isEmpty() || scrollsSideways(label))
            continue;
        int needed = label->minimumSizeHint().width();
        if (auto* fitted = qobject_cast<FittedLabel*>(label))
            needed = fitted->smallestFittingWidth();
        if (needed <= label->width() || label->toolTip() == label->text())
            continue;
        const QString name =
            label->objectName().isEmpty() ? label->metaObject()->className() : label->objectName();
        cut.append(
            QStringLiteral("%1 \"%2\" (%3 of %4)").arg(name, label->text()).arg(label->width()).arg(needed));
    }
    // A menu's shown choice, likewise.
    for (MenuBox* menu : app.currentPage()->findChildren<MenuBox*>()) {
        if (!menu->isVisible() || menu->currentText().isEmpty() || scrollsSideways(menu))
            continue;
        const int needed = menu->fontMetrics().horizontalAdvance(menu->currentText());
        if (needed > menu->textRoom() && menu->toolTip() != menu->currentText())
            cut.append(QStringLiteral("%1 \"%2\" (%3 of %4)")
                           .arg(menu->objectName(), menu->currentText())
                           .arg(menu->textRoom())
                           .arg(needed));
    }
    return cut;
}

// The name a screen reader says for the widget: what its accessibility interface reports.
QString spokenName(QWidget* widget) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(QAccessible::Name).trimmed() : QString();
}

// Every shown widget that Tab stops at, without a name a screen reader could say.
QStringList unnamedStops(AppFixture& app) {
    QStringList unnamed;
    for (QWidget* widget : app.window().findChildren<QWidget*>()) {
        if (!widget->isVisible() || !widget->isEnabled() || !(widget->focusPolicy() & Qt::TabFocus) ||
            widget->focusProxy())
            continue;
        if (spokenName(widget).isEmpty())
            unnamed.append(widget->objectName().isEmpty() ? widget->metaObject()->className()
                                                          : widget->objectName());
    }
    return unnamed;
}

} // namespace

TEST(Accessibility, EveryTabStopOfEveryPageHasAName) {
    AppFixture app;
    EXPECT_TRUE(unnamedStops(app).isEmpty()) << "access: " << unnamedStops(app).join(", ").toStdString();
    app.useThisDevice();
    LedgerSeed seed(app);
    const Account card = seed.account("Карта", "card", "USD", 5000);
    const Category food = seed.category("Еда");
    const Operation coffee = seed.expense(card.id, 350, "2024-03-09", food.id, "Кофе");
    seed.refresh();
    for (const QString& location :
         {QString("/"), QString("/currency/USD"), QString("/plan"), QString("/plan/new"),
          QString("/transactions"), "/transactions/" + coffee.id, QString("/analytics"), QString("/more"),
          QString("/more/accounts"), "/more/accounts/" + card.id, QString("/more/catalog"),
          "/more/catalog/" + food.id, QString("/more/budgets"), QString("/more/recurring/new"),
          QString("/more/reconciliation"), QString("/more/summary"), QString("/more/settings")}) {
        app.go(location);
        app.settle();
        const QStringList unnamed = unnamedStops(app);
        EXPECT_TRUE(unnamed.isEmpty()) << location.toStdString() << ": " << unnamed.join(", ").toStdString();
    }
    // A currency card says which currency and what it holds.
    app.go("/");
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(app.get("home-currency-USD"));
    ASSERT_TRUE(face);
    EXPECT_EQ(face->role(), QAccessible::Button);
    EXPECT_FALSE(face->text(QAccessible::Name).isEmpty());
}

TEST(NarrowWindow, EveryPageFitsTheMinimumWidthAndShowsItsTextsWhole) {
    const QList<QSize> sizes{{minimumWindowWidth, minimumWindowHeight}, {1280, 800}};
    AppFixture app;
    EXPECT_EQ(app.window().minimumWidth(), minimumWindowWidth);
    for (const QSize& size : sizes) {
        app.resize(size.width(), size.height());
        EXPECT_TRUE(cutOnTheRight(app).isEmpty())
            << "access: " << cutOnTheRight(app).join(", ").toStdString();
        EXPECT_TRUE(cutTexts(app).isEmpty()) << "access: " << cutTexts(app).join(", ").toStdString();
    }
    app.useThisDevice();

    // Long names and large amounts where a narrow page would most likely overflow.
    LedgerSeed seed(app);
    const Account card = seed.account("Кредитная карта для поездок за границу", "card", "USD", 123456789,
                                      "Банк с длинным названием");
    const Category food = seed.category("Продукты и хозяйственные товары");
    const Operation coffee =
        seed.expense(card.id, 123456789, "2024-03-09", food.id, "Кофе с собой у вокзала перед электричкой");
    seed.refresh();

    const QStringList locations{"/",
                                "/currency/USD",
                                "/plan",
                                "/plan/new",
                                "/plan/payment/new",
                                "/transactions",
                                "/transactions/new",
                                "/transactions/" + coffee.id,
                                "/analytics",
                                "/more",
                                "/more/accounts",
                                "/more/accounts/new",
                                "/more/accounts/" + card.id,
                                "/more/deposits",
                                "/more/deposits/new",
                                "/more/reconciliation",
                                "/more/summary",
                                "/more/catalog",
                                "/more/catalog/new",
                                "/more/catalog/" + food.id,
                                "/more/budgets",
                                "/more/recurring",
                                "/more/recurring/new",
                                "/more/upcoming",
                                "/more/settings"};
    for (const QSize& size : sizes) {
        app.resize(size.width(), size.height());
        for (const QString& location : locations) {
            app.go(location);
            app.settle();
            const std::string where = QStringLiteral("%1 at %2x%3")
                                          .arg(location)
                                          .arg(size.width())
                                          .arg(size.height())
                                          .toStdString();
            const QStringList cut = cutOnTheRight(app);
            EXPECT_TRUE(cut.isEmpty()) << where << ": " << cut.join(", ").toStdString()
                                       << "\n  asking for more: " << tooWide(app).join(", ").toStdString();
            const QStringList texts = cutTexts(app);
            EXPECT_TRUE(texts.isEmpty()) << where << ", texts cut: " << texts.join(", ").toStdString();
        }
    }
}
