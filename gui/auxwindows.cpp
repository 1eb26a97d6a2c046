#include "gui/auxwindows.h"

#include "gui/auxforms.h"
#include "gui/parportinfo.h"
#include "portio/portio.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <QWidget>

// The resources are built into a static library: nothing would pull them into the program
// unless they are initialised by name.
static void InitProgramResources() {
    Q_INIT_RESOURCE(vexatun);
}

QString ProgramFolder(const AuxPlatform& platform) {
    const QString& folder = platform.programFolder;
    QString dir = folder.isEmpty() ? QCoreApplication::applicationDirPath() : folder;
    while (dir.size() > 1 && dir.endsWith(QLatin1Char('/')))
        dir.chop(1);
    return dir;
}

QString FindShippedFile(const AuxPlatform& platform, const QString& name) {
    const QString beside = ProgramFolder(platform) + QLatin1Char('/') + name;
    if (QFileInfo(beside).isFile())
        return beside;
    // An installed program keeps its documents in the data folder next to bin/.
    const QString installed =
        QDir::cleanPath(ProgramFolder(platform) + QStringLiteral("/../share/vexatun/") + name);
    if (QFileInfo(installed).isFile())
        return installed;
    return {};
}

QIcon ProgramIcon() {
    InitProgramResources();
    return QIcon(QStringLiteral(":/vexatun/vexatun.svg"));
}

namespace {

void missingFile(Host& host, const QString& path) {
    host.prompts().message(QStringLiteral("E R R O R"),
                           QStringLiteral("The file") + kCrLf + QDir::toNativeSeparators(path) +
                               kCrLf + QStringLiteral("could not be found."),
                           MsgButtons::Ok, MsgIcon::Critical);
}

void notStarted(Host& host, const QString& path) {
    host.prompts().message(QStringLiteral("E R R O R"),
                           QStringLiteral("Could not start") + kCrLf +
                               QDir::toNativeSeparators(path),
                           MsgButtons::Ok, MsgIcon::Critical);
}

void noOpener(Host& host, const QString& path) {
    host.prompts().message(QStringLiteral("I N F O"),
                           QStringLiteral("There is no program on this computer to open the file") +
                               kCrLf + QDir::toNativeSeparators(path) + kCrLf + kCrLf +
                               QStringLiteral("Please open it with a viewer of your choice."),
                           MsgButtons::Ok, MsgIcon::Information);
}

bool openUrl(const AuxPlatform& platform, const QUrl& url) {
    const auto& hook = platform.openUrl;
    return hook ? hook(url) : QDesktopServices::openUrl(url);
}

// Whether the desktop has its opener for documents. On Linux desktops that is xdg-open
// (Qt's desktop services use it); elsewhere the system always has one.
bool DesktopOpenerInstalled() {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    return !QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty();
#else
    return true;
#endif
}

// Opens a document shipped with the program through the desktop's opener.
void openShippedFile(GuiHost& host, const QString& name) {
    const QString path = FindShippedFile(host.platform(), name);
    if (path.isEmpty()) {
        missingFile(host, ProgramFolder(host.platform()) + QLatin1Char('/') + name);
        return;
    }
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // xdg-open run by hand rather than through the desktop services: an opener that starts
    // and then fails (it exits with an error on a desktop without a viewer) must not leave
    // the user with nothing at all. It gets the box of a missing opener.
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (!host.platform().openUrl && !opener.isEmpty()) {
        auto* process = new QProcess(host.window());
        const auto failed = [&host, process, path] {
            noOpener(host, path);
            process->deleteLater();
        };
        QObject::connect(process, &QProcess::finished, process,
                         [process, failed](int code, QProcess::ExitStatus status) {
                             if (status != QProcess::NormalExit || code != 0)
                                 failed();
                             else
                                 process->deleteLater();
                         });
        QObject::connect(process, &QProcess::errorOccurred, process,
                         [failed](QProcess::ProcessError error) {
                             if (error == QProcess::FailedToStart)
                                 failed();
                         });
        process->start(opener, {path});
        return;
    }
#endif
    if (openUrl(host.platform(), QUrl::fromLocalFile(path)))
        return;
    // The file is there; what is missing is a program to show it. Its full path lets the
    // user open it by hand.
    if (DesktopOpenerInstalled())
        notStarted(host, path);
    else
        noOpener(host, path);
}

} // namespace

bool GuiHost::warnDataEditor() {
    FormWarning dialog(window());
    execDialog(dialog);
    return dialog.dontShowAgain()->isChecked();
}

void ShowHelpTopics(MainState&, GuiHost& host) {
    openShippedFile(host, kHelpFileName);
}

void ShowReleaseHistory(MainState&, GuiHost& host) {
    openShippedFile(host, kHistoryFileName);
}

void ShowAbout(MainState&, GuiHost& host) {
    FormAbout dialog(host.window());
    host.execDialog(dialog);
}

void ShowDriverService(MainState& state, GuiHost& host) {
    bool ok = false;
    const int address = state.link.portAddress.toInt(&ok, 10);
    const AuxPlatform& p = host.platform();
    ParportInfo port = LookUpParport(ok ? address : -1, p.parportProcRoot, p.devRoot);
    const portio::Selection& selection = portio::CurrentSelection();
    if (selection.simulated)
        port.simulation = selection.fellBack && !selection.reason.isEmpty()
                              ? selection.reason
                              : QStringLiteral("VEXATUN_PORTIO=") + selection.requested;
    FormCnP dialog(port, host.window());
    host.execDialog(dialog);
}

void StartCredits(MainState&, GuiHost& host) {
    const QString path = ProgramFolder(host.platform()) + QLatin1Char('/') + kCreditsProgramName;
    const QFileInfo info(path);
    if (!info.isFile() || !info.isExecutable()) {
        missingFile(host, path);
        return;
    }
    const auto& hook = host.platform().startDetached;
    const bool started =
        hook ? hook(path) : QProcess::startDetached(path, {}, ProgramFolder(host.platform()));
    if (!started)
        notStarted(host, path);
}
