#pragma once
// The Data Editor page (tab 5) and the Pending EEP Writes panel beside the tab area.
#include "gui/lamp.h"
#include "shell/host.h"
#include "shell/mainstate.h"

#include <QColor>
#include <QStringList>
#include <QWidget>
#include <array>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QListWidget;
class QTableView;
class DataGridModel;
class DataGridView;
class DataEditBox;

// Toggle with its indicator, the column captions, the grid and the edit box over it. The
// grid's events go to the routines of editorcommands.h; refreshGrid() shows the state again
// (the host calls it for View::Grid).
class DataEditorPage : public QWidget {
    Q_OBJECT
public:
    DataEditorPage(MainState& state, Host& host, QWidget* parent = nullptr);
    void refreshGrid(); // show the grid state again

    QAbstractButton* toggle() const;
    Lamp* led() const { return led_; }
    QTableView* grid() const;
    QLineEdit* editBox() const;
    QLabel* caption(int offset) const { return captions_[static_cast<size_t>(offset)]; }
    // Under the grid after a comparison with an archive: its summary and the differing
    // picture settings (both hidden while there is nothing to show).
    QLabel* compareLabel() const;
    QListWidget* compareList() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void placeEditBox();
    void gridScrolled();
    void showComparison();

    MainState& state_;
    Host& host_;
    QAbstractButton* toggle_ = nullptr;
    Lamp* led_ = nullptr;
    std::array<QLabel*, 16> captions_{};
    DataGridModel* model_ = nullptr;
    DataGridView* grid_ = nullptr;
    DataEditBox* editBox_ = nullptr;
    QLabel* compareLabel_ = nullptr;
    QListWidget* compareList_ = nullptr;
    QStringList shownLines_;
    int appliedFocusSerial_ = 0;
    bool programmaticScroll_ = false;
};

// The table of queued writes (header and ten rows). The "Write Pending to EEP" button under
// it belongs to the main window.
class PendingPanel : public QWidget {
    Q_OBJECT
public:
    PendingPanel(MainState& state, Host& host, QWidget* parent = nullptr);
    void refreshPending();
    // row 0..9; column 0 Addr, 1 Old, 2 New.
    QLabel* cell(int row, int column) const;
    QLabel* rowNumber(int row) const { return numbers_[static_cast<size_t>(row)]; }

private:
    MainState& state_;
    Host& host_;
    std::array<QLabel*, 10> numbers_{};
    std::array<QLabel*, 30> cells_{};
};
