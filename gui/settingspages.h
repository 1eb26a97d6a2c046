#pragma once
// The five settings pages (tabs 0-4 of the main window).
#include "gui/guihost.h"
#include "shell/mainstate.h"

#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <array>

class SettingsPages : public QObject {
    Q_OBJECT
public:
    SettingsPages(MainState& state, GuiHost& host, QObject* parent = nullptr);
    ~SettingsPages() override; // deletes pages that were never given to a tab widget
    // The page widget of tab 0..4 with its contents, made on first call; the caller's tab
    // widget owns it.
    QWidget* page(int tab);
    // The same page widget, its contents not yet made if page() was not called: a tab can
    // hold it before they are needed.
    QWidget* pageShell(int tab);
    // Show state.settings again (texts and colours of all value boxes).
    void refresh();
    // The value box of a setting index (its page is created when needed); a click on it
    // starts an edit.
    QLabel* valueBox(int index);

private:
    void fillPage(QWidget* page, int tab);
    void refreshBox(int index);
    QLabel* makeBox(QWidget* parent, int index);

    MainState& state_;
    GuiHost& host_;
    // Owned by the tab widget; QPointer forgets a page (and its boxes) when it goes.
    std::array<QPointer<QWidget>, 5> pages_{};
    std::array<bool, 5> filled_{};
    std::array<QPointer<QLabel>, kSettingsCount> boxes_{};
};
