#pragma once

#include "shared/widgets/screen_page.h"

namespace vovavev {

// The page of a route whose screen is not built yet: its title and nothing else.
class PlaceholderScreen final : public ScreenPage {
    Q_OBJECT
public:
    explicit PlaceholderScreen(const QString& title, QWidget* parent = nullptr);
};

} // namespace vovavev
