#pragma once
// The seam between plain command routines and whatever shows them: the main window in the
// program, a recording fake in tests.
#include "shell/prompts.h"

class QDialog;
class QWidget;

// Parts of the window that a routine changed in MainState and that must be shown again.
enum class View {
    Panels,   // the four status-bar panels: repainted at once, without handling input
    Timer,    // status.msgTimerEnabled / msgTimerPeriodMs changed
    Settings, // the 72 value boxes (texts, colours)
    Grid,     // the Data Editor grid and its edit box
    Pending,  // the Pending EEP Writes panel
    Menus,    // menu checks, visibility, enabled state
    Layout,   // window width and caption positions
    Tabs,     // tab captions and the current tab
    Title,    // the window title
};

class Host {
public:
    virtual ~Host() = default;
    virtual Prompts& prompts() = 0;
    virtual void refresh(View view) = 0;
    // Parent for modal dialogs (nullptr in GUI-free tests).
    virtual QWidget* window() = 0;
    // Runs a modal dialog; tests replace this to drive the dialog. Returns QDialog::exec's value.
    virtual int execDialog(QDialog& dialog) = 0;
};
