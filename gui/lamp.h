#pragma once
// A round lamp of one colour (shpLED): the Data Editor's toggle indicator and the interface
// test's line indicators.
#include <QColor>
#include <QWidget>

class Lamp : public QWidget {
    Q_OBJECT
public:
    // A lamp of diameter pixels, lit in color.
    Lamp(int diameter, const QColor& color, QWidget* parent = nullptr);
    void setColor(const QColor& color);
    QColor color() const { return color_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor color_;
};
