// Pictures of the sign-in pages for a person to look at: set VOVAVEV_SCREENSHOTS to a folder to write
// them.
#include "ui/support/app_fixture.h"
#include "ui/support/screenshots.h"

#include <QLineEdit>
#include <gtest/gtest.h>

using namespace vovavev;
using namespace vovavev::test;

namespace {

TEST(AccessScreenshots, OfTheSignInPages) {
    if (screenshotFolder().isEmpty())
        GTEST_SKIP() << "set VOVAVEV_SCREENSHOTS to a folder to take them";
    for (Brightness brightness : {Brightness::light, Brightness::dark}) {
        const QString suffix = brightness == Brightness::light ? "light" : "dark";
        AppFixture::Options options;
        options.system = brightness;
        options.testRun = false; // a device with no name yet
        AppFixture app(options);
        app.settle(200);
        saveScreenshot(app.screenshot(), "access-sign-in-" + suffix);

        app.push("/access/register");
        app.type("access-email", "anna@");
        app.click("access-request-code");
        app.settle(200);
        saveScreenshot(app.screenshot(), "access-register-" + suffix);

        app.providers().pendingRegistrationProvider.set(PendingRegistration{"anna@mail.ru", "anna01"});
        app.go("/access/code");
        app.type("access-code", "12345");
        app.click("access-confirm-code");
        app.settle(200);
        saveScreenshot(app.screenshot(), "access-code-" + suffix);

        app.go("/access/forgot");
        app.settle(200);
        saveScreenshot(app.screenshot(), "access-forgot-" + suffix);

        app.resize(420);
        app.go("/access/register");
        app.settle(200);
        saveScreenshot(app.screenshot(), "access-register-narrow-" + suffix);
    }
}

} // namespace
