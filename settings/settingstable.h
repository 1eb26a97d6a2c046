#pragma once
// Where each picture settings value lives in the primary EEPROM.
#include <array>
#include <cstdint>

struct SettingsGroup {
    uint8_t shift;        // bit positions the value sits left in its byte (0, 2 or 4)
    uint8_t count;        // values (and bytes) in the group
    uint16_t baseAddress; // EEP address of the first byte
    uint8_t firstIndex;   // setting index of the first value
};

constexpr int kSettingsGroupCount = 13;

// In table order: every command that visits the settings goes through the groups so.
constexpr std::array<SettingsGroup, kSettingsGroupCount> kSettingsGroups{{
    {0, 6, 0x93B, 0},  {0, 6, 0x95F, 6},  {0, 6, 0x983, 12}, {0, 6, 0x9A7, 18},
    {0, 8, 0x918, 24}, {2, 1, 0x825, 32}, {0, 9, 0x92C, 33}, {0, 9, 0x950, 42},
    {0, 9, 0x974, 51}, {0, 9, 0x998, 60}, {0, 1, 0x9CB, 69}, {0, 1, 0x9F5, 70},
    {4, 1, 0x8B4, 71},
}};
