#pragma once
// The small windows and programs started from the main window's menus and status bar.
#include "shell/host.h"
#include "shell/mainstate.h"

void ShowDataEditorWarning(MainState& state, Host& host); // formWarning, modal
void ShowHelpTopics(MainState& state, Host& host);
void ShowReleaseHistory(MainState& state, Host& host);
void ShowAbout(MainState& state, Host& host);           // formAbout
void ShowDriverService(MainState& state, Host& host);   // the driver item, formCnP
void StartCredits(MainState& state, Host& host);        // zolbrak
// Removes the close command from a dialog's title bar (TrimSystemMenu).
void TrimSystemMenu(QWidget* window);
