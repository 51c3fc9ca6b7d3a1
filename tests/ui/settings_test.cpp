/*
 * Checks how the theme choice in the settings, the desktop's brightness and the stored choice
 * together decide the look of the window. The tests click the radio buttons, then compare the
 * window's brightness, the application palette and the provider's value, some of them again after
 * a restart or after going back to sign-in. Changes made by a click are checked at once, while
 * those that depend on reading the stored choice are awaited.
 */
#include "shared/widgets/theme_colors.h"
#include "ui/support/app_fixture.h"

#include <QApplication>
#include <QRadioButton>
#include <gtest/gtest.h>

using namespace vovavev;
using vovavev::test::AppFixture;

namespace {

// Options for the tests that expect a stored choice to be there after restart().
AppFixture::Options persistent() {
    AppFixture::Options options;
    options.testRun = false;
    return options;
}

// Reads the palette of the whole application, which is a separate check from the brightness the
// window reports.
bool showsDark() {
    return QApplication::palette().color(QPalette::Window) == buildDarkTheme().scheme.surface;
}

} // namespace

TEST(Settings, AFreshFileFollowsTheSystemAndTheChosenThemeAppliesAtOnceAndAfterARestart) {
    AppFixture app(persistent());
    app.useThisDevice();
    app.go("/more/settings");
    // The system button is checked only after the stored choice has been read, so that it shows a
    // result and not a state still loading.
    ASSERT_TRUE(app.waitFor([&] { return !app.providers().themeChoiceProvider.peek().loading; }));
    EXPECT_TRUE(app.get<QRadioButton>("settings-theme-system")->isChecked());
    EXPECT_EQ(app.window().brightness(), Brightness::light);
    EXPECT_FALSE(showsDark());

    app.click("settings-theme-dark");
    EXPECT_EQ(app.window().brightness(), Brightness::dark);
    EXPECT_TRUE(showsDark());
    // The old picture fades out over the new theme, then goes.
    EXPECT_TRUE(app.window().findChild<QWidget*>("theme-fade"));
    EXPECT_TRUE(app.waitFor([&] { return !app.window().findChild<QWidget*>("theme-fade"); }, 2000));
    EXPECT_EQ(currentColorScheme(), buildDarkTheme().scheme);
    EXPECT_TRUE(app.get<QRadioButton>("settings-theme-dark")->isChecked());

    app.restart();
    // This fixture started out light, so a dark window after the restart can only come from the
    // stored choice.
    EXPECT_TRUE(app.waitFor([&] { return app.window().brightness() == Brightness::dark; }));
    app.go("/more/settings");
    EXPECT_TRUE(app.get<QRadioButton>("settings-theme-dark")->isChecked());
}

TEST(Settings, TheStoredThemeAppliesOnlyWhileTheLocalFileIsOpen) {
    AppFixture app(persistent());
    app.useThisDevice();
    app.go("/more/settings");
    app.click("settings-theme-light");
    app.restart();
    EXPECT_TRUE(app.waitFor(
        [&] { return app.providers().themeChoiceProvider.peek().data == AppThemeChoice::light; }));

    // The desktop is dark: signed out the window follows it, back on this device the stored light returns.
    AppFixture::Options darkDesktop = persistent();
    // With a dark desktop the two sources can be told apart: light means the stored choice, dark
    // means the system.
    darkDesktop.system = Brightness::dark;
    AppFixture other(darkDesktop);
    other.useThisDevice();
    other.go("/more/settings");
    other.click("settings-theme-light");
    EXPECT_EQ(other.window().brightness(), Brightness::light);
    other.click("settings-back-to-sign-in");
    EXPECT_TRUE(other.waitFor([&] { return other.window().brightness() == Brightness::dark; }));
    other.useThisDevice();
    EXPECT_TRUE(other.waitFor([&] { return other.window().brightness() == Brightness::light; }));
}

TEST(Settings, BackToSignInIsOfferedOnThisDevice) {
    AppFixture app;
    app.useThisDevice();
    app.go("/more/settings");
    EXPECT_TRUE(app.isShown("settings-back-to-sign-in"));
    app.click("settings-theme-system");
    EXPECT_EQ(app.providers().themeChoiceProvider.peek().data, AppThemeChoice::system);
}
