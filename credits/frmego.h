#pragma once
// frmEgo: the credits banner. Two timers type in two lines of text; the banner closes
// itself after its final pause, or earlier on Esc or a click.
#include <QWidget>

class QLabel;
class QTimer;

class FrmEgo : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 506;
    static constexpr int kHeight = 104;
    static const QString kLine1;
    static const QString kLine2;
    static const QString kWebAddress;

    explicit FrmEgo(QWidget* parent = nullptr);

    // The timers' slots; tests call them to walk the timelines.
    void timer1Tick();
    void timer2Tick();

    QTimer* timer1() const { return timer1_; }
    QTimer* timer2() const { return timer2_; }
    int step1() const { return s1_; }
    int step2() const { return s2_; }
    QLabel* line1() const { return line1_; }
    QLabel* line1Shadow() const { return line1Shadow_; }
    QLabel* line2() const { return line2_; }
    QLabel* line2Shadow() const { return line2Shadow_; }
    QLabel* webAddress() const { return lblWebAddress_; }

signals:
    void finished();

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void setLine2Visible(bool on);

    QLabel* line1_ = nullptr;
    QLabel* line1Shadow_ = nullptr;
    QLabel* line2_ = nullptr;
    QLabel* line2Shadow_ = nullptr;
    QLabel* lblWebAddress_ = nullptr;
    QTimer* timer1_ = nullptr;
    QTimer* timer2_ = nullptr;
    int s1_ = 0;
    int s2_ = 0;
    bool finished_ = false;
};
