// The sign-in page's own refusals: each is shown at once, without a call to the server.
#include "support/app_fixture.h"

#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace vovavev;
using namespace vovavev::test;

TEST(GateScreen, RefusesABadLoginAnEmptyPasswordAndABlankDeviceNameWithoutCallingTheServer) {
    AppFixture::Options options;
    options.testRun = false; // a device with no name yet
    AppFixture app(options);
    ASSERT_EQ(app.location(), "/access");
    EXPECT_TRUE(app.isShown("access-device-name"));

    struct Case {
        const char* login;
        const char* password;
        const char* deviceName;
        const char* error;
    };
    for (const Case& c : {Case{"ab", "пароль", "Ноутбук", "Укажите логин"},
                          Case{"anna01", "", "Ноутбук", "Неверный логин или пароль"},
                          Case{"anna01", "пароль", "   ", "Укажите название устройства"}}) {
        SCOPED_TRACE(c.error);
        app.get<QLineEdit>("access-login-name")->clear();
        app.get<QLineEdit>("access-password")->clear();
        app.get<QLineEdit>("access-device-name")->clear();
        app.type("access-login-name", c.login);
        app.type("access-password", c.password);
        app.type("access-device-name", c.deviceName);
        app.click("access-login");
        EXPECT_EQ(app.text("access-error"), c.error);
        // Not busy: no call was started.
        EXPECT_TRUE(app.get<QPushButton>("access-login")->isEnabled());
    }
    EXPECT_EQ(app.providers().accessModeProvider.read(), AccessMode::gate);
}

TEST(GateScreen, ADeviceWithANameIsNotAskedForItAndTheNoticeIsShown) {
    AppFixture app;
    EXPECT_FALSE(app.isShown("access-device-name"));
    EXPECT_FALSE(app.isShown("access-notice"));
    app.providers().accessNoticeProvider.set("Аккаунт удалён");
    app.settle();
    EXPECT_TRUE(app.isShown("access-notice"));
    EXPECT_EQ(app.text("access-notice"), "Аккаунт удалён");
}
