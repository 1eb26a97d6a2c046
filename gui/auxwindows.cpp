#include "gui/auxwindows.h"

#include "gui/auxforms.h"
#include "portio/backends.h"
#include "version.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QUrl>
#include <QWidget>
#include <algorithm>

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

QString AboutVersionLine() {
    return QStringLiteral("Beta Version %1.%2.%3")
        .arg(VEXATUN_VERSION_MAJOR)
        .arg(VEXATUN_VERSION_MINOR)
        .arg(VEXATUN_VERSION_PATCH);
}

QString AboutBuildLine() {
    return QStringLiteral("Build " VEXATUN_VERSION_FULL);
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

// Eats every close request and Esc, so only the dialog's own buttons end it.
class NoCloseFilter : public QObject {
public:
    NoCloseFilter(QWidget* window, EscapeKey escape) : QObject(window), escape_(escape) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != parent())
            return false;
        if (event->type() == QEvent::Close) {
            event->ignore();
            return true;
        }
        if (escape_ == EscapeKey::Swallowed && event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
            return true;
        return false;
    }

private:
    EscapeKey escape_;
};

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

QPoint VisiblePosition(const QPoint& wanted, const QSize& size) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.isEmpty())
        return wanted;
    const QRect rect(wanted, size);
    const bool visible = std::any_of(screens.begin(), screens.end(), [&](QScreen* screen) {
        const QRect shown = screen->availableGeometry().intersected(rect);
        return shown.width() >= 40 && shown.height() >= 20;
    });
    if (visible)
        return wanted;
    return QGuiApplication::primaryScreen()->availableGeometry().topLeft() + QPoint(10, 10);
}

void TrimSystemMenu(QWidget* window, EscapeKey escape) {
    if (!window)
        return;
    window->setWindowFlag(Qt::WindowCloseButtonHint, false);
    const QString name = QStringLiteral("trimSystemMenuFilter");
    if (window->findChild<QObject*>(name, Qt::FindDirectChildrenOnly))
        return;
    auto* filter = new NoCloseFilter(window, escape);
    filter->setObjectName(name);
    window->installEventFilter(filter);
}

ParportInfo LookUpParport(int address, const QString& procRoot, const QString& devRoot) {
    ParportInfo info;
    info.address = address;
    if (address <= 0 || address > 0xFFFF)
        return info;
    info.device = portio::FindParport(static_cast<uint16_t>(address), procRoot, devRoot);
    if (info.device.isEmpty())
        return info;
    const QFileInfo dev(info.device);
    info.name = dev.fileName();
    info.deviceExists = dev.exists();
    info.accessible = info.deviceExists && dev.isReadable() && dev.isWritable();
    return info;
}
