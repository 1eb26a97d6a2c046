#pragma once
// The Data Editor page (tab 5) and the Pending EEP Writes panel beside the tab area.
#include "shell/host.h"
#include "shell/mainstate.h"

#include <QWidget>

class DataEditorPage : public QWidget {
    Q_OBJECT
public:
    DataEditorPage(MainState& state, Host& host, QWidget* parent = nullptr);
    void refreshGrid(); // show the grid state again

private:
    MainState& state_;
    Host& host_;
};

// The table of queued writes (header and ten rows). The "Write Pending to EEP" button under
// it belongs to the main window.
class PendingPanel : public QWidget {
    Q_OBJECT
public:
    PendingPanel(MainState& state, Host& host, QWidget* parent = nullptr);
    void refreshPending();

private:
    MainState& state_;
    Host& host_;
};
