/*
 * Moves the picture-setting values between the settings boxes and the 24C64-layout memory buffer.
 * The boxes hold texts in the current number mode. Decoding walks kSettingsGroups, putting the
 * byte at baseAddress+j into box firstIndex+j. Merging encodes each box's number back into that
 * byte, then unmarks changed comparison bytes, refills the grid and updates the CRC panel.
 * Refusals are checked in a fixed order before a merge: a chip without the layout, the secondary
 * target, then a value too large for its place.
 */
#include "shell/settingscommands.h"

#include "base/numbers.h"
#include "settings/settingstable.h"
#include "shell/editorcommands.h"
#include "shell/imagecompare.h"
#include "shell/status.h"

#include <algorithm>

void ShowValue(MainState& state, int index, int value) {
    state.settings.values[index].text = FormatNumber(state.shell.numMode, value);
}

// The clamp keeps a negative result at 0 and a result above 2147483647 at that value.
int SettingNumber(const MainState& state, int index) {
    const int64_t n = ParseNumber(state.shell.numMode, state.settings.values[index].text);
    return static_cast<int>(std::clamp<int64_t>(n, 0, 0x7FFFFFFF));
}

void ShowSecondaryInfo(Host& host) {
    host.prompts().message(QStringLiteral("I N F O"),
                           QStringLiteral("You must use the Data Editor to change values in") +
                               kCrLf + QStringLiteral("the secondary EEProm.   PLEASE BE CAREFUL!"),
                           MsgButtons::Ok, MsgIcon::Information);
}

// Boxes are checked in index order, so the first offending box is reported and the rest are not
// looked at.
int FirstValueTooLarge(const MainState& state) {
    for (int i = 0; i < kSettingsCount; ++i)
        if (SettingNumber(state, i) > LargestForShift(ShiftOfIndex(i)))
            return i;
    return -1;
}

void ShowValueTooLarge(const MainState& state, Host& host, int index) {
    // The largest value is shown in the same number mode the user typed in.
    const QString largest = FormatNumber(state.shell.numMode, LargestForShift(ShiftOfIndex(index)));
    host.prompts().message(QStringLiteral("E R R O R"),
                           QStringLiteral("The %1value is too large for its place in the EEProm;")
                                   .arg(StatusNameOfIndex(index)) +
                               kCrLf +
                               QStringLiteral("the largest value it can hold is %1.").arg(largest) +
                               kCrLf + kCrLf + QStringLiteral("Nothing was changed."),
                           MsgButtons::Ok, MsgIcon::Exclamation);
}

bool SettingsLayoutPresent(const MainState& state) {
    // Both the chosen chip and the memory buffer must be the 24C64's size before any byte is read
    // as a setting.
    return state.link.chip->size == kEepSize &&
           state.buffer.memory.size() == static_cast<size_t>(kEepSize);
}

QString NoSettingsText(const MainState& state) {
    // The chip's name is built from its data and size.
    return QStringLiteral("The picture settings exist in the 24C64's layout only; the %1 has none.")
        .arg(QString::fromLatin1(state.link.chip->name.data(),
                                 static_cast<qsizetype>(state.link.chip->name.size())));
}

// Returns true after showing the info box, telling the caller to stop; false lets it go on.
bool RefuseSettingsForChip(MainState& state, Host& host) {
    if (SettingsLayoutPresent(state))
        return false;
    host.prompts().message(QStringLiteral("I N F O"),
                           NoSettingsText(state) + kCrLf +
                               QStringLiteral("Use the Data Editor to view and change its bytes."),
                           MsgButtons::Ok, MsgIcon::Information);
    return true;
}

void DecodeSettingsFromBuffer(MainState& state, Host& host) {
    // Another chip's buffer is smaller or laid out otherwise: no byte of it is a setting.
    if (!SettingsLayoutPresent(state)) {
        // With another chip's layout the boxes are emptied rather than left showing values from an
        // earlier chip.
        BlankSettingsValues(state, host);
        return;
    }
    // For the secondary device the boxes are left as they were, and only the status tells the user
    // to use the Data Editor.
    if (state.link.target == TargetDevice::Secondary) {
        ShowStatus(state, host, QStringLiteral("Use the Data Editor to View/Modify data"), 5);
        return;
    }
    for (const SettingsGroup& g : kSettingsGroups)
        for (int j = 0; j < g.count; ++j)
            ShowValue(state, g.firstIndex + j,
                      Decode(state.buffer.memory[g.baseAddress + j], g.shift));
    host.refresh(View::Settings);
}

void BlankSettingsValues(MainState& state, Host& host) {
    for (SettingValue& v : state.settings.values)
        v.text.clear();
    host.refresh(View::Settings);
}

void NumberModeRedisplay(MainState& state, Host& host) {
    // The mode has already been switched: the boxes still hold texts of the other mode.
    const bool toHex = IsHexMode(state.shell.numMode);
    for (SettingValue& v : state.settings.values) {
        // A blank box has no value behind it (the secondary EEPROM was selected since the
        // last read); as "0" it would be written and merged like a value of the set's.
        if (v.text.isEmpty())
            continue;
        // Switching to Hex means the old texts are decimal, so they are read as decimal and
        // written again in hex; the reverse reads them as hex.
        const int64_t n = toHex ? LeadingDecimal(v.text) : HexToNumber(v.text);
        v.text = FormatNumber(state.shell.numMode, n);
    }
    host.refresh(View::Settings);
    // The data grid is redisplayed in the new mode as well, after the settings boxes.
    GridNumberModeRedisplay(state, host);
}

void EvaluateEditOutcome(MainState& state, Host& host) {
    SettingsState& s = state.settings;
    // Nothing happens while the edit dialog is still open or no box is being edited; clearing
    // editTarget below makes a repeated call do nothing.
    if (s.editTarget < 0 || s.editTarget >= kSettingsCount || s.editDialogOpen)
        return;
    SettingValue& v = s.values[s.editTarget];
    QString message;
    // An accepted edit becomes Pending, to be merged later, and the box is coloured as changed;
    // any other outcome restores the box's unchanged look.
    if (v.mark == ChangeMark::Accepted) {
        message = StatusNameOfIndex(s.editTarget) + QStringLiteral("Value Changed");
        v.mark = ChangeMark::Pending;
        v.colour = BoxColour::Changed;
    } else {
        message = QStringLiteral("Value Change Aborted");
        v.mark = ChangeMark::Unchanged;
        v.colour = BoxColour::Normal;
    }
    s.editTarget = -1;
    ShowStatus(state, host, message, 5);
    host.refresh(View::Settings);
}

bool AnySettingPending(const MainState& state) {
    return std::any_of(state.settings.values.begin(), state.settings.values.end(),
                       [](const SettingValue& v) { return v.mark == ChangeMark::Pending; });
}

// The merge itself, once the command's refusals are behind it (Write Settings to EEP runs it
// after a successful check).
void MergeSettingsIntoBuffer(MainState& state, Host& host) {
    if (!SettingsLayoutPresent(state))
        return;
    // The copy taken before the merge lets UnmarkChangedBytes find every byte the merge changed.
    const EepImage before = state.buffer.memory;
    for (const SettingsGroup& g : kSettingsGroups) {
        for (int j = 0; j < g.count; ++j) {
            // A blank box has no EEPROM data behind it (the secondary EEPROM was selected
            // since the last read): merging it as 0 would put bytes the set never held into
            // the buffer, and from there into the next image or whole-EEP write.
            if (state.settings.values[g.firstIndex + j].text.isEmpty())
                continue;
            uint8_t& byte = state.buffer.memory[g.baseAddress + j];
            // Encode is also given the byte's present value along with the box's number and the
            // group's shift.
            byte = Encode(SettingNumber(state, g.firstIndex + j), g.shift, byte);
        }
    }
    UnmarkChangedBytes(state, host, before);
    // All marks are reset, including those of blank boxes that were skipped.
    for (SettingValue& v : state.settings.values)
        v.mark = ChangeMark::Unchanged;
    FillGrid(state, host);
    ShowStatus(state, host, QStringLiteral("Settings Values Merged Into Memory Buffer"), 5);
    // The buffer counts as changed even when every encoded byte came out the same.
    state.buffer.bufferChangedFlag = true;
    state.status.crcPanel = BufferCrcText(state.buffer.memory);
    host.refresh(View::Panels);
    host.refresh(View::Settings);
}

// Each refusal shows its own box and stops the check, so at most one message is shown.
bool RefuseSettingsStore(MainState& state, Host& host) {
    if (RefuseSettingsForChip(state, host))
        return true;
    if (state.link.target == TargetDevice::Secondary) {
        ShowSecondaryInfo(host);
        return true;
    }
    if (const int big = FirstValueTooLarge(state); big >= 0) {
        ShowValueTooLarge(state, host, big);
        return true;
    }
    return false;
}

// The first box marked Pending whose text is empty, in index order; -1 when there is none.
int FirstBlankPending(const MainState& state) {
    for (int i = 0; i < kSettingsCount; ++i) {
        const SettingValue& v = state.settings.values[i];
        if (v.mark == ChangeMark::Pending && v.text.isEmpty())
            return i;
    }
    return -1;
}

void ShowBlankPending(Host& host, int index) {
    host.prompts().message(QStringLiteral("E R R O R"),
                           QStringLiteral("The %1value is blank; there is nothing to write.")
                                   .arg(StatusNameOfIndex(index)) +
                               kCrLf +
                               QStringLiteral("Read the settings again or enter the value first.") +
                               kCrLf + kCrLf + QStringLiteral("Nothing was changed."),
                           MsgButtons::Ok, MsgIcon::Exclamation);
}

// The merge runs only when none of the refusals applies.
void MergeSettingsWithBuffer(MainState& state, Host& host) {
    if (RefuseSettingsStore(state, host))
        return;
    MergeSettingsIntoBuffer(state, host);
}
