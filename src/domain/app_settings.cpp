/*
 * Maps a theme choice to its stored name and back; the way back compares with the names the
 * forward mapping gives, so both share one spelling, and "Dark" reads as system.
 */
#include "domain/app_settings.h"

namespace vovavev {

QString themeChoiceName(AppThemeChoice choice) {
    switch (choice) {
    case AppThemeChoice::system:
        return QStringLiteral("system");
    case AppThemeChoice::light:
        return QStringLiteral("light");
    case AppThemeChoice::dark:
        return QStringLiteral("dark");
    }
    return QStringLiteral("system");
}

AppThemeChoice themeChoiceFromStorage(const QString& text) {
    for (AppThemeChoice choice : {AppThemeChoice::light, AppThemeChoice::dark})
        if (text == themeChoiceName(choice))
            return choice;
    return AppThemeChoice::system;
}

} // namespace vovavev
