#include "credits/frmego.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

class TestCredits : public QObject {
    Q_OBJECT
private slots:
    void opensAsTheBanner() {
        FrmEgo w;
        QCOMPARE(w.size(), QSize(506, 104));
        QVERIFY(w.windowFlags().testFlag(Qt::FramelessWindowHint));
        QCOMPARE(w.palette().color(QPalette::Window), QColor(255, 255, 192));
        QVERIFY(w.timer1()->isActive());
        QVERIFY(w.timer2()->isActive());
        QCOMPARE(w.timer1()->interval(), 200);
        QCOMPARE(w.timer2()->interval(), 300);
        QVERIFY(w.line1()->text().isEmpty());
        QVERIFY(w.line2()->text().isEmpty());
        QVERIFY(w.webAddress()->isHidden());
        QCOMPARE(w.line1()->geometry(), QRect(39, 10, 428, 54));
        QCOMPARE(w.line1Shadow()->geometry(), QRect(42, 13, 428, 54));
        QCOMPARE(w.line2()->geometry(), QRect(39, 33, 428, 54));
        QCOMPARE(w.line2Shadow()->geometry(), QRect(42, 37, 428, 54));
        QCOMPARE(w.webAddress()->geometry(), QRect(36, 77, 433, 25));
        QCOMPARE(w.line1()->palette().color(QPalette::WindowText), QColor(0, 192, 192));
        QCOMPARE(w.line2()->palette().color(QPalette::WindowText), QColor(255, 0, 0));
        QCOMPARE(w.line1Shadow()->palette().color(QPalette::WindowText), QColor(64, 64, 64));
        QVERIFY(w.line1()->alignment().testFlag(Qt::AlignRight));
        QVERIFY(w.line2()->alignment().testFlag(Qt::AlignLeft));
        QCOMPARE(w.line1()->font().pointSizeF(), 18.0);
        QCOMPARE(w.line2()->font().pointSizeF(), 25.5);
        // 13.5 points, or smaller where a substitute face would not fit the box.
        QVERIFY(w.webAddress()->font().pointSizeF() <= 13.5);
        QVERIFY(w.webAddress()->font().pointSizeF() >= 12);
        // Whatever face is chosen, the web address must fit in its 433-pixel box.
        QVERIFY(QFontMetrics(w.webAddress()->font()).horizontalAdvance(w.webAddress()->text()) <=
                433);
        QVERIFY(w.line2()->font().bold() && w.line2()->font().italic());
        QVERIFY(w.webAddress()->text().startsWith(QStringLiteral("Visit my personal website - ")));
    }

    void drawsTheBlueFrame() {
        FrmEgo w;
        // grab paints the widget into an image without showing it, so single frame pixels can be
        // checked.
        const QImage img = w.grab().toImage();
        const QColor blue(0, 0, 255), back(255, 255, 192);
        // Two pixels of background, then four of frame, then background again.
        for (int x : {0, 1})
            QCOMPARE(img.pixelColor(x, 50), back);
        for (int x : {2, 3, 4, 5})
            QCOMPARE(img.pixelColor(x, 50), blue);
        QCOMPARE(img.pixelColor(6, 50), back);
        // The right frame mirrors the left one inside the 506-pixel width; the window is 104
        // pixels high, so row 101 is the last frame row and row 102 is background.
        QCOMPARE(img.pixelColor(503, 50), blue);
        QCOMPARE(img.pixelColor(250, 101), blue);
        QCOMPARE(img.pixelColor(250, 102), back);
    }

    // Line 1 types itself in, one character per tick, then pauses, shows the web line and
    // closes after its last pause: 31 + 10 + 1 + 4 + 1 ticks.
    void timer1Timeline() {
        FrmEgo w;
        QSignalSpy finished(&w, &FrmEgo::finished);
        w.show();
        const QString text = FrmEgo::kLine1;
        QCOMPARE(text.size(), 31);
        for (int i = 1; i <= text.size(); ++i) {
            w.timer1Tick();
            QCOMPARE(w.line1()->text(), text.left(i));
            QCOMPARE(w.line1Shadow()->text(), text.left(i));
        }
        // step1 reaches 1 once all 31 characters are typed; the ten pause ticks then take it to
        // 11.
        QCOMPARE(w.step1(), 1);
        // ms adds up the time the ticks stand for: 31 * 200 = 6200, ten pauses make 8200, and the
        // step-11 tick makes 8400. Four 1000 ms ticks and a last one then end at 13400.
        int ms = 31 * 200;
        for (int i = 0; i < 10; ++i) {
            QVERIFY(w.webAddress()->isHidden());
            w.timer1Tick();
            ms += 200;
        }
        QCOMPARE(w.step1(), 11);
        QVERIFY(w.webAddress()->isHidden());
        w.timer1Tick(); // step 11: the web line appears, the pace drops to a second
        ms += 200;
        QVERIFY(w.webAddress()->isVisible());
        QCOMPARE(w.timer1()->interval(), 1000);
        QCOMPARE(ms, 8400);
        for (int i = 0; i < 4; ++i) {
            w.timer1Tick();
            ms += 1000;
            QVERIFY(w.isVisible());
            QVERIFY(w.webAddress()->isVisible());
        }
        QCOMPARE(w.step1(), 16);
        QCOMPARE(finished.count(), 0);
        // The tick at step 16 hides the window, stops timer1 and emits finished exactly once.
        w.timer1Tick();
        ms += 1000;
        QCOMPARE(ms, 13400);
        QVERIFY(!w.isVisible());
        QCOMPARE(finished.count(), 1);
        QVERIFY(!w.timer1()->isActive());
        QCOMPARE(w.line1()->text(), text); // nothing typed beyond the text
    }

    // Line 2 grows from its end, then blinks five times and stays shown; then the timer stops.
    void timer2Timeline() {
        FrmEgo w;
        w.show();
        const QString text = FrmEgo::kLine2;
        QCOMPARE(text.size(), 21);
        for (int i = 1; i <= text.size(); ++i) {
            w.timer2Tick();
            // right(i) makes the line grow from its end toward its start.
            QCOMPARE(w.line2()->text(), text.right(i));
            QCOMPARE(w.line2Shadow()->text(), text.right(i));
            QVERIFY(w.line2()->isVisible());
        }
        QCOMPARE(w.step2(), 1);
        QCOMPARE(w.timer2()->interval(), 300);
        // Ten 250 ms ticks hide the line on odd steps and show it on even steps: five blinks that
        // end with the line shown.
        for (int s2 = 1; s2 <= 10; ++s2) {
            w.timer2Tick();
            QCOMPARE(w.timer2()->interval(), 250);
            const bool shown = s2 % 2 == 0;
            QCOMPARE(w.line2()->isVisible(), shown);
            QCOMPARE(w.line2Shadow()->isVisible(), shown);
        }
        QVERIFY(w.timer2()->isActive());
        w.timer2Tick();
        QVERIFY(!w.timer2()->isActive());
        QVERIFY(w.line2()->isVisible());
        QCOMPARE(w.line2()->text(), text);
    }

    void closesEarly_data() {
        QTest::addColumn<bool>("byKey");
        QTest::newRow("Esc") << true;
        QTest::newRow("click") << false;
    }
    void closesEarly() {
        QFETCH(bool, byKey);
        FrmEgo w;
        QSignalSpy finished(&w, &FrmEgo::finished);
        w.show();
        // One tick runs first, so the banner is closed after its animation has begun.
        w.timer1Tick();
        if (byKey)
            QTest::keyClick(&w, Qt::Key_Escape);
        else
            QTest::mouseClick(&w, Qt::LeftButton, {}, QPoint(250, 50));
        QVERIFY(!w.isVisible());
        QCOMPARE(finished.count(), 1);
        // Both timers are stopped, so no later tick touches the hidden window.
        QVERIFY(!w.timer1()->isActive());
        QVERIFY(!w.timer2()->isActive());
    }
};

// QTEST_MAIN creates the QApplication that widgets need, unlike the GUI-less config test.
QTEST_MAIN(TestCredits)
#include "tst_credits.moc"
