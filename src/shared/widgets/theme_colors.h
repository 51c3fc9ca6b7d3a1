#pragma once

#include "shared/widgets/theme.h"

namespace vovavev {

// The colour scheme of the theme the window shows now, for widgets that paint themselves. They repaint
// when the application palette changes, which happens with every change of theme.
const ColorScheme& currentColorScheme();
void setCurrentColorScheme(const ColorScheme& scheme);

} // namespace vovavev
