#pragma once
// The small windows and programs started from the main window's menus and status bar.
#include "gui/guihost.h"
#include "shell/mainstate.h"

#include <QPoint>
#include <QSize>
#include <QString>
#include <functional>

class QIcon;

void ShowHelpTopics(MainState& state, GuiHost& host);
void ShowReleaseHistory(MainState& state, GuiHost& host);
void ShowAbout(MainState& state, GuiHost& host);         // formAbout
void ShowDriverService(MainState& state, GuiHost& host); // the driver item, formCnP
void StartCredits(MainState& state, GuiHost& host);      // zolbrak
// Where a window of this size stored at this position may open: the position itself when a
// screen shows enough of the window to reach it, otherwise near the top left of the primary
// screen (a second screen that is gone, a damaged or hand-edited value).
QPoint VisiblePosition(const QPoint& wanted, const QSize& size);
// Removes the close command from a dialog's title bar (TrimSystemMenu): no close button,
// and no close from the title bar; its buttons are the way out. Esc is swallowed too, unless
// the dialog has an Abort that Esc stands for (QDialog rejects on it).
enum class EscapeKey { Swallowed, Aborts };
void TrimSystemMenu(QWidget* window, EscapeKey escape = EscapeKey::Swallowed);

// The application name: the window class the window system knows the program's windows by
// (WM_CLASS on X11), so the desktop entry's StartupWMClass must be the same.
inline const QString kApplicationName = QStringLiteral("VexaTun");
// The desktop entry's file name without ".desktop" (the Wayland app id), also the AppStream id.
inline const QString kDesktopFileName = QStringLiteral("example.vexatun.VexaTun");

// The program's icon (docs/vexatun.svg, built in).
QIcon ProgramIcon();

// File names expected beside the program.
inline const QString kHelpFileName = QStringLiteral("Vexa-Tun.html");
inline const QString kHistoryFileName = QStringLiteral("history.txt");
#ifdef Q_OS_WIN
inline const QString kCreditsProgramName = QStringLiteral("zolbrak.exe");
#else
inline const QString kCreditsProgramName = QStringLiteral("zolbrak");
#endif

// The folder of the running program, without a trailing separator.
QString ProgramFolder(const AuxPlatform& platform);
// Where a shipped file is: beside the program, or in the installed data folder
// (../share/vexatun); empty when it is in neither.
QString FindShippedFile(const AuxPlatform& platform, const QString& name);
// "Beta Version 2.4.1": the About box's version line.
QString AboutVersionLine();
// "Build 2.4.1+g1a2b3c4": the line under it, with the commit the program was built from (as
// --version prints it).
QString AboutBuildLine();

// The parallel port behind an I/O address, as the kernel knows it.
struct ParportInfo {
    int address = 0;
    QString name;   // "parport0"; empty when no port has this address
    QString device; // "/dev/parport0"; empty when name is empty
    bool deviceExists = false;
    bool accessible = false; // the device opens for reading and writing
    QString simulation;      // why the program runs on the simulated set; empty when it does not
};
// The kernel's port at this I/O address (matched through procRoot/parportN/base-addr) and the
// state of its device file under devRoot.
ParportInfo LookUpParport(int address, const QString& procRoot, const QString& devRoot);
