/*
 * Holds one process-wide colour scheme, light until replaced; setting assigns in place, so
 * references handed out earlier see the new colours.
 */
#include "shared/widgets/theme_colors.h"

namespace vovavev {

namespace {
ColorScheme& current() {
    static ColorScheme scheme = colorSchemeFromSeed(seedColor, Brightness::light);
    return scheme;
}
} // namespace

const ColorScheme& currentColorScheme() {
    return current();
}

void setCurrentColorScheme(const ColorScheme& scheme) {
    current() = scheme;
}

} // namespace vovavev
