#pragma once

#include "shared/navigation/app_router.h"
#include "shared/widgets/screen_page.h"

#include <optional>

class QLabel;
class QPushButton;

namespace vovavev {

class TextField;

// The sign-in page. While the stored choice is being read it is empty. On the first sign-in of a device
// it also asks for the device's name.
class GateScreen final : public ScreenPage {
    Q_OBJECT
public:
    explicit GateScreen(const ScreenArgs& args);

private:
    void showMode();
    void showNotice();
    void loadIdentity();
    void signIn();
    void setBusy(bool busy);
    void showError(const QString& error);

    Providers& m_providers;
    AppRouter& m_router;
    QWidget* m_content;
    QLabel* m_notice;
    TextField* m_login;
    TextField* m_password;
    TextField* m_deviceName;
    QLabel* m_error;
    QPushButton* m_signIn;
    bool m_busy = false;
    bool m_identityLoaded = false;
    QString m_deviceId;
    std::optional<QString> m_loadedName;
};

} // namespace vovavev
