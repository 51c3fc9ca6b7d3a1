#pragma once

#include "features/access/access_page.h"

namespace vovavev {

// Registration: the e-mail and the login go to the server, which sends a code to the e-mail.
class RegisterScreen final : public AccessPage {
    Q_OBJECT
public:
    explicit RegisterScreen(const ScreenArgs& args);

private:
    void requestCode();

    TextField* m_email;
    TextField* m_login;
};

} // namespace vovavev
