/*
 * Starts a Qt application that shows one label until closed.
 */
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLabel label(QStringLiteral(" Vexa-Tun 2"));
    label.show();
    return app.exec();
}
