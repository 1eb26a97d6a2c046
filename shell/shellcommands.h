#pragma once
// The main window's own routines: start-up, layout, number mode, parallel port, tab
// selection and exit. The window forwards its events to them.
#include "shell/host.h"
#include "shell/mainstate.h"

#include <QString>
#include <vector>

inline const QString kMainTitle = QStringLiteral(" Vexa-Tun 2");
inline const QString kSimulatedTitleMark = QStringLiteral(" (simulated set)");

// Widths in pixels of each layout: window, caption strip, and the left edges of the
// "Status", "CRC32" and "EEP" captions.
struct LayoutGeometry {
    int windowWidth;
    int stripWidth;
    int statusCaptionLeft;
    int crcCaptionLeft;
    int eepCaptionLeft;
};
LayoutGeometry GeometryOf(Layout layout);

// "Win9x", "WinNT", "Win2K" on Windows; the system's name elsewhere ("Linux"). Empty when
// a Windows system could not be placed in a family.
QString DetectOsFamily();

// The window title as the state asks for it.
QString MainTitle(const MainState& state);

// VEXATUN_BUS's setting: an I2C bus ("i2c-dev:/dev/i2c-N") or none (empty: the parallel
// port). A bus that cannot be opened, or a setting that names none, gets the "E R R O R" box
// with the reason; the title says so and device commands end at the bus check (code 100):
// files, archives and the editor stay usable and the parallel port is not used instead.
void SelectBus(MainState& state, Host& host, const QString& setting);

// Options, Adapter: the adapters the system has, as their settings and the names the menu
// shows: the parallel port, each I2C adapter (as vexatun-cli buses lists them) and each
// CH341A programmer in I2C mode.
struct AdapterChoice {
    QString setting;
    QString label;
};
std::vector<AdapterChoice> ListAdapters();
// Chooses an adapter for this run and the next ones (the configuration store keeps it).
void SelectAdapter(MainState& state, Host& host, const QString& setting);
// The bus at start-up: VEXATUN_BUS when it is set (for this run only, and the title says so),
// else the stored choice.
void SelectStartupBus(MainState& state, Host& host, const QString& environment);
// Options, Chip: chooses the 24Cxx chip for this run and the next ones (the configuration store
// keeps it). Pending Data Editor writes are settled as on a target change, and a buffer holding
// an unarchived read or unsaved changes is given up only when the user agrees; No or Cancel
// leave everything as it was. The buffers, the grid and the settings values then start afresh
// at the chip's size. A chip without a secondary address makes the primary EEPROM the target.
void SelectChip(MainState& state, Host& host, const ChipInfo& chip);
// The chip at start-up: VEXATUN_CHIP when it is set (for this run only, and the title says so),
// else the stored choice; a stored name that is no chip gives the 24C64, a VEXATUN_CHIP that
// is none the "E R R O R" box and the stored choice.
void SelectStartupChip(MainState& state, Host& host, const QString& environment);
// The parallel port's settings (LPT choice, Advanced Setup) while another bus is in use: says
// that they apply to the parallel-port adapter only. True when the parallel port is in use.
bool ParallelPortInUse(MainState& state, Host& host);

// Start-up after the window's controls exist: OS family, configuration, menu checks,
// layout, port options, bus release, grid set-up and the welcome message. Returns false
// when the program must end at once (the OS family could not be determined).
bool MainStartup(MainState& state, Host& host);

void SetLayout(MainState& state, Host& host, Layout layout);
// Options -> Number Mode: "Decimal" or "Hex".
void ChangeNumberMode(MainState& state, Host& host, const QString& mode);
// Options -> Parallel Port: LPT 1, 2 or 3.
void SelectParallelPort(MainState& state, Host& host, int lpt);
// Options, Bus Speed: standard (100 kHz class, every 24C64) or fast (400 kHz class); the next
// transfer clocks at it, and the configuration store keeps it.
void SelectBusSpeed(MainState& state, Host& host, portio::BusSpeed speed);
// The tab now shown; state.shell.currentTab still holds the tab that was left.
void TabSelected(MainState& state, Host& host, int tab);
// formWarning: the choice "Don't Show This Again" becomes state.shell.dataWarn.
void ShowDataEditorWarning(MainState& state, Host& host);
// Every close attempt: saves the configuration, then asks about unsaved work. True when
// the program may end.
bool ConfirmExit(MainState& state, Host& host);
// The E R R O R box for a VEXATUN_SIM_FAULTS list that could not be read; the program then
// ends rather than run on a simulated set other than the one asked for.
void RefuseSimFaults(Host& host, const QString& error);
// The I N F O box shown once when the simulated set stands in for a missing port; a
// storage error says why the simulated set will not keep what is written to it.
void AnnounceSimulatedSet(MainState& state, Host& host, const QString& reason,
                          const QString& storageError = QString());
