#pragma once
// Picture settings: the commands and refresh hooks the rest of the program calls.
#include "shell/host.h"
#include "shell/mainstate.h"

void DecodeSettingsFromBuffer(MainState& state, Host& host);
void BlankSettingsValues(MainState& state, Host& host);
// Re-renders every number on screen in the new number mode (settings values, the grid's
// edit box, the grid and the Pending EEP Writes panel).
void NumberModeRedisplay(MainState& state, Host& host);
// Called whenever the main window becomes active: evaluates a value edit that just ended.
void EvaluateEditOutcome(MainState& state, Host& host);
void ReadSettingsFromEep(MainState& state, Host& host);
void MergeSettingsWithBuffer(MainState& state, Host& host);
void WriteSettingsToEep(MainState& state, Host& host);
// True when any settings value carries the Pending mark (the exit question).
bool AnySettingPending(const MainState& state);
