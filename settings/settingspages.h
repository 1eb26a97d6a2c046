#pragma once
// The five settings pages (tabs 0-4 of the main window).
#include "shell/host.h"
#include "shell/mainstate.h"

#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <array>

class SettingsPages : public QObject {
    Q_OBJECT
public:
    SettingsPages(MainState& state, Host& host, QObject* parent = nullptr);
    ~SettingsPages() override; // deletes pages that were never given to a tab widget
    // The page widget of tab 0..4, created on first call; the caller's tab widget owns it.
    QWidget* page(int tab);
    // Show state.settings again (texts and colours of all value boxes).
    void refresh();
    // The value box of a setting index (its page is created when needed); a click on it
    // starts an edit.
    QLabel* valueBox(int index);

private:
    QWidget* buildPage(int tab);
    QLabel* makeBox(QWidget* parent, int index);

    MainState& state_;
    Host& host_;
    // Owned by the tab widget; QPointer forgets a page (and its boxes) when it goes.
    std::array<QPointer<QWidget>, 5> pages_{};
    std::array<QPointer<QLabel>, kSettingsCount> boxes_{};
};
