#pragma once

#include <QString>

namespace vovavev {

enum class AppThemeChoice { system, light, dark };

// What the settings row gives the rest of the program.
struct AppSettings {
    QString theme = QStringLiteral("system");
    bool operator==(const AppSettings&) const = default;
};

// The stored name of a choice ("system", "light", "dark").
QString themeChoiceName(AppThemeChoice choice);
// The choice whose name equals the text exactly; system for any other text.
AppThemeChoice themeChoiceFromStorage(const QString& text);

} // namespace vovavev
