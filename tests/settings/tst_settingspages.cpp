// The five settings pages and formEdit, driven offscreen.
#include "base/numbers.h"
#include "gui/formedit.h"
#include "gui/settingspages.h"
#include "gui/textlabel.h"
#include "link/portwiring.h"
#include "portio/portio.h"
#include "portio/sim/simset.h"
#include "settings/settingstable.h"
#include "shell/configuration.h"
#include "shell/settingscommands.h"
#include "shell/settingstransfer.h"
#include "support/fakeguihost.h"
#include "support/simfixture.h"

#include <QAccessible>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QtTest>
#include <memory>

namespace {

// Shows the settings again whenever a command asks, as the main window does.
class PagesHost : public FakeGuiHost {
public:
    using FakeGuiHost::FakeGuiHost;
    // Stays null until the Fixture has built its SettingsPages; refresh() skips the page refresh
    // while it is null.
    SettingsPages* pages = nullptr;
    // Settings commands ask the host to refresh a view. Only the Settings view also redraws the
    // pages, so a test sees value boxes updated the way the main window would show them.
    void refresh(View view) override {
        FakeGuiHost::refresh(view);
        if (view == View::Settings && pages)
            pages->refresh();
    }
};

// Member order matters: host takes the state and pages take both state and host, so each must be
// constructed after the members it is given.
struct Fixture {
    MainState state;
    PagesHost host{&state};
    SettingsPages pages{state, host};
    // The host cannot receive the pages in its initialiser because they are built after it, so the
    // link is made here, after all three members exist.
    Fixture() {
        host.pages = &pages;
        // All five tabs, 0 to 4, are shown so each box has real geometry before the layout tests
        // read x() and y().
        for (int tab = 0; tab < 5; ++tab)
            pages.page(tab)->show(); // lays the page out
    }
    // Box i is the label showing setting value i. Every test names a setting by this index.
    QLabel* box(int index) { return pages.valueBox(index); }
    // The Window palette role is the background colour the pages paint to mark a box's state, for
    // example (255, 255, 192) unchanged and (239, 219, 137) pending.
    QColor colour(int index) { return box(index)->palette().color(QPalette::Window); }
};

} // namespace

class TestSettingsPages : public QObject {
    Q_OBJECT
private slots:
    // Checks the geometry of every value box against its index: page, column order, shared x
    // within a column and row order.
    void boxesSitWhereTheirIndexSays() {
        Fixture f;
        // Chroma: box in format column c, row of the chroma place p, shows index 6c + p.
        for (int c = 0; c < 4; ++c) {
            for (int p = 0; p < 6; ++p) {
                QLabel* b = f.box(6 * c + p);
                QCOMPARE(b->parentWidget(), f.pages.page(0));
                // A later format column lies strictly right of the same place in the previous
                // column.
                if (c > 0)
                    QVERIFY(b->x() > f.box(6 * (c - 1) + p)->x());
                // Every place in a column shares the x of place 2, so each column is a single
                // vertical line.
                if (p != 2)
                    QCOMPARE(b->x(), f.box(6 * c + 2)->x());
            }
            // The row order checked is place 2, then 3, and 5 above 0 above 1. This is not index
            // order.
            QVERIFY(f.box(6 * c + 2)->y() < f.box(6 * c + 3)->y()); // R-YR above R-YB
            QVERIFY(f.box(6 * c + 5)->y() < f.box(6 * c + 0)->y()); // G-YB above CR02
            QVERIFY(f.box(6 * c + 0)->y() < f.box(6 * c + 1)->y()); // CR02 above CB02
        }
        // Index 2 is the 480i column, row R-YR: leftmost and topmost of its page.
        for (int i = 0; i < 24; ++i) {
            QVERIFY(f.box(2)->x() <= f.box(i)->x());
            QVERIFY(f.box(2)->y() <= f.box(i)->y());
        }
        // Edges and Picture: four format columns.
        const struct {
            // tab is the page index, first holds the lowest index of each format column, and count
            // is the rows per column. On tab 1, for example, column 0 covers indices 33 to 37.
            int tab, first[4], count;
        } perFormat[] = {{1, {33, 42, 51, 60}, 5}, {4, {38, 47, 56, 65}, 4}};
        // Inside a column the indices run consecutively down the rows. Row k of every column
        // shares the y of row k in column 0.
        for (const auto& pf : perFormat) {
            for (int c = 0; c < 4; ++c) {
                for (int k = 0; k < pf.count; ++k) {
                    QLabel* b = f.box(pf.first[c] + k);
                    QCOMPARE(b->parentWidget(), f.pages.page(pf.tab));
                    QCOMPARE(b->x(), f.box(pf.first[c])->x());
                    QCOMPARE(b->y(), f.box(pf.first[0] + k)->y());
                    if (k > 0)
                        QVERIFY(b->y() > f.box(pf.first[c] + k - 1)->y());
                }
                // Columns step rightwards: each column's first box has a larger x than the
                // previous one's.
                if (c > 0)
                    QVERIFY(f.box(pf.first[c])->x() > f.box(pf.first[c - 1])->x());
            }
        }
        // CLP: 480i and 1080i columns, "<-- Defl Jung -->" in place of the 480p box.
        QCOMPARE(f.box(69)->x(), f.box(38)->x());
        // Box 69 uses the x of box 38 (the first Picture column) and box 70 uses the x of box 56
        // (the third), so the CLP boxes line up under those columns.
        QCOMPARE(f.box(70)->x(), f.box(56)->x());
        // Box 41 is the last row of the first Picture column (38 + 3), so the CLP row lies below
        // all Picture rows.
        QVERIFY(f.box(69)->y() > f.box(41)->y());
        // The label is found by its object name, not its text, so the text comparison below is a
        // real check.
        auto* jung = f.pages.page(4)->findChild<QLabel*>(QStringLiteral("lblDeflJung"));
        QVERIFY(jung);
        QCOMPARE(jung->text(), QStringLiteral("<-- Defl Jung -->"));
        // Its centre must fall strictly between the right edge of box 69 and the left edge of box
        // 70.
        QVERIFY(jung->geometry().center().x() > f.box(69)->geometry().right());
        QVERIFY(jung->geometry().center().x() < f.box(70)->geometry().left());
        // Global: TINT above SHPM; Iris: two columns.
        QCOMPARE(f.box(32)->parentWidget(), f.pages.page(2));
        // Box 71 shares the x of box 32 and lies below it on the Global page.
        QVERIFY(f.box(71)->y() > f.box(32)->y());
        QCOMPARE(f.box(71)->x(), f.box(32)->x());
        // Iris holds boxes 24 to 31, all on page 3.
        for (int i = 24; i <= 31; ++i)
            QCOMPARE(f.box(i)->parentWidget(), f.pages.page(3));
        // Box 29 starts a second column on the row of box 24, box 28 stays in box 24's column, and
        // box 31 shares the row of box 26.
        QCOMPARE(f.box(29)->y(), f.box(24)->y());
        QVERIFY(f.box(29)->x() > f.box(24)->x());
        QCOMPARE(f.box(28)->x(), f.box(24)->x());
        QCOMPARE(f.box(31)->y(), f.box(26)->y());
    }

    // Checks the static captions, a name label's tooltip and bold font, and the styling of value
    // boxes.
    void pageTextsAndHints() {
        Fixture f;
        // Collects the text of every QLabel child of a page, at any depth, for the containment
        // checks below.
        auto texts = [&](int tab) {
            QStringList all;
            for (QLabel* l : f.pages.page(tab)->findChildren<QLabel*>())
                all << l->text();
            return all;
        };
        const QStringList chroma = texts(0);
        for (const char* t : {"480i", "480p", "1080i", "VGA", "(58)", "CR02", "(63)", "G-YB",
                              "Green Hue", "Red Saturation"})
            QVERIFY2(chroma.contains(QLatin1String(t)), t);
        // The heading must appear once, not once per format column.
        QCOMPARE(chroma.count(QStringLiteral("White Balance")), 1);
        // Name labels carry an object name of the form lblName_<place>. Their tooltips are padded
        // with a space on each side.
        QCOMPARE(f.pages.page(0)->findChild<QLabel*>(QStringLiteral("lblName_R-YB"))->toolTip(),
                 QStringLiteral(" Red Hue "));
        QVERIFY(f.pages.page(0)->findChild<QLabel*>(QStringLiteral("lblName_R-YB"))->font().bold());
        QVERIFY(texts(1).contains(QStringLiteral("Pre/Overshoot Gain")));
        QVERIFY(texts(2).contains(QStringLiteral("(6)")));
        QVERIFY(texts(3).contains(QStringLiteral("High Brightness Setting")));
        QVERIFY(texts(4).contains(QStringLiteral("Clamp Pulse Phase")));
        // Only these two boxes carry the shifted-value tooltip. Box 2 below has none.
        for (int i : {32, 71})
            QCOMPARE(f.box(i)->toolTip(),
                     QStringLiteral(" Value left-shifted & handled specially in EEP register "));
        // A value box is bold, dark blue text on the unchanged background colour.
        QVERIFY(f.box(2)->toolTip().isEmpty());
        QVERIFY(f.box(2)->font().bold());
        QCOMPARE(f.box(2)->palette().color(QPalette::WindowText), QColor(0, 0, 192));
        QCOMPARE(f.colour(2), QColor(255, 255, 192));
    }

    // The pages' labels size themselves with one text layout: to the pixel as QLabel does,
    // for each kind of text, font, alignment and margin; a label it cannot size so (wrapped,
    // rich text, framed, indented) is QLabel's own.
    void textLabelSizedAsQLabel() {
        // An 8-point font and its bold twin. Both are run through every combination below.
        QFont small;
        small.setPointSizeF(8);
        QFont bold = small;
        bold.setBold(true);
        // The texts cover a tab, an ampersand, escaped Unicode text, rich-text markup and an empty
        // string. Each is a case where text measurement may differ.
        const QString texts[] = {QStringLiteral("480i"),
                                 QStringLiteral("(58)"),
                                 QStringLiteral("White Balance"),
                                 QStringLiteral(" Red Saturation "),
                                 QStringLiteral("<-- Defl Jung -->"),
                                 QStringLiteral("A\tB"),
                                 QStringLiteral("R&D"),
                                 QStringLiteral("\u05e9\u05dc\u05d5\u05dd"),
                                 QStringLiteral("<b>bold</b>"),
                                 QString()};
        // Left, right and centred alignment. Each is paired with vertical centring or centring in
        // both directions.
        const Qt::Alignment alignments[] = {Qt::AlignLeft | Qt::AlignVCenter,
                                            Qt::AlignRight | Qt::AlignVCenter, Qt::AlignCenter};
        // Setup 0 is the bare label, setups 1 and 2 add margins and a minimum size, and setups 3
        // to 6 (word wrap, frame, indent, rich text) are the cases TextLabel must leave to QLabel.
        const std::function<void(QLabel*)> setups[] = {
            [](QLabel*) {},
            [](QLabel* l) { l->setContentsMargins(2, 1, 5, 3); },
            [](QLabel* l) { l->setMinimumSize(60, 30); },
            [](QLabel* l) { l->setWordWrap(true); },
            [](QLabel* l) { l->setFrameStyle(QFrame::Panel | QFrame::Sunken); },
            [](QLabel* l) { l->setIndent(3); },
            [](QLabel* l) { l->setTextFormat(Qt::RichText); }};
        // 2 fonts × 10 texts × 3 alignments × 7 setups gives 420 pairs. Each pair is compared on
        // both size hints.
        for (const QFont& font : {small, bold})
            for (const QString& text : texts)
                for (Qt::Alignment alignment : alignments)
                    for (size_t k = 0; k < std::size(setups); ++k) {
                        // A fresh pair each round, so no cached measurement carries over between
                        // combinations.
                        QLabel plain(text);
                        TextLabel once(text);
                        // Both labels get exactly the same font, alignment and setup before either
                        // is measured.
                        for (QLabel* l : {&plain, static_cast<QLabel*>(&once)}) {
                            l->setFont(font);
                            l->setAlignment(alignment);
                            setups[k](l);
                        }
                        // The failure message names the text, setup index, alignment value and
                        // boldness, so a failing one of the 420 cases can be told apart.
                        const QByteArray what = text.toUtf8() + " setup " +
                                                QByteArray::number(qulonglong(k)) + " alignment " +
                                                QByteArray::number(int(alignment)) +
                                                (font.bold() ? " bold" : "");
                        // sizeHint and minimumSizeHint must both match to the pixel, not just
                        // approximately.
                        QVERIFY2(once.sizeHint() == plain.sizeHint(), what);
                        QVERIFY2(once.minimumSizeHint() == plain.minimumSizeHint(), what);
                    }
        // A new text or font is measured anew.
        TextLabel label(QStringLiteral("CR02"));
        // A measurement is taken first, so the later changes have a cached size to invalidate.
        const QSize before = label.sizeHint();
        label.setText(QStringLiteral("CR02 (White Balance)"));
        // A longer text must give a wider hint, which shows the old width was not reused.
        QVERIFY(label.sizeHint().width() > before.width());
        // After a font change the hint must equal a plain QLabel's for the same text and font.
        label.setFont(bold);
        QLabel plain(QStringLiteral("CR02 (White Balance)"));
        plain.setFont(bold);
        QCOMPARE(label.sizeHint(), plain.sizeHint());
    }

    // From the keyboard alone: the arrows move the value, Return accepts, Escape aborts.
    void editByKeyboard_data() {
        // key is the last key sent to the slider. after is the box text expected once the dialog
        // has gone.
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("after");
        QTest::newRow("Return accepts") << int(Qt::Key_Return) << "9";
        QTest::newRow("Enter accepts") << int(Qt::Key_Enter) << "9";
        // With Escape the two Up steps are dropped and the box keeps 7.
        QTest::newRow("Escape aborts") << int(Qt::Key_Escape) << "7";
    }
    void editByKeyboard() {
        QFETCH(int, key);
        QFETCH(QString, after);
        Fixture f;
        // The value text is set directly in state, and the refresh copies it into box 2 before the
        // click.
        f.state.settings.values[2].text = QStringLiteral("7");
        f.pages.refresh();
        // The driver gets the modal dialog while it is open, acts on it and returns its result.
        f.host.dialogDriver = [&](QDialog& d) {
            auto& dlg = static_cast<FormEdit&>(d);
            dlg.show();
            // Two Up steps from 7 put the slider at 9. Return or Enter then closes the dialog with
            // 9.
            QTest::keyClick(dlg.slider(), Qt::Key_Up);
            QTest::keyClick(dlg.slider(), Qt::Key_Up);
            QTest::keyClick(dlg.slider(), Qt::Key(key));
            return d.result();
        };
        // A click on the value box is what opens the edit dialog.
        QTest::mouseClick(f.box(2), Qt::LeftButton);
        QCOMPARE(f.box(2)->text(), after);
    }

    // Follows one accepted edit from the click through the box colours and change marks to the
    // status message.
    void editAcceptedThroughTheBox() {
        Fixture f;
        f.state.settings.values[2].text = QStringLiteral("7");
        f.pages.refresh();
        QColor colourWhileOpen;
        QString displayAtStart;
        QStringList texts;
        f.host.dialogDriver = [&](QDialog& d) {
            auto& dlg = static_cast<FormEdit&>(d);
            dlg.show();
            // Read while the dialog is open: the edited box shows (255, 192, 255) only during the
            // edit.
            colourWhileOpen = f.colour(2);
            displayAtStart = dlg.display()->text();
            // Captions and tooltips of the title, both buttons and the display, in that order, for
            // one list comparison.
            texts << dlg.windowTitle() << dlg.okButton()->text() << dlg.okButton()->toolTip()
                  << dlg.abortButton()->text() << dlg.abortButton()->toolTip()
                  << dlg.display()->toolTip();
            QTest::keyClick(dlg.slider(), Qt::Key_Up);
            QTest::keyClick(dlg.slider(), Qt::Key_Up);
            // 7 plus two Up steps is 9, which differs from the box text, so OK accepts and closes.
            QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
            return d.result();
        };
        QTest::mouseClick(f.box(2), Qt::LeftButton);
        QCOMPARE(displayAtStart, QStringLiteral("7"));
        QCOMPARE(texts, (QStringList{" Edit Value", "OK", " Click to accept value ", "Abort",
                                     " Click to cancel changes ", " Current value "}));
        QCOMPARE(colourWhileOpen, QColor(255, 192, 255));
        // After OK the box shows 9 but is only marked Accepted. It becomes Pending when the
        // outcome is evaluated.
        QCOMPARE(f.box(2)->text(), QStringLiteral("9"));
        QCOMPARE(f.state.settings.values[2].mark, ChangeMark::Accepted);
        // Evaluating turns Accepted into Pending, names the format column and place in the
        // message, sets a 5000 ms message timer and paints the pending colour.
        EvaluateEditOutcome(f.state, f.host);
        QCOMPARE(f.state.status.messagePanel, QStringLiteral("480i R-YR Value Changed"));
        QCOMPARE(f.state.status.msgTimerPeriodMs, 5000);
        QCOMPARE(f.state.settings.values[2].mark, ChangeMark::Pending);
        QCOMPARE(f.colour(2), QColor(239, 219, 137));
        QVERIFY(AnySettingPending(f.state));
        // Another dialog closing afterwards brings no second message.
        const qsizetype messages = f.host.messageHistory.size();
        // A second evaluation finds nothing Accepted, so it adds no message and leaves the mark
        // Pending.
        EvaluateEditOutcome(f.state, f.host);
        QCOMPARE(f.host.messageHistory.size(), messages);
        QCOMPARE(f.state.settings.values[2].mark, ChangeMark::Pending);
    }

    // The keyboard and an assistive tool's press action open the same edit as the mouse.
    void boxOpensTheEditEveryWay_data() {
        // way names how box 2 is activated. Each row must open exactly one dialog.
        QTest::addColumn<QString>("way");
        QTest::newRow("mouse") << "mouse";
        QTest::newRow("Space") << "Space";
        QTest::newRow("Return") << "Return";
        QTest::newRow("Enter") << "Enter";
        QTest::newRow("accessibility press") << "accessibility";
    }
    // Every way must give the same result: one dialog, starting from 7 and accepted at 8.
    void boxOpensTheEditEveryWay() {
        QFETCH(QString, way);
        Fixture f;
        f.state.settings.values[2].text = QStringLiteral("7");
        f.pages.refresh();
        int opened = 0;
        QString displayAtStart;
        f.host.dialogDriver = [&](QDialog& d) {
            auto& dlg = static_cast<FormEdit&>(d);
            ++opened;
            displayAtStart = dlg.display()->text();
            QTest::keyClick(dlg.slider(), Qt::Key_Up);
            QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
            return d.result();
        };
        QLabel* b = f.box(2);
        // Tab focus is what lets the box receive the key presses in the keyboard rows.
        QVERIFY(b->focusPolicy() & Qt::TabFocus);
        if (way == QLatin1String("mouse")) {
            QTest::mouseClick(b, Qt::LeftButton);
        } else if (way == QLatin1String("accessibility")) {
            // The box must present itself to assistive tools as a button named by its value, with
            // a press action.
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(b);
            QVERIFY(a && a->actionInterface());
            QCOMPARE(a->role(), QAccessible::Button);
            QCOMPARE(a->text(QAccessible::Name), QStringLiteral("7"));
            const QString press = QAccessibleActionInterface::pressAction();
            QVERIFY(a->actionInterface()->actionNames().contains(press));
            a->actionInterface()->doAction(press);
            QCOMPARE(opened, 0); // queued: the tool's call returns before the modal dialog
            QTRY_COMPARE(opened, 1);
        } else {
            // Space, Return and Enter are the activating keys. Enter is the numeric-keypad key.
            const Qt::Key key = way == QLatin1String("Space")    ? Qt::Key_Space
                                : way == QLatin1String("Return") ? Qt::Key_Return
                                                                 : Qt::Key_Enter;
            QTest::keyClick(b, key);
            QTest::keyClick(b, Qt::Key_A); // other keys start nothing
        }
        // Exactly one dialog: the extra A press in the key rows must not have opened another.
        QCOMPARE(opened, 1);
        QCOMPARE(displayAtStart, QStringLiteral("7"));
        // One Up step from 7 gives 8, accepted through OK.
        QCOMPARE(b->text(), QStringLiteral("8"));
        QCOMPARE(f.state.settings.values[2].mark, ChangeMark::Accepted);
    }

    // Starting from an already Pending box, OK with an unchanged value keeps the dialog open, and
    // Abort then clears the Pending mark.
    void okWithoutChangeStaysOpenThenAbortDropsPending() {
        Fixture f;
        // Value text, change mark and box colour, in that order. The box starts out as a pending
        // change.
        f.state.settings.values[71] = {QStringLiteral("5"), ChangeMark::Pending,
                                       BoxColour::Changed};
        f.pages.refresh();
        bool visibleAfterOk = false;
        QString messageWhileOpen;
        f.host.dialogDriver = [&](QDialog& d) {
            auto& dlg = static_cast<FormEdit&>(d);
            dlg.show();
            // The display still equals the box text 5, so OK does not close the dialog.
            QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
            // Read right after OK, before Abort: the dialog must still be visible.
            visibleAfterOk = dlg.isVisible();
            // An activation of the main window while the dialog is open settles nothing ...
            EvaluateEditOutcome(f.state, f.host);
            messageWhileOpen = f.state.status.messagePanel;
            QTest::mouseClick(dlg.abortButton(), Qt::LeftButton);
            // ... one as soon as it has closed does, even before exec() returns.
            EvaluateEditOutcome(f.state, f.host);
            return d.result();
        };
        QTest::mouseClick(f.box(71), Qt::LeftButton);
        QVERIFY(visibleAfterOk);
        QVERIFY(messageWhileOpen.isEmpty());
        QCOMPARE(f.box(71)->text(), QStringLiteral("5"));
        // editTarget returns to -1 once the edit is settled, meaning no box is being edited.
        QCOMPARE(f.state.settings.editTarget, -1);
        QCOMPARE(f.state.status.messagePanel, QStringLiteral("Value Change Aborted"));
        // Abort drops the mark the box had before the edit too: Pending becomes Unchanged and the
        // colour returns to (255, 255, 192).
        QCOMPARE(f.state.settings.values[71].mark, ChangeMark::Unchanged);
        QCOMPARE(f.colour(71), QColor(255, 255, 192));
        QVERIFY(!AnySettingPending(f.state));
    }

    void unsettledEditIsSettledByTheNextClick() {
        // No activation of the main window after the first dialog (a desktop without a window
        // manager): the next click must not leave the first value half-marked.
        Fixture f;
        // No pages refresh here. The dialog reads its start from the state text, so the first
        // dialog starts at 7.
        f.state.settings.values[2].text = QStringLiteral("7");
        f.host.dialogDriver = [&](QDialog& d) {
            auto& dlg = static_cast<FormEdit&>(d);
            // The first dialog (slider at 7) steps to 8 and accepts. The second, on box 3 with no
            // text, starts elsewhere and is aborted.
            if (dlg.slider()->value() == 7) {
                QTest::keyClick(dlg.slider(), Qt::Key_Up);
                QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
            } else {
                QTest::mouseClick(dlg.abortButton(), Qt::LeftButton);
            }
            return d.result();
        };
        QTest::mouseClick(f.box(2), Qt::LeftButton);
        // Clicking box 3 first settles the Accepted box 2, which produces its Changed message and
        // Pending mark before the new dialog opens.
        QTest::mouseClick(f.box(3), Qt::LeftButton);
        QVERIFY(f.host.messageHistory.contains(QStringLiteral("480i R-YR Value Changed")));
        QCOMPARE(f.state.settings.values[2].mark, ChangeMark::Pending);
        QCOMPARE(f.colour(2), QColor(239, 219, 137));
        QVERIFY(AnySettingPending(f.state));
        // Only the abort of box 3 is left to settle, and it leaves box 3 unchanged.
        EvaluateEditOutcome(f.state, f.host);
        QCOMPARE(f.state.status.messagePanel, QStringLiteral("Value Change Aborted"));
        QCOMPARE(f.colour(3), QColor(255, 255, 192));
    }

    // index is a setting index and maximum is the slider's top. Each slider runs from 0 and is
    // vertical.
    void sliderRanges_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("maximum");
        QTest::newRow("DCOL") << 38 << 1;
        QTest::newRow("SSH1") << 34 << 3;
        QTest::newRow("R-YR") << 2 << 15;
        QTest::newRow("TINT") << 32 << 63;
        QTest::newRow("SHPM") << 71 << 15;
        QTest::newRow("CR02") << 0 << 255;
        QTest::newRow("CN0") << 26 << 63;
        QTest::newRow("CLP 1080i") << 70 << 15;
    }
    // The driver only records the slider's range and orientation, then aborts.
    void sliderRanges() {
        QFETCH(int, index);
        QFETCH(int, maximum);
        Fixture f;
        int min = -1, max = -1;
        bool vertical = false;
        f.host.dialogDriver = [&](QDialog& d) {
            auto& dlg = static_cast<FormEdit&>(d);
            min = dlg.slider()->minimum();
            max = dlg.slider()->maximum();
            vertical = dlg.slider()->orientation() == Qt::Vertical;
            QTest::mouseClick(dlg.abortButton(), Qt::LeftButton);
            return d.result();
        };
        QTest::mouseClick(f.box(index), Qt::LeftButton);
        QCOMPARE(min, 0);
        QCOMPARE(max, maximum);
        QVERIFY(vertical);
    }

    // numMode is the number mode, boxText is the box's starting text, display is what the dialog
    // first shows and afterStepDown is the display after one Down step.
    void dialogStart_data() {
        QTest::addColumn<QString>("numMode");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("boxText");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("afterStepDown");
        QTest::newRow("hex FF") << "Hex" << 0 << "FF"
                                << "FF"
                                << "FE";
        // Decimal 200 is above the maximum of 15 for index 2, so the start is clamped to 15 and
        // one Down step gives 14.
        QTest::newRow("200 above maximum") << "Decimal" << 2 << "200"
                                           << "15"
                                           << "14";
        // The same clamp in hex: the start shows F and one step down gives E.
        QTest::newRow("C8 above maximum") << "Hex" << 2 << "C8"
                                          << "F"
                                          << "E";
        // A blank box starts at 0. Down cannot go below the minimum, so it stays 0.
        QTest::newRow("blank") << "Decimal" << 2 << ""
                               << "0"
                               << "0";
    }
    // Checks where the dialog starts for each number mode and text, and what OK then does to the
    // box.
    void dialogStart() {
        QFETCH(QString, numMode);
        QFETCH(int, index);
        QFETCH(QString, boxText);
        QFETCH(QString, display);
        QFETCH(QString, afterStepDown);
        Fixture f;
        f.state.shell.numMode = numMode;
        f.state.settings.values[index].text = boxText;
        QString shown, stepped;
        f.host.dialogDriver = [&](QDialog& d) {
            auto& dlg = static_cast<FormEdit&>(d);
            shown = dlg.display()->text();
            const int start = dlg.slider()->value();
            QTest::keyClick(dlg.slider(), Qt::Key_Down);
            stepped = dlg.display()->text();
            // The start value is restored before OK, so OK compares the starting display with the
            // box text.
            dlg.slider()->setValue(start);
            QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
            return d.result();
        };
        QTest::mouseClick(f.box(index), Qt::LeftButton);
        QCOMPARE(shown, display);
        QCOMPARE(stepped, afterStepDown);
        // OK compares texts: only a box that showed exactly the display stays unaccepted.
        const bool changed = boxText != display;
        QCOMPARE(f.state.settings.values[index].mark,
                 changed ? ChangeMark::Accepted : ChangeMark::Unchanged);
        QCOMPARE(f.box(index)->text(), changed ? display : boxText);
        EvaluateEditOutcome(f.state, f.host);
        QCOMPARE(f.state.settings.values[index].mark,
                 changed ? ChangeMark::Pending : ChangeMark::Unchanged);
    }

    // With the secondary device as target, clicking a box shows one information prompt and never
    // opens the dialog.
    void secondaryRefusesTheEdit() {
        Fixture f;
        f.state.link.target = TargetDevice::Secondary;
        // Box 4 starts Pending and coloured Changed, so the test can see that the refusal leaves
        // both alone.
        f.state.settings.values[4] = {QString(), ChangeMark::Pending, BoxColour::Changed};
        bool opened = false;
        f.host.dialogDriver = [&](QDialog&) {
            opened = true;
            return 0;
        };
        QTest::mouseClick(f.box(4), Qt::LeftButton);
        QVERIFY(!opened);
        QCOMPARE(f.host.fake.prompts.size(), size_t(1));
        QCOMPARE(f.host.fake.last().title, QStringLiteral("I N F O"));
        QCOMPARE(f.host.fake.last().text,
                 QStringLiteral("You must use the Data Editor to change values in\r\n"
                                "the secondary EEProm.   PLEASE BE CAREFUL!"));
        QCOMPARE(f.host.fake.last().buttons, MsgButtons::Ok);
        QCOMPARE(f.host.fake.last().icon, MsgIcon::Information);
        QCOMPARE(f.state.settings.editTarget, -1);
        // The refused click does not repaint the box: it keeps its Changed colour.
        QCOMPARE(f.state.settings.values[4].colour, BoxColour::Changed);
    }

    void dialogRemembersItsPosition() {
        Fixture f;
        // The stored positions are text. 1500 top and 3000 left open the dialog at (200, 100), so
        // 15 stored units make one pixel.
        f.state.shell.editTop = QStringLiteral("1500"); // 100 pixels
        f.state.shell.editLeft = QStringLiteral("3000");
        QPoint opened;
        f.host.dialogDriver = [&](QDialog& d) {
            auto& dlg = static_cast<FormEdit&>(d);
            opened = dlg.pos();
            // Moving to (-10, 60) before Abort stores 60 × 15 = 900 top and -10 × 15 = -150 left.
            // Even an aborted dialog stores its position.
            dlg.move(-10, 60);
            QTest::mouseClick(dlg.abortButton(), Qt::LeftButton);
            return d.result();
        };
        QTest::mouseClick(f.box(10), Qt::LeftButton);
        QCOMPARE(opened, QPoint(200, 100));
        QCOMPARE(f.state.shell.editTop, QStringLiteral("900"));
        QCOMPARE(f.state.shell.editLeft, QStringLiteral("-150"));
        // And the next dialog opens there.
        QTest::mouseClick(f.box(10), Qt::LeftButton);
        QCOMPARE(opened, QPoint(-10, 60));
        // A position no screen shows (another monitor set-up) is not used.
        f.state.shell.editTop = QStringLiteral("150000");
        QTest::mouseClick(f.box(10), Qt::LeftButton);
        QCOMPARE(opened,
                 QGuiApplication::primaryScreen()->availableGeometry().topLeft() + QPoint(10, 10));
    }

    // A dialog closed where it opened writes its position back as read, by the main window's
    // rule (the number the text starts with); it opens on the same rounding as the main window.
    void unmovedDialogKeepsItsStoredPosition_data() {
        QTest::addColumn<QString>("top");
        QTest::addColumn<QString>("left");
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<bool>("ok");
        QTest::newRow("defaults, Abort") << "144"
                                         << "144" << QPoint(10, 10) << false;
        QTest::newRow("defaults, OK") << "144"
                                      << "144" << QPoint(10, 10) << true;
        QTest::newRow("odd texts") << "1507"
                                   << "250abc" << QPoint(17, 100) << false;
    }
    // Opens box 10 at the stored position, closes it without moving, and checks the stored texts
    // are rewritten as the leading number.
    void unmovedDialogKeepsItsStoredPosition() {
        QFETCH(QString, top);
        QFETCH(QString, left);
        QFETCH(QPoint, at);
        QFETCH(bool, ok);
        Fixture f;
        f.state.shell.editTop = top;
        f.state.shell.editLeft = left;
        QPoint opened;
        f.host.dialogDriver = [&](QDialog& d) {
            auto& dlg = static_cast<FormEdit&>(d);
            opened = dlg.pos();
            if (ok) {
                // The value is toggled so OK really accepts and closes. An unchanged value would
                // keep the dialog open.
                dlg.slider()->setValue(dlg.slider()->value() == 0 ? 1 : 0);
                QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
            } else {
                QTest::mouseClick(dlg.abortButton(), Qt::LeftButton);
            }
            return d.result();
        };
        QTest::mouseClick(f.box(10), Qt::LeftButton);
        QCOMPARE(opened, at);
        // "250abc" is stored back as 250. 1507 / 15 is 100.47 and rounds to 100, and 250 / 15 is
        // 16.67 and rounds to 17, which matches the "odd texts" row.
        QCOMPARE(f.state.shell.editTop, QString::number(LeadingPosition(top)));
        QCOMPARE(f.state.shell.editLeft, QString::number(LeadingPosition(left)));
        QCOMPARE(TwipsToPixels(LeadingPosition(top)), at.y());
    }

    // Round trip over every setting: read from the simulated EEPROM, edit each box, write, verify,
    // and read back.
    void allValuesEditedWrittenAndVerified() {
        portio::sim::SimSet& sim = InstallFreshSim(std::chrono::microseconds(200));
        // The memory is filled with a pattern so the first read gives values.
        for (int a = 0; a < kEepSize; ++a)
            sim.device(0).memory()[a] = static_cast<uint8_t>(a * 29 + 1);
        Fixture f;
        f.state.shell.numMode = QStringLiteral("Hex");
        // The link must be ready before reading the EEPROM through it.
        ReadyLink(f.state.link);
        ReadSettingsFromEep(f.state, f.host);
        QCOMPARE(f.state.status.messagePanel, QStringLiteral("Settings Values Read from EEPROM"));

        // wanted[i] is the value finally accepted for setting i, and is what the EEPROM must hold
        // after the write.
        std::array<int, kSettingsCount> wanted{};
        int target = 0;
        f.host.dialogDriver = [&](QDialog& d) {
            auto& dlg = static_cast<FormEdit&>(d);
            dlg.show();
            dlg.slider()->setValue(target);
            QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
            if (dlg.isVisible()) { // the box showed this value already: take another
                // The next value wraps at maximum + 1, so it stays in the slider's range. For
                // example, with maximum 1 a target of 1 becomes 0.
                dlg.slider()->setValue(target = (target + 1) % (dlg.slider()->maximum() + 1));
                QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
            }
            return d.result();
        };
        for (int i = 0; i < kSettingsCount; ++i) {
            const int maximum = NameOfIndex(i).maximum;
            // For example, index 2 with maximum 15 gives (10 + 1) % 16 = 11.
            target = (i * 5 + 1) % (maximum + 1);
            QTest::mouseClick(f.box(i), Qt::LeftButton);
            wanted[i] = target;
            EvaluateEditOutcome(f.state, f.host); // the main window becomes active again
            QCOMPARE(f.state.settings.values[i].mark, ChangeMark::Pending);
            QCOMPARE(f.box(i)->text(), FormatNumber(QStringLiteral("Hex"), target));
            QCOMPARE(f.colour(i), QColor(239, 219, 137));
        }
        // Cleared so the count below covers only the write that follows.
        sim.device(0).writtenAddresses.clear();
        WriteSettingsToEep(f.state, f.host);
        QCOMPARE(f.state.status.messagePanel,
                 QStringLiteral("EEP Verified OK; Settings Values Written to EEProm"));
        // The number of addresses written equals the number of settings.
        QCOMPARE(int(sim.device(0).writtenAddresses.size()), kSettingsCount);
        for (int i = 0; i < kSettingsCount; ++i) {
            // Each byte is decoded with that setting's shift before it is compared with the
            // accepted value.
            QCOMPARE(Decode(sim.device(0).memory()[AddressOfIndex(i)], ShiftOfIndex(i)), wanted[i]);
            QCOMPARE(f.state.settings.values[i].mark, ChangeMark::Unchanged);
            QCOMPARE(f.colour(i), QColor(255, 255, 192));
        }
        QVERIFY(!AnySettingPending(f.state));
        // Reading them back shows the same.
        BlankSettingsValues(f.state, f.host);
        ReadSettingsFromEep(f.state, f.host);
        for (int i = 0; i < kSettingsCount; ++i)
            QCOMPARE(f.box(i)->text(), FormatNumber(QStringLiteral("Hex"), wanted[i]));
    }

    // Redisplaying after a switch to Hex reformats every non-blank box.
    void refreshShowsNumberModeRedisplay() {
        Fixture f;
        f.state.settings.values[0].text = QStringLiteral("255");
        f.state.settings.values[1].text.clear();
        // The refresh puts 255 and a blank into boxes 0 and 1 before the mode changes.
        f.pages.refresh();
        f.state.shell.numMode = QStringLiteral("Hex");
        NumberModeRedisplay(f.state, f.host);
        QCOMPARE(f.box(0)->text(), QStringLiteral("FF"));
        QCOMPARE(f.box(1)->text(), QString()); // a blank stays blank
    }
};

// Creates the application and runs every private slot above as a test function.
QTEST_MAIN(TestSettingsPages)
#include "tst_settingspages.moc"
