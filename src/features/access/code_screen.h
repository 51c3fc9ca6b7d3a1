#pragma once

#include "features/access/access_page.h"

namespace vovavev {

// The code from the registration e-mail; confirmed, it brings the user back to sign-in with the initial
// password in the notice.
class CodeScreen final : public AccessPage {
    Q_OBJECT
public:
    explicit CodeScreen(const ScreenArgs& args);

private:
    void showPending();
    void confirm();

    QLabel* m_pending;
    TextField* m_code;
};

} // namespace vovavev
