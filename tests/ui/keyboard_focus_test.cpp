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

} // namespace
