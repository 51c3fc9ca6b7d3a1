#pragma once

#include "features/access/access_page.h"

namespace vovavev {

// The first sign-in with the initial password: a password of the user's own before the account opens.
class ChangePasswordScreen final : public AccessPage {
    Q_OBJECT
public:
    explicit ChangePasswordScreen(const ScreenArgs& args);

private:
    void save();

    TextField* m_password;
    TextField* m_repeat;
};

} // namespace vovavev
