#pragma once

#include "shared/navigation/app_router.h"
#include "shared/widgets/screen_page.h"

namespace vovavev {

// The "Ещё" page: one line per other section, each opening it.
class MoreScreen final : public ScreenPage {
    Q_OBJECT
public:
    explicit MoreScreen(const ScreenArgs& args);
};

} // namespace vovavev
