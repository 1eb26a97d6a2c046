// Takes the README's pictures of the window's commands, as the screen shows them under a
// virtual X server: <dir>/window-*.png. The real main window runs on the simulated set with
// a throw-away configuration store, backup folder and EEPROM files; its message boxes are
// answered by the recording prompts, its dialogs are shown, taken and closed.
//   window_screenshots DIR        (scripts/screenshot-windows.sh runs it under Xvfb)
//   window_screenshots --main-window FILE
//                                 the main window after Read Entire EEP, the picture of the
//                                 README and the AppStream file (scripts/screenshot.sh)
#include "archive/archivefile.h"
#include "config/registry.h"
#include "gui/formmain.h"
#include "settings/demoimage.h"
#include "shell/backup.h"
#include "support/fakehost.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>

namespace {

QString gDir;

void Settle(int ms = 150) {
    const qint64 until = QDateTime::currentMSecsSinceEpoch() + ms;
    while (QDateTime::currentMSecsSinceEpoch() < until) {
        QApplication::processEvents();
        QThread::msleep(10);
    }
}

// The screen's pixels in a rectangle: popups and dialogs as they stand over the window.
bool TakeTo(const QString& path, const QRect& area) {
    Settle();
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(),
                                                                      area.width(), area.height());
    if (shot.isNull() || !shot.save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

bool Take(const QString& name, const QRect& area) {
    return TakeTo(gDir + QStringLiteral("/window-%1.png").arg(name), area);
}

QRect Frame(const QWidget* w) {
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()).adjusted(-1, -1, 1, 1);
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir work;
    qputenv("VEXATUN_PORTIO", "sim");
    qputenv("VEXATUN_SIM_DIR", QFile::encodeName(work.filePath(QStringLiteral("sim"))));
    qputenv("VEXATUN_BACKUP_DIR",
            QFile::encodeName(work.filePath(QStringLiteral(".local/share/VexaTun/backups"))));
    QApplication app(argc, argv);
    const bool mainWindow = argc > 2 && qstrcmp(argv[1], "--main-window") == 0;
    gDir = argc > 1 && !mainWindow ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs");
    QDir().mkpath(gDir);
    InstallDemoImage();
    SetConfigStoreDir(work.filePath(QStringLiteral("config")));

    FakePrompts prompts;
    formMain window(&prompts);
    prompts.state = &window.state();
    window.move(20, 20);
    window.show();
    Settle(300);
    bool ok = true;

    // The window as a technician sees it after reading a set: the settings of the demo image.
    if (mainWindow) {
        window.action("mnuEEPRead")->trigger();
        return TakeTo(QString::fromLocal8Bit(argv[2]),
                      QRect(window.mapToGlobal(QPoint(0, 0)), window.size()))
                   ? 0
                   : 1;
    }

    // Options, Adapter and Bus Speed, open.
    QMenu* options = window.optionsMenu();
    options->popup(
        window.mapToGlobal(window.menuBar()->actionGeometry(options->menuAction()).bottomLeft()));
    Settle();
    QMenu* adapters = window.findChild<QMenu*>(QStringLiteral("mnuAdapter"));
    options->setActiveAction(adapters->menuAction());
    adapters->popup(
        options->mapToGlobal(options->actionGeometry(adapters->menuAction()).topRight()));
    ok &= Take(QStringLiteral("adapter"), Frame(options).united(Frame(adapters)));
    adapters->hide();
    options->hide();

    // A few backups, then the Backups window.
    const QString folder = qEnvironmentVariable("VEXATUN_BACKUP_DIR");
    EepImage image{};
    const auto demo = DemoImage();
    std::copy(demo.begin(), demo.end(), image.begin());
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < 3; ++i) {
        image[0x100 + i] ^= 0x5A;
        SaveBackup(folder, image, i == 1 ? TargetDevice::Secondary : TargetDevice::Primary,
                   now.addSecs(-3600 * (3 - i)));
    }
    window.setDialogDriver([&](QDialog& dialog) {
        dialog.show();
        ok &= Take(QStringLiteral("backups"), Frame(&dialog));
        return int(QDialog::Rejected);
    });
    window.action("mnuFileBackups")->trigger();

    // Advanced Setup after Detect found the wiring.
    window.setDialogDriver([&](QDialog& dialog) {
        dialog.show();
        Settle();
        if (auto* detect = dialog.findChild<QAbstractButton*>(QStringLiteral("cmdDetect")))
            detect->click();
        ok &= Take(QStringLiteral("detect"), Frame(&dialog));
        return int(QDialog::Rejected);
    });
    window.action("mnuPortOpts")->trigger();
    // Any other dialog (the Data Editor's first warning) is closed as its OK would.
    window.setDialogDriver([](QDialog&) { return int(QDialog::Accepted); });

    // Compare with an archive that differs in a few bytes, two of them picture settings: the
    // Data Editor marks them and lists the settings.
    EepImage archive{};
    std::copy(demo.begin(), demo.end(), archive.begin());
    for (const int address : {0x0010, 0x0011, 2363, 2228})
        archive[static_cast<size_t>(address)] ^= 0x30;
    const QString file = work.filePath(QStringLiteral("service-2026.mot"));
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || !WriteImageArchive(out, archive) || !out.flush()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        return 1;
    }
    out.close();
    prompts.fileAnswers.push_back(file);
    window.action("mnuFileCompare")->trigger();
    window.tabs()->setCurrentIndex(5);
    ok &= Take(QStringLiteral("compare"), Frame(&window));
    return ok ? 0 : 1;
}
