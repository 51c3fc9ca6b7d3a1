/*
 * Sets up the application, shows its main window and returns the event loop's exit code.
 */
#include "app/ridevev_udu.h"
#include "app/startup.h"
#include "data/database_provider.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    vovavev::configureApplication(app);
    const vovavev::Brightness system = vovavev::systemBrightness();

    // Declared before the window that refers to it, so it is destroyed after it.
    vovavev::Providers providers;
    vovavev::RidevevUdu root(providers, system);
    root.resize(1100, 760);
    root.show();
    return app.exec();
}
