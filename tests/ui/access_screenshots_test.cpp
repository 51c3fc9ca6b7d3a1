// Pictures of the sign-in pages and of the account pieces of the settings page for a person to look at:
// set VOVAVEV_SCREENSHOTS to a folder to write them.
#include "ui/support/app_fixture.h"
#include "ui/support/screenshots.h"
#include "ui/support/scripted_account_server.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <gtest/gtest.h>

using namespace vovavev;
using namespace vovavev::test;

namespace {

// Each brightness gets its own fixture, so typed text, the pending registration and the window
// width of the light pass cannot reach the dark one. Nothing is asserted: the saved pictures are
// the whole result.
TEST(AccessScreenshots, OfTheSignInPages) {
    if (screenshotFolder().isEmpty())
        GTEST_SKIP() << "set VOVAVEV_SCREENSHOTS to a folder to take them";
    for (Brightness brightness : {Brightness::light, Brightness::dark}) {
        const QString suffix = brightness == Brightness::light ? "light" : "dark";
        AppFixture::Options options;
        options.system = brightness;
        options.testRun = false; // a device with no name yet
        AppFixture app(options);
        saveScreenshot(app.screenshot(), "access-sign-in-" + suffix);

        app.push("/access/register");
        // The address stops after the @, so the picture shows the page after unfinished input was
        // submitted.
        app.type("access-email", "anna@");
        app.click("access-request-code");
        saveScreenshot(app.screenshot(), "access-register-" + suffix);

        // Set before the code page is opened, so that page has a registration to work with
        // although the address step above was never completed.
        app.providers().pendingRegistrationProvider.set(PendingRegistration{"anna@mail.ru", "anna01"});
        app.go("/access/code");
        app.type("access-code", "12345");
        app.click("access-confirm-code");
        saveScreenshot(app.screenshot(), "access-code-" + suffix);

        app.go("/access/forgot");
        saveScreenshot(app.screenshot(), "access-forgot-" + suffix);

        // The narrow width stays for the rest of the pass, so this picture has to come last.
        app.resize(420);
        app.go("/access/register");
        saveScreenshot(app.screenshot(), "access-register-narrow-" + suffix);
    }
}

// Scrolls the page so that the widget with that key is in view.
void scrollTo(AppFixture& app, const QString& key) {
    QWidget* widget = app.get(key);
    if (!widget)
        return;
    // Climbs to the nearest enclosing scroll area and stops there; areas further out are not
    // moved. The margin of 24 pixels keeps the widget off the upper and lower edge.
    for (QWidget* parent = widget->parentWidget(); parent; parent = parent->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(parent)) {
            area->ensureWidgetVisible(widget, 0, 24);
            break;
        }
    app.settle();
}

TEST(AccessScreenshots, OfTheAccountPiecesOfTheSettingsPage) {
    if (screenshotFolder().isEmpty())
        GTEST_SKIP() << "set VOVAVEV_SCREENSHOTS to a folder to take them";
    for (Brightness brightness : {Brightness::light, Brightness::dark}) {
        const QString suffix = brightness == Brightness::light ? "light" : "dark";
        // Declared before the app, so it is destroyed after it.
        ScriptedAccountServer server;
        AppFixture::Options options;
        options.system = brightness;
        AppFixture app(options);
        signIn(app, server);
        // Scripted before the settings page is opened. The third device has a null name, to show
        // how a nameless one is listed.
        server.answer("/v1/devices", {200, QByteArray(R"({"devices":[
            {"id":"s1","platform":"windows","name":"Ноутбук","current":true},
            {"id":"s2","platform":"android","name":"Телефон Анны","current":false},
            {"id":"s3","platform":"web","name":null,"current":false}]})")});
        for (const bool narrow : {false, true}) {
            const QString size = narrow ? "narrow-" : "";
            app.resize(narrow ? 420 : 1100);
            app.go("/more/settings");
            // Waits for the last device of the answer, so that no picture is taken before the list
            // has arrived.
            app.waitFor([&] { return app.isShown("settings-device-s3"); });
            scrollTo(app, "settings-account");
            saveScreenshot(app.screenshot(), "settings-account-" + size + suffix);
            app.type("erase-word", "стереть");
            scrollTo(app, "settings-erase");
            saveScreenshot(app.screenshot(), "settings-erase-" + size + suffix);
            // Cleared so that the narrow pass starts with an empty field, as the wide one did.
            app.get<QLineEdit>("erase-word")->clear();
        }
        // A failed exchange in the status line.
        server.answer("/v1/sync", {503, QByteArray(R"({"error":"Сервер на обслуживании"})")});
        // Emitted by hand to imitate the app going to the background; the wait below relies on
        // this leading to an exchange that gets the 503. The width is still 420 from the last
        // narrow pass.
        emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
        app.waitFor([&] { return app.text("settings-sync-status") == "Сервер на обслуживании"; });
        scrollTo(app, "settings-account");
        saveScreenshot(app.screenshot(), "settings-account-failed-narrow-" + suffix);
    }
}

} // namespace
