/*
 * Reads, writes, fills and verifies the whole EEPROM over the link, and picks which EEPROM is the
 * target. The menu commands claim the port and check the bus first. Reads then go through
 * ReadEepIntoMemory and writes through WriteAndVerifyEep inside a WriteSession. A read lands in
 * state.buffer.read and is copied to state.buffer.memory only once it has succeeded and, with Read
 * Twice on, matched a second read. A write sends the image byte by byte, then reads the whole chip
 * back and compares it; an optional AddressMask limits which addresses are written and checked.
 */
#include "shell/eepcommands.h"

#include "base/numbers.h"
#include "link/portwiring.h"
#include "shell/chipsize.h"
#include "shell/editorcommands.h"
#include "shell/imagecompare.h"
#include "shell/linkcommands.h"
#include "shell/pagerestore.h"
#include "shell/portclaim.h"
#include "shell/setreport.h"
#include "shell/settingscommands.h"
#include "shell/status.h"

namespace {

// A transfer stopped at the link's acknowledge bound: the panels go back to what they
// showed and the user is told which operation failed; the buffer is left alone.
void TransferFailed(MainState& state, Host& host, const LinkResult& result,
                    const QString& eepPanelBefore) {
    EndTransferProgress(state, host, eepPanelBefore);
    ReportLinkError(state, host, result);
    ClearMessagePanel(state, host);
}

} // namespace

// Accepts decimal digits only, after trimming. A sign, space inside or hex letter gives nothing.
// The bound is checked after each digit, so the running value cannot overflow: " 07 " gives 7,
// while "256" fails at its third digit (25 then 256).
std::optional<uint8_t> ParseFillValue(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    int value = 0;
    for (const QChar c : t) {
        if (c.unicode() < '0' || c.unicode() > '9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - '0');
        if (value > 255)
            return std::nullopt;
    }
    return static_cast<uint8_t>(value);
}

// The EEP panel text is saved before ReadWholeChip because the transfer progress rewrites it; a
// failure puts it back. The data read is left in state.buffer.read.
bool ReadWholeEep(MainState& state, Host& host) {
    SetMessagePanel(state, host, QStringLiteral("Please Wait, Reading the EEPROM..."));
    const QString eepPanelBefore = state.status.eepPanel;
    const LinkResult result = ReadWholeChip(state, host);
    if (!result.ok()) {
        TransferFailed(state, host, result, eepPanelBefore);
        return false;
    }
    return true;
}

// The memory buffer is overwritten only after every read has succeeded. Any failure or mismatch
// returns false with memory untouched.
bool ReadEepIntoMemory(MainState& state, Host& host) {
    if (!ReadWholeEep(state, host))
        return false;
    if (state.shell.readTwice) {
        // Read Twice and Compare: a loose clip or a set that writes meanwhile shows as two
        // reads that differ, and then nothing of either is taken.
        const EepImage first = state.buffer.read;
        if (!ReadWholeEep(state, host))
            return false;
        if (const int a = FirstDifference(first, state.buffer.read); a >= 0) {
            const QString& mode = state.shell.numMode;
            host.prompts().message(
                QStringLiteral("E R R O R"),
                QStringLiteral("The two reads of the EEProm differ at address %1: first %2, "
                               "second %3.")
                        .arg(FormatNumber(mode, a),
                             FormatNumber(mode, first[static_cast<size_t>(a)]),
                             FormatNumber(mode, state.buffer.read[static_cast<size_t>(a)])) +
                    kCrLf + QStringLiteral("The memory buffer was not changed."),
                MsgButtons::Ok, MsgIcon::Exclamation);
            ShowStatus(state, host, QStringLiteral("EEProm Reads Differ; Memory Buffer Unchanged"),
                       5);
            return false;
        }
    }
    // Memory now differs from what any earlier comparison saw, so that comparison is dropped
    // before the status and the small-chip warning.
    state.buffer.memory = state.buffer.read;
    ForgetComparison(state, host);
    ShowStatus(state, host,
               state.link.target == TargetDevice::Primary
                   ? QStringLiteral("Primary EEProm Data Read Into Memory")
                   : QStringLiteral("Secondary EEProm Data Read Into Memory"),
               5);
    WarnOfSmallChip(state, host, state.buffer.memory);
    return true;
}

// A quiet form of Read Twice: no prompts, no panels, and the memory buffer is never touched.
// firstDifference is set only when both reads succeed; firstValue is set only when they differ.
TwiceResult ReadEepTwice(MainState& state, Host& host) {
    TwiceResult result;
    result.link = ReadWholeChip(state, host);
    if (!result.link.ok())
        return result;
    const EepImage first = state.buffer.read;
    result.link = ReadWholeChip(state, host);
    if (result.link.ok())
        result.firstDifference = FirstDifference(first, state.buffer.read);
    if (result.firstDifference >= 0)
        result.firstValue = first[result.firstDifference];
    return result;
}

// The size check happens before the message panel changes, so a wrong-sized image leaves the
// panels as they were. With a mask, only the addresses it marks are sent.
bool WriteImageToEep(WriteSession& session, Host& host, const EepImage& image,
                     const WholeWriteTexts& texts, const AddressMask* only) {
    MainState& state = session.state();
    const int size = ChipSize(state);
    if (image.size() != static_cast<size_t>(size)) {
        // Every caller checks a file's size on loading it; this is the last guard.
        host.prompts().message(QStringLiteral("E R R O R"),
                               QStringLiteral("The image holds %1 bytes, the %2 %3. Nothing was "
                                              "written to the EEPROM.")
                                   .arg(image.size())
                                   .arg(ChipName(*state.link.chip))
                                   .arg(size),
                               MsgButtons::Ok, MsgIcon::Exclamation);
        return false;
    }
    SetMessagePanel(state, host, texts.writing);
    const QString eepPanelBefore = state.status.eepPanel;
    for (int address = 0; address < size; ++address) {
        LinkResult result;
        // The interrupt is polled before each byte, so the stop falls between bytes and reports
        // the first unwritten address.
        if (InterruptSignal() != 0) // the byte before is written; stop here
            result = {LinkError::Interrupted, LinkOp::Write, address};
        else if (!only || only->test(static_cast<size_t>(address)))
            result = session.writeByte(static_cast<uint32_t>(address), image[address]);
        if (!result.ok()) {
            TransferFailed(state, host, result, eepPanelBefore);
            return false;
        }
        // Progress is shown every 64 addresses, excluding 0: on a 256-byte chip at 64, 128 and
        // 192. The final count comes from host.progress below.
        if (address % 64 == 0 && address > 1)
            ShowTransferProgress(state, host, address);
    }
    session.allSent();
    host.progress(size, size); // every byte written (the EEP panel keeps its count)
    EndTransferProgress(state, host, eepPanelBefore);
    return true;
}

// Reads the whole chip back, even when a mask limits the check. firstDifference may be null when
// the caller does not need the address.
bool VerifyImageOnEep(WriteSession& session, Host& host, const EepImage& image,
                      const WholeWriteTexts& texts, int* firstDifference, const AddressMask* only) {
    MainState& state = session.state();
    SetMessagePanel(state, host, texts.verifying);
    const QString eepPanelBefore = state.status.eepPanel;
    const LinkResult result = ReadWholeChip(state, host);
    if (!result.ok()) {
        TransferFailed(state, host, result, eepPanelBefore);
        return false;
    }
    EepImage expected = image;
    // Copying the device's own bytes into the unwritten addresses means only written addresses can
    // differ.
    if (only) // the addresses not written are expected as the device holds them
        for (int a = 0; a < ChipSize(state); ++a)
            if (!only->test(static_cast<size_t>(a)))
                expected[static_cast<size_t>(a)] = state.buffer.read[static_cast<size_t>(a)];
    if (const int address = FirstDifference(state.buffer.read, expected); address >= 0) {
        // On a mismatch each checked address is noted with the value written and the value read,
        // not just the first difference. Without a mask that is every address.
        for (int a = 0; a < ChipSize(state); ++a)
            if (!only || only->test(static_cast<size_t>(a)))
                NoteReadBack(state, a, image[static_cast<size_t>(a)],
                             state.buffer.read[static_cast<size_t>(a)]);
        if (firstDifference)
            *firstDifference = address;
        session.verified(false, address);
        ReportVerifyFailed(state, host, texts.mismatch,
                           QStringLiteral("EEProm data verification failed;"));
        return false;
    }
    session.verified(true);
    ShowStatus(state, host, QStringLiteral("EEP Verified OK; EEProm Write Successful"), 5);
    return true;
}

bool WriteAndVerifyEep(WriteSession& session, Host& host, const EepImage& image,
                       const WholeWriteTexts& texts, int* firstDifference,
                       const AddressMask* only) {
    // The short-circuit runs the verify only after a write that reached the end of the image.
    return WriteImageToEep(session, host, image, texts, only) &&
           VerifyImageOnEep(session, host, image, texts, firstDifference, only);
}

// The three texts go in the order: while writing, while verifying, on a mismatch.
WholeWriteTexts BufferWriteTexts() {
    return {QStringLiteral("Please Wait, Writing Buffer to EEProm..."),
            QStringLiteral("EEP Write Complete, Now Verifing Data..."),
            QStringLiteral("ERROR: EEP and Memory Buffer Values Do Not Match!")};
}

WholeWriteTexts FileWriteTexts() {
    return {QStringLiteral("Please Wait, Writing the File to EEProm..."),
            QStringLiteral("EEP Write Complete, Now Verifing Data..."),
            QStringLiteral("ERROR: EEP and File Values Do Not Match!")};
}

WholeWriteTexts FillWriteTexts() {
    return {QStringLiteral("Please Wait, Writing Fill Value to EEProm..."),
            QStringLiteral("Please Wait, Verifing Fill Value..."),
            QStringLiteral("ERROR: EEP and Desired Value Do Not Match!")};
}

// The CRC panel, grid, decoded settings and eepReadFlag change only after a read that was taken
// into memory.
bool ReadEepIntoWindow(MainState& state, Host& host) {
    if (!ReadEepIntoMemory(state, host))
        return false;
    state.status.crcPanel = BufferCrcText(state.buffer.memory);
    host.refresh(View::Panels);
    FillGrid(state, host);
    DecodeSettingsFromBuffer(state, host);
    state.buffer.eepReadFlag = true;
    return true;
}

void ReadEntireEep(MainState& state, Host& host) {
    // The claim is held in a local for the whole command. A missing claim or a non-zero CheckBus
    // result stops before anything is read.
    const auto claim = ClaimPortForCommand(state, host);
    if (!claim || CheckBus(state, host, false) != 0)
        return;
    ReadEepIntoWindow(state, host);
}

void WriteEntireEep(MainState& state, Host& host) {
    const auto claim = ClaimPortForCommand(state, host);
    if (!claim || CheckBus(state, host, false) != 0)
        return;
    // The question comes before the WriteSession opens, so No leaves the session unopened.
    if (host.prompts().message(QStringLiteral("V E R I F Y"),
                               QStringLiteral("Write memory buffer to EEProm?"), MsgButtons::YesNo,
                               MsgIcon::Question) != MsgAnswer::Yes) {
        ShowStatus(state, host, QStringLiteral("EEProm Write Cancelled"), 5);
        return;
    }
    WriteCommand command(state);
    std::optional<WriteSession> session = WriteSession::Open(command, host);
    if (!session)
        return;
    WriteAndVerifyEep(*session, host, state.buffer.memory, BufferWriteTexts());
}

void FillEntireEep(MainState& state, Host& host) {
    const auto claim = ClaimPortForCommand(state, host);
    if (!claim || CheckBus(state, host, false) != 0)
        return;
    // A cancelled or blank answer is a cancel with a status line. Text that ParseFillValue rejects
    // gets an error box instead.
    const std::optional<QString> answer = host.prompts().input(
        QStringLiteral("F I L L   E N T I R E   E E P"),
        QStringLiteral("Enter DECIMAL value for EEP fill..."), QStringLiteral("255"));
    if (!answer || answer->trimmed().isEmpty()) {
        ShowStatus(state, host, QStringLiteral("EEProm Fill Cancelled"), 5);
        return;
    }
    const std::optional<uint8_t> fill = ParseFillValue(*answer);
    if (!fill) {
        host.prompts().message(QStringLiteral("E R R O R"),
                               QStringLiteral("The fill value must be a whole number from 0 to "
                                              "255."),
                               MsgButtons::Ok, MsgIcon::Exclamation);
        return;
    }
    WriteCommand command(state);
    std::optional<WriteSession> session = WriteSession::Open(command, host);
    if (!session)
        return;
    // The image is as large as the chip, with every byte set to the fill value.
    const EepImage image(ChipSize(state), *fill);
    WriteAndVerifyEep(*session, host, image, FillWriteTexts());
}

// Empty when the chip has no select address bits. Otherwise the count is 2 to the power of those
// bits: 2 bits gives "answers at 4 addresses".
QString NoSecondaryText(const ChipInfo& chip) {
    if (chip.selectAddressBits == 0)
        return {};
    return QStringLiteral("The %1 has no secondary EEProm address: it takes the control byte's "
                          "select bits as address bits and answers at %2 addresses itself.")
        .arg(ChipName(chip))
        .arg(1 << chip.selectAddressBits);
}

// Pending writes are settled only when the target actually changes, so choosing the current target
// again never asks about them.
void SelectEeprom(MainState& state, Host& host, TargetDevice device) {
    const auto notChanged = [&] {
        ShowStatus(state, host,
                   state.link.target == TargetDevice::Primary
                       ? QStringLiteral("Target EEProm Not Changed - Primary EEP Still Selected")
                       : QStringLiteral("Target EEProm Not Changed - Secondary EEP Still Selected"),
                   5);
    };
    if (device == TargetDevice::Primary) {
        if (state.link.target != device && !SettlePendingWritesBeforeTargetChange(state, host)) {
            notChanged();
            return;
        }
        state.link.target = TargetDevice::Primary;
        host.refresh(View::Menus);
        SetEepPanel(state, host, QStringLiteral("Pri"));
        ShowStatus(state, host, QStringLiteral("Primary EEProm Selected as Target Device"), 5);
        return;
    }
    // Its secondary address would reach the chip's own upper bytes, not another EEPROM.
    if (const QString why = NoSecondaryText(*state.link.chip); !why.isEmpty()) {
        host.prompts().message(QStringLiteral("I N F O"),
                               why + kCrLf + kCrLf +
                                   QStringLiteral("The Primary EEProm stays the target device."),
                               MsgButtons::Ok, MsgIcon::Information);
        notChanged();
        return;
    }
    const QString warning = QStringLiteral("B E   C A R E F U L !") + kCrLf +
                            QStringLiteral("Little is known about this EEProm.") + kCrLf +
                            QStringLiteral("Bad data values here could KILL your HDTV!");
    // The warning comes before settling and defaults to Cancel, so backing out there also leaves
    // pending writes queued.
    if (host.prompts().message(QStringLiteral("W A R N I N G"), warning, MsgButtons::OkCancel,
                               MsgIcon::Exclamation, MsgDefault::Second) != MsgAnswer::Ok ||
        (state.link.target != device && !SettlePendingWritesBeforeTargetChange(state, host))) {
        notChanged();
        return;
    }
    state.link.target = TargetDevice::Secondary;
    host.refresh(View::Menus);
    SetEepPanel(state, host, QStringLiteral("Sec"));
    ShowStatus(state, host, QStringLiteral("Secondary EEProm Selected as Target Device"), 5);
    // Only the secondary choice blanks the settings values; choosing the primary leaves them as
    // they are.
    BlankSettingsValues(state, host);
}
