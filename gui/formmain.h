#pragma once
// formMain: the main window. It owns the program's state, shows it, and forwards every
// menu item, button and control event to the plain routines.
#include "gui/guihost.h"
#include "gui/qtprompts.h"
#include "shell/mainstate.h"

#include <QMainWindow>
#include <functional>

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QTabWidget;
class QTimer;
class QWidget;
class SettingsPages;
class DataEditorPage;
class PendingPanel;

class formMain : public QMainWindow, public GuiHost {
    Q_OBJECT
public:
    // Runs the start-up sequence. `prompts` replaces the Qt dialogs (tests); the window
    // does not take ownership.
    explicit formMain(Prompts* prompts = nullptr, QWidget* parent = nullptr);
    // The program's own window: what its first paint does not need (the tab pages not shown,
    // the icon) is made after that paint, so that the window is up sooner. Set before the
    // window is made; otherwise all is made with the window.
    static void deferUntilFirstPaint(bool defer);
    ~formMain() override;

    // False when start-up ended the program (the OS family could not be determined).
    bool startedUp() const { return startedUp_; }

    MainState& state() { return state_; }

    // GuiHost
    Prompts& prompts() override;
    void refresh(View view) override;
    QWidget* window() override { return this; }
    int execDialog(QDialog& dialog) override;
    AuxPlatform& platform() override { return platform_; }

    // Tests drive modal dialogs through this instead of their event loop.
    void setDialogDriver(std::function<int(QDialog&)> driver) { dialogDriver_ = std::move(driver); }

    // Says once that the simulated set stands in for a missing port.
    void announceSimulatedSet();

    // Controls, for tests and the screenshot script; every one also has its objectName.
    QTabWidget* tabs() const { return tabs_; }
    QTimer* msgTimer() const { return msgTimer_; }
    void fireMsgTimer();                                          // what MsgTimer's timeout does
    QLabel* panel(int index) const { return panels_[index]; }     // 0..3: Mode, Status, CRC32, EEP
    QLabel* caption(int index) const { return captions_[index]; } // 0..3
    QWidget* captionStrip() const { return strip_; }
    QWidget* statusBarWidget() const { return statusBar_; }
    QMenu* fileMenu() const { return fileMenu_; }
    QMenu* eepMenu() const { return eepMenu_; }
    QMenu* optionsMenu() const { return optionsMenu_; }
    QMenu* helpMenu() const { return helpMenu_; }
    QMenu* numberModeMenu() const { return numModeMenu_; }
    QAction* action(const char* objectName) const;
    QPushButton* button(const char* objectName) const;
    SettingsPages* settingsPages() const { return settingsPages_; }
    // The Data Editor page (built now if it waited for the first paint).
    DataEditorPage* dataEditorPage();
    // Makes what waits for the first paint, if anything is left.
    void completeWindow();
    // The pending-writes panel (made now if it waited for the first paint).
    PendingPanel* pendingPanel();

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The menu bar's menus; their items too unless they wait for the first paint.
    void buildMenus();
    void fillMenus();
    void buildControls();
    // Options, Adapter: the adapters found (scan) or only the parallel port and the choice.
    void fillAdapterMenu(bool scan);
    QAction* addItem(QMenu* menu, const QString& text, const char* name,
                     std::function<void()> command, bool checkable = false);
    void showPanels();
    void showMenus();
    // The settings pages, buttons and tab tooltips: enabled for the 24C64 only.
    void showSettingsAvailable();
    void showLayout();
    void showTabs();
    void syncTimer();
    // The page of a tab, built in place of its stand-in if it is not yet.
    QWidget* tabPage(int tab);
    void makePendingPanel();

    MainState state_;
    QtPrompts qtPrompts_;
    Prompts* prompts_;
    std::function<int(QDialog&)> dialogDriver_;
    AuxPlatform platform_;
    bool startedUp_ = false;
    bool announced_ = false;
    bool settingTab_ = false;
    // What the first paint does not need waits for it (completeWindow() makes it then).
    bool deferred_ = false;
    int clientHeight_ = 0;

    QTimer* msgTimer_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    SettingsPages* settingsPages_ = nullptr;
    DataEditorPage* dataEditorPage_ = nullptr;
    PendingPanel* pendingPanel_ = nullptr;
    QWidget* strip_ = nullptr;
    QWidget* statusBar_ = nullptr;
    QLabel* panels_[4] = {};
    QLabel* captions_[4] = {};
    QMenu* fileMenu_ = nullptr;
    QMenu* eepMenu_ = nullptr;
    QMenu* optionsMenu_ = nullptr;
    QMenu* helpMenu_ = nullptr;
    QMenu* numModeMenu_ = nullptr;
};
