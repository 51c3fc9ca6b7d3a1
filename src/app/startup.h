#pragma once

#include "shared/widgets/theme.h"

class QApplication;

namespace vovavev {

// Everything the application needs before its window: name, the Fusion style, the Russian locale and
// the toolkit's own Russian texts, the icon font. Safe to call once per QApplication.
void configureApplication(QApplication& app);

// The desktop's light or dark preference, read once at start. Qt 6.4 cannot tell it directly, so this
// asks, in order: GTK_THEME ending in ":dark", the GNOME colour-scheme setting, and the lightness of the
// platform's own window colour (which KDE and the GTK platform theme set from the desktop theme). Must
// run before the program sets its own palette.
Brightness systemBrightness();

} // namespace vovavev
