#include "config/registry.h"
#include "gui/auxwindows.h"
#include "gui/formmain.h"
#include "settings/demoimage.h"

#include "version.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    // Answered before the application exists: it needs no display (a package check, a script).
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0)
            return std::printf("vexatun %s\n", VEXATUN_VERSION_FULL) > 0 && std::fflush(stdout) == 0
                       ? 0
                       : 1;
    }
    QApplication app(argc, argv);
    // The window class the desktop entry's StartupWMClass names, whatever the program file
    // is called, and the entry itself for Wayland.
    QApplication::setApplicationName(kApplicationName);
    QGuiApplication::setDesktopFileName(kDesktopFileName);
    InstallDemoImage();
    // The configuration store may be moved out of the system folder (a user who cannot
    // write there, a portable installation).
    const QString configDir = qEnvironmentVariable("VEXATUN_CONFIG_DIR");
    if (!configDir.isEmpty())
        SetConfigStoreDir(configDir);
    // The window is up sooner when its first paint is all that is made before it.
    formMain::deferUntilFirstPaint(true);
    formMain window;
    if (!window.startedUp())
        return 1;
    window.show();
    QTimer::singleShot(0, &window, &formMain::announceSimulatedSet);
    return app.exec();
}
