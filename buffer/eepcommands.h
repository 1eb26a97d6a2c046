#pragma once
// The whole-EEP commands of the "I2C &Operations" menu.
#include "shell/host.h"
#include "shell/mainstate.h"

void ReadEntireEep(MainState& state, Host& host);
void WriteEntireEep(MainState& state, Host& host);
void FillEntireEep(MainState& state, Host& host);
void SelectEeprom(MainState& state, Host& host, TargetDevice device);
