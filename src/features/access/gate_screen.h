#pragma once

#include "shared/navigation/app_router.h"
#include "shared/widgets/screen_page.h"

namespace vovavev {

// The sign-in page. While the stored choice is being read it is empty.
class GateScreen final : public ScreenPage {
    Q_OBJECT
public:
    explicit GateScreen(const ScreenArgs& args);

private:
    void showMode();

    Providers& m_providers;
    QWidget* m_content;
};

} // namespace vovavev
