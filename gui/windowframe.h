#pragma once
// How the program's windows open and close: a stored position checked against the screens, and
// dialogs whose only way out is their own buttons.
#include <QPoint>
#include <QSize>

class QWidget;

// Where a window of this size stored at this position may open: the position itself when a
// screen shows enough of the window to reach it, otherwise near the top left of the primary
// screen (a second screen that is gone, a damaged or hand-edited value).
QPoint VisiblePosition(const QPoint& wanted, const QSize& size);
// Removes the close command from a dialog's title bar (TrimSystemMenu): no close button,
// and no close from the title bar; its buttons are the way out. Esc is swallowed too, unless
// the dialog has an Abort that Esc stands for (QDialog rejects on it).
enum class EscapeKey { Swallowed, Aborts };
void TrimSystemMenu(QWidget* window, EscapeKey escape = EscapeKey::Swallowed);
