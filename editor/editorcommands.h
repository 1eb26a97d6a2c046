#pragma once
// Data Editor hooks the rest of the program calls.
#include "shell/host.h"
#include "shell/mainstate.h"

void SetupGrid(MainState& state, Host& host);
void FillGrid(MainState& state, Host& host);
// Grid-changes check when "Archive &File" or "I2C &Operations" opens.
void ConfirmGridChangesMenu(MainState& state, Host& host);
// Grid-changes check when the Editor tab is left.
void ConfirmGridChangesTab(MainState& state, Host& host);
// The grid's and the pending panel's part of the number-mode redisplay.
void GridNumberModeRedisplay(MainState& state, Host& host);
// "Write Pending to EEP".
void WritePendingToEep(MainState& state, Host& host);
