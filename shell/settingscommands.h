#pragma once
// Picture settings: the commands and refresh hooks the rest of the program calls.
#include "shell/host.h"
#include "shell/mainstate.h"

// The picture settings are kept in the 24C64's layout only: false for any other chip (its
// buffer has no settings bytes, and the settings commands refuse).
bool SettingsLayoutPresent(const MainState& state);
// Why there are no settings for the chosen chip, for tooltips, the status and the box.
QString NoSettingsText(const MainState& state);
// A settings command while another chip than the 24C64 is chosen: the "I N F O" box says why
// nothing was done. True when refused.
bool RefuseSettingsForChip(MainState& state, Host& host);

// Shows the buffer's settings bytes; blank for a chip without the settings layout.
void DecodeSettingsFromBuffer(MainState& state, Host& host);
void BlankSettingsValues(MainState& state, Host& host);
// Re-renders every number on screen in the new number mode (settings values, the grid's
// edit box, the grid and the Pending EEP Writes panel).
void NumberModeRedisplay(MainState& state, Host& host);
// Called whenever the main window becomes active: evaluates a value edit that just ended.
void EvaluateEditOutcome(MainState& state, Host& host);
void MergeSettingsWithBuffer(MainState& state, Host& host);
// True when any settings value carries the Pending mark (the exit question).
bool AnySettingPending(const MainState& state);

// ---- helpers for the settings subsystem and its neighbours ----
// Store a value: its text in the number mode of the moment. The caller refreshes
// View::Settings once it has shown all it wants to.
void ShowValue(MainState& state, int index, int value);
// The number a value box holds, read in the number mode of the moment; blank is 0.
int SettingNumber(const MainState& state, int index);
// The "I N F O" box refusing settings work while the secondary EEPROM is the target.
void ShowSecondaryInfo(Host& host);
// The index of the first value too large for its byte (see LargestForShift), or -1.
int FirstValueTooLarge(const MainState& state);
// The "E R R O R" box refusing that value.
void ShowValueTooLarge(const MainState& state, Host& host, int index);
// Merge and Write refuse, with their box, for a chip without the settings, while the secondary
// EEPROM is the target or a value is too large for its byte. True when refused.
bool RefuseSettingsStore(MainState& state, Host& host);
// A value marked for writing whose box went blank (secondary EEPROM selected since): -1 if none.
int FirstBlankPending(const MainState& state);
void ShowBlankPending(Host& host, int index);
// Merge Settings with Buffer without its refusals (secondary target, values too large).
void MergeSettingsIntoBuffer(MainState& state, Host& host);
