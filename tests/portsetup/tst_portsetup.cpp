/*
 * Drives the Advanced Port Setup dialog (FormPortOpts) and the I2C Interface Test dialog
 * (FormTestInt) against a simulated adapter and EEPROM bus (SimSet) with Qt Test. init gives each
 * test function, and each of its data rows, a fresh simulator, a fresh MainState with a readied
 * link, and a new FakeGuiHost bound to that state. Commands such as ShowAdvancedPortSetup or
 * RunInterfaceTest run synchronously through the host. The host hands each modal dialog to
 * dialogDriver, which acts on it and returns its result, and it records every message box in
 * host->fake so the test can check the box's title, text, icon and buttons afterwards.
 */
#include "gui/formportopts.h"
#include "gui/formtestint.h"
#include "gui/portsetup.h"
#include "link/portwiring.h"
#include "portio/sim/simset.h"
#include "shell/eepcommands.h"
#include "support/fakeguihost.h"
#include "support/simfixture.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QButtonGroup>
#include <QGroupBox>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QtTest>

using portio::sim::SimSet;

namespace {

// Title expected on both the pin conflict box and the Accept refusal box; the spaced letters must
// match exactly, since QCOMPARE compares whole strings.
const QString kConflictTitle = QStringLiteral("E R R O R - Port Conflict");

// Joins with CRLF, the line ending the dialogs' message texts use; an empty entry gives a blank
// line, so {"a", "", "b"} becomes "a\r\n\r\nb".
QString lines(const QStringList& l) {
    return l.join(QStringLiteral("\r\n"));
}

// Which message a conflict on a line gives.
QString conflictText(const QString& line) {
    // Any line but "SCL" is treated as SDA: conflictText("SDA") names "SDA and SCL" and asks for a
    // different pin for SDA.
    const QString other = line == QLatin1String("SCL") ? "SDA" : "SCL";
    return lines(
        {QStringLiteral("You can't use the same port pin for both %1 and %2!").arg(line, other),
         QString(), QStringLiteral("Please select a different pin for %1.").arg(line)});
}

} // namespace

// Each test function reads and changes the three members below, which init replaces before every
// row, so nothing carries from one row to the next.
class TestPortSetup : public QObject {
    Q_OBJECT

    SimSet* sim = nullptr;
    // The whole application state that commands and dialogs take by reference; tests set its port
    // option code before a run and read it back afterwards.
    MainState state;
    // Built with a pointer to state, so it must be created after state has been reset and the link
    // readied.
    std::unique_ptr<FakeGuiHost> host;

    // The order matters: the simulator is installed before the link is readied against it, and the
    // host is made last, after state holds its fresh value.
    void freshSim() {
        sim = &InstallFreshSim();
        state = MainState{};
        ReadyLink(state.link);
        host = std::make_unique<FakeGuiHost>(&state);
    }

    // Runs the Advanced Port Setup command with a driver that acts on the open dialog.
    void runPortSetup(const std::function<void(FormPortOpts&)>& act) {
        // The lambda holds act by reference, which is enough because ShowAdvancedPortSetup runs
        // the dialog before this function returns; the reference dynamic_cast throws std::bad_cast
        // if the command opened some other dialog.
        host->dialogDriver = [&](QDialog& d) {
            auto& form = dynamic_cast<FormPortOpts&>(d);
            act(form);
            return form.result();
        };
        // The returned form.result() becomes the dialog's result for the command, so it sees
        // Accepted or Rejected exactly as the dialog's own buttons set it.
        ShowAdvancedPortSetup(state, *host);
    }

    // Chooses an option as a click does (a mouse press and release on it, or its click()),
    // with the arrow keys from the group's chosen option, or as a screen reader does through
    // the accessibility interface (its toggle action checks the button without a click).
    static void choose(QAbstractButton* option, const QString& way) {
        // click() emits the button's click signals and checks a radio button without any mouse
        // event reaching the widget.
        if (way == QLatin1String("click")) {
            option->click();
            return;
        }
        if (way == QLatin1String("mouse")) {
            // Presses 6 pixels in from the left edge at half the button's height, a point inside
            // the button that lies on its indicator or its text.
            QTest::mouseClick(option, Qt::LeftButton, {}, QPoint(6, option->height() / 2));
            return;
        }
        // Key events go only to the focus widget of the active window, so the window is shown and
        // activated before any key is sent.
        if (way == QLatin1String("keys")) {
            QWidget* window = option->window();
            window->show();
            window->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(window));
            const QList<QAbstractButton*> buttons = option->group()->buttons();
            // The walk needs a chosen option to start from; a group left empty by a conflict
            // cannot be walked with the keys.
            QAbstractButton* from = option->group()->checkedButton();
            QVERIFY(from);
            from->setFocus(Qt::TabFocusReason);
            // The group's button order gives the direction: an option listed after the chosen one
            // is reached with Down, any other with Up.
            const Qt::Key key =
                buttons.indexOf(option) > buttons.indexOf(from) ? Qt::Key_Down : Qt::Key_Up;
            // Each arrow chooses the option it reaches.
            for (qsizetype i = 0; i < buttons.size() && !option->hasFocus(); ++i)
                QTest::keyClick(QApplication::focusWidget(), key);
            QVERIFY(option->hasFocus());
            QVERIFY(option->isChecked() || !option->group()->checkedButton());
            return;
        }
        // Any other value of way, including "accessibility", ends up here.
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(option);
        QVERIFY(a && a->actionInterface());
        const QString toggle = QAccessibleActionInterface::toggleAction();
        QVERIFY(a->actionInterface()->actionNames().contains(toggle));
        a->actionInterface()->doAction(toggle);
        // Chosen, or taken back at a conflict, which leaves the group without a choice.
        QVERIFY(option->isChecked() || !option->group()->checkedButton());
    }

private slots:
    // Qt Test calls init before every test function and every data row, so each row starts on a
    // new simulator and the default port code.
    void init() { freshSim(); }

    // ---- formPortOpts ----

    // Detect runs the wiring search (reads only) and puts the code it found into the
    // options without taking it; when nothing answers it says so and changes nothing.
    void detectTheWiring_data() {
        QTest::addColumn<bool>("devices");
        QTest::newRow("an adapter wired otherwise") << true;
        QTest::newRow("nothing answers") << false;
    }
    void detectTheWiring() {
        QFETCH(bool, devices);
        // A code different from the default, so a detection that left the defaults in place would
        // fail the comparison.
        const QString wired = QStringLiteral("31503020");
        sim->setAdapterWiring(wired);
        // Filled memory gives a present device something to answer with; writesCompleted is
        // checked afterwards to show that detection never wrote to it.
        sim->device(0).memory().fill(0x42);
        // Both device 0 and device 1 go absent, so no wiring code can find an EEPROM.
        if (!devices) {
            sim->setDevicePresent(0, false);
            sim->setDevicePresent(1, false);
        }
        QString chosen;
        runPortSetup([&](FormPortOpts& f) {
            f.show();
            QTest::mouseClick(f.findChild<QAbstractButton*>(QStringLiteral("cmdDetect")),
                              Qt::LeftButton);
            // Each group's chosen index, written as one digit, rebuilds the code the options show,
            // for comparison with the wired code.
            for (int digit = 0; digit < PortOptDigitCount; ++digit)
                chosen += QString::number(f.choice(digit));
            // Cancel, so the state can only change if detection stores its finding on its own.
            QTest::mouseClick(f.findChild<QAbstractButton*>(QStringLiteral("cmdCancel")),
                              Qt::LeftButton);
        });
        QCOMPARE(state.link.portOptionCode, kDefaultPortOptionCode); // not taken
        QCOMPARE(sim->device(0).writesCompleted, 0);
        if (devices) {
            QCOMPARE(chosen, wired);
            return;
        }
        // With no answer the options still show the default code, and the last box is the
        // information box.
        QCOMPARE(chosen, kDefaultPortOptionCode);
        QCOMPARE(host->fake.last().title, QStringLiteral("I N F O"));
        QCOMPARE(host->fake.last().text,
                 QStringLiteral("No EEPROM answered under any wiring code.\r\n"
                                "The options above were not changed."));
    }

    // The dialog fits the screen whatever its size and scale (ctest runs this also at a scale
    // factor of 2, where the options need about twice the room): where they do not fit they
    // scroll, and every option can be brought into sight; the buttons stay on screen.
    void fitsTheScreen() {
        runPortSetup([&](FormPortOpts& f) {
            f.show();
            QVERIFY(QTest::qWaitForWindowExposed(&f));
            // availableGeometry leaves out the screen areas taken by panels and task bars, so it
            // is the room the dialog really has.
            const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
            QVERIFY2(f.width() <= screen.width() && f.height() <= screen.height(),
                     qPrintable(QStringLiteral("%1x%2 on %3x%4")
                                    .arg(f.width())
                                    .arg(f.height())
                                    .arg(screen.width())
                                    .arg(screen.height())));
            auto* scroll = f.findChild<QScrollArea*>(QStringLiteral("portOptionsScroll"));
            QVERIFY(scroll);
            // The first option of each group is scrolled into view and must then overlap the
            // viewport, which shows every group can be reached by scrolling.
            for (int digit = 0; digit < PortOptDigitCount; ++digit) {
                QAbstractButton* b = f.option(digit, 0);
                scroll->ensureWidgetVisible(b);
                const QRect inView(b->mapTo(scroll->viewport(), QPoint(0, 0)), b->size());
                QVERIFY(scroll->viewport()->rect().intersects(inView));
            }
            // Each of the four buttons must lie wholly inside the dialog's rectangle, not just
            // partly.
            for (const char* name : {"cmdAccept", "cmdCancel", "cmdDefaults", "cmdHelp"}) {
                auto* b = f.findChild<QAbstractButton*>(QString::fromLatin1(name));
                QVERIFY(f.rect().contains(QRect(b->mapTo(&f, QPoint(0, 0)), b->size())));
            }
            QTest::mouseClick(f.findChild<QAbstractButton*>(QStringLiteral("cmdCancel")),
                              Qt::LeftButton);
        });
    }

    void opensWithTheStoredChoices() {
        runPortSetup([&](FormPortOpts& f) {
            QCOMPARE(f.windowTitle(), QStringLiteral("Advanced Port Setup"));
            // Texts of the options the default code 11012010 selects, in digit order: SDA out
            // index 1 (b1), inverted, SCL out index 0 (b0), inverted, SDA in index 2 (b5), normal,
            // SCL in index 1 (b4), normal.
            const QStringList expected = {"b1 (p3)",  "Inverted", "b0 (p2)",  "Inverted",
                                          "b5 (p12)", "Normal",   "b4 (p13)", "Normal"};
            for (int digit = 0; digit < PortOptDigitCount; ++digit) {
                const int c = f.choice(digit);
                // A choice of -1 would mean an empty group, which the default code must never
                // give.
                QVERIFY(c >= 0);
                QCOMPARE(f.option(digit, c)->text(), expected.at(digit));
            }
            // Input index 4 shows bit 7 with a leading "!" in its text.
            QCOMPARE(f.option(DigitDataIn, 4)->text(), QStringLiteral("!b7 (p11)"));
            QCOMPARE(f.option(DigitClockOutPol, 1)->toolTip(),
                     QStringLiteral(" Interface inverts clock out "));
            QCOMPARE(f.findChild<QGroupBox*>("DataIn")->toolTip(),
                     QStringLiteral(" Data line input port pin selection "));
            // The title bar shows no close button.
            QVERIFY(!f.windowFlags().testFlag(Qt::WindowCloseButtonHint));
            f.acceptButton()->click();
        });
        // Accepting without a change stores the same code and still reports the settings as
        // changed, with a 5000 ms message timer.
        QCOMPARE(state.link.portOptionCode, QStringLiteral("11012010"));
        QCOMPARE(state.status.messagePanel, QStringLiteral("Port Configuration Settings Changed"));
        QCOMPARE(state.status.msgTimerPeriodMs, 5000);
        QVERIFY(host->fake.prompts.empty());
    }

    // A choice that takes the other line's pin is taken back with the conflict box;
    // outputs are compared with outputs and inputs with inputs only.
    void pinChoices_data() {
        // One of "click", "accessibility" or "keys", handed to choose; it is also appended to each
        // row name.
        QTest::addColumn<QString>("way"); // how the option becomes chosen
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("digit");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("conflictLine"); // empty: no conflict
        QTest::addColumn<QString>("accepted");     // code after Accept (when no conflict)
        // Every row below is made once for each way of choosing.
        for (const char* way : {"click", "accessibility", "keys"}) {
            // Makes the row and appends the way column first, returning the QTestData so the
            // following << supply the other columns in declaration order.
            const auto row = [way](const char* name) -> QTestData& {
                return QTest::newRow((QByteArray(name) + ", " + way).constData()) << way;
            };
            // The arrow keys choose every option on their way: one step each here.
            const bool keys = qstrcmp(way, "keys") == 0;
            // SDA out sits on b1 in the default code, so moving SCL out to index 1 takes SDA's
            // pin; choices from 0 to 1 are one arrow step.
            row("SCL out on SDA's pin") << "11012010" << int(DigitClockOut) << 1 << "SCL"
                                        << "";
            row("SDA out on SCL's pin") << "11012010" << int(DigitDataOut) << 0 << "SDA"
                                        << "";
            // Input index 2 is b5, where SDA in sits in the default code.
            row("SCL in on SDA's pin") << "11012010" << int(DigitClockIn) << 2 << "SCL"
                                       << "";
            row("SDA in on SCL's pin") << "11012010" << int(DigitDataIn) << 1 << "SDA"
                                       << "";
            // With a click or an accessibility toggle the choice jumps straight to its index, so
            // the rows can start from codes that keys could not pass through.
            if (!keys) {
                // SCL in starts on index 3 here, so index 4 for SDA in is free, and only digit 4
                // changes in the stored code.
                row("SDA in on pin 11") << "11012030" << int(DigitDataIn) << 4 << ""
                                        << "11014030";
                // SCL out goes to index 2 while SDA in also has index 2; no conflict, because an
                // output index is only compared with the other output.
                row("output pin equal to an input index")
                    << "11012010" << int(DigitClockOut) << 2 << ""
                    << "11212010";
            } else {
                // SDA in starts one step away at index 3 (SCL in is on 1), so the single arrow
                // step reaches index 4 without passing another pin.
                row("SDA in on pin 11") << "11013010" << int(DigitDataIn) << 4 << ""
                                        << "11014010";
                // Keys use SDA out from 1 to 2, one step; SCL out from 0 to 2 would stop on 1,
                // SDA's pin, on the way.
                row("output pin equal to an input index")
                    << "11012010" << int(DigitDataOut) << 2 << ""
                    << "21012010";
            }
            // Index 0 is Normal, so 11012010 becomes 11002010 with no box shown.
            row("polarity never conflicts") << "11012010" << int(DigitClockOutPol) << 0 << ""
                                            << "11002010";
        }
    }
    void pinChoices() {
        QFETCH(QString, way);
        QFETCH(QString, code);
        QFETCH(int, digit);
        QFETCH(int, index);
        QFETCH(QString, conflictLine);
        QFETCH(QString, accepted);
        // Set before the command, so the dialog opens on this code.
        state.link.portOptionCode = code;
        runPortSetup([&](FormPortOpts& f) {
            choose(f.option(digit, index), way);
            if (conflictLine.isEmpty()) {
                QCOMPARE(f.choice(digit), index);
                QVERIFY(host->fake.prompts.empty());
                f.acceptButton()->click();
                return;
            }
            // Exactly one box: the conflict box, and no further box from the steps that take the
            // choice back.
            QCOMPARE(host->fake.prompts.size(), size_t(1));
            const RecordedPrompt& p = host->fake.last();
            QCOMPARE(p.title, kConflictTitle);
            QCOMPARE(p.text, conflictText(conflictLine));
            QCOMPARE(p.buttons, MsgButtons::Ok);
            QCOMPARE(p.icon, MsgIcon::Exclamation);
            // The choice is taken back rather than restored, which leaves the group with nothing
            // checked.
            QCOMPARE(f.choice(digit), -1);
            // Cancel after a conflict, so the stored code must still be the starting one.
            f.cancelButton()->click();
        });
        QCOMPARE(state.link.portOptionCode, conflictLine.isEmpty() ? accepted : code);
    }

    // The dialog reads the port option code's digits as the line driver does (ASCII digits
    // only), so it opens on the pins the driver really drives.
    void dialogAndDriverAgreeOnTheDigits_data() {
        QTest::addColumn<QString>("code");
        QTest::newRow("default") << "11012010";
        // Full-width 2 (U+FF12) sits in the SDA in position; Arabic-Indic 3 (U+0663) below sits in
        // the SCL in position.
        QTest::newRow("full-width SDA in") << QStringLiteral("1101\uFF12010");
        QTest::newRow("full-width SCL out") << QStringLiteral("11\uFF13\uFF11"
                                                              "2010");
        QTest::newRow("Arabic-Indic SCL in") << QStringLiteral("110120\u06631");
    }
    void dialogAndDriverAgreeOnTheDigits() {
        QFETCH(QString, code);
        state.link.portOptionCode = code;
        // Decodes the code into the line masks and polarity flags the driver will use, before the
        // dialog opens.
        DecodePortOptions(state.link);
        // A copy, taken before the dialog runs, so the expected masks come only from the driver's
        // decoding.
        const PortLines lines = state.link.portLines;
        runPortSetup([&](FormPortOpts& f) {
            // Output index n drives bit n, so the default SDA out index 1 gives mask 2.
            QCOMPARE(1 << f.choice(DigitDataOut), int(lines.SdaOutMask));
            QCOMPARE(1 << f.choice(DigitClockOut), int(lines.SclOutMask));
            // Input index n reads bit n + 3, so the default SCL in index 1 gives mask 16.
            QCOMPARE(1 << (f.choice(DigitDataIn) + 3), int(lines.SdaInMask));
            QCOMPARE(1 << (f.choice(DigitClockIn) + 3), int(lines.SclInMask));
            // Any nonzero polarity index counts as inverted.
            QCOMPARE(f.choice(DigitDataOutPol) != 0, lines.SdaOutInverted);
            QCOMPARE(f.choice(DigitClockOutPol) != 0, lines.SclOutInverted);
            f.cancelButton()->click();
        });
    }

    // After a conflict the group is empty: Accept refuses until a pin is chosen.
    void acceptWithAnEmptyGroupIsRefused() {
        bool stillOpen = false;
        runPortSetup([&](FormPortOpts& f) {
            // QDialog::finished is emitted when the dialog closes, so an empty spy means Accept
            // left it open.
            QSignalSpy finished(&f, &QDialog::finished);
            // Conflict: the first box appears and the SCL out group is left empty.
            f.option(DigitClockOut, 1)->click(); // SDA out is on b1
            f.acceptButton()->click();
            stillOpen = finished.isEmpty();
            // The conflict box plus the refusal box make two.
            QCOMPARE(host->fake.prompts.size(), size_t(2));
            QCOMPARE(host->fake.last().title, kConflictTitle);
            QCOMPARE(host->fake.last().text,
                     lines({"There is no port pin selected for the SCL output!", "",
                            "Please select a pin for SCL."}));
            // Neither the code nor the status message changes while the dialog stays open.
            QCOMPARE(state.link.portOptionCode, QStringLiteral("11012010"));
            QVERIFY(state.status.messagePanel.isEmpty());
            // Index 7 is b7, which is free, so Accept now stores 11712010 and decodes SCL out to
            // mask 1 << 7 = 128.
            f.option(DigitClockOut, 7)->click();
            f.acceptButton()->click();
        });
        QVERIFY(stillOpen);
        QCOMPARE(state.link.portOptionCode, QStringLiteral("11712010"));
        QCOMPARE(state.link.portLines.SclOutMask, uint16_t(128));
    }

    // A stored digit beyond its group's options opens that group empty; until a choice is
    // made, the line driver uses the default digit, so no pin outside the register is driven.
    void outOfRangeDigits_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("digit");
        QTest::addColumn<QString>("refusal");
        // Digit 9 is past the SDA out options.
        QTest::newRow("SDA out 9") << "91012010" << int(DigitDataOut)
                                   << lines({"There is no port pin selected for the SDA output!",
                                             "", "Please select a pin for SDA."});
        // Digit 5 is past the SCL in options.
        QTest::newRow("SCL in 5") << "11012050" << int(DigitClockIn)
                                  << lines({"There is no port pin selected for the SCL input!", "",
                                            "Please select a pin for SCL."});
        // Digit 2 is past the two polarity options.
        QTest::newRow("SDA in polarity 2")
            << "11012210" << int(DigitDataInPol)
            << lines({"There is no polarity selected for the SDA input!", "",
                      "Please select a polarity for SDA."});
    }
    void outOfRangeDigits() {
        QFETCH(QString, code);
        QFETCH(int, digit);
        QFETCH(QString, refusal);
        state.link.portOptionCode = code;
        DecodePortOptions(state.link);
        // The driver falls back on the default digit 1 for SDA out, giving mask 2 rather than a
        // bit beyond the register.
        if (digit == DigitDataOut)
            QCOMPARE(state.link.portLines.SdaOutMask, uint16_t(2));
        // The SCL in fallback is the default index 1, that is bit 1 + 3 = 4 and mask 16.
        if (digit == DigitClockIn)
            QCOMPARE(state.link.portLines.SclInMask, uint16_t(16));
        runPortSetup([&](FormPortOpts& f) {
            QCOMPARE(f.choice(digit), -1);
            // Only the group holding the bad digit opens empty; every other group opens with a
            // choice.
            for (int d = 0; d < PortOptDigitCount; ++d)
                if (d != digit)
                    QVERIFY(f.choice(d) >= 0);
            // Accept is refused with the "no ... selected" box for the empty group, as in an empty
            // group left by a conflict.
            f.acceptButton()->click();
            QCOMPARE(host->fake.prompts.size(), size_t(1));
            QCOMPARE(host->fake.last().text, refusal);
            f.cancelButton()->click();
        });
        // Cancel keeps the bad code as stored and reports Not Changed.
        QCOMPARE(state.link.portOptionCode, code);
        QCOMPARE(state.status.messagePanel, QStringLiteral("Port Configuration Not Changed"));
    }

    void defaultsWithoutConflictMessages() {
        // SDA out 0 and SCL out 1 are the defaults swapped, so setting the default digits one
        // group at a time would put both outputs on b1 at one point; no box may appear even so.
        state.link.portOptionCode = QStringLiteral("01114131");
        DecodePortOptions(state.link);
        // Defaults alone closes the dialog; Accept is not needed.
        runPortSetup([&](FormPortOpts& f) { f.defaultsButton()->click(); });
        QVERIFY(host->fake.prompts.empty());
        QCOMPARE(state.link.portOptionCode, QStringLiteral("11012010"));
        // The default code is also decoded into the line masks: SDA out index 1 gives 2, SCL in
        // index 1 gives 16.
        QCOMPARE(state.link.portLines.SdaOutMask, uint16_t(2));
        QCOMPARE(state.link.portLines.SclInMask, uint16_t(16));
        QCOMPARE(state.status.messagePanel, QStringLiteral("Port Configuration Set to Defaults"));
        QCOMPARE(state.status.msgTimerPeriodMs, 5000);
    }

    void cancelForgetsTheChoices() {
        int result = -1;
        runPortSetup([&](FormPortOpts& f) {
            // Index 5 is free of the SCL out pin, so no conflict box is shown while choosing it.
            f.option(DigitDataOut, 5)->click();
            f.option(DigitDataInPol, 1)->click();
            f.cancelButton()->click();
            result = f.result();
        });
        // Cancel leaves the code, the decoded mask and a Not Changed status.
        QCOMPARE(result, int(QDialog::Rejected));
        QCOMPARE(state.link.portOptionCode, QStringLiteral("11012010"));
        QCOMPARE(state.link.portLines.SdaOutMask, uint16_t(2));
        QCOMPARE(state.status.messagePanel, QStringLiteral("Port Configuration Not Changed"));
    }

    void helpKeepsTheDialogOpen() {
        runPortSetup([&](FormPortOpts& f) {
            f.show();
            // Help only shows a box; the dialog stays open until Accept closes it.
            f.helpButton()->click();
            QVERIFY(f.isVisible());
            f.acceptButton()->click();
            QVERIFY(!f.isVisible());
        });
        QCOMPARE(host->fake.prompts.size(), size_t(1));
        // The help box is the only box of the run.
        const RecordedPrompt& p = host->fake.prompts.front();
        QCOMPARE(p.title, QStringLiteral("I N F O"));
        QCOMPARE(p.icon, MsgIcon::Exclamation);
        // The two empty entries at the end give two trailing CRLFs.
        QCOMPARE(p.text, lines({"If you don't know what to do with all these options,",
                                "please just click the <Cancel> button now.", "",
                                "Otherwise select the I/O pins and polarity sense",
                                "as required by your prefered I2C interface.", "",
                                "The <Default> button sets the options for use with",
                                "the 'Easy I2C Interface' (See the Help File).", "",
                                "Be advised that if you modify settings incorrectly,",
                                "serious operational problems WILL result.", "", ""}));
    }

    // A wrong output polarity leaves its line driven low after a command; Accept or Defaults
    // with the right code lets it go at once, and the next command works.
    void correctedWiringWorksAtOnce_data() {
        QTest::addColumn<QString>("wrongCode");
        QTest::addColumn<int>("digit"); // the digit Accept corrects; -1: Defaults
        // Digit 1 at 0 makes SDA out Normal where the default is Inverted; choosing index 1
        // restores the default code.
        QTest::newRow("SDA out polarity, Accept") << "10012010" << int(DigitDataOutPol);
        QTest::newRow("SCL out polarity, Accept") << "11002010" << int(DigitClockOutPol);
        QTest::newRow("SDA out polarity, Defaults") << "10012010" << -1;
    }
    void correctedWiringWorksAtOnce() {
        QFETCH(QString, wrongCode);
        QFETCH(int, digit);
        // Known memory content, compared with the buffer after the second read.
        sim->device(0).memory().fill(0x3C);
        state.link.portOptionCode = wrongCode;
        // Decodes the wrong code into the link before any command runs.
        ReadyLink(state.link);
        // The read with the wrong polarity finds a line held low and reports it in one box.
        ReadEntireEep(state, *host);
        QCOMPARE(host->fake.prompts.size(), size_t(1));
        // The box names the line the wrong code leaves low.
        QVERIFY2(host->fake.last().text.startsWith(QStringLiteral("There is I2C Bus Activity\r\n")),
                 qPrintable(host->fake.last().text));
        QVERIFY(!(sim->scl() && sim->sda())); // the command left a line low

        runPortSetup([&](FormPortOpts& f) {
            if (digit < 0) {
                f.defaultsButton()->click();
                return;
            }
            // Index 1 is Inverted, the default polarity for both outputs.
            f.option(digit, 1)->click();
            f.acceptButton()->click();
        });
        QCOMPARE(state.link.portOptionCode, kDefaultPortOptionCode);
        // Both lines are already high before any further command.
        QVERIFY(sim->scl() && sim->sda()); // released by the dialog, before any command

        ReadEntireEep(state, *host);
        // Still one box in all: the second read shows none.
        QCOMPARE(host->fake.prompts.size(), size_t(1));
        QCOMPARE(state.status.messagePanel, QStringLiteral("Primary EEProm Data Read Into Memory"));
        // The buffer holds the whole of device 0's memory.
        QVERIFY(state.buffer.memory == sim->device(0).memory());
    }

    // The buttons are the only way out: the title bar's close and Esc do nothing.
    void onlyTheButtonsClose() {
        // Built directly rather than through the command, so the test controls show and close
        // itself.
        FormPortOpts f(state, *host);
        f.show();
        // close() returns false because the dialog refuses the close.
        QVERIFY(!f.close());
        QVERIFY(f.isVisible());
        QTest::keyClick(&f, Qt::Key_Escape);
        QVERIFY(f.isVisible());
        // No box and no status message come from the refused close or from Esc.
        QVERIFY(host->fake.prompts.empty());
        QCOMPARE(state.status.messagePanel, QString());
        f.cancelButton()->click();
        QVERIFY(!f.isVisible());
    }

    // ---- I2C Interface Test menu entry ----

    void menuEntry_data() {
        QTest::addColumn<QString>("bus");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QStringList>("titles");
        const QString warn = QStringLiteral(" W A R N I N G");
        // No device present: the test dialog opens and no box is shown.
        QTest::newRow("75: nothing answers") << "no device" << true << QStringList{};
        // A device answering gives only the warning box, and the dialog does not open.
        QTest::newRow("0: a device answers") << "device" << false << QStringList{warn};
        // SCL held low gives an error box, then the warning box.
        QTest::newRow("25: bus activity") << "scl low" << false << QStringList{"E R R O R", warn};
        // An SDA input that always reads high gives only an error box, whose text is checked at
        // the end.
        QTest::newRow("50: hardware problem")
            << "sda stuck high" << false << QStringList{"E R R O R"};
    }
    void menuEntry() {
        QFETCH(QString, bus);
        QFETCH(bool, opens);
        QFETCH(QStringList, titles);
        if (bus == QLatin1String("no device"))
            sim->setDevicePresent(0, false);
        else if (bus == QLatin1String("scl low"))
            sim->holdSclLow(true);
        else if (bus == QLatin1String("sda stuck high"))
            sim->setSdaInputStuck(true);
        bool opened = false;
        // Checks the dialog's opening state: both LEDs and lamps on, level 1 chosen for both
        // lines, AutoTest off with its timer stopped, and no result text.
        auto check = [&](FormTestInt& f) {
            opened = true;
            QCOMPARE(f.windowTitle(), QStringLiteral("I2C Interface Test"));
            QVERIFY(f.clockLed() && f.dataLed());
            QCOMPARE(f.clockLamp(), FormTestInt::kLampOn);
            QCOMPARE(f.dataLamp(), FormTestInt::kLampOn);
            QVERIFY(f.clockOption(1)->isChecked() && f.dataOption(1)->isChecked());
            QVERIFY(!f.autoTestButton()->isChecked());
            QVERIFY(!f.timer()->isActive());
            QVERIFY(f.resultText().isEmpty());
        };
        host->dialogDriver = [&](QDialog& d) {
            check(dynamic_cast<FormTestInt&>(d));
            // The return value is the dialog's result, which the test dialog's command does not
            // need here.
            return 0;
        };
        RunInterfaceTest(state, *host);
        // opened tells whether the command reached the dialog at all.
        QCOMPARE(opened, opens);
        QStringList seen;
        for (const RecordedPrompt& p : host->fake.prompts)
            seen << p.title;
        QCOMPARE(seen, titles);
        // Only rows ending with the warning check its disconnect text, its Critical icon and its
        // single Ok button.
        if (!titles.isEmpty() && titles.back() == QLatin1String(" W A R N I N G")) {
            const RecordedPrompt& p = host->fake.last();
            QCOMPARE(p.text, lines({"You MUST be disconnected from the I2C Bus",
                                    "in order to use the Test Module.", "",
                                    "I2C Interface Test Aborted."}));
            QCOMPARE(p.icon, MsgIcon::Critical);
            QCOMPARE(p.buttons, MsgButtons::Ok);
        }
        if (bus == QLatin1String("sda stuck high"))
            QCOMPARE(host->fake.last().text, QStringLiteral("I2C Interface Hardware Problem"));
    }

    // ---- formTestInt ----

    // The first tick depends on ClockLed when AutoTest starts; each step checks the line
    // it just raised, on the raw input bit.
    void autoTestFirstTick_data() {
        // "scl0" or "sda0" chooses level 0 for that line before AutoTest starts; empty keeps the
        // opening levels.
        QTest::addColumn<QString>("before"); // manual choice before AutoTest
        QTest::addColumn<QString>("fault");  // adapter fault
        QTest::addColumn<bool>("sclAfter");  // bus levels after the tick
        QTest::addColumn<bool>("sdaAfter");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("second"); // result of the next tick
        // From opening ClockLed is on, so the first tick drives SCL 0 and SDA 1 and checks SDA;
        // the next tick swaps the lines.
        QTest::newRow("from opening") << ""
                                      << "" << false << true << "OK"
                                      << "OK";
        // With SCL at 0, ClockLed is off, so the first tick raises SCL and drives SDA 0.
        QTest::newRow("SCL chosen 0") << "scl0"
                                      << "" << true << false << "OK"
                                      << "OK";
        QTest::newRow("SDA chosen 0") << "sda0"
                                      << "" << false << true << "OK"
                                      << "OK";
        // The first tick checks SDA, which reads 0, so it fails; the second checks SCL, which
        // passes.
        QTest::newRow("SDA input stuck at 0") << ""
                                              << "sda0" << false << true << "Err: SDA"
                                              << "OK";
        // The first tick checks SCL and passes; the second checks the stuck SDA and fails.
        QTest::newRow("SDA input stuck at 0, SCL chosen 0") << "scl0"
                                                            << "sda0" << true << false << "OK"
                                                            << "Err: SDA";
        // SCL is chosen 0, so the first tick tries to raise SCL, which the simulator holds low.
        QTest::newRow("SCL held low") << "scl0"
                                      << "scllow" << false << false << "Err: SCL"
                                      << "OK";
        // An adapter that inverts its SDA input: the raw bit is the opposite of the bus.
        QTest::newRow("inverting SDA input") << ""
                                             << "sdainv" << false << true << "Err: SDA"
                                             << "OK";
    }
    void autoTestFirstTick() {
        QFETCH(QString, before);
        QFETCH(QString, fault);
        QFETCH(bool, sclAfter);
        QFETCH(bool, sdaAfter);
        QFETCH(QString, result);
        QFETCH(QString, second);
        if (fault == QLatin1String("sda0"))
            sim->setSdaInputStuck(false);
        else if (fault == QLatin1String("sdainv"))
            sim->setAdapterWiring(QStringLiteral("11012110"));
        FormTestInt f(state, *host);
        if (fault == QLatin1String("sdainv"))
            QCOMPARE(f.dataLamp(), FormTestInt::kLampOff);
        if (fault == QLatin1String("scllow"))
            sim->holdSclLow(true);
        if (before == QLatin1String("scl0"))
            f.clockOption(0)->click();
        if (before == QLatin1String("sda0"))
            f.dataOption(0)->click();
        f.autoTestButton()->click();
        // AutoTest starts a 500 ms timer and disables both manual groups and their options.
        QVERIFY(f.timer()->isActive());
        QCOMPARE(f.timer()->interval(), 500);
        QVERIFY(!f.clockGroup()->isEnabled());
        QVERIFY(!f.dataGroup()->isEnabled());
        QVERIFY(!f.clockOption(0)->isEnabled());
        // The tick is called directly, so the test does not wait for the timer.
        f.timerTick();
        QCOMPARE(sim->scl(), sclAfter);
        QCOMPARE(sim->sda(), sdaAfter);
        QCOMPARE(f.resultText(), result);
        // After one tick ClockLed is on only when SCL was chosen 0, and DataLed is the opposite.
        QCOMPARE(f.clockLed(), before == QLatin1String("scl0"));
        QCOMPARE(f.dataLed(), before != QLatin1String("scl0"));
        // The second tick takes the other branch and checks the other line.
        f.timerTick();
        QCOMPARE(f.resultText(), second);
    }

    // Each choice drives its line once (a write and a read of the data register, a read of
    // the status), however it is made.
    void manualChoicesDriveTheLines_data() {
        QTest::addColumn<QString>("way");
        for (const char* way : {"click", "mouse", "keys", "accessibility"})
            QTest::newRow(way) << way;
    }
    void manualChoicesDriveTheLines() {
        QFETCH(QString, way);
        FormTestInt f(state, *host);
        // Each choice is counted by the simulator's port access counter before and after it.
        const auto drive = [&](QAbstractButton* option) {
            const uint64_t before = sim->portAccesses();
            choose(option, way);
            QCOMPARE(sim->portAccesses() - before, uint64_t{3});
        };
        // Level 0 on SCL: the line goes low and both ClockLed and its lamp go off, while the data
        // lamp stays on.
        drive(f.clockOption(0));
        QVERIFY(!sim->scl());
        QVERIFY(!f.clockLed());
        QCOMPARE(f.clockLamp(), FormTestInt::kLampOff);
        QCOMPARE(f.dataLamp(), FormTestInt::kLampOn);
        drive(f.dataOption(0));
        QVERIFY(!sim->sda());
        QCOMPARE(f.dataLamp(), FormTestInt::kLampOff);
        drive(f.clockOption(1));
        QVERIFY(sim->scl());
        QCOMPARE(f.clockLamp(), FormTestInt::kLampOn);
        // A click on the level already chosen drives it again, once.
        for (const auto click : {+[](QAbstractButton* b) { b->click(); },
                                 +[](QAbstractButton* b) {
                                     QTest::mouseClick(b, Qt::LeftButton, {},
                                                       QPoint(6, b->height() / 2));
                                 }}) {
            const uint64_t before = sim->portAccesses();
            click(f.clockOption(1));
            QCOMPARE(sim->portAccesses() - before, uint64_t{3});
        }
    }

    // Leaving AutoTest, and closing in either state, leaves both lines at 1 and keeps the
    // manual choices as they were.
    void linesLeftAtOne_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("AutoTest off") << "toggle";
        QTest::newRow("closed from the title bar") << "close";
        QTest::newRow("closed with Esc") << "esc";
        QTest::newRow("command ends without a close") << "command";
    }
    void linesLeftAtOne() {
        QFETCH(QString, how);
        // With no device present RunInterfaceTest opens the dialog, as the "nothing answers" row
        // of menuEntry shows.
        sim->setDevicePresent(0, false);
        auto act = [&](FormTestInt& f) {
            f.show();
            // SCL at 0 turns ClockLed off, so the first AutoTest tick raises SCL and drives SDA 0.
            f.clockOption(0)->click();
            f.autoTestButton()->click();
            f.timerTick(); // second branch: SDA 0, SCL 1
            QVERIFY(!sim->sda());
            if (how == QLatin1String("toggle")) {
                f.autoTestButton()->click();
                QVERIFY(f.isVisible());
                QVERIFY(!f.timer()->isActive());
                QVERIFY(f.clockGroup()->isEnabled() && f.dataGroup()->isEnabled());
                QVERIFY(f.clockOption(0)->isChecked()); // the choice stays, the line is 1
                QVERIFY(sim->scl() && sim->sda());
                QVERIFY(f.clockLed() && f.dataLed());
                // The option is still checked, yet a click drives level 0 again, as
                // manualChoicesDriveTheLines shows.
                f.clockOption(0)->click(); // manual again: drives 0
                QVERIFY(!sim->scl());
            } else if (how == QLatin1String("close")) {
                QVERIFY(f.close());
            } else if (how == QLatin1String("esc")) {
                QTest::keyClick(&f, Qt::Key_Escape);
            }
            // For "command" the driver returns with the dialog still open, and the command must
            // release both lines itself.
            if (how != QLatin1String("command") && how != QLatin1String("toggle"))
                QVERIFY(!f.isVisible());
        };
        host->dialogDriver = [&](QDialog& d) {
            act(dynamic_cast<FormTestInt&>(d));
            return 0;
        };
        RunInterfaceTest(state, *host);
        // Checked after the command has returned, whichever way the dialog was left.
        QVERIFY(sim->scl());
        QVERIFY(sim->sda());
    }
};

// QTEST_MAIN makes the application object the widgets need and runs every private slot as a test;
// the .moc include supplies the meta-object code for this Q_OBJECT class defined in a .cpp file.
QTEST_MAIN(TestPortSetup)
#include "tst_portsetup.moc"
