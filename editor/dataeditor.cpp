/*
 * Both widgets only store references to the shared MainState and Host, which must outlive them;
 * both refresh methods return at once.
 */
#include "editor/dataeditor.h"

// Placeholder widgets until the Data Editor exists.
DataEditorPage::DataEditorPage(MainState& state, Host& host, QWidget* parent)
    : QWidget(parent), state_(state), host_(host) {}
void DataEditorPage::refreshGrid() {}

PendingPanel::PendingPanel(MainState& state, Host& host, QWidget* parent)
    : QWidget(parent), state_(state), host_(host) {}
void PendingPanel::refreshPending() {}
