#pragma once
// The host of the windows: the core's Host plus what only a desktop has, a parent for modal
// dialogs, a way to run them that tests can replace, and the desktop services.
#include "shell/host.h"

#include <QString>
#include <functional>

class QDialog;
class QUrl;
class QWidget;

// How the auxiliary commands reach the desktop. The program uses the defaults; tests
// replace them to see what would be opened or started.
struct AuxPlatform {
    QString programFolder;                             // empty: the folder of the running program
    std::function<bool(const QUrl&)> openUrl;          // default: QDesktopServices::openUrl
    std::function<bool(const QString&)> startDetached; // default: QProcess::startDetached, no shell
    QString parportProcRoot = QStringLiteral("/proc/sys/dev/parport");
    QString devRoot = QStringLiteral("/dev");
};

class GuiHost : public Host {
public:
    // Parent for modal dialogs (nullptr in tests without a main window).
    virtual QWidget* window() = 0;
    // Runs a modal dialog; tests replace this to drive the dialog. Returns QDialog::exec's value.
    virtual int execDialog(QDialog& dialog) = 0;
    virtual AuxPlatform& platform() = 0;
    // formWarning through execDialog.
    bool warnDataEditor() override;
};
