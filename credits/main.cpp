#include "frmego.h"
#include "version.h"

#include <QApplication>
#include <QScreen>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    // Answered before the application exists: it needs no display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0)
            return std::printf("zolbrak %s\n", VEXATUN_VERSION_FULL) > 0 && std::fflush(stdout) == 0
                       ? 0
                       : 1;
    }
    QApplication app(argc, argv);
    FrmEgo banner;
    QObject::connect(&banner, &FrmEgo::finished, &app, &QApplication::quit, Qt::QueuedConnection);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        banner.move(area.center() - QPoint(FrmEgo::kWidth / 2, FrmEgo::kHeight / 2));
    }
    banner.show();
    banner.activateWindow();
    return app.exec();
}
