#include "app/startup.h"

#include "shared/widgets/accessible_names.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/theme_style.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>
#include <QTranslator>
#include <cstdio>

namespace vovavev {

void configureApplication(QApplication& app) {
    QCoreApplication::setApplicationName(QStringLiteral("vovavev"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Vovavev"));
    // The same pictures as the installed desktop entry's icon; the desktop file name lets a
    // Wayland compositor find that entry for the window.
    QGuiApplication::setDesktopFileName(QStringLiteral(VOVAVEV_APP_ID));
    QIcon icon;
    for (const int size : {32, 64, 256})
        icon.addFile(QStringLiteral(":/icons/%1/" VOVAVEV_APP_ID ".png").arg(size));
    QApplication::setWindowIcon(icon);
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    QLocale::setDefault(russian);

    // The toolkit's own texts (the file dialog, standard buttons, context menus): one catalog per Qt module
    // the program uses. Core, Gui, Widgets, Network and Concurrent all take theirs from qtbase; Qt Charts
    // shows no texts of its own and ships no catalog.
    for (const char* catalog : {"qtbase"}) {
        auto* translator = new QTranslator(&app);
        if (translator->load(russian, QString::fromLatin1(catalog), QStringLiteral("_"),
                             QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            QCoreApplication::installTranslator(translator);
        } else {
            std::fprintf(stderr, "vovavev: the Russian texts of the toolkit (%s_ru.qm) were not found\n",
                         catalog);
            delete translator;
        }
    }

    if (!loadMaterialIconFont())
        std::fputs("vovavev: the icon font could not be loaded\n", stderr);
    app.setStyle(new ThemeStyle);
    installAccessibleNames();
}

Brightness systemBrightness() {
    const QString gtkTheme = qEnvironmentVariable("GTK_THEME").toLower();
    // A theme name without the suffix is not taken as light; the search goes on.
    if (gtkTheme.endsWith(QLatin1String(":dark")))
        return Brightness::dark;

    const QString gsettings = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    if (!gsettings.isEmpty() && !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        QProcess process;
        process.start(gsettings, {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.interface"),
                                  QStringLiteral("color-scheme")});
        // Startup waits here for 700 ms at most. A tool that fails to start, hangs or exits with
        // an error leads to the else branch; an answer naming neither preference falls through to
        // the window colour.
        if (process.waitForFinished(700) && process.exitCode() == 0) {
            const QString answer = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
            if (answer.contains(QLatin1String("prefer-dark")))
                return Brightness::dark;
            if (answer.contains(QLatin1String("prefer-light")))
                return Brightness::light;
        } else {
            process.kill();
            // Gives the killed process a moment to end before the QProcess is destroyed.
            process.waitForFinished(100);
        }
    }

    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    // A window colour of #202020 has a lightness of about 0.13 and counts as dark; exactly 0.5
    // counts as light.
    return window.lightnessF() < 0.5 ? Brightness::dark : Brightness::light;
}

} // namespace vovavev
