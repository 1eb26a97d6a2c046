#pragma once
// The 72 picture settings values with their change marks and colours.
// (Filled in by the settings subsystem.)

struct SettingsState {
};
