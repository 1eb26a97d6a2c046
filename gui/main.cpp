#include "config/registry.h"
#include "gui/formmain.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The configuration store may be moved out of the system folder (a user who cannot
    // write there, a portable installation).
    const QString configDir = qEnvironmentVariable("VEXATUN_CONFIG_DIR");
    if (!configDir.isEmpty())
        SetConfigStoreDir(configDir);
    formMain window;
    if (!window.startedUp())
        return 1;
    window.show();
    QTimer::singleShot(0, &window, &formMain::announceSimulatedSet);
    return app.exec();
}
