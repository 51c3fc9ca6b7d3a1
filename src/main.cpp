/*
 * Starts the Qt program, shows its root window and runs the event loop.
 */
#include "app/ridevev_udu.h"
#include "app/startup.h"
#include "app/window_placement.h"
#include "data/database_provider.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    vovavev::configureApplication(app);
    const vovavev::Brightness system = vovavev::systemBrightness();

    // Declared before root, so it is destroyed after the window built from it.
    vovavev::Providers providers;
    vovavev::RidevevUdu root(providers, system);
    vovavev::keepWindowPlacement(root, providers.preferences());
    root.show();
    return app.exec();
}
