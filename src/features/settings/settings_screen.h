#pragma once

#include "shared/navigation/app_router.h"
#include "shared/widgets/screen_page.h"

#include <QButtonGroup>

class QLabel;
class QPushButton;

namespace vovavev {

// The settings page: the way back to the sign-in page (on this device only), the theme, the banks and
// opening balances, the account (its last exchange, its devices, signing out, deleting it), the backup and
// erasing the open database.
class SettingsScreen final : public ScreenPage {
    Q_OBJECT
public:
    explicit SettingsScreen(const ScreenArgs& args);

private:
    QWidget* backToSignInBlock();
    QWidget* themeBlock();
    QWidget* accountBlock();
    void signOut(QPushButton* button);
    void showMode();
    void showThemeChoice();
    void showSyncStatus();

    Providers& m_providers;
    QWidget* m_backToSignIn = nullptr;
    QWidget* m_account = nullptr;
    QLabel* m_syncStatus = nullptr;
    QButtonGroup* m_themes = nullptr;
};

} // namespace vovavev
