#pragma once
// The archive commands of the "Archive &File" menu.
#include "shell/host.h"
#include "shell/mainstate.h"

void SaveEepImage(MainState& state, Host& host);
void LoadEepImage(MainState& state, Host& host);
void SaveSettings(MainState& state, Host& host);
void LoadSettings(MainState& state, Host& host);
