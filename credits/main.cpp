/*
 * Runs the credits banner as its own program: it checks the command line first, then centres the
 * banner on the primary screen, and the event loop runs until the banner reports that it has
 * finished.
 */
#include "frmego.h"
#include "startoptions.h"
#include "version.h"

#include <QApplication>
#include <QScreen>

int main(int argc, char** argv) {
    // Answered before the application exists: it needs no display.
    const startoptions::Outcome start = startoptions::Check(argc, argv);
    // Help, version and a refused command line all return Answer's status here, so no QApplication
    // or window is ever created for them.
    if (start.action != startoptions::Action::Run)
        return startoptions::Answer("zolbrak", start,
                                    "Usage: zolbrak [Qt options]\n"
                                    "       zolbrak -h|--help\n"
                                    "       zolbrak -V|--version\n"
                                    "\n"
                                    "The credits banner of VexaTun. It ends by itself; Esc or a "
                                    "click ends it early.\n"
                                    "\n"
                                    "  -h, --help       show this help and exit\n"
                                    "  -V, --version    show the version and exit\n"
                                    "\n"
                                    "Exit status: 0; 2 an unknown option or argument (no window "
                                    "was opened).\n",
                                    VEXATUN_VERSION_FULL);
    QApplication app(argc, argv);
    FrmEgo banner;
    // Queued, so quit is handled by the running event loop after closeEvent has returned.
    QObject::connect(&banner, &FrmEgo::finished, &app, &QApplication::quit, Qt::QueuedConnection);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Example: an available area of 1920x1040 has its centre at (960,520), which puts the
        // top-left corner at (707,468); without a primary screen, Qt's default placement applies.
        banner.move(area.center() - QPoint(FrmEgo::kWidth / 2, FrmEgo::kHeight / 2));
    }
    banner.show();
    banner.activateWindow();
    return app.exec();
}
