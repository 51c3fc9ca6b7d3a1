#pragma once

#include "shared/navigation/app_router.h"
#include "shared/widgets/screen_page.h"

#include <QButtonGroup>

namespace vovavev {

// The settings page: the way back to the sign-in page (on this device only), the theme, and the
// sections other parts of the program add below.
class SettingsScreen final : public ScreenPage {
    Q_OBJECT
public:
    explicit SettingsScreen(const ScreenArgs& args);

private:
    QWidget* backToSignInBlock();
    QWidget* themeBlock();
    void showMode();
    void showThemeChoice();

    Providers& m_providers;
    QWidget* m_backToSignIn = nullptr;
    QButtonGroup* m_themes = nullptr;
};

} // namespace vovavev
