#include "settings/settingstable.h"

int GroupOfIndex(int index) {
    for (int g = 0; g < kSettingsGroupCount; ++g) {
        const SettingsGroup& group = kSettingsGroups[g];
        if (index >= group.firstIndex && index < group.firstIndex + group.count)
            return g;
    }
    return -1;
}

uint16_t AddressOfIndex(int index) {
    const SettingsGroup& group = kSettingsGroups[GroupOfIndex(index)];
    return static_cast<uint16_t>(group.baseAddress + (index - group.firstIndex));
}

int ShiftOfIndex(int index) {
    return kSettingsGroups[GroupOfIndex(index)].shift;
}

const SettingName& NameOfIndex(int index) {
    const int g = GroupOfIndex(index);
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

int IndexAtAddress(int address) {
    for (const SettingsGroup& group : kSettingsGroups)
        if (address >= group.baseAddress && address < group.baseAddress + group.count)
            return group.firstIndex + (address - group.baseAddress);
    return -1;
}
