#pragma once
// The recording host for tests of the windows: FakeHost's records, plus scripted modal
// dialogs and a desktop that only records what would be opened or started.
#include "gui/guihost.h"
#include "support/fakehost.h"

class FakeGuiHost : public GuiHost, public HostRecorder {
public:
    explicit FakeGuiHost(MainState* s = nullptr) : HostRecorder(s) {}
    // Drives a modal dialog instead of running its event loop; default rejects it.
    std::function<int(QDialog&)> dialogDriver;
    QWidget* parent = nullptr;
    AuxPlatform aux;

    Prompts& prompts() override { return fake; }
    void refresh(View view) override { record(view); }
    QWidget* window() override { return parent; }
    int execDialog(QDialog& dialog) override;
    AuxPlatform& platform() override { return aux; }
};
