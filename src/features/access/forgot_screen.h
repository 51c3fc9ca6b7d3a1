#pragma once

#include "features/access/access_page.h"

namespace vovavev {

// Password recovery: the server sends a link to the e-mail and says so.
class ForgotScreen final : public AccessPage {
    Q_OBJECT
public:
    explicit ForgotScreen(const ScreenArgs& args);

private:
    void sendLink();

    TextField* m_email;
};

} // namespace vovavev
