#include "frmego.h"

#include <QApplication>
#include <QScreen>

int main(int argc, char** argv) {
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
