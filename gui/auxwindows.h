#pragma once
// The small windows and programs started from the main window's menus and status bar.
#include "gui/guihost.h"
#include "shell/mainstate.h"

#include <QString>
#include <functional>

class QIcon;

void ShowHelpTopics(MainState& state, GuiHost& host);
void ShowReleaseHistory(MainState& state, GuiHost& host);
void ShowAbout(MainState& state, GuiHost& host);         // formAbout
void ShowDriverService(MainState& state, GuiHost& host); // the driver item, formCnP
void StartCredits(MainState& state, GuiHost& host);      // zolbrak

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
