/*
 * Runs the data editor, a grid of the memory buffer's bytes shown as text in the current number
 * mode, with one edit box over the current cell. A typed or clicked cell opens the box
 * (OpenCellEditor). Leaving the cell or moving with a key commits the box (CommitCellEdit), which
 * checks the value (CheckNewValue) and queues it as a pending write (AddPendingWrite).
 * WritePendingToEep writes the queue to the set, reads each byte back, and on a verified write
 * takes the bytes into the grid and the buffer. All of this shares state.editor; each step that
 * changes what is shown ends in host.refresh of the view it touched.
 */
#include "shell/editorcommands.h"

#include "base/numbers.h"
#include "link/portwiring.h"
#include "shell/imagecompare.h"
#include "shell/linkcommands.h"
#include "shell/portclaim.h"
#include "shell/setreport.h"
#include "shell/status.h"
#include "shell/writesession.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace {

// The tab index RunToggleHandler compares state.shell.currentTab with, so that a re-run from
// another tab leaves the layout alone.
constexpr int kEditorTab = 5;

// The mode GridNumberModeRedisplay converts from when the new mode is Hex; kHex is the one it
// converts from when the new mode is anything else.
const QString kDecimal = QStringLiteral("Decimal");
const QString kHex = QStringLiteral("Hex");

// Byte texts are shared, not rebuilt for each of the grid's cells.
const std::array<QString, 256>& ByteTexts(bool hex) {
    // Built once, on the first call: row 0 holds the decimal texts of 0 to 255 and row 1 the hex
    // texts, both made by FormatNumber.
    static const auto table = [] {
        std::array<std::array<QString, 256>, 2> t;
        for (int v = 0; v < 256; ++v) {
            t[0][static_cast<size_t>(v)] = FormatNumber(QStringLiteral("Decimal"), v);
            t[1][static_cast<size_t>(v)] = FormatNumber(QStringLiteral("Hex"), v);
        }
        return t;
    }();
    return table[hex ? 1 : 0];
}

// Reads text in the old mode and writes it in the new one. Bytes come from the shared table;
// anything outside 0 to 255, such as an address, goes through FormatNumber.
QString ConvertText(const QString& fromMode, const QString& toMode, const QString& text) {
    const int64_t value = ParseNumber(fromMode, text);
    if (value >= 0 && value < 256)
        return ByteTexts(IsHexMode(toMode))[static_cast<size_t>(value)];
    return FormatNumber(toMode, value);
}

// Only the low eight bits are kept: a cell reading 300 gives the byte 44.
uint8_t CellByte(const QString& numMode, const QString& text) {
    return static_cast<uint8_t>(ParseNumber(numMode, text) & 0xFF);
}

// Column 0 of each row holds its address, so byte cells run from column 1.
QString& CurrentCellText(EditorState& e) {
    return e.cell(e.currentRow, e.currentCol);
}

// The serial changes on every request, so a second request for the same target still differs from
// the one before.
void RequestFocus(EditorState& e, EditorFocus target) {
    e.focusTarget = target;
    ++e.focusSerial;
}

void SetLayoutTo(MainState& state, Host& host, Layout layout) {
    state.shell.layout = layout;
    host.refresh(View::Layout);
}

void SetGridChanged(MainState& state, Host& host, bool changed) {
    state.editor.gridChangedFlag = changed;
    host.refresh(View::Tabs); // "Editor !" while set
}

// FormatNumber, not the table of byte texts: the window's start writes these before any byte.
void WriteAddressesAndCaptions(EditorState& e, const QString& numMode) {
    // Each row's column 0 is the address of its first byte, and the captions are the byte offsets
    // within a row.
    for (int r = 0; r < e.rows; ++r)
        e.cell(r, 0) = FormatNumber(numMode, r * kGridBytesPerRow);
    for (int b = 0; b < kGridBytesPerRow; ++b)
        e.captions[static_cast<size_t>(b)] = FormatNumber(numMode, b);
}

// The toggle's handler; layoutAlways is false when it is re-run from another tab, where the
// window keeps the narrow layout.
void RunToggleHandler(MainState& state, Host& host, bool layoutAlways) {
    EditorState& e = state.editor;
    // SetEditorEnabled always switches the layout; a re-run from ApplyEditorToggle switches it
    // only while the editor tab is shown.
    const bool setLayout = layoutAlways || state.shell.currentTab == kEditorTab;
    if (e.editorEnabled) {
        if (setLayout)
            SetLayoutTo(state, host, Layout::Big);
        ShowStatus(state, host, QStringLiteral("Data Editor Enabled"), 5);
        host.refresh(View::Grid);  // caption "ON", LED green
        host.refresh(View::Menus); // Number Mode disabled
        RequestFocus(e, EditorFocus::Grid);
        host.refresh(View::Grid);
    } else {
        e.editVisible = false;
        // Resetting the box to the cell's own text leaves nothing that differs from the cell, so
        // nothing stale can be committed later.
        e.editText = CurrentCellText(e);
        RequestFocus(e, EditorFocus::Grid);
        host.refresh(View::Grid);
        if (setLayout)
            SetLayoutTo(state, host, Layout::Small);
        ShowStatus(state, host, QStringLiteral("Data Editor Disabled"), 5);
        host.refresh(View::Grid); // caption "OFF", LED red
        host.refresh(View::Menus);
    }
}

} // namespace

// Values 0 to 255 share the table's texts; larger ones, such as addresses, are formatted anew.
QString GridNumberText(const QString& numMode, int value) {
    if (value >= 0 && value < 256)
        return ByteTexts(IsHexMode(numMode))[static_cast<size_t>(value)];
    return FormatNumber(numMode, value);
}

// ---- the grid ----

void SetupGrid(MainState& state, Host& host) {
    WriteAddressesAndCaptions(state.editor, state.shell.numMode);
    host.refresh(View::Grid);
}

void FillGrid(MainState& state, Host& host) {
    EditorState& e = state.editor;
    // An open edit box whose text the user has not changed follows its cell, so that a
    // later commit does not write the cell's former value back over the new contents.
    const bool editUntouched = e.editVisible && e.editText == CurrentCellText(e);
    const auto& texts = ByteTexts(IsHexMode(state.shell.numMode));
    // The grid shows every byte of the buffer, which holds as many as the chosen chip.
    const int rows = static_cast<int>(state.buffer.memory.size()) / kGridBytesPerRow;
    // The rows change only when the buffer's size has changed, as after SetChip chooses a chip of
    // another size.
    if (rows != e.rows)
        e.resize(rows);
    WriteAddressesAndCaptions(e, state.shell.numMode);
    for (int r = 0; r < e.rows; ++r)
        for (int b = 0; b < kGridBytesPerRow; ++b)
            e.cell(r, b + 1) = texts[state.buffer.memory[static_cast<size_t>(r * 16 + b)]];
    if (editUntouched)
        e.editText = CurrentCellText(e);
    host.refresh(View::Grid);
}

// Stores the new setting first; the handler reads e.editorEnabled to pick its branch.
void SetEditorEnabled(MainState& state, Host& host, bool on) {
    state.editor.editorEnabled = on;
    RunToggleHandler(state, host, true);
}

// Re-runs the handler for the setting as it stands, without changing the layout outside the editor
// tab.
void ApplyEditorToggle(MainState& state, Host& host) {
    RunToggleHandler(state, host, false);
}

void OpenCellEditor(MainState& state, Host& host, int key) {
    EditorState& e = state.editor;
    // Keys 0 to 32 open the box on the cell's own text, selected; SelectCell and GridClicked pass
    // 0 for this. Any other key starts the box with that one character.
    e.editTextSelected = key >= 0 && key <= 32;
    if (e.editTextSelected)
        e.editText = CurrentCellText(e);
    else // "42" typed on the grid gives 42: the 4 opens the box, the 2 follows it
        e.editText = QString(QChar(static_cast<char16_t>(key)));
    e.editVisible = true;
    RequestFocus(e, EditorFocus::EditBox);
    // The byte's address: row * kGridBytesPerRow + column - 1, since column 1 is the row's first
    // byte. AddPendingWrite queues the edit under this text.
    e.editAddress =
        GridNumberText(state.shell.numMode, e.currentRow * kGridBytesPerRow + e.currentCol - 1);
    host.refresh(View::Grid);
    SetMessagePanel(state, host, QStringLiteral("Editing EEPROM Address: ") + e.editAddress);
}

void LeaveCell(MainState& state, Host& host) {
    EditorState& e = state.editor;
    // A hidden edit box holds no edit of the user's (it was dropped by Esc, scrolling or
    // switching off); its text may be stale and must never be committed.
    if (!e.editorEnabled || e.editText.isEmpty() || !e.editVisible)
        return;
    // Commits only a text that differs from the cell, so merely passing through a cell queues
    // nothing.
    if (e.editText != CurrentCellText(e))
        CommitCellEdit(state, host);
    e.editText.clear();
    e.editVisible = false;
    host.refresh(View::Grid);
}

void CommitCellEdit(MainState& state, Host& host) {
    EditorState& e = state.editor;
    if (e.editText == CurrentCellText(e))
        return;
    // oldValue and newValue keep both texts for the pending row and for undoing a refused value.
    e.oldValue = CurrentCellText(e);
    e.newValue = e.editText;
    SetGridChanged(state, host, true);
    const bool ok = CheckNewValue(state, host);
    // CheckNewValue has already reset the box to the cell's text; the cell keeps its old text.
    if (!ok)
        e.editText = e.oldValue;
    CurrentCellText(e) = e.editText;
    host.refresh(View::Grid);
    if (ok) {
        // The cell no longer shows the byte that was compared with an archive.
        UnmarkAddress(state, host, e.currentRow * kGridBytesPerRow + e.currentCol - 1);
        // Queued only after the cell shows the new value; a full queue still leaves the change in
        // the grid.
        AddPendingWrite(state, host, e.editAddress, e.oldValue, e.newValue);
    }
}

bool CheckNewValue(MainState& state, Host& host) {
    EditorState& e = state.editor;
    const bool hex = IsHexMode(state.shell.numMode);
    // The keys and the input method pass only what the filter passes; a text that got into
    // the box another way is no value, and reading it as 0 would write 00 to the set.
    const bool number = std::all_of(e.editText.begin(), e.editText.end(), [&](QChar c) {
        const auto passed = FilterEditChar(state.shell.numMode, c);
        return passed && *passed == c;
    });
    bool ok = false;
    if (!number) {
        ok = false;
    } else if (hex) {
        // More than eight digits cannot be read as a number: refused, not read as 0.
        bool overflow = false;
        // HexToNumber reports an overflow for a text too long to read; 255 ("FF") passes and 256
        // ("100") does not.
        const int32_t value = HexToNumber(e.editText, &overflow);
        ok = !overflow && value < 256;
    } else {
        // Only digits pass the filter in decimal mode, so the leading number is the whole text:
        // "255" passes and "256" is refused.
        ok = LeadingDecimal(e.editText) <= 255;
    }
    if (ok)
        return true;
    // The box goes back to the cell's text before the warning, so the refused text cannot be
    // committed by a later move.
    e.editText = CurrentCellText(e);
    host.refresh(View::Grid);
    const QString what = number ? QStringLiteral("out of range") : QStringLiteral("not a number");
    const QString first = QStringLiteral("The new value was ") + what +
                          (hex ? QStringLiteral(" and") : QStringLiteral(" and "));
    host.prompts().message(QStringLiteral("W A R N I N G"),
                           first + kCrLf + QStringLiteral("has been discarded. Try again."),
                           MsgButtons::Ok, MsgIcon::Exclamation);
    return false;
}

void SelectCell(MainState& state, Host& host, int row, int col) {
    EditorState& e = state.editor;
    if (!e.editorEnabled)
        return;
    // The row is kept within the grid and the column within the byte columns, never the address
    // column.
    row = std::clamp(row, 0, e.rows - 1);
    col = std::clamp(col, 1, kGridCols - 1);
    // The same cell again leaves the box as it is, so an edit in progress is not reopened and
    // lost.
    if (row == e.currentRow && col == e.currentCol)
        return;
    // The old cell is committed before the current cell changes, because CommitCellEdit writes to
    // whichever cell is current.
    LeaveCell(state, host);
    e.currentRow = row;
    e.currentCol = col;
    OpenCellEditor(state, host, 0);
}

void GridClicked(MainState& state, Host& host, int row, int col) {
    if (!state.editor.editorEnabled)
        return;
    // A click on the address column keeps the current cell and only reopens its box.
    if (col >= 1)
        SelectCell(state, host, row, col);
    OpenCellEditor(state, host, 0);
}

void GridCharTyped(MainState& state, Host& host, QChar ch) {
    if (!state.editor.editorEnabled)
        return;
    // Control keys and space open the cell's own text; any other character starts the edit
    // only when the edit box's filter passes it.
    if (ch.unicode() <= 32) {
        OpenCellEditor(state, host, ch.unicode());
        return;
    }
    // A lowercase hex letter starts the box as its capital.
    if (const auto passed = FilterEditChar(state.shell.numMode, ch))
        OpenCellEditor(state, host, passed->unicode());
}

void GridScrolled(MainState& state, Host& host) {
    EditorState& e = state.editor;
    // A scroll drops the box like Esc: its text goes back to the cell's. Focus returns to the grid
    // only when the box was open.
    const bool wasVisible = e.editVisible;
    e.editText = CurrentCellText(e);
    e.editVisible = false;
    if (wasVisible)
        RequestFocus(e, EditorFocus::Grid);
    host.refresh(View::Grid);
}

std::optional<QChar> FilterEditChar(const QString& numMode, QChar ch) {
    // Digits always pass. Hex mode also takes A to F, turning a to f into capitals. Everything
    // else is refused.
    const char16_t u = ch.unicode();
    if (u >= '0' && u <= '9')
        return ch;
    if (!IsHexMode(numMode))
        return std::nullopt;
    if (u >= 'A' && u <= 'F')
        return ch;
    if (u >= 'a' && u <= 'f')
        return QChar(static_cast<char16_t>(u - 'a' + 'A'));
    return std::nullopt;
}

void HandleEditKey(MainState& state, Host& host, EditKey key) {
    EditorState& e = state.editor;
    if (!e.editorEnabled)
        return;
    // Backspace edits only the box's text and never moves or commits.
    if (key == EditKey::Backspace) {
        if (!e.editText.isEmpty()) {
            e.editText.chop(1);
            host.refresh(View::Grid);
        }
        return;
    }
    // Esc drops the edit: the box hides and takes back the cell's text, so no later commit can
    // write it.
    if (key == EditKey::Escape) {
        e.editVisible = false;
        e.editText = CurrentCellText(e);
        RequestFocus(e, EditorFocus::Grid);
        host.refresh(View::Grid);
        return;
    }

    // Committed here, before moving, because SelectCell returns early when the key cannot move (Up
    // on row 0). Once committed, the box equals its cell, so SelectCell's LeaveCell finds nothing
    // more to commit.
    if (e.editText != CurrentCellText(e))
        CommitCellEdit(state, host);

    int row = e.currentRow;
    int col = e.currentCol;
    switch (key) {
    case EditKey::Tab:
    case EditKey::Right:
        // Past the last byte column, the next row's first column; the last row wraps to row 0.
        if (++col > 16) {
            col = 1;
            row = (row + 1) % e.rows;
        }
        break;
    case EditKey::BackTab:
        // Before the first byte column, the previous row's column 16; row 0 wraps to the last row.
        if (--col < 1) {
            col = 16;
            row = (row + e.rows - 1) % e.rows;
        }
        break;
    case EditKey::Enter:
    case EditKey::Down:
        row = std::min(row + 1, e.rows - 1);
        break;
    case EditKey::Left:
        col = std::max(col - 1, 1);
        break;
    case EditKey::Up:
        row = std::max(row - 1, 0);
        break;
    // Handled and returned above; listed so the switch names every key.
    case EditKey::Backspace:
    case EditKey::Escape:
        break;
    }
    SelectCell(state, host, row, col);
}

// ---- pending EEP writes ----

void AddPendingWrite(MainState& state, Host& host, const QString& editAddress,
                     const QString& oldValue, const QString& newValue) {
    EditorState& e = state.editor;
    // An empty address means no box was ever opened on a cell, so there is nothing to queue.
    if (editAddress.isEmpty())
        return;
    if (e.pendingCount >= kPendingRows) {
        // The change stays in the grid (and reaches the buffer with it); there is no row
        // left to queue it in.
        host.prompts().message(
            QStringLiteral("I N F O"),
            QStringLiteral("There are already ten pending EEP changes.") + kCrLf +
                QStringLiteral("This change was kept in the Data Grid but not queued.") + kCrLf +
                kCrLf +
                QStringLiteral("Write the pending changes to the EEP, or discard the Data Grid "
                               "changes, before queueing further changes."),
            MsgButtons::Ok, MsgIcon::Information);
        return;
    }
    e.pending[static_cast<size_t>(e.pendingCount)] = PendingRow{editAddress, oldValue, newValue};
    ++e.pendingCount;
    host.refresh(View::Pending);
    // The question comes once, when this edit fills the last row. No drops the queue; the grid
    // keeps the values.
    if (e.pendingCount != kPendingRows)
        return;
    const MsgAnswer answer = host.prompts().message(
        QStringLiteral("Write Changes?"),
        QStringLiteral("There are now ten pending EEP changes. Click <Yes> to write the EEP "
                       "changes now") +
            kCrLf + QStringLiteral("or click <No> to postpone the pending EEP write until later.") +
            kCrLf + kCrLf +
            QStringLiteral("If <No> is clicked, the entire EEP must be written later to save "
                           "these changes.") +
            kCrLf + kCrLf + QStringLiteral("Do you want to write the EEP changes now?"),
        MsgButtons::YesNo, MsgIcon::Question);
    if (answer == MsgAnswer::Yes)
        WritePendingToEep(state, host);
    else
        ClearPendingWrites(state, host);
}

void ClearPendingWrites(MainState& state, Host& host) {
    // Only the queue is emptied; the grid and the buffer keep their values.
    state.editor.pending.fill(PendingRow{});
    state.editor.pendingCount = 0;
    host.refresh(View::Pending);
}

QString TargetDeviceName(TargetDevice device) {
    return device == TargetDevice::Primary ? QStringLiteral("Primary EEProm")
                                           : QStringLiteral("Secondary EEProm");
}

namespace {

// The question of both: Yes writes the queue, No drops it, Cancel keeps what `cancelLine` says.
bool SettlePendingWrites(MainState& state, Host& host, const QString& noLine,
                         const QString& cancelLine) {
    // An empty queue asks nothing and lets the change go on.
    if (state.editor.pendingCount == 0)
        return true;
    const QString device = TargetDeviceName(state.link.target);
    const MsgAnswer answer = host.prompts().message(
        QStringLiteral("Write Changes?"),
        QStringLiteral("There are pending EEP changes for the %1.").arg(device) + kCrLf + kCrLf +
            QStringLiteral("Click <Yes> to write the EEP changes to the %1 now,").arg(device) +
            kCrLf + noLine + kCrLf + cancelLine,
        MsgButtons::YesNoCancel, MsgIcon::Question);
    switch (answer) {
    case MsgAnswer::Yes:
        WritePendingToEep(state, host);
        // Written only when the queue is empty: a cancelled or failed write keeps the target.
        return state.editor.pendingCount == 0;
    case MsgAnswer::No:
        ClearPendingWrites(state, host);
        return true;
    // Cancel, or any answer other than Yes or No, keeps the target or chip and the queue.
    default:
        return false;
    }
}

} // namespace

bool SettlePendingWritesBeforeTargetChange(MainState& state, Host& host) {
    return SettlePendingWrites(
        state, host,
        QStringLiteral("click <No> to discard them (the Data Grid keeps the new values),"),
        QStringLiteral("or click <Cancel> to keep the %1 as the target device.")
            .arg(TargetDeviceName(state.link.target)));
}

bool SettlePendingWritesBeforeChipChange(MainState& state, Host& host) {
    return SettlePendingWrites(
        state, host, QStringLiteral("click <No> to discard them,"),
        QStringLiteral("or click <Cancel> to keep the %1 as the chip.")
            .arg(QString::fromLatin1(state.link.chip->name.data(),
                                     static_cast<qsizetype>(state.link.chip->name.size()))));
}

namespace {

// True when every grid cell holds the byte of the memory buffer at its address.
bool GridMatchesBuffer(const MainState& state) {
    const EditorState& e = state.editor;
    const QString& mode = state.shell.numMode;
    for (int r = 0; r < e.rows; ++r)
        for (int b = 0; b < kGridBytesPerRow; ++b)
            if (CellByte(mode, e.cell(r, b + 1)) !=
                state.buffer.memory[static_cast<size_t>(r * 16 + b)])
                return false;
    return true;
}

// After a verified write: the written bytes go into their grid cells (a Read Entire EEP may
// have refilled the grid since they were queued) and into the memory buffer. Grid changes
// that were never written (a change refused by the full queue, changes dropped from it) stay
// grid changes, to be merged or discarded; the buffer never takes them as the set's bytes.
void TakeWrittenIntoGridAndBuffer(MainState& state, Host& host,
                                  const std::vector<std::pair<uint32_t, uint8_t>>& written) {
    EditorState& e = state.editor;
    const QString& mode = state.shell.numMode;
    // The buffer as it was, so UnmarkChangedBytes can tell which bytes the write changed.
    const EepImage before = state.buffer.memory;
    for (const auto& [address, value] : written) {
        e.cell(address / kGridBytesPerRow, address % kGridBytesPerRow + 1) =
            GridNumberText(mode, value);
        state.buffer.memory[address] = value;
    }
    UnmarkChangedBytes(state, host, before);
    // Stays set while grid edits that were never written remain.
    SetGridChanged(state, host, !GridMatchesBuffer(state));
    state.status.crcPanel = BufferCrcText(state.buffer.memory);
    state.buffer.bufferChangedFlag = true;
    host.refresh(View::Grid);
    host.refresh(View::Panels);
}

} // namespace

void WritePendingToEep(MainState& state, Host& host) {
    EditorState& e = state.editor;
    if (e.pendingCount == 0) {
        ShowStatus(state, host, QStringLiteral("There Are No Pending EEP Writes"), 5);
        return;
    }
    const QString question =
        (e.pendingCount == 1 ? QStringLiteral("Write 1 new value to the EEP?")
                             : QStringLiteral("Write ") + QString::number(e.pendingCount) +
                                   QStringLiteral(" new values to the EEP?")) +
        kCrLf + kCrLf + QStringLiteral("Target Device: ") + TargetDeviceName(state.link.target);
    // The port is claimed and the bus checked before the question, so a set that cannot be reached
    // is never asked about.
    const auto claim = ClaimPortForCommand(state, host);
    if (!claim || CheckBus(state, host, false) != 0)
        return;
    if (host.prompts().message(QStringLiteral("V E R I F Y"), question, MsgButtons::YesNo,
                               MsgIcon::Question) != MsgAnswer::Yes) {
        ShowStatus(state, host, QStringLiteral("EEProm Write Cancelled"), 5);
        return;
    }
    WriteCommand command(state);
    // Open takes the backup of the whole set first, through BackUpSet; when that fails or the chip
    // size is refused, no session opens and nothing is written.
    std::optional<WriteSession> session = WriteSession::Open(command, host);
    if (!session)
        return;

    const QString& mode = state.shell.numMode;
    bool mismatch = false;
    std::vector<std::pair<uint32_t, uint8_t>> written;
    for (int k = 0; k < e.pendingCount; ++k) {
        const PendingRow& row = e.pending[static_cast<size_t>(k)];
        // The queued address text, masked to the chip: with a ChipSize of 8192 the mask is 0x1FFF.
        const auto address =
            static_cast<uint32_t>(ParseNumber(mode, row.addr) & (ChipSize(state) - 1));
        const uint8_t value = CellByte(mode, row.newValue);
        written.emplace_back(address, value);
        LinkResult result;
        // An interrupt is reported as a failed write of this address, ending the loop with nothing
        // taken into the grid or buffer.
        if (InterruptSignal() != 0)
            result = {LinkError::Interrupted, LinkOp::Write, static_cast<int>(address)};
        else
            result = session->writeByte(address, value);
        // allSent follows the last byte's successful write, before its read-back.
        if (result.ok() && k + 1 == e.pendingCount)
            session->allSent();
        if (result.ok())
            result = ReadBlock(state, host, address, 1);
        if (!result.ok()) {
            // The queue, the grid and the buffer stay as they were; the user may try again.
            ReportLinkError(state, host, result);
            return;
        }
        NoteReadBack(state, address, value, state.buffer.read[0]);
        // A mismatch does not stop the loop: every queued byte is still written and checked before
        // the result is reported.
        if (state.buffer.read[0] != value)
            mismatch = true;
    }

    // The session learns the outcome before any report or change of state.
    session->verified(!mismatch);
    if (mismatch) {
        ReportVerifyFailed(state, host, QStringLiteral("ERROR: EEProm and New Data Do Not Match!"),
                           QStringLiteral("Verification of the EEProm failed;"));
        // On a failed verify, the queue, grid and buffer stay as they were.
        return;
    }
    // The queue is cleared before the bytes go into the grid and buffer.
    ClearPendingWrites(state, host);
    TakeWrittenIntoGridAndBuffer(state, host, written);
    ShowStatus(state, host, QStringLiteral("EEP Verified OK; New Data Written to EEProm"), 5);
}

void TransferGridToBuffer(MainState& state, Host& host) {
    const EditorState& e = state.editor;
    const QString& mode = state.shell.numMode;
    const EepImage before = state.buffer.memory;
    for (int r = 0; r < e.rows; ++r)
        for (int b = 0; b < kGridBytesPerRow; ++b)
            state.buffer.memory[static_cast<size_t>(r * 16 + b)] = CellByte(mode, e.cell(r, b + 1));
    UnmarkChangedBytes(state, host, before);
    SetGridChanged(state, host, false);
    // The CRC panel follows the new buffer contents.
    state.status.crcPanel = BufferCrcText(state.buffer.memory);
    state.buffer.bufferChangedFlag = true;
    host.refresh(View::Panels);
    ShowStatus(state, host, QStringLiteral("Data Grid Values Transfered to Memory Buffer"), 5);
}

void ConfirmGridChanges(MainState& state, Host& host, GridCheckForm form) {
    EditorState& e = state.editor;
    // With no grid change there is nothing to ask.
    if (!e.gridChangedFlag)
        return;
    const bool menu = form == GridCheckForm::Menu;
    const QString text = QStringLiteral("Values in the Data Grid have been modified.") + kCrLf +
                         kCrLf +
                         (menu ? QStringLiteral("Merge the changes with the Memory Buffer?")
                               : QStringLiteral("Copy changes to the Vexa-Tun Memory Buffer?"));
    const QString title =
        menu ? QStringLiteral("D A T A - Changed") : QStringLiteral("Data Modified");
    if (host.prompts().message(title, text, MsgButtons::YesNo, MsgIcon::Question) ==
        MsgAnswer::Yes) {
        TransferGridToBuffer(state, host);
        host.refresh(View::Tabs);
        return;
    }
    // A second No keeps everything, and the grid stays marked as changed.
    if (host.prompts().message(QStringLiteral("C A U T I O N"),
                               QStringLiteral("Really discard the Data Grid changes?"),
                               MsgButtons::YesNo, MsgIcon::Exclamation) != MsgAnswer::Yes)
        return;
    // Re-runs the toggle handler for the editor's current setting without flipping it.
    ApplyEditorToggle(state, host);
    e.editVisible = false;
    e.editText.clear();
    // The grid is refilled from the buffer; the hidden box and its cleared text keep FillGrid from
    // carrying the dropped edit over.
    FillGrid(state, host);
    SetGridChanged(state, host, false);
    // Queued changes came from the discarded grid edits, so they go too.
    ClearPendingWrites(state, host);
}

void ConfirmGridChangesMenu(MainState& state, Host& host) {
    ConfirmGridChanges(state, host, GridCheckForm::Menu);
}

void ConfirmGridChangesTab(MainState& state, Host& host) {
    ConfirmGridChanges(state, host, GridCheckForm::Tab);
}

void GridNumberModeRedisplay(MainState& state, Host& host) {
    EditorState& e = state.editor;
    const QString& to = state.shell.numMode;
    // state.shell.numMode already holds the new mode, so the texts are read in the other one.
    const QString& from = IsHexMode(to) ? kDecimal : kHex;
    // Addresses and captions are written fresh in the new mode rather than converted.
    WriteAddressesAndCaptions(e, to);
    for (int r = 0; r < e.rows; ++r)
        for (int c = 1; c < kGridCols; ++c) {
            QString& text = e.cell(r, c);
            text = ConvertText(from, to, text);
        }
    e.editText = ConvertText(from, to, e.editText);
    // Every row is converted, including empty ones past pendingCount.
    for (PendingRow& row : e.pending) {
        row.addr = ConvertText(from, to, row.addr);
        row.oldValue = ConvertText(from, to, row.oldValue);
        row.newValue = ConvertText(from, to, row.newValue);
    }
    host.refresh(View::Grid);
    host.refresh(View::Pending);
}
