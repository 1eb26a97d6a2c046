#pragma once
// The 72 picture settings values with their change marks and colours.
#include <QString>
#include <array>

constexpr int kSettingsCount = 72;

enum class ChangeMark { Unchanged, Accepted, Pending, Written };
enum class BoxColour { Normal, Editing, Changed }; // 255,255,192 / 255,192,255 / 239,219,137

struct SettingValue {
    // The value box's text as shown in the number mode; empty = blank (counts as 0).
    QString text = QStringLiteral("0");
    ChangeMark mark = ChangeMark::Unchanged;
    BoxColour colour = BoxColour::Normal;
    // The value that went to the device when the mark became Written: the read-back check
    // compares with it, not with the box, which may have changed or gone blank since.
    int written = 0;
};

struct SettingsState {
    std::array<SettingValue, kSettingsCount> values{};
    int editTarget = -1;         // setting index of the value being edited, -1 = none
    bool editDialogOpen = false; // formEdit is open: the outcome is not evaluated yet
};
