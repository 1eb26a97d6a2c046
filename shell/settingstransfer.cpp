/*
 * Reads and writes the picture settings values one byte per I2C transaction, walking
 * kSettingsGroups, where each group maps count consecutive device addresses from baseAddress onto
 * the value indices from firstIndex, decoded or encoded with the group's shift. Reading collects
 * every value before showing any. Writing refuses in the same cases as Merge, asks the user,
 * writes each Pending value through a WriteSession and marks it Written. VerifySettings then reads
 * those values back and turns each mark to Unchanged. On a match the session is told so, and the
 * buffer may be merged.
 */
#include "shell/settingstransfer.h"

#include "link/portwiring.h"
#include "settings/settingstable.h"
#include "shell/linkcommands.h"
#include "shell/portclaim.h"
#include "shell/setreport.h"
#include "shell/settingscommands.h"
#include "shell/status.h"
#include "shell/writesession.h"

#include <array>

void ReadSettingsFromEep(MainState& state, Host& host) {
    // The refusals come before the port is claimed, so a refused command never touches the bus.
    if (RefuseSettingsForChip(state, host))
        return;
    if (state.link.target == TargetDevice::Secondary) {
        ShowSecondaryInfo(host);
        return;
    }
    const auto claim = ClaimPortForCommand(state, host);
    // A failed claim or a nonzero bus check ends the command with every value left as it was.
    if (!claim || CheckBus(state, host, false) != 0)
        return;
    // Collected first, so that a link failure halfway leaves every value as it was.
    std::array<int, kSettingsCount> read{};
    for (const SettingsGroup& g : kSettingsGroups) {
        for (int j = 0; j < g.count; ++j) {
            const LinkResult r =
                ReadBlock(state, host, static_cast<uint16_t>(g.baseAddress + j), 1);
            if (!r.ok()) {
                ReportLinkError(state, host, r);
                return;
            }
            read[g.firstIndex + j] = Decode(state.buffer.read[0], g.shift);
        }
    }
    // Only after every read succeeded are the values shown, each as text in the current number
    // mode.
    for (int i = 0; i < kSettingsCount; ++i)
        ShowValue(state, i, read[i]);
    host.refresh(View::Settings);
    ShowStatus(state, host, QStringLiteral("Settings Values Read from EEPROM"), 5);
}

namespace {

enum class VerifyOutcome { Ok, Mismatch, LinkFailed };

// Reads back every Written value in table order and compares the decoded value with the one
// that was written.
VerifyOutcome VerifySettings(MainState& state, Host& host) {
    for (const SettingsGroup& g : kSettingsGroups) {
        for (int j = 0; j < g.count; ++j) {
            const int index = g.firstIndex + j;
            SettingValue& v = state.settings.values[index];
            // Only values this write marked Written are read back. Pending or Unchanged ones are
            // skipped.
            if (v.mark != ChangeMark::Written)
                continue;
            // Cleared before the read, so a value that mismatches ends Unchanged. The values after
            // it in table order keep their Written mark.
            v.mark = ChangeMark::Unchanged;
            const LinkResult r =
                ReadBlock(state, host, static_cast<uint16_t>(g.baseAddress + j), 1);
            if (!r.ok()) {
                // Not checked: the next write reads it back again.
                v.mark = ChangeMark::Written;
                ReportLinkError(state, host, r);
                return VerifyOutcome::LinkFailed;
            }
            // v.written holds the number that was written, not the encoded byte, so the byte read
            // is decoded with the same shift before comparing.
            if (Decode(state.buffer.read[0], g.shift) != v.written)
                return VerifyOutcome::Mismatch;
        }
    }
    return VerifyOutcome::Ok;
}

} // namespace

void WriteSettingsToEep(MainState& state, Host& host) {
    // Blank values stand in the boxes while the secondary EEPROM is the target: never write them.
    if (RefuseSettingsStore(state, host))
        return;
    // A Pending value whose box is blank would be read as 0 by SettingNumber, so the command stops
    // and names it.
    if (const int blank = FirstBlankPending(state); blank >= 0) {
        ShowBlankPending(host, blank);
        return;
    }
    const auto claim = ClaimPortForCommand(state, host);
    if (!claim || CheckBus(state, host, false) != 0)
        return;
    // Asked only after the port is claimed and the bus checks out, so Yes always leads straight to
    // the writes.
    if (host.prompts().message(QStringLiteral("V E R I F Y"),
                               QStringLiteral("Write settings values to EEPROM?"),
                               MsgButtons::YesNo, MsgIcon::Question) != MsgAnswer::Yes) {
        ShowStatus(state, host, QStringLiteral("EEProm Write Cancelled"), 5);
        return;
    }
    WriteCommand command(state);
    // Open whenever a value is to be written: every write below is of a Pending value.
    std::optional<WriteSession> session;
    // When nothing is Pending no session is opened. The loop then writes nothing, anyWritten stays
    // false and the info box returns before session is used.
    if (AnySettingPending(state) && !(session = WriteSession::Open(command, host)))
        return;

    bool anyWritten = false;
    for (const SettingsGroup& g : kSettingsGroups) {
        for (int j = 0; j < g.count; ++j) {
            const int index = g.firstIndex + j;
            SettingValue& v = state.settings.values[index];
            if (v.mark != ChangeMark::Pending)
                continue;
            anyWritten = true;
            const auto address = static_cast<uint16_t>(g.baseAddress + j);
            // Checked before each value. Values already written keep their Written mark, but
            // nothing is verified on this path.
            if (InterruptSignal() != 0) {
                host.refresh(View::Settings);
                ReportLinkError(state, host, {LinkError::Interrupted, LinkOp::Write, address});
                return;
            }
            uint8_t oldByte = 0;
            // With shift 0 the whole byte is the value, so no read is needed and oldByte stays 0.
            if (g.shift != 0) {
                // The device's own low bits must survive the write.
                const LinkResult r = ReadBlock(state, host, address, 1);
                if (!r.ok()) {
                    host.refresh(View::Settings);
                    ReportLinkError(state, host, r);
                    return;
                }
                oldByte = state.buffer.read[0];
            }
            // The value is taken from the box text, read in the number mode of the moment.
            const int value = SettingNumber(state, index);
            const LinkResult w = session->writeByte(address, Encode(value, g.shift, oldByte));
            if (!w.ok()) {
                host.refresh(View::Settings);
                ReportLinkError(state, host, w);
                return;
            }
            // Written plus the value let VerifySettings know what to expect at this index.
            v.mark = ChangeMark::Written;
            v.written = value;
            v.colour = BoxColour::Normal;
        }
    }
    host.refresh(View::Settings);
    if (!anyWritten) {
        host.prompts().message(QStringLiteral("I N F O"),
                               QStringLiteral("No settings were changed;") + kCrLf +
                                   QStringLiteral("The EEProm was not modified."),
                               MsgButtons::Ok, MsgIcon::Information);
        return;
    }

    // The session learns that all writes are sent before the read-back starts.
    session->allSent();
    switch (VerifySettings(state, host)) {
    case VerifyOutcome::Ok:
        session->verified(true);
        // The buffer is merged only when it holds an EEPROM read or changes. After the merge it no
        // longer counts as an unarchived read.
        if (state.buffer.eepReadFlag || state.buffer.bufferChangedFlag) {
            MergeSettingsIntoBuffer(state, host);
            state.buffer.eepReadFlag = false;
        }
        ShowStatus(state, host,
                   QStringLiteral("EEP Verified OK; Settings Values Written to EEProm"), 5);
        break;
    case VerifyOutcome::Mismatch:
        session->verified(false);
        ReportVerifyFailed(state, host,
                           QStringLiteral("ERROR: EEProm and Settings Values Do Not Match!"),
                           QStringLiteral("Verification of the EEProm settings values failed;"));
        break;
    // The link error was already reported, and the session is given no verdict.
    case VerifyOutcome::LinkFailed:
        break;
    }
    host.refresh(View::Settings);
}
