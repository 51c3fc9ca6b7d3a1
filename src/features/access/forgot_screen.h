#pragma once

#include "features/access/access_page.h"

namespace vovavev {

// Password recovery: the server sends a link to the e-mail and says so.
class ForgotScreen final : public EmailStepPage {
    Q_OBJECT
public:
    explicit ForgotScreen(const ScreenArgs& args);

private:
    void submit(const QString& email) override;
};

} // namespace vovavev
