#pragma once
// The Data Editor grid contents, its flags and the pending EEP writes.
#include <QString>
#include <algorithm>
#include <array>
#include <vector>

constexpr int kGridRows = 512; // a 24C64's 8192 bytes; another chip's grid has size/16 rows
constexpr int kGridCols = 17;  // column 0: row address; 1..16: the bytes
constexpr int kGridBytesPerRow = 16;
constexpr int kPendingRows = 10;

// One row of the Pending EEP Writes panel, texts in the number mode.
struct PendingRow {
    QString addr;
    QString oldValue;
    QString newValue;
};

// Who should hold the keyboard focus on the Editor page; the page applies a request once,
// when focusSerial has moved on.
enum class EditorFocus { Grid, EditBox };

struct EditorState {
    bool editorEnabled = false;   // the EditorEnabled toggle
    bool gridChangedFlag = false; // a cell changed since the grid last matched the buffer

    // Rows of the grid: the chosen chip's size / 16.
    int rows = kGridRows;
    // Cell texts, row-major, rows x kGridCols. They are the only copy of edited values;
    // data cells stay empty until the first fill.
    std::vector<QString> cells = std::vector<QString>(kGridRows * kGridCols);
    // The sixteen column captions above the grid (lblRow).
    std::array<QString, kGridBytesPerRow> captions{};

    // Current cell of the grid (column 0 is fixed and never current).
    int currentRow = 0;
    int currentCol = 1;

    // txtEditBox: text and visibility; it always stands over the current cell.
    QString editText;
    bool editVisible = false;
    // The edit box opened on the cell's own text (selected, so typing replaces it) rather
    // than on a character typed on the grid (the caret after it, so the next ones add to it).
    bool editTextSelected = true;

    QString editAddress; // address of the cell opened last, in the number mode of that moment
    QString oldValue;    // texts of the last commit
    QString newValue;

    EditorFocus focusTarget = EditorFocus::Grid;
    int focusSerial = 0;

    // Pending EEP writes: rows 0..pendingCount-1 are in use.
    std::array<PendingRow, kPendingRows> pending{};
    int pendingCount = 0;

    // A grid of `newRows` rows, every cell empty, the current cell in it.
    void resize(int newRows) {
        rows = newRows;
        cells.assign(static_cast<size_t>(rows * kGridCols), QString());
        currentRow = std::min(currentRow, rows - 1);
    }

    QString& cell(int row, int col) { return cells[static_cast<size_t>(row * kGridCols + col)]; }
    const QString& cell(int row, int col) const {
        return cells[static_cast<size_t>(row * kGridCols + col)];
    }
};
