/*
 * Keeps a stored window position on a screen that shows it, and keeps a dialog open until its own
 * buttons end it, through a NoCloseFilter parented to the window that ignores Close and may eat
 * Esc.
 */
#include "gui/windowframe.h"

#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace {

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
        // Eating Esc here, before QDialog sees it, keeps the dialog from rejecting; with Aborts
        // the key passes on.
        if (escape_ == EscapeKey::Swallowed && event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
            return true;
        return false;
    }

private:
    EscapeKey escape_;
};

} // namespace

QPoint VisiblePosition(const QPoint& wanted, const QSize& size) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.isEmpty())
        return wanted;
    const QRect rect(wanted, size);
    const bool visible = std::any_of(screens.begin(), screens.end(), [&](QScreen* screen) {
        const QRect shown = screen->availableGeometry().intersected(rect);
        // Example: a 400 by 300 window wanted at (-390, 0) on a screen from (0, 0) shows only 10
        // pixels wide, so it opens at the primary screen's corner plus (10, 10).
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
    // The named child marks a filter already installed, so a second call adds none.
    if (window->findChild<QObject*>(name, Qt::FindDirectChildrenOnly))
        return;
    auto* filter = new NoCloseFilter(window, escape);
    filter->setObjectName(name);
    window->installEventFilter(filter);
}
