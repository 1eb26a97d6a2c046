#pragma once
// The five settings pages (tabs 0-4 of the main window).
#include "shell/host.h"
#include "shell/mainstate.h"

#include <QObject>

class QWidget;

class SettingsPages : public QObject {
    Q_OBJECT
public:
    SettingsPages(MainState& state, Host& host, QObject* parent = nullptr);
    // The page widget of tab 0..4, created on first call; the caller's tab widget owns it.
    QWidget* page(int tab);
    // Show state.settings again (texts and colours of all value boxes).
    void refresh();

private:
    MainState& state_;
    Host& host_;
    QWidget* pages_[5] = {};
};
