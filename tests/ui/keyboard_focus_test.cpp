#include "ui/support/app_fixture.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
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
// list, Escape goes back and keeps nothing.
TEST(KeyboardAndFocus, FormsStartInTheNameSaveOnCtrlEnterAndEscapeGoesBack) {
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
        test::typeInto(QApplication::focusWidget(), "Escape test");
        app.key(Qt::Key_Escape);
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
