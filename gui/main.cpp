#include "config/registry.h"
#include "credits/startoptions.h"
#include "gui/auxwindows.h"
#include "gui/formmain.h"
#include "settings/demoimage.h"

#include "version.h"

#include <QApplication>
#include <QTimer>

namespace {

const char kHelp[] =
    "Usage: vexatun [Qt options]\n"
    "       vexatun -h|--help\n"
    "       vexatun -V|--version\n"
    "\n"
    "The window of VexaTun, the HDTV EEP Value Editor: reads, edits and writes the 24Cxx\n"
    "EEPROM of an HDTV set (24C01 to 24C1024, the 24C64 by default) through a parallel-port\n"
    "I2C adapter, a Linux I2C adapter (i2c-dev) or a CH341A USB programmer, and keeps a backup\n"
    "before every write. Without an adapter it runs on a simulated set and says so.\n"
    "\n"
    "  -h, --help       show this help and exit\n"
    "  -V, --version    show the version and exit\n"
    "Qt's own options are taken, such as -platform NAME, -style NAME and -display DISPLAY.\n"
    "\n"
    "Environment: VEXATUN_BUS (i2c-dev:/dev/i2c-N, ch341a or ch341a:BUS.DEVICE, for this run),\n"
    "VEXATUN_CHIP (24c01 ... 24c1024, for this run; else Options, Chip, the 24C64 by default),\n"
    "VEXATUN_PORTIO (auto, ppdev, direct, sim), VEXATUN_CONFIG_DIR, VEXATUN_BACKUP_DIR,\n"
    "VEXATUN_SIM_DIR, VEXATUN_SIM_FAULTS.\n"
    "\n"
    "Exit status: 0 the window was closed; 1 it could not start (a VEXATUN_SIM_FAULTS list\n"
    "that cannot be read); 2 an unknown option or argument: no window was opened.\n"
    "Full reference: man vexatun; the command line: man vexatun-cli.\n";

} // namespace

int main(int argc, char** argv) {
    // Answered before the application exists: it needs no display (a package check, a script),
    // and an option nobody takes opens no window.
    const startoptions::Outcome start = startoptions::Check(argc, argv);
    if (start.action != startoptions::Action::Run)
        return startoptions::Answer("vexatun", start, kHelp, VEXATUN_VERSION_FULL);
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
