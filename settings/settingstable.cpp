/*
 * Answers lookups for a setting index by finding its group in kSettingsGroups and offsetting
 * within it, and IndexAtAddress runs the table the other way.
 */
#include "settings/settingstable.h"

int GroupOfIndex(int index) {
    // An index outside 0..71 matches no group and gives -1.
    for (int g = 0; g < kSettingsGroupCount; ++g) {
        const SettingsGroup& group = kSettingsGroups[g];
        if (index >= group.firstIndex && index < group.firstIndex + group.count)
            return g;
    }
    return -1;
}

uint16_t AddressOfIndex(int index) {
    // The index must be 0..71, because the group number is used unchecked; index 27 falls in group
    // 4 (base 0x918, first 24), giving 0x91B.
    const SettingsGroup& group = kSettingsGroups[GroupOfIndex(index)];
    return static_cast<uint16_t>(group.baseAddress + (index - group.firstIndex));
}

int ShiftOfIndex(int index) {
    return kSettingsGroups[GroupOfIndex(index)].shift;
}

const SettingName& NameOfIndex(int index) {
    const int g = GroupOfIndex(index);
    // Index 8 is position 2 of group 1, which is kRYR.
    return kSettingNames[kSettingsGroupNames[g].names[index - kSettingsGroups[g].firstIndex]];
}

QString StatusNameOfIndex(int index) {
    const int g = GroupOfIndex(index);
    const SettingsGroupNames& names = kSettingsGroupNames[g];
    return QLatin1String(names.statusPrefix) +
           QLatin1String(names.statusTexts[index - kSettingsGroups[g].firstIndex]);
}

int FormatOfIndex(int index) {
    return kSettingsGroupNames[GroupOfIndex(index)].format;
}

QString SettingLabel(int index) {
    static const char* const formats[] = {"480i", "480p", "1080i", "VGA"};
    const SettingName& name = NameOfIndex(index);
    const int format = FormatOfIndex(index);
    QString where;
    // Group 12 (SHPM) has format -1 and page Global, so its label is "Global SHPM".
    if (format >= 0)
        where = QLatin1String(formats[format]);
    else
        where = name.page == SettingsPage::Iris ? QStringLiteral("Iris") : QStringLiteral("Global");
    return where + QLatin1Char(' ') + QLatin1String(name.name);
}

int IndexAtAddress(int address) {
    // No two groups' address ranges overlap, so 0x952 gives 42 + 2 = 44.
    for (const SettingsGroup& group : kSettingsGroups)
        if (address >= group.baseAddress && address < group.baseAddress + group.count)
            return group.firstIndex + (address - group.baseAddress);
    return -1;
}
