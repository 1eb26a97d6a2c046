#pragma once
// Read Settings from EEP and Write Settings to EEP: one I2C transaction per settings byte.
#include "shell/host.h"
#include "shell/mainstate.h"

void ReadSettingsFromEep(MainState& state, Host& host);
// Writes the values marked Pending through a write session, then reads each back.
void WriteSettingsToEep(MainState& state, Host& host);
