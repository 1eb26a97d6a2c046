/*
 * Every settings command is an empty stub for now, and AnySettingPending answers false, so the
 * exit question never finds a pending value.
 */
#include "settings/settingscommands.h"

// Placeholders until the picture settings exist.
void DecodeSettingsFromBuffer(MainState&, Host&) {}
void BlankSettingsValues(MainState&, Host&) {}
void NumberModeRedisplay(MainState&, Host&) {}
void EvaluateEditOutcome(MainState&, Host&) {}
void ReadSettingsFromEep(MainState&, Host&) {}
void MergeSettingsWithBuffer(MainState&, Host&) {}
void WriteSettingsToEep(MainState&, Host&) {}
bool AnySettingPending(const MainState&) { return false; }
