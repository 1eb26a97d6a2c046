#pragma once
// The seam between plain command routines and whatever shows them: the main window in the
// program, the command-line tool's text stream, a recording fake in tests. Qt-free: what
// needs a window (dialogs, their parent) is the GUI host's business (gui/guihost.h).
#include "base/prompts.h"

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
    // A whole-EEPROM transfer has got through `done` of its `total` bytes, reported while it runs
    // with counts that never fall; done == total comes once, just before the end of a transfer
    // that completed. The window needs none of it: it shows the EEP panel's
    // percentage, which the routines keep in MainState like every panel.
    virtual void progress(int /*done*/, int /*total*/) {}
    // Whatever progress() showed is over: the transfer ended, done or failed. It may also come
    // when nothing was shown, or once more after a failed transfer.
    virtual void progressEnded() {}
    // A write is about to begin and the set's contents are kept in this backup (reused: an
    // earlier backup that held the same contents).
    virtual void backupKept(const QString& /*path*/, bool /*reused*/) {}
    // formWarning, shown when the Data Editor tab is entered: true when the user asked not to
    // see it again. A host without a window has no Data Editor to warn about.
    virtual bool warnDataEditor() { return false; }
};
