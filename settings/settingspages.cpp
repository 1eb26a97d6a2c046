/*
 * Each tab gets an empty QWidget, made on first request and kept in pages_, and refresh does
 * nothing.
 */
#include "settings/settingspages.h"

#include <QWidget>

// Placeholder pages until the settings pages exist.
SettingsPages::SettingsPages(MainState& state, Host& host, QObject* parent)
    : QObject(parent), state_(state), host_(host) {}

QWidget* SettingsPages::page(int tab) {
    // A tab outside 0..4 gets nullptr.
    if (tab < 0 || tab > 4)
        return nullptr;
    if (!pages_[tab])
        pages_[tab] = new QWidget;
    return pages_[tab];
}

void SettingsPages::refresh() {}
