#pragma once
// Data Editor: the grid's routines, the in-place edit, the pending EEP writes and the
// grid-changes check. Plain routines on MainState; the widgets in dataeditor.h only show the
// state and forward their events here.
#include "shell/host.h"
#include "shell/mainstate.h"

#include <QChar>
#include <optional>

// ---- hooks the rest of the program calls ----
void SetupGrid(MainState& state, Host& host);
void FillGrid(MainState& state, Host& host);
// Grid-changes check when "Archive &File" or "I2C &Operations" opens.
void ConfirmGridChangesMenu(MainState& state, Host& host);
// Grid-changes check when the Editor tab is left.
void ConfirmGridChangesTab(MainState& state, Host& host);
// The grid's and the pending panel's part of the number-mode redisplay, run after the new
// mode has been set: also converts the edit box text.
void GridNumberModeRedisplay(MainState& state, Host& host);
// "Write Pending to EEP".
void WritePendingToEep(MainState& state, Host& host);
// Queued writes belong to the target device they were queued for: before the target changes,
// asks whether to write them, drop them or keep the current target. True when the target may
// change (nothing queued any more).
bool SettlePendingWritesBeforeTargetChange(MainState& state, Host& host);
// The same before another chip is chosen (its grid and buffer start afresh): Cancel keeps the
// chip. True when the chip may change.
bool SettlePendingWritesBeforeChipChange(MainState& state, Host& host);
// "Primary EEProm" or "Secondary EEProm".
QString TargetDeviceName(TargetDevice device);

// ---- the grid ----
// Text of a byte / address in the given number mode.
QString GridNumberText(const QString& numMode, int value);
// The EditorEnabled toggle was pressed (on) or released (off).
void SetEditorEnabled(MainState& state, Host& host, bool on);
// Runs the toggle's handler again for its current state (layout, status, caption, LED,
// number-mode menu).
void ApplyEditorToggle(MainState& state, Host& host);

// key: the character code that started the edit, or 0.
void OpenCellEditor(MainState& state, Host& host, int key);
// The step that runs before the current cell changes.
void LeaveCell(MainState& state, Host& host);
void CommitCellEdit(MainState& state, Host& host);
bool CheckNewValue(MainState& state, Host& host);

// Grid events (the Data Editor being off makes them do nothing, scrolling excepted).
// Make (row, col) the current cell, col 1..16: leave-cell, move, open the edit box.
void SelectCell(MainState& state, Host& host, int row, int col);
// A click on the grid at (row, col); col 0 is the fixed address column.
void GridClicked(MainState& state, Host& host, int row, int col);
// A character typed while the grid itself has the focus.
void GridCharTyped(MainState& state, Host& host, QChar ch);
// The grid was scrolled by the user: the edit is dropped.
void GridScrolled(MainState& state, Host& host);

// The character filter of the edit box: the character to insert, or nothing (swallowed).
std::optional<QChar> FilterEditChar(const QString& numMode, QChar ch);

enum class EditKey { Backspace, Tab, BackTab, Right, Left, Up, Down, Enter, Escape };
// The key table of the edit box.
void HandleEditKey(MainState& state, Host& host, EditKey key);

// ---- pending EEP writes ----
void AddPendingWrite(MainState& state, Host& host, const QString& editAddress,
                     const QString& oldValue, const QString& newValue);
void ClearPendingWrites(MainState& state, Host& host);
void TransferGridToBuffer(MainState& state, Host& host);

enum class GridCheckForm { Menu, Tab };
void ConfirmGridChanges(MainState& state, Host& host, GridCheckForm form);
