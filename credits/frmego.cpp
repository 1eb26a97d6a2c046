/*
 * Shows a frameless, fixed-size banner in which two timers animate two lines of text, each
 * coloured label lying over a dark copy set a few pixels lower right. Timer 1 types kLine1,
 * pauses, shows the address label, slows to one-second ticks and then closes the window; timer 2
 * reveals kLine2 and then blinks it. Every way of closing goes through closeEvent, which stops
 * both timers and emits finished at most once.
 */
#include "frmego.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QTimer>

const QString FrmEgo::kLine1 = QStringLiteral("Do, or Do Not; There is No Try ");
const QString FrmEgo::kLine2 = QStringLiteral("Grendax  Wrote  This!");
const QString FrmEgo::kWebAddress = QStringLiteral("vexatun.example");

namespace {

QLabel* textLabel(QWidget* parent, const QRect& geometry, const QFont& font, const QColor* color,
                  Qt::Alignment align) {
    auto* l = new QLabel(parent);
    l->setGeometry(geometry);
    l->setFont(font);
    l->setAlignment(align);
    // The label ignores the mouse, so a click on the text still reaches the banner's
    // mousePressEvent and closes it; a null colour keeps the palette's default text colour.
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (color) {
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, *color);
        l->setPalette(pal);
    }
    return l;
}

QFont bannerFont(const QString& family, qreal points) {
    QFont f(family);
    f.setPointSizeF(points);
    f.setBold(true);
    f.setItalic(true);
    return f;
}

// Where the wanted face is missing, a substitute may run wider: shrink it to fit its box.
void fitToWidth(QLabel* label) {
    QFont f = label->font();
    // Steps down half a point at a time (13.5, 13.0, ...) and measures again each time; the loop
    // stops at 6 pt even if the text still overflows.
    while (f.pointSizeF() > 6 && QFontMetrics(f).horizontalAdvance(label->text()) > label->width())
        f.setPointSizeF(f.pointSizeF() - 0.5);
    label->setFont(f);
}

} // namespace

FrmEgo::FrmEgo(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frmEgo"));
    // No title bar, no system menu, no task-bar entry.
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
    setFixedSize(kWidth, kHeight);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(255, 255, 192));
    setPalette(pal);
    setAutoFillBackground(true);

    const QColor shadow(64, 64, 64);
    const QColor cyan(0, 192, 192);
    const QColor red(255, 0, 0);
    const QFont font1 = bannerFont(QStringLiteral("Arial Black"), 18);
    const QFont font2 = bannerFont(QStringLiteral("Arial Black"), 25.5);
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignTop;
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignTop;
    // Shadows first, so the coloured copies lie over them.
    line1Shadow_ = textLabel(this, QRect(42, 13, 428, 54), font1, &shadow, right);
    line2Shadow_ = textLabel(this, QRect(42, 37, 428, 54), font2, &shadow, left);
    line1_ = textLabel(this, QRect(39, 10, 428, 54), font1, &cyan, right);
    line2_ = textLabel(this, QRect(39, 33, 428, 54), font2, &red, left);
    lblWebAddress_ =
        textLabel(this, QRect(36, 77, 433, 25), bannerFont(QStringLiteral("Arial"), 13.5), nullptr,
                  Qt::AlignHCenter | Qt::AlignTop);
    lblWebAddress_->setText(QStringLiteral("Visit my personal website - ") + kWebAddress);
    // Must come after setText and setGeometry, because it measures this text against this width.
    fitToWidth(lblWebAddress_);
    lblWebAddress_->hide();
    line1_->setObjectName(QStringLiteral("lblLine1"));
    line1Shadow_->setObjectName(QStringLiteral("lblLine1Shadow"));
    line2_->setObjectName(QStringLiteral("lblLine2"));
    line2Shadow_->setObjectName(QStringLiteral("lblLine2Shadow"));
    lblWebAddress_->setObjectName(QStringLiteral("lblWebAddress"));

    timer1_ = new QTimer(this);
    timer1_->setObjectName(QStringLiteral("timer1"));
    timer1_->setInterval(200);
    connect(timer1_, &QTimer::timeout, this, &FrmEgo::timer1Tick);
    timer2_ = new QTimer(this);
    timer2_->setObjectName(QStringLiteral("timer2"));
    timer2_->setInterval(300);
    connect(timer2_, &QTimer::timeout, this, &FrmEgo::timer2Tick);
    timer1_->start();
    timer2_->start();
}

void FrmEgo::timer1Tick() {
    // Step 0 types; steps 1 to 10 are a ten-tick pause; step 11 shows the address; steps 12 to 15
    // count four one-second ticks, and the tick after them closes the banner.
    if (s1_ == 0) {
        const QString shown = line1_->text();
        if (shown.size() < kLine1.size()) {
            const QString next = shown + kLine1.at(shown.size());
            line1_->setText(next);
            line1Shadow_->setText(next);
        }
        if (line1_->text() == kLine1)
            s1_ = 1;
    } else if (s1_ <= 10) {
        ++s1_;
    } else if (s1_ == 11) {
        // setInterval restarts a running timer, so the next tick comes a full second later.
        timer1_->setInterval(1000);
        s1_ = 12;
        lblWebAddress_->show();
    } else if (s1_ <= 15) {
        ++s1_;
    } else {
        timer1_->stop();
        close();
    }
}

void FrmEgo::timer2Tick() {
    if (s2_ == 0) {
        const auto shown = line2_->text().size();
        // right() grows the text from its end: the first tick shows the last character, the next
        // tick the last two, and so on until the whole line is shown.
        const QString next = kLine2.right(std::min(shown + 1, kLine2.size()));
        line2_->setText(next);
        line2Shadow_->setText(next);
        if (next == kLine2)
            s2_ = 1;
    } else if (s2_ <= 10) {
        timer2_->setInterval(250);
        // Odd steps hide the line and even steps show it, so over steps 1 to 10 it blinks five
        // times and ends visible.
        setLine2Visible(s2_ % 2 == 0);
        ++s2_;
    } else {
        timer2_->stop();
    }
}

void FrmEgo::setLine2Visible(bool on) {
    line2_->setVisible(on);
    line2Shadow_->setVisible(on);
}

void FrmEgo::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // A 4-pixel blue frame whose outer edge lies 2 pixels inside the window.
    p.setPen(QPen(QColor(0, 0, 255), 4, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    // With kWidth 506 the rectangle runs from 4 to 502 px, and the 4 px pen covers 2 to 504.
    p.drawRect(QRectF(4, 4, kWidth - 8, kHeight - 8));
}

void FrmEgo::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(e);
}

void FrmEgo::mousePressEvent(QMouseEvent*) {
    close();
}

void FrmEgo::closeEvent(QCloseEvent* e) {
    timer1_->stop();
    timer2_->stop();
    e->accept();
    // A timer, Esc and a click can each call close(), so this flag keeps finished to a single
    // emission.
    if (!finished_) {
        finished_ = true;
        emit finished();
    }
}
