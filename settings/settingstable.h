#pragma once
// Where each picture settings value lives in the primary EEPROM, and what the pages call it.
#include <QString>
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
    {0, 6, 0x93B, 0},
    {0, 6, 0x95F, 6},
    {0, 6, 0x983, 12},
    {0, 6, 0x9A7, 18},
    {0, 8, 0x918, 24},
    {2, 1, 0x825, 32},
    {0, 9, 0x92C, 33},
    {0, 9, 0x950, 42},
    {0, 9, 0x974, 51},
    {0, 9, 0x998, 60},
    {0, 1, 0x9CB, 69},
    {0, 1, 0x9F5, 70},
    {4, 1, 0x8B4, 71},
}};

// The five settings pages, in tab order.
enum class SettingsPage { Chroma = 0, Edges = 1, Global = 2, Iris = 3, Picture = 4 };

// One name as the pages show it; every video format of the name shares it.
struct SettingName {
    const char* name;        // shown in bold
    const char* item;        // item number left of the name, e.g. "(58)"
    const char* description; // right of the value boxes
    SettingsPage page;
    uint8_t maximum; // upper limit the value edit dialog offers (lower limit 0)
};

enum SettingNameId : uint8_t {
    kCR02,
    kCB02,
    kRYR,
    kRYB,
    kGYR,
    kGYB, // chroma, per format
    kOT1,
    kIT2,
    kCN0,
    kCN1,
    kCN2,
    kBR0,
    kBR1,
    kBR2, // iris
    kTINT,
    kSHPM, // global
    kSHRP,
    kSSH1,
    kSHF1,
    kPROV,
    kLT1, // edges, per format
    kDCOL,
    kCTIL,
    kDPIC,
    kDTC, // picture, per format
    kCLP, // picture, 480i and 1080i only
    kSettingNameCount
};

constexpr std::array<SettingName, kSettingNameCount> kSettingNames{{
    {"CR02", "(58)", "White Balance", SettingsPage::Chroma, 255},
    {"CB02", "(59)", "White Balance", SettingsPage::Chroma, 255},
    {"R-YR", "(60)", "Red Saturation", SettingsPage::Chroma, 15},
    {"R-YB", "(61)", "Red Hue", SettingsPage::Chroma, 15},
    {"G-YR", "(62)", "Green Saturation", SettingsPage::Chroma, 15},
    {"G-YB", "(63)", "Green Hue", SettingsPage::Chroma, 15},
    {"OT1", "(01)", "Low Threshold Voltage", SettingsPage::Iris, 255},
    {"IT2", "(02)", "High Threshold Voltage", SettingsPage::Iris, 255},
    {"CN0", "(03)", "Low Contrast Setting", SettingsPage::Iris, 63},
    {"CN1", "(04)", "Mid Contrast Setting", SettingsPage::Iris, 63},
    {"CN2", "(05)", "High Contrast Setting", SettingsPage::Iris, 63},
    {"BR0", "(06)", "Low Brightness Setting", SettingsPage::Iris, 63},
    {"BR1", "(07)", "Mid Brightness Setting", SettingsPage::Iris, 63},
    {"BR2", "(08)", "High Brightness Setting", SettingsPage::Iris, 63},
    {"TINT", "(20)", "Main Tint", SettingsPage::Global, 63},
    {"SHPM", "(6)", "Main Sharpness", SettingsPage::Global, 15},
    {"SHRP", "(22)", "Sharpness", SettingsPage::Edges, 255},
    {"SSH1", "(23)", "Sub-Sharpness", SettingsPage::Edges, 3},
    {"SHF1", "(24)", "Sub-FO", SettingsPage::Edges, 3},
    {"PROV", "(25)", "Pre/Overshoot Gain", SettingsPage::Edges, 3},
    {"LT1", "(26)", "Y Edge Enhancement", SettingsPage::Edges, 3},
    {"DCOL", "(27)", "Dynamic Color On-Off", SettingsPage::Picture, 1},
    {"CTIL", "(28)", "Color Overlap/Transition", SettingsPage::Picture, 3},
    {"DPIC", "(32)", "Dynamic Picture Control", SettingsPage::Picture, 3},
    {"DTC", "(33)", "DC Restoration Control", SettingsPage::Picture, 3},
    {"CLP", "(22)", "Clamp Pulse Phase", SettingsPage::Picture, 15},
}};

// The hint of the value boxes whose value sits in the upper bits of its byte.
inline constexpr const char* kShiftedValueHint =
    " Value left-shifted & handled specially in EEP register ";

// What each group holds, in byte order, and how the status message names it. The status
// name of a value is the group's prefix followed by the value's status text; groups 10 to 12
// have whole names of their own (empty status text).
struct SettingsGroupNames {
    const char* statusPrefix;
    int format; // format column 0..3 (480i, 480p, 1080i, VGA), -1 for none
    std::array<SettingNameId, 9> names;
    std::array<const char*, 9> statusTexts;
};

namespace settings_detail {
constexpr std::array<SettingNameId, 9> kChroma{kCR02, kCB02, kRYR, kRYB, kGYR, kGYB};
constexpr std::array<const char*, 9> kChromaStatus{"CR02 ", "CB02 ", "R-YR ",
                                                   "R-YB ", "G-YR ", "G-YB "};
constexpr std::array<SettingNameId, 9> kEdges{kSHRP, kSSH1, kSHF1, kPROV, kLT1,
                                              kDCOL, kCTIL, kDPIC, kDTC};
constexpr std::array<const char*, 9> kEdgesStatus{"SHRP ", "SSH1 ", "SHF1 ", "PROV ", "LT1 ",
                                                  "DCOL ", "CTIL ", "DPIC ", "DTC "};
} // namespace settings_detail

constexpr std::array<SettingsGroupNames, kSettingsGroupCount> kSettingsGroupNames{{
    {"480i ", 0, settings_detail::kChroma, settings_detail::kChromaStatus},
    {"480p ", 1, settings_detail::kChroma, settings_detail::kChromaStatus},
    {"1080i ", 2, settings_detail::kChroma, settings_detail::kChromaStatus},
    {"VGA ", 3, settings_detail::kChroma, settings_detail::kChromaStatus},
    // The second one is written with the digit one, although the page shows IT2.
    {"Iris ",
     -1,
     {kOT1, kIT2, kCN0, kCN1, kCN2, kBR0, kBR1, kBR2},
     {"OT1 ", "1T2 ", "CN0 ", "CN1 ", "CN2 ", "BR0 ", "BR1 ", "BR2 "}},
    {"Global ", -1, {kTINT}, {"TINT "}},
    {"480i ", 0, settings_detail::kEdges, settings_detail::kEdgesStatus},
    {"480p ", 1, settings_detail::kEdges, settings_detail::kEdgesStatus},
    {"1080i ", 2, settings_detail::kEdges, settings_detail::kEdgesStatus},
    {"VGA ", 3, settings_detail::kEdges, settings_detail::kEdgesStatus},
    {"Defl Jung 480i CLP ", 0, {kCLP}, {""}},
    {"Defl Jung 1080i CLP ", 2, {kCLP}, {""}},
    {"Global Sharpness (SHPM) ", -1, {kSHPM}, {""}},
}};

// ---- lookups (index 0..71) ----
int GroupOfIndex(int index);
uint16_t AddressOfIndex(int index);
int ShiftOfIndex(int index);
const SettingName& NameOfIndex(int index);
// The status name, ending in a blank ("480i R-YR ", "Global Sharpness (SHPM) ").
QString StatusNameOfIndex(int index);
// Format column 0..3 of the value, or -1 (Iris and Global values).
int FormatOfIndex(int index);
// A setting as the pages place it: its video format (or page) and its name, "480i CR02".
QString SettingLabel(int index);
// The index of the value kept at an EEP address, or -1 for an address that holds none.
int IndexAtAddress(int address);

// ---- bit fields ----
// The largest value a byte can hold at this shift: 255, 63 or 15.
constexpr int LargestForShift(int shift) {
    return 255 >> shift;
}
// The byte's upper 8 - shift bits moved down.
constexpr int Decode(uint8_t byte, int shift) {
    return (byte & (0xFF << shift) & 0xFF) >> shift;
}
// The value moved up by shift, with the old byte's low shift bits kept. The value must not
// exceed LargestForShift(shift).
constexpr uint8_t Encode(int value, int shift, uint8_t oldByte) {
    return static_cast<uint8_t>(((value << shift) & 0xFF) | (oldByte & ((1 << shift) - 1)));
}
