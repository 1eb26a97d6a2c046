/*
 * Draws a fixed-size circle with a black outline, filled with the current colour; setColor
 * schedules a repaint only when the colour actually changes.
 */
#include "gui/lamp.h"

#include <QPainter>

Lamp::Lamp(int diameter, const QColor& color, QWidget* parent) : QWidget(parent), color_(color) {
    setFixedSize(diameter, diameter);
}

void Lamp::setColor(const QColor& color) {
    if (color == color_)
        return;
    color_ = color;
    update();
}

void Lamp::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(color_);
    // The 1.5-pixel inset keeps the 1-pixel outline inside the widget.
    p.drawEllipse(QRectF(1.5, 1.5, width() - 3.0, height() - 3.0));
}
