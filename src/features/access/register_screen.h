#pragma once

#include "features/access/access_page.h"

namespace vovavev {

// Registration: the e-mail and the login go to the server, which sends a code to the e-mail.
class RegisterScreen final : public EmailStepPage {
    Q_OBJECT
public:
    explicit RegisterScreen(const ScreenArgs& args);

private:
    void submit(const QString& email) override;

    TextField* m_login;
};

} // namespace vovavev
