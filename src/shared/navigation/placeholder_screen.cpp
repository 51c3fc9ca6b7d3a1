/*
 * Hands the title and parent to ScreenPage and only adds an object name.
 */
#include "shared/navigation/placeholder_screen.h"

namespace vovavev {

PlaceholderScreen::PlaceholderScreen(const QString& title, QWidget* parent) : ScreenPage(title, parent) {
    setObjectName(QStringLiteral("placeholder-screen"));
}

} // namespace vovavev
