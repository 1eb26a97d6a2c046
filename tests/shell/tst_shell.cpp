/*
 * Tests the main window and the shell commands behind it against a simulated set, with FakePrompts
 * answering and recording every box, file dialog and input. init gives each test a fresh temporary
 * configuration store, fresh prompts and a fresh set, and cleanup detaches the store and backend;
 * a test that calls init again starts over within itself. makeWindow points the prompts at the
 * newest window's state. The helpers dump menus, count paints, type into Data Editor cells, write
 * archive files and read back what the grid marks, so a command can be followed from its menu item
 * to the buffer, grid and status panels.
 */
#include "archive/archivefile.h"
#include "archive/srecord.h"
#include "config/registry.h"
#include "gui/auxwindows.h"
#include "gui/dataeditor.h"
#include "gui/formmain.h"
#include "gui/qtprompts.h"
#include "gui/settingspages.h"
#include "link/bussession.h"
#include "link/chips.h"
#include "link/linedriver.h"
#include "portio/sim/simfaults.h"
#include "portio/sim/simset.h"
#include "shell/archivecommands.h"
#include "shell/editorcommands.h"
#include "shell/eepcommands.h"
#include "shell/settingscommands.h"
#include "shell/settingstransfer.h"
#include "shell/shellcommands.h"
#include "shell/status.h"
#include "support/fakehost.h"
#include "support/simfixture.h"

#include <QAction>
#include <QBuffer>
#include <QFile>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <chrono>

using namespace std::chrono_literals;

namespace {

// Reads a text value from the LocalMachine root of the configuration store, so tests can check
// what the window saved.
QString Stored(const QString& path, const char* name) {
    return ReadConfigText(ConfigRoot::LocalMachine, path, QString::fromLatin1(name));
}

// Writes a value that the next window made reads at start.
void Store(const QString& path, const char* name, const QString& text) {
    WriteConfigText(ConfigRoot::LocalMachine, path, QString::fromLatin1(name), text);
}

// A menu written out: items by text, "-" for a separator, "(hidden)" before hidden ones,
// "[x]" before checked ones, submenus as "text > { ... }".
QString Dump(const QMenu* menu) {
    QStringList items;
    for (QAction* a : menu->actions()) {
        QString item = a->isSeparator() ? QStringLiteral("-") : a->text();
        // The checked prefix goes on before the hidden one is prepended, so a hidden checked item
        // reads "(hidden)[x]text". Submenus recurse, with their own prefixes inside the braces.
        if (a->isChecked())
            item.prepend("[x]");
        if (a->menu())
            item += " > {" + Dump(a->menu()) + "}";
        if (!a->isVisible())
            item.prepend("(hidden)");
        items << item;
    }
    return items.join(", ");
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    int paints = 0;
    // Returns false, so every event still reaches the widget and painting goes on; the filter only
    // counts.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace

// One FakePrompts serves every window a test makes. init resets it, and tests fill its answer
// queues before each command that asks.
class TestShell : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> dir_;
    FakePrompts prompts_;
    portio::sim::SimSet* set_ = nullptr;

    // Replaces the simulated set and keeps a pointer to it, so after a second init or useSim the
    // tests work on the new set.
    void useSim(portio::Selection selection) { set_ = &InstallFreshSim(10us, selection); }

    // Points the prompts at the new window's state. When a test makes two windows, the later one
    // is the one recorded.
    std::unique_ptr<formMain> makeWindow() {
        auto w = std::make_unique<formMain>(&prompts_);
        prompts_.state = &w->state();
        return w;
    }

    // The Data Editor switched on in the window (its warning off) and text typed into a cell,
    // taken with Enter.
    static void typeIntoCell(formMain& w, int row, int column, const QString& text) {
        MainState& s = w.state();
        // NoWarn keeps the switch to tab 5, the Editor, from opening the editor warning; only the
        // exact text ShowWarn shows it (editorWarningOnlyForShowWarn).
        s.shell.dataWarn = "NoWarn";
        w.tabs()->setCurrentIndex(5);
        SetEditorEnabled(s, w, true);
        SelectCell(s, w, row, column);
        s.editor.editText = text;
        // Enter takes the typed text into the selected cell, which adds it to the pending writes.
        HandleEditKey(s, w, EditKey::Enter);
    }

    // An archive file in the test's folder holding these bytes.
    QString writeFile(const QString& name, const QByteArray& bytes) {
        const QString path = dir_->filePath(name);
        QFile file(path);
        // On a failed open or a short write, the path returned is empty, and the load or compare
        // that uses it fails.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return {};
        return path;
    }
    QString imageArchive(const QString& name, const EepImage& image) {
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        // The image goes through the program's own archive writer into memory, then into a file.
        WriteImageArchive(out, image);
        return writeFile(name, out.data());
    }

    // Archive File, Compare with Image Archive as the user reaches it: the menu opens (with
    // its check of the grid's changes), the item runs, the file dialog answers path.
    void compareWith(formMain& w, const QString& path) {
        prompts_.fileAnswers = {path};
        // Emitting aboutToShow runs the menu's check of unsaved grid changes, which a bare trigger
        // would skip. Its questions take answers from prompts_ before the file dialog.
        emit w.fileMenu()->aboutToShow();
        w.action("mnuFileCompare")->trigger();
    }

    // What the grid shows of the byte at address (role: tooltip, background, description).
    static QVariant cellData(formMain& w, int address, int role) {
        const QAbstractItemModel* model = w.dataEditorPage()->grid()->model();
        return model->data(model->index(address / 16, address % 16 + 1), role);
    }
    static QList<int> markedAddresses(formMain& w) {
        QList<int> marked;
        // A cell counts as marked when the model gives it any background; addresses come out
        // ascending.
        for (int a = 0; a < kEepSize; ++a)
            if (cellData(w, a, Qt::BackgroundRole).isValid())
                marked << a;
        return marked;
    }
    static QStringList listed(formMain& w) {
        QStringList lines;
        const QListWidget* list = w.dataEditorPage()->compareList();
        for (int i = 0; i < list->count(); ++i)
            lines << list->item(i)->text();
        return lines;
    }
    void applyFaults(const QString& items) {
        portio::sim::FaultList faults;
        QString error;
        // A parse error fails with the parser's own message; a good list is applied to the current
        // set.
        QVERIFY2(portio::sim::ParseFaultList(items, &faults, &error), qPrintable(error));
        portio::sim::ApplyFaults(*set_, faults);
    }

    // A window started on a configured store holding this position.
    std::unique_ptr<formMain> windowAtStoredPosition(const QString& top, const QString& left) {
        // The first window is dropped at once. The second reads the stored position as it starts.
        makeWindow(); // the first run creates the store
        Store(kStartup, "MainTop", top);
        Store(kStartup, "MainLeft", left);
        return makeWindow();
    }

private slots:
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        // A store per test, so no test sees positions, modes or chips that another saved.
        SetConfigStoreDir(dir_->path());
        prompts_ = FakePrompts();
        portio::Selection asked;
        // The simulated set is asked for by name with no fallback, so windows announce nothing at
        // start.
        asked.requested = "sim";
        useSim(asked);
    }
    void cleanup() {
        // Leaves no store directory or backend for whatever runs next.
        SetConfigStoreDir(QString());
        portio::SetBackend(nullptr);
    }

    // A first start asks nothing and opens at a set size with no minimise or maximise button. The
    // welcome message runs on its 5 second timer, and the default position is written to the
    // store.
    void startupShowsTheWholeWindow() {
        auto w = makeWindow();
        QVERIFY(w->startedUp());
        QVERIFY(prompts_.prompts.empty());
        QCOMPARE(w->windowTitle(), QStringLiteral(" Vexa-Tun 2 (simulated set)"));
        QCOMPARE(w->width(), 487);
        // Minimum equal to maximum keeps the size from changing.
        QCOMPARE(w->minimumSize(), w->maximumSize());
        QVERIFY(!(w->windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(w->windowFlags() & Qt::WindowMaximizeButtonHint));
        QCOMPARE(w->panel(0)->text(), QStringLiteral("Decimal"));
        QCOMPARE(w->panel(1)->text(), QStringLiteral("Welcome to Vexa-Tun"));
        QCOMPARE(w->panel(2)->text(), QString());
        QCOMPARE(w->panel(3)->text(), QStringLiteral("Pri"));
        QVERIFY(w->msgTimer()->isActive());
        QVERIFY(w->msgTimer()->isSingleShot());
        QCOMPARE(w->msgTimer()->interval(), 5000);
        QCOMPARE(w->state().shell.osFamily, QStringLiteral("Linux"));
        // First run: defaults written, window a tenth of an inch from the corner.
        QCOMPARE(Stored(kStartup, "MainTop"), QStringLiteral("144"));
        QCOMPARE(w->pos(), QPoint(10, 10));

        QStringList tabs;
        for (int i = 0; i < w->tabs()->count(); ++i)
            tabs << w->tabs()->tabText(i);
        QCOMPARE(tabs, (QStringList{"Chroma", "Edges", "Global", "Iris", "Picture", "Editor"}));
        QCOMPARE(w->tabs()->currentIndex(), 0);
        // The Editor tab's widget is the Data Editor page itself, and tab 0's is the first
        // settings page.
        QCOMPARE(w->tabs()->widget(5), static_cast<QWidget*>(w->dataEditorPage()));
        QCOMPARE(w->tabs()->widget(0), w->settingsPages()->page(0));

        const struct {
            const char* name;
            const char* caption;
            const char* tip;
        } buttons[] = {
            {"cmdReadSettings", "Read Settings from EEP", " Read settings values from the EEP "},
            {"cmdMergeSettings", "Merge Settings with Buffer",
             " Merge the settings values with the Vexa-Tun buffer "},
            {"cmdWriteSettings", "Write Settings to EEP", " Write settings values to the EEP "},
            {"cmdWriteData", "Write Pending to EEP",
             " Write pending Data Editor changes to the EEP "},
        };
        // Each button is found by object name and checked for its caption and its tooltip, leading
        // and trailing space included.
        for (const auto& b : buttons) {
            QPushButton* button = w->button(b.name);
            QVERIFY2(button, b.name);
            QCOMPARE(button->text(), QString::fromLatin1(b.caption));
            QCOMPARE(button->toolTip(), QString::fromLatin1(b.tip));
        }
        // The pending panel and its button lie beyond the small window's right edge.
        QVERIFY(w->button("cmdWriteData")->geometry().left() >= 487);
        QVERIFY(w->pendingPanel()->geometry().left() >= 487);

        QCOMPARE(w->statusBarWidget()->toolTip(), QStringLiteral(" Status Bar "));
        QStringList captions;
        for (int i = 0; i < 4; ++i)
            captions << w->caption(i)->text();
        QCOMPARE(captions, (QStringList{"Mode", "Status", "CRC32", "EEP"}));
        QCOMPARE(w->caption(0)->toolTip(), QStringLiteral(" Easter Egg! "));
        QCOMPARE(w->caption(1)->palette().color(QPalette::WindowText), QColor(Qt::blue));
        QCOMPARE(w->captionStrip()->palette().color(QPalette::Window), QColor(239, 219, 137));
    }

    // Each menu is written out by Dump and compared whole, so an item added, moved, renamed or
    // checked differently fails here.
    void menusHoldEveryItem() {
        auto w = makeWindow();
        QStringList menus;
        for (QAction* a : w->menuBar()->actions())
            menus << a->text();
        QCOMPARE(menus, (QStringList{"Archive &File", "I2C &Operations", "Options", "&Help"}));
        QCOMPARE(Dump(w->fileMenu()),
                 QStringLiteral("&Load > {EEP &Image, &Settings}, &Save > {EEP &Image, "
                                "&Settings}, &Backups..., &Compare with Image Archive..., -, "
                                "E&xit"));
        QCOMPARE(Dump(w->eepMenu()),
                 QStringLiteral("&Read Entire EEP, &Write Entire EEP, (hidden)&Fill Entire EEP, "
                                "-, &Select EEPROM > {[x]&Primary (Color Values), &Secondary "
                                "(Unknown)}, -, Restore from Image &Archive..., Read &Twice and "
                                "Compare"));
        // Not a 9x system: the driver item and its separator are shown.
        QCOMPARE(Dump(w->optionsMenu()),
                 QStringLiteral("Number &Mode > {[x]&Decimal, &Hex}, &Parallel Port > "
                                "{[x]LPT&1 (378 h), LPT&2 (278 h), LPT&3 (3BC h), -, &Advanced "
                                "Setup}, &Adapter > {[x]Parallel Port Adapter, -, &Refresh List}, "
                                "&Chip > {24C01, 24C02, 24C04, 24C08, 24C16, 24C32, [x]24C64, "
                                "24C128, 24C256, 24C512, 24C1024}, "
                                "Bus &Speed > {[x]&Standard (100 kHz), &Fast (400 kHz)}, "
                                "-, I2C Interface &Test, -, DLPortIO Service"));
        QCOMPARE(Dump(w->helpMenu()),
                 QStringLiteral("Help &Topics, -, Release &History, About &Vexa-Tun 2"));

        // On Win9x, after a refresh of the menus, the driver item and the separator before it are
        // hidden.
        w->state().shell.osFamily = "Win9x";
        w->refresh(View::Menus);
        QVERIFY(Dump(w->optionsMenu())
                    .endsWith("I2C Interface &Test, (hidden)-, (hidden)DLPortIO Service"));

        // The Fill item stays hidden until fillItemVisible is set and the menus are refreshed.
        w->state().shell.fillItemVisible = true;
        w->refresh(View::Menus);
        QVERIFY(w->action("mnuEEPFill")->isVisible());
    }

    // The welcome's timeout shows a hint for 15 seconds, and the hint's timeout clears the panel
    // and stops the timer. A message shown over the welcome takes its place, and that message's
    // timeout clears the panel with no hint.
    void messageTimerWelcomeRule() {
        auto w = makeWindow();
        w->fireMsgTimer();
        QCOMPARE(w->panel(1)->text(),
                 QStringLiteral("Please read about Vexa-Tun 2 in Help --> About"));
        QVERIFY(w->msgTimer()->isActive());
        QCOMPARE(w->msgTimer()->interval(), 15000);
        w->fireMsgTimer();
        QCOMPARE(w->panel(1)->text(), QString());
        QVERIFY(!w->msgTimer()->isActive());

        // A message during the welcome replaces it; no hint follows it.
        auto again = makeWindow();
        ShowStatus(again->state(), *again, "Primary EEProm Selected as Target Device", 5);
        QCOMPARE(again->panel(1)->text(),
                 QStringLiteral("Primary EEProm Selected as Target Device"));
        // The real timer's signal leads to the same routine.
        QVERIFY(QMetaObject::invokeMethod(again->msgTimer(), "timeout", Qt::DirectConnection));
        QCOMPARE(again->panel(1)->text(), QString());
        QVERIFY(!again->msgTimer()->isActive());

        // A waiting text stops the timer and stays.
        SetMessagePanel(again->state(), *again, "Please Wait, Reading the EEPROM...");
        QVERIFY(!again->msgTimer()->isActive());
    }

    // Hex and Decimal change the mode panel, the checks and the status. Triggering the mode
    // already active leaves the status as it was.
    void numberMode() {
        auto w = makeWindow();
        w->action("mnuNumHex")->trigger();
        QCOMPARE(w->state().shell.numMode, QStringLiteral("Hex"));
        QCOMPARE(w->panel(0)->text(), QStringLiteral("Hex"));
        QCOMPARE(w->panel(1)->text(), QStringLiteral("Number Mode Changed to Hexadecimal"));
        QVERIFY(w->action("mnuNumHex")->isChecked());
        QVERIFY(!w->action("mnuNumDec")->isChecked());

        // The mode already active: nothing happens, its check mark stays.
        ShowStatus(w->state(), *w, "other", 5);
        w->action("mnuNumHex")->trigger();
        QCOMPARE(w->panel(1)->text(), QStringLiteral("other"));
        QVERIFY(w->action("mnuNumHex")->isChecked());

        w->action("mnuNumDec")->trigger();
        QCOMPARE(w->panel(0)->text(), QStringLiteral("Decimal"));
        QCOMPARE(w->panel(1)->text(), QStringLiteral("Number Mode Changed to Decimal"));

        // The number mode menu is disabled while the Data Editor is on. Opening Options recomputes
        // it, so clearing the flag and showing the menu enables it again.
        w->state().editor.editorEnabled = true;
        w->refresh(View::Menus);
        QVERIFY(!w->numberModeMenu()->menuAction()->isEnabled());
        w->state().editor.editorEnabled = false;
        emit w->optionsMenu()->aboutToShow();
        QVERIFY(w->numberModeMenu()->menuAction()->isEnabled());
    }

    // Options, Bus Speed: the choice is checked, said, named in the title when fast, and used
    // by the next transfer.
    void busSpeed() {
        auto w = makeWindow();
        const QString standardTitle = w->windowTitle();
        QVERIFY(!standardTitle.contains("fast"));
        w->action("mnuSpeedFast")->trigger();
        QCOMPARE(w->state().link.speed, portio::BusSpeed::Fast);
        QVERIFY(w->action("mnuSpeedFast")->isChecked());
        QVERIFY(!w->action("mnuSpeedStd")->isChecked());
        QCOMPARE(w->panel(1)->text(), QStringLiteral("Bus Speed Changed to Fast (400 kHz)"));
        QCOMPARE(w->windowTitle(), standardTitle + QStringLiteral(" - fast bus (400 kHz)"));
        // A BusSession built from the link takes its line timing from the chosen speed, so the
        // next transfer runs at that speed.
        QCOMPARE(BusSession(w->state().link).lines()->timing().low, portio::kFastTiming.low);
        w->action("mnuSpeedStd")->trigger();
        QCOMPARE(w->state().link.speed, portio::BusSpeed::Standard);
        QCOMPARE(w->panel(1)->text(), QStringLiteral("Bus Speed Changed to Standard (100 kHz)"));
        QCOMPARE(w->windowTitle(), standardTitle);
        QCOMPARE(BusSession(w->state().link).lines()->timing().low, portio::kStandardTiming.low);
    }

    // A status text longer than its panel is cut with an ellipsis on screen, but the whole text
    // stays reachable: the panel's tooltip and its accessible name hold it.
    void longStatusTextsStayWhole_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("primary") << "Target EEProm Not Changed - Primary EEP Still Selected";
        QTest::newRow("secondary") << "Target EEProm Not Changed - Secondary EEP Still Selected";
        QTest::newRow("verify") << "ERROR: EEP and Memory Buffer Values Do Not Match!";
    }
    void longStatusTextsStayWhole() {
        QFETCH(QString, text);
        auto w = makeWindow();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        ShowStatus(w->state(), *w, text, 5);
        QLabel* panel = w->panel(1);
        // grab paints the label; the checks below follow that paint.
        panel->grab(); // paints it
        QCOMPARE(panel->text(), text);
        QCOMPARE(panel->accessibleName(), text);
        // The expected tooltip follows from the text's width against the contents width less the
        // indent: empty when the text fits, the whole text when it does not.
        const bool fits = panel->fontMetrics().horizontalAdvance(text) <
                          panel->contentsRect().width() - panel->indent();
        QCOMPARE(panel->toolTip(), fits ? QString() : text);
        ShowStatus(w->state(), *w, QStringLiteral("short"), 5);
        panel->grab();
        // A short text clears the tooltip a long one left.
        QCOMPARE(panel->toolTip(), QString());
    }

    // The credits start from the keyboard as they do by a double click on a caption.
    void creditsFromTheKeyboard() {
        auto w = makeWindow();
        QTemporaryDir bin;
        // An empty file with owner execute permission stands for the credits program in the folder
        // the window searches. startDetached is replaced, so nothing runs and only the path is
        // recorded.
        QFile credits(bin.filePath(kCreditsProgramName));
        QVERIFY(credits.open(QIODevice::WriteOnly));
        credits.close();
        credits.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        w->platform().programFolder = bin.path();
        QStringList started;
        w->platform().startDetached = [&](const QString& program) {
            started << program;
            return true;
        };
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QTest::mouseDClick(w->findChild<QLabel*>("lblSBMode"), Qt::LeftButton);
        QCOMPARE(started.size(), 1);
        // Ctrl+Shift+C starts the same program the double click started.
        QTest::keyClick(w.get(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(started.size(), 2);
        QCOMPARE(started[1], started[0]);
    }

    void unknownModeTextKeepsTheValues() {
        auto w = makeWindow();
        // Lower case "hex" is no known mode, so the values count as decimal. Switching to Decimal
        // leaves "16" as it is, and switching to Hex then shows 16 as 10.
        w->state().shell.numMode = "hex"; // an edited store: shown as decimal, nothing checked
        w->state().settings.values[0].text = "16";
        w->state().editor.editText = "16";
        w->action("mnuNumDec")->trigger();
        QCOMPARE(w->panel(1)->text(), QStringLiteral("Number Mode Changed to Decimal"));
        QCOMPARE(w->state().settings.values[0].text, QStringLiteral("16"));
        QCOMPARE(w->state().editor.editText, QStringLiteral("16"));
        w->action("mnuNumHex")->trigger();
        QCOMPARE(w->state().settings.values[0].text, QStringLiteral("10"));
    }

    void loadedValuesSetTheChecks_data() {
        QTest::addColumn<QString>("numMode");
        QTest::addColumn<QString>("port");
        // One character per item in that order: 1 when checked, 0 when not.
        QTest::addColumn<QString>("checks"); // Decimal, Hex, LPT1, LPT2, LPT3
        // 632 and 956 are the decimal forms of LPT2's 278h and LPT3's 3BCh from the menu. Unknown
        // or empty texts check nothing, and the mode panel shows the stored text as it is.
        QTest::newRow("hex, LPT2") << "Hex"
                                   << "632"
                                   << "01010";
        QTest::newRow("decimal, LPT3") << "Decimal"
                                       << "956"
                                       << "10001";
        QTest::newRow("unknown texts") << "hex"
                                       << "999"
                                       << "00000";
        QTest::newRow("empty texts") << ""
                                     << ""
                                     << "00000";
    }
    void loadedValuesSetTheChecks() {
        QFETCH(QString, numMode);
        QFETCH(QString, port);
        QFETCH(QString, checks);
        // The first window creates the store, so the values stored next are read by the second.
        makeWindow(); // first run
        Store(kProgOpts, "NumMode", numMode);
        Store(kProgPort, "PortAddr", port);
        auto w = makeWindow();
        QString shown;
        for (const char* name : {"mnuNumDec", "mnuNumHex", "mnuLPT1", "mnuLPT2", "mnuLPT3"})
            shown += w->action(name)->isChecked() ? '1' : '0';
        QCOMPARE(shown, checks);
        QCOMPARE(w->panel(0)->text(), numMode);
    }

    void parallelPort_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("status");
        QTest::newRow("LPT1") << "mnuLPT1"
                              << "888"
                              << "Programming Port Changed to LPT1 (378h)";
        QTest::newRow("LPT2") << "mnuLPT2"
                              << "632"
                              << "Programming Port Changed to LPT2 (278h)";
        QTest::newRow("LPT3") << "mnuLPT3"
                              << "956"
                              << "Programming Port Changed to LPT3 (3BCh)";
    }
    void parallelPort() {
        QFETCH(QString, item);
        QFETCH(QString, address);
        QFETCH(QString, status);
        auto w = makeWindow();
        // 999 matches no port item, so the trigger has to set the address and move the check.
        w->state().link.portAddress = "999";
        w->action(qPrintable(item))->trigger();
        QCOMPARE(w->state().link.portAddress, address);
        QCOMPARE(w->panel(1)->text(), status);
        QCOMPARE(w->msgTimer()->interval(), 5000);
        for (const char* name : {"mnuLPT1", "mnuLPT2", "mnuLPT3"})
            QCOMPARE(w->action(name)->isChecked(), item == QLatin1String(name));
        // Kept for the next start.
        w->close();
        // Closing saves the address as the item's decimal text.
        QCOMPARE(Stored(kProgPort, "PortAddr"), address);
    }

    void tabsSetMessagesAndLayout() {
        auto w = makeWindow();
        w->state().shell.dataWarn = "NoWarn";
        const QStringList messages{"Chroma Settings",  "Edge Enhancement Settings",
                                   "Global Settings",  "Iris Settings",
                                   "Picture Settings", "EEProm Data Editor"};
        // Starting from tab 0, this order makes every step a real change, the move to 0 included.
        // With the editor off, even tab 5 keeps the small width.
        for (int tab : {1, 2, 3, 4, 0, 5}) {
            w->tabs()->setCurrentIndex(tab);
            QCOMPARE(w->state().shell.currentTab, tab);
            QCOMPARE(w->panel(1)->text(), messages[tab]);
            QCOMPARE(w->width(), 487); // the Data Editor is off
        }
        w->tabs()->setCurrentIndex(0);
        w->state().editor.editorEnabled = true;
        // With the editor on, tab 5 switches to the big layout: the window and caption strip widen
        // and the captions move to stay above their panels. Leaving for tab 2 brings back the
        // small layout.
        w->tabs()->setCurrentIndex(5);
        QCOMPARE(w->state().shell.layout, Layout::Big);
        QCOMPARE(w->width(), 633);
        QCOMPARE(w->captionStrip()->width(), 626);
        QCOMPARE(w->caption(1)->x(), 274);
        QCOMPARE(w->caption(2)->x(), 525);
        QCOMPARE(w->caption(3)->x(), 598);
        QCOMPARE(w->panel(3)->geometry().right(), 632);
        w->tabs()->setCurrentIndex(2);
        QCOMPARE(w->width(), 487);
        QCOMPARE(w->captionStrip()->width(), 481);
        QCOMPARE(w->caption(1)->x(), 201);
        QCOMPARE(w->caption(2)->x(), 381);
        QCOMPARE(w->caption(3)->x(), 452);
        QCOMPARE(w->panel(3)->geometry().right(), 486);
        // Each caption stands above its panel.
        for (int i = 0; i < 4; ++i) {
            const QRect p = w->panel(i)->geometry();
            const int centre = w->caption(i)->geometry().center().x();
            QVERIFY2(centre > p.left() && centre < p.right(), qPrintable(QString::number(i)));
        }

        // On refresh, the grid's changed flag adds " !" to the Editor tab's text, and clearing it
        // takes the mark away.
        w->state().editor.gridChangedFlag = true;
        w->refresh(View::Tabs);
        QCOMPARE(w->tabs()->tabText(5), QStringLiteral("Editor !"));
        w->state().editor.gridChangedFlag = false;
        w->refresh(View::Tabs);
        QCOMPARE(w->tabs()->tabText(5), QStringLiteral("Editor"));
    }

    void editorWarningOnlyForShowWarn_data() {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<bool>("shown");
        QTest::newRow("ShowWarn") << "ShowWarn" << true;
        QTest::newRow("NoWarn") << "NoWarn" << false;
        // Case matters: "showwarn" shows nothing.
        QTest::newRow("lower case") << "showwarn" << false;
        QTest::newRow("empty") << "" << false;
    }
    void editorWarningOnlyForShowWarn() {
        QFETCH(QString, choice);
        QFETCH(bool, shown);
        auto w = makeWindow();
        w->state().shell.dataWarn = choice;
        int dialogs = 0;
        // Counts the dialogs the window would run and accepts each, so the warning cannot stop the
        // switch.
        w->setDialogDriver([&](QDialog&) {
            ++dialogs;
            return int(QDialog::Accepted);
        });
        w->tabs()->setCurrentIndex(5);
        QCOMPARE(w->panel(1)->text(), QStringLiteral("EEProm Data Editor"));
        QCOMPARE(dialogs, shown ? 1 : 0);
    }

    void gridChangesAreCheckedFirst() {
        auto w = makeWindow();
        w->state().shell.dataWarn = "NoWarn";
        w->tabs()->setCurrentIndex(5);
        w->state().editor.gridChangedFlag = true;
        // Leaving the Editor tab with grid changes asks before switching; the No answers are taken
        // in order.
        prompts_.messageAnswers = {MsgAnswer::No, MsgAnswer::No, MsgAnswer::No};
        w->tabs()->setCurrentIndex(1);
        QVERIFY(!prompts_.prompts.empty());
        // Asked before the new tab's message appeared.
        QVERIFY(prompts_.prompts.front().messagePanelThen !=
                QLatin1String("Edge Enhancement Settings"));
        QCOMPARE(w->panel(1)->text(), QStringLiteral("Edge Enhancement Settings"));

        // Opening either command menu checks too.
        for (QMenu* menu : {w->fileMenu(), w->eepMenu()}) {
            w->state().editor.gridChangedFlag = true;
            prompts_.prompts.clear();
            emit menu->aboutToShow();
            QVERIFY(!prompts_.prompts.empty());
        }
        // Leaving another tab asks nothing.
        w->state().editor.gridChangedFlag = true;
        prompts_.prompts.clear();
        // Going from tab 1 to tab 2 leaves no Data Editor, so nothing is asked even with the flag
        // set.
        w->tabs()->setCurrentIndex(2);
        QVERIFY(prompts_.prompts.empty());
    }

    void buttonsRunTheirCommands_data() {
        QTest::addColumn<QString>("button");
        QTest::newRow("read settings") << "cmdReadSettings";
        QTest::newRow("merge settings") << "cmdMergeSettings";
        QTest::newRow("write settings") << "cmdWriteSettings";
        QTest::newRow("write pending") << "cmdWriteData";
    }
    void buttonsRunTheirCommands() {
        QFETCH(QString, button);
        auto w = makeWindow();
        w->state().editor.editorEnabled = true;
        // The big layout puts cmdWriteData inside the window, where a click can reach it.
        SetLayout(w->state(), *w, Layout::Big);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // Two No answers, for whatever the command asks.
        prompts_.messageAnswers = {MsgAnswer::No, MsgAnswer::No};
        QTest::mouseClick(w->button(qPrintable(button)), Qt::LeftButton);
        // A command counts as run when it asked something or moved the status away from the
        // welcome text.
        QVERIFY(!prompts_.prompts.empty() ||
                w->panel(1)->text() != QLatin1String("Welcome to Vexa-Tun"));
    }

    void menuItemsReachTheirWindows_data() {
        QTest::addColumn<QString>("item");
        for (const char* item :
             {"mnuPortOpts", "mnuTestInt", "mnuDriver", "mnuHelpTopics", "mnuHistory", "mnuAbout",
              "mnuFileLoadImage", "mnuFileLoadValues", "mnuFileSaveImage", "mnuFileSaveValues"})
            QTest::newRow(item) << item;
    }
    void menuItemsReachTheirWindows() {
        QFETCH(QString, item);
        int urls = 0;
        auto w = makeWindow();
        // Opening documents and running dialogs are stubbed and counted, so nothing leaves the
        // test; every dialog is rejected.
        w->platform().openUrl = [&](const QUrl&) {
            ++urls;
            return true;
        };
        int dialogs = 0;
        w->setDialogDriver([&](QDialog&) {
            ++dialogs;
            return int(QDialog::Rejected);
        });
        prompts_.messageAnswers = {MsgAnswer::No, MsgAnswer::No};
        const QString before = w->panel(1)->text();
        w->action(qPrintable(item))->trigger();
        const bool acted =
            dialogs + urls + int(prompts_.prompts.size()) > 0 || w->panel(1)->text() != before;
        // A window, a prompt, a document or at least a status message: the item is wired.
        QVERIFY(acted);
    }

    void captionsStartTheCredits() {
        QTemporaryDir folder;
        QFile program(folder.path() + "/" + kCreditsProgramName);
        QVERIFY(program.open(QIODevice::WriteOnly));
        program.close();
        // Executable by its owner, so the window treats it as the credits program to start.
        program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QStringList started;
        auto w = makeWindow();
        w->platform().programFolder = folder.path();
        w->platform().startDetached = [&](const QString& path) {
            started << path;
            return true;
        };
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // Each caption starts the program once, four starts in all; the status panel's double
        // click adds none.
        for (int i = 0; i < 4; ++i)
            QTest::mouseDClick(w->caption(i), Qt::LeftButton);
        QTest::mouseDClick(w->panel(1), Qt::LeftButton); // not a caption
        QCOMPARE(started.size(), 4);
        QVERIFY(prompts_.prompts.empty());
    }

    void exitSavesThenAsks_data() {
        QTest::addColumn<bool>("settingPending");
        QTest::addColumn<bool>("bufferChanged");
        QTest::addColumn<QString>("question"); // empty: none asked
        const QString settings = "Setting values have been changed, but not archived\r\n"
                                 "to a disk or written to an EEProm.\r\n\r\n"
                                 "Really exit without saving the changes?";
        const QString buffer = "The memory buffer been changed,\r\nbut not archived to a disk.\r\n"
                               "\r\nReally exit without archiving?";
        QTest::newRow("nothing unsaved") << false << false << QString();
        QTest::newRow("buffer") << false << true << buffer;
        QTest::newRow("settings") << true << false << settings;
        // With both unsaved, only the settings question is asked.
        QTest::newRow("both: settings only") << true << true << settings;
    }
    void exitSavesThenAsks() {
        QFETCH(bool, settingPending);
        QFETCH(bool, bufferChanged);
        QFETCH(QString, question);
        auto w = makeWindow();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        if (settingPending) {
            w->state().settings.values[3].mark = ChangeMark::Pending;
            QVERIFY(AnySettingPending(w->state()));
        }
        w->state().buffer.bufferChangedFlag = bufferChanged;
        w->state().shell.numMode = "Hex";
        // The prompt hook reads the store at the moment the question appears, which shows the
        // options are saved before it is asked.
        QString storedAtQuestion;
        prompts_.onPrompt = [&](const RecordedPrompt&) {
            storedAtQuestion = Stored(kProgOpts, "NumMode");
        };
        // No to the close, then Yes to Exit from the menu.
        prompts_.messageAnswers = {MsgAnswer::No, MsgAnswer::Yes};
        const bool closedFirst = w->close();
        // Saved even though the close was refused.
        QCOMPARE(Stored(kProgOpts, "NumMode"), QStringLiteral("Hex"));
        if (question.isEmpty()) {
            QVERIFY(closedFirst);
            QVERIFY(prompts_.prompts.empty());
            return;
        }
        QVERIFY(!closedFirst);
        QVERIFY(w->isVisible());
        QCOMPARE(storedAtQuestion, QStringLiteral("Hex"));
        QCOMPARE(prompts_.prompts.size(), size_t{1});
        const RecordedPrompt& box = prompts_.last();
        QCOMPARE(box.title, QStringLiteral("W A R N I N G"));
        QCOMPARE(box.text, question);
        QCOMPARE(box.buttons, MsgButtons::YesNo);
        QCOMPARE(box.icon, MsgIcon::Exclamation);
        // Archive File -> Exit asks again; Yes ends the program.
        w->state().shell.numMode = "Decimal";
        w->action("mnuFileExit")->trigger();
        QCOMPARE(prompts_.prompts.size(), size_t{2});
        QVERIFY(!w->isVisible());
        QCOMPARE(Stored(kProgOpts, "NumMode"), QStringLiteral("Decimal"));
    }

    // 300 and -150 divided by 15 give pixels 20 and -10. After a move to x 30, the left is stored
    // as 30 * 15 = 450.
    void windowPositionIsKept() {
        makeWindow();
        Store(kStartup, "MainTop", "300");
        Store(kStartup, "MainLeft", "-150");
        auto w = makeWindow();
        QCOMPARE(w->pos(), QPoint(-10, 20));
        w->move(30, -5);
        QVERIFY(w->close());
        QCOMPARE(Stored(kStartup, "MainTop"), QStringLiteral("1"));
        QCOMPARE(Stored(kStartup, "MainLeft"), QStringLiteral("450"));
        QCOMPARE(w->y(), 0);
    }

    // A stored position that no screen shows (a second screen now gone, a silly value) is
    // replaced by a visible one, and the replacement is what Exit stores.
    // (The offscreen screen starts at 0, 0: the replacement is 10, 10, stored as 150 where the
    // stored value did not already mean pixel 10.)
    void lostWindowPositionIsReplaced_data() {
        QTest::addColumn<QString>("top");
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("topAfter");
        QTest::addColumn<QString>("leftAfter");
        QTest::newRow("left on a screen now gone") << "144"
                                                   << "30000"
                                                   << "144"
                                                   << "150";
        QTest::newRow("huge") << "99999999999"
                              << "99999999999"
                              << "150"
                              << "150";
        QTest::newRow("very negative") << "-99999999"
                                       << "-99999999"
                                       << "150"
                                       << "150";
        QTest::newRow("far below") << "120000"
                                   << "144"
                                   << "150"
                                   << "144";
    }
    void lostWindowPositionIsReplaced() {
        QFETCH(QString, top);
        QFETCH(QString, left);
        QFETCH(QString, topAfter);
        QFETCH(QString, leftAfter);
        auto w = windowAtStoredPosition(top, left);
        // The replacement 10, 10 assumes the screen starts at the origin; this checks that first.
        QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry().topLeft(), QPoint(0, 0));
        QCOMPARE(w->pos(), QPoint(10, 10));
        QVERIFY(w->close());
        QCOMPARE(Stored(kStartup, "MainTop"), topAfter);
        QCOMPARE(Stored(kStartup, "MainLeft"), leftAfter);
    }

    // A window that never moved writes its position back exactly as it was read.
    void unmovedWindowKeepsItsStoredPosition_data() {
        QTest::addColumn<QString>("top");
        QTest::addColumn<QString>("left");
        QTest::newRow("first-run defaults") << "144"
                                            << "144";
        // 1000 / 15 = 66.67 and -37 / 15 = -2.47 are not whole pixels, so writing back the pixel
        // would change them. The unmoved window writes back the text it read.
        QTest::newRow("not a whole pixel") << "1000"
                                           << "-37";
    }
    void unmovedWindowKeepsItsStoredPosition() {
        QFETCH(QString, top);
        QFETCH(QString, left);
        auto w = windowAtStoredPosition(top, left);
        QVERIFY(w->close());
        QCOMPARE(Stored(kStartup, "MainTop"), top);
        QCOMPARE(Stored(kStartup, "MainLeft"), left);
        // Moved, it is written from where it stands.
        auto again = makeWindow();
        // Moved one pixel right: the left is written from the new x, and the top, unmoved, keeps
        // the stored text.
        again->move(again->x() + 1, again->y());
        QVERIFY(again->close());
        QCOMPARE(Stored(kStartup, "MainLeft"), QString::number(again->x() * 15));
        QCOMPARE(Stored(kStartup, "MainTop"), top);
    }

    // The program's window makes only what its first paint shows before that paint (the tab
    // shown, no icon); once up, it is the window made whole at once: the same objects in the
    // same order, tabs, pages and icon.
    void firstPaintFirst() {
        // Lists every object below root, indented by depth, with its class, name and the widget or
        // action state added below. Two trees compare equal only when the same objects stand in
        // the same order in the same state.
        const auto tree = [](QObject* root) {
            QStringList names;
            std::function<void(QObject*, int)> walk = [&](QObject* o, int depth) {
                QString line = QStringLiteral("%1%2 %3").arg(
                    QString(depth, QLatin1Char(' ')), QLatin1String(o->metaObject()->className()),
                    o->objectName());
                // What keyboard and assistive tools meet of a widget: focus and visibility;
                // of a menu item: its text and state.
                if (auto* w = qobject_cast<QWidget*>(o))
                    line += QStringLiteral(" focus %1 hidden %2 enabled %3")
                                .arg(int(w->focusPolicy()))
                                .arg(w->isHidden())
                                .arg(w->isEnabled());
                if (auto* a = qobject_cast<QAction*>(o))
                    line += QStringLiteral(" '%1' checked %2 visible %3 enabled %4")
                                .arg(a->text())
                                .arg(a->isChecked())
                                .arg(a->isVisible())
                                .arg(a->isEnabled());
                names << line;
                for (QObject* child : o->children())
                    walk(child, depth + 1);
            };
            walk(root, 0);
            return names;
        };
        auto whole = makeWindow();
        // Only w is built deferred. whole, built normally just before, is the reference for a
        // window made at once.
        formMain::deferUntilFirstPaint(true);
        auto w = makeWindow();
        formMain::deferUntilFirstPaint(false);
        QCOMPARE(w->tabs()->currentIndex(), 0);
        // The window icon is not set until the first paint.
        QVERIFY(!w->testAttribute(Qt::WA_SetWindowIcon)); // the renderer waits too
        QCOMPARE(tree(w->tabs()->widget(0)), tree(whole->tabs()->widget(0))); // shown: whole
        // Tabs 1 and 5 are not the tab shown, so their pages differ from the reference until the
        // paint.
        for (int other : {1, 5})
            QVERIFY(tree(w->tabs()->widget(other)) != tree(whole->tabs()->widget(other)));
        // The pending writes panel stands beside the narrow window: it waits too, as do the
        // menus' items (the menu bar shows only their titles).
        QVERIFY(!w->findChild<QWidget*>(QStringLiteral("pendingPanel")));
        // The File menu holds no items yet, while the menu bar already has every title.
        QVERIFY(w->fileMenu()->actions().isEmpty());
        QCOMPARE(w->menuBar()->actions().size(), whole->menuBar()->actions().size());
        whole->show();
        w->show();
        // The icon comes once the window is shown and painted.
        QTRY_VERIFY(w->testAttribute(Qt::WA_SetWindowIcon));
        // The widgets built at the first paint are polished (a value box takes focus then)
        // once their posted polish requests are handled: a loaded machine may take a while.
        QTRY_COMPARE_WITH_TIMEOUT(tree(w.get()), tree(whole.get()), 20000);
        const auto overflowIcon = [](formMain* window) {
            return window->menuBar()
                ->findChild<QToolButton*>(QStringLiteral("qt_menubar_ext_button"))
                ->icon()
                .isNull();
        };
        // The menu bar's overflow button must have an icon, or lack one, in both windows alike.
        QCOMPARE(overflowIcon(w.get()), overflowIcon(whole.get()));
        for (int i = 0; i < 6; ++i)
            QCOMPARE(w->tabs()->tabText(i), whole->tabs()->tabText(i));
        QCOMPARE(w->tabs()->currentIndex(), 0);
        QCOMPARE(w->tabs()->widget(5), static_cast<QWidget*>(w->dataEditorPage()));
        QCOMPARE(w->settingsPages()->valueBox(0)->text(),
                 whole->settingsPages()->valueBox(0)->text());
        QVERIFY(prompts_.prompts.empty());
    }

    // The window carries the program's icon, and the desktop entry names the window class
    // the program's windows get (WM_CLASS: the application name) and the installed command.
    void iconAndDesktopEntry() {
        auto w = makeWindow();
        QVERIFY(!w->windowIcon().isNull());
        QVERIFY(!w->windowIcon().pixmap(32, 32).isNull());
        QFile entry(QStringLiteral(VEXA_TEST_DATA "/../../docs/example.vexatun.VexaTun.desktop"));
        QVERIFY(entry.open(QIODevice::ReadOnly | QIODevice::Text));
        QMap<QString, QString> keys;
        // Each line is split at its first '='. Lines without one, or starting with it, are
        // skipped, so keys come only from key=value lines.
        for (const QByteArray& line : entry.readAll().split('\n')) {
            const qsizetype eq = line.indexOf('=');
            if (eq > 0)
                keys.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
        }
        QCOMPARE(keys.value("StartupWMClass"), kApplicationName);
        // The install names the window program in lower case (CMakeLists.txt).
        QCOMPARE(keys.value("Exec"), QStringLiteral("vexatun"));
        // Wayland matches the window to the entry by the entry's file name.
        QCOMPARE(QFileInfo(entry).completeBaseName(), kDesktopFileName);
    }

    // A set the program fell back to is announced once, with the reason, however often the
    // announcement runs. A set asked for by name is only named in the title.
    void simulatedSetIsAnnouncedOnce() {
        portio::Selection fell;
        fell.requested = "auto";
        fell.fellBack = true;
        fell.reason = "/dev/parport0: No such file or directory";
        useSim(fell);
        auto w = makeWindow();
        QCOMPARE(w->windowTitle(), QStringLiteral(" Vexa-Tun 2 (simulated set)"));
        QVERIFY(prompts_.prompts.empty());
        w->announceSimulatedSet();
        w->announceSimulatedSet();
        QCOMPARE(prompts_.prompts.size(), size_t{1});
        const RecordedPrompt& box = prompts_.last();
        QCOMPARE(box.title, QStringLiteral("I N F O"));
        QCOMPARE(box.icon, MsgIcon::Information);
        QCOMPARE(box.buttons, MsgButtons::Ok);
        QVERIFY(box.text.contains(fell.reason));
        QVERIFY(box.text.contains("simulated"));

        // Asked for by name: only the title says so.
        init();
        auto asked = makeWindow();
        asked->announceSimulatedSet();
        QVERIFY(prompts_.prompts.empty());
        QCOMPARE(asked->windowTitle(), QStringLiteral(" Vexa-Tun 2 (simulated set)"));
    }

    // The fault list given is named in the title. A list that could not be read shows one error
    // box and stops the start.
    void simulatedSetFaults() {
        portio::Selection faulty;
        faulty.requested = "sim";
        faulty.simFaults = QStringList{"no-devices", "write-cycle-us=100"};
        useSim(faulty);
        auto w = makeWindow();
        QVERIFY(w->startedUp());
        QCOMPARE(w->windowTitle(),
                 QStringLiteral(" Vexa-Tun 2 (simulated set: no-devices, write-cycle-us=100)"));
        QVERIFY(prompts_.prompts.empty());

        // A list that could not be read: the window says which item and does not start.
        init();
        portio::Selection bad;
        bad.requested = "sim";
        bad.simFaultsError = "VEXATUN_SIM_FAULTS: 'no-tv': unknown fault (known: no-primary)";
        useSim(bad);
        auto refused = makeWindow();
        QVERIFY(!refused->startedUp());
        QCOMPARE(prompts_.prompts.size(), size_t{1});
        const RecordedPrompt& box = prompts_.last();
        QCOMPARE(box.title, QStringLiteral("E R R O R"));
        QCOMPARE(box.text, bad.simFaultsError +
                               "\r\n\r\nCorrect or remove VEXATUN_SIM_FAULTS and start Vexa-Tun "
                               "again.\r\nThe program will now terminate.");
        QCOMPARE(box.buttons, MsgButtons::Ok);
        QCOMPARE(box.icon, MsgIcon::Critical);
    }

    // trigger returns only after the whole read, with no return to the event loop, so the counted
    // paints were forced during the read: at least 100 on the EEP panel and 2 on the message
    // panel.
    void readFromTheMenuPaintsProgress() {
        auto w = makeWindow();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        portio::sim::SimSet* set = set_;
        set->device(0).memory().fill(0x5A);
        PaintCounter eepPaints, messagePaints;
        w->panel(3)->installEventFilter(&eepPaints);
        w->panel(1)->installEventFilter(&messagePaints);
        // The menu is opened first, so its check runs before the item, as it would for a user.
        emit w->eepMenu()->aboutToShow();
        w->action("mnuEEPRead")->trigger(); // runs to its end without the event loop
        QVERIFY2(eepPaints.paints >= 100, qPrintable(QString::number(eepPaints.paints)));
        QVERIFY(messagePaints.paints >= 2);
        QCOMPARE(w->panel(3)->text(), QStringLiteral("Pri"));
        EepImage image;
        image.fill(0x5A);
        // The CRC panel shows the CRC of an image of all 0x5A, the bytes the set held.
        QCOMPARE(w->panel(2)->text(), BufferCrcText(image));
        QCOMPARE(w->panel(1)->text(), QStringLiteral("Primary EEProm Data Read Into Memory"));
        QVERIFY(w->state().buffer.eepReadFlag);
    }

    // The set differs from the archive at an ordinary byte, at a settings byte, at the low bits
    // of a shifted setting's byte (its value the same) and at a shifted value's own bits.
    void compareMarksTheDifferingBytes() {
        EepImage device;
        for (int a = 0; a < kEepSize; ++a)
            device[a] = static_cast<uint8_t>(a * 7);
        device[0x10] = 0x12;
        device[0x93B] = 144;       // 480i CR02
        device[0x825] = 0x14 << 2; // Global TINT, shift 2
        device[0x8B4] = 5 << 4;    // Global SHPM, shift 4
        set_->device(0).memory() = device;
        EepImage archive = device;
        archive[0x10] = 0x3F;
        archive[0x93B] = 128;
        archive[0x825] = (0x14 << 2) | 3;
        archive[0x8B4] = 9 << 4;
        // Four bytes differ: the ordinary 0x10, CR02, TINT's low two bits below its shift, and
        // SHPM's value bits.
        const QString path = imageArchive("differs.mot", archive);

        auto w = makeWindow();
        compareWith(*w, path);
        const RecordedPrompt& dialog = prompts_.last();
        QCOMPARE(dialog.kind, RecordedPrompt::OpenFile);
        QCOMPARE(dialog.title, QStringLiteral("Compare EEProm With Image Archive"));
        QCOMPARE(dialog.file.filter, kArchiveFilter);
        QCOMPARE(w->panel(1)->text(), QStringLiteral("Compare: 4 Bytes Differ from differs.mot"));
        // The set was read into the buffer as Read Entire EEP reads it, and nothing written.
        QCOMPARE(set_->device(0).memory(), device);
        QCOMPARE(w->state().buffer.memory, device);
        QVERIFY(w->state().buffer.eepReadFlag);
        QCOMPARE(w->panel(2)->text(), BufferCrcText(device));

        // All four bytes are marked, but the list names only the settings whose values differ,
        // CR02 (144, 128) and SHPM (5, 9). TINT's bytes differ only below its shift, with value
        // 0x14 in both, and 0x10 gives no line.
        QCOMPARE(markedAddresses(*w), (QList<int>{0x10, 0x825, 0x8B4, 0x93B}));
        // In decimal mode the tooltip shows the archive's 0x3F as 63.
        QCOMPARE(cellData(*w, 0x10, Qt::ToolTipRole).toString(), QStringLiteral("Archive: 63"));
        QCOMPARE(cellData(*w, 0x10, Qt::AccessibleDescriptionRole).toString(),
                 QStringLiteral("Differs from differs.mot; Archive: 63"));
        QCOMPARE(cellData(*w, 0x11, Qt::ToolTipRole).toString(), QString());
        const DataEditorPage* page = w->dataEditorPage();
        QCOMPARE(page->compareLabel()->text(),
                 QStringLiteral("Marked: 4 bytes differ from differs.mot"));
        QCOMPARE(listed(*w), (QStringList{"480i CR02 (White Balance): Set 144, Archive 128",
                                          "Global SHPM (Main Sharpness): Set 5, Archive 9"}));

        // The number mode reaches the tooltips and the list.
        ChangeNumberMode(w->state(), *w, "Hex");
        QCOMPARE(cellData(*w, 0x10, Qt::ToolTipRole).toString(), QStringLiteral("Archive: 3F"));
        QCOMPARE(listed(*w).first(),
                 QStringLiteral("480i CR02 (White Balance): Set 90, Archive 80"));

        // A cell edited in the grid loses its mark; the others keep theirs.
        typeIntoCell(*w, 0x93B / 16, 0x93B % 16 + 1, "81");
        QCOMPARE(markedAddresses(*w), (QList<int>{0x10, 0x825, 0x8B4}));
        QCOMPARE(page->compareLabel()->text(),
                 QStringLiteral("Marked: 3 bytes differ from differs.mot"));
        QCOMPARE(listed(*w), QStringList{"Global SHPM (Main Sharpness): Set 5, Archive 9"});

        // A new read replaces the buffer: no mark is left.
        prompts_.messageAnswers = {MsgAnswer::Yes}; // the grid change goes into the buffer
        emit w->eepMenu()->aboutToShow();
        w->action("mnuEEPRead")->trigger();
        // The read replaces the buffer, so no mark is left and the label and list are hidden.
        QCOMPARE(markedAddresses(*w), QList<int>{});
        QVERIFY(page->compareLabel()->isHidden());
        QVERIFY(page->compareList()->isHidden());
    }

    void compareWithAnEqualArchive_data() {
        QTest::addColumn<bool>("secondary");
        QTest::newRow("primary") << false;
        QTest::newRow("secondary") << true;
    }
    void compareWithAnEqualArchive() {
        QFETCH(bool, secondary);
        EepImage device;
        device.fill(0x5A);
        // Device 1 is the secondary EEPROM; the Ok answers the warning shown when it is selected.
        set_->device(secondary ? 1 : 0).memory() = device;
        auto w = makeWindow();
        if (secondary) {
            prompts_.messageAnswers = {MsgAnswer::Ok}; // the secondary EEPROM's warning
            w->action("mnuEEPSelSec")->trigger();
        }
        compareWith(*w, imageArchive("same.mot", device));
        QCOMPARE(w->panel(1)->text(),
                 QStringLiteral("Compare: EEP Equal to same.mot; No Byte Differs"));
        QCOMPARE(w->state().buffer.memory, device);
        QCOMPARE(markedAddresses(*w), QList<int>{});
        QCOMPARE(w->dataEditorPage()->compareLabel()->text(),
                 QStringLiteral("EEP equal to same.mot: no byte differs"));
        QVERIFY(w->dataEditorPage()->compareList()->isHidden());

        // One byte apart on the secondary EEPROM: no picture setting lives there.
        if (secondary) {
            EepImage archive = device;
            archive[0x93B] = 0;
            compareWith(*w, imageArchive("other.mot", archive));
            QCOMPARE(w->panel(1)->text(), QStringLiteral("Compare: 1 Byte Differs from other.mot"));
            // On the secondary EEPROM, a differing settings address is marked but listed only as
            // the note that the settings live on the primary.
            QCOMPARE(markedAddresses(*w), QList<int>{0x93B});
            QCOMPARE(listed(*w),
                     QStringList{"The picture settings are kept in the Primary EEProm."});
        }
    }

    // Another program's file, taken after Load's question: only the addresses it holds count,
    // not FF in place of the others.
    void compareWithAForeignFile() {
        EepImage device;
        device.fill(0x00);
        device[0x825] = 0x10; // TINT 4
        set_->device(0).memory() = device;
        const QString path = writeFile("foreign.mot", "S0030000FC\r\nS104082519B5\r\n" +
                                                          kEndRecord.toLatin1() + "\r\n");
        auto w = makeWindow();
        // Yes to the foreign file question, which is prompt 1, right after the file dialog.
        prompts_.messageAnswers = {MsgAnswer::Yes};
        compareWith(*w, path);
        QCOMPARE(prompts_.prompts[1].title, ForeignImageQuestion().title);
        QCOMPARE(w->panel(1)->text(), QStringLiteral("Compare: 1 Byte Differs from foreign.mot"));
        QCOMPARE(markedAddresses(*w), QList<int>{0x825});
        // In decimal mode the archive byte shows as 25. With TINT's shift of 2, 25 gives the
        // listed 6, against the 4 from the set's 0x10.
        QCOMPARE(cellData(*w, 0x825, Qt::ToolTipRole).toString(), QStringLiteral("Archive: 25"));
        QCOMPARE(w->dataEditorPage()->compareLabel()->text(),
                 QStringLiteral("Marked: 1 byte differs from foreign.mot (the one address it "
                                "holds)"));
        QCOMPARE(listed(*w), QStringList{"Global TINT (Main Tint): Set 4, Archive 6"});
    }

    // A long archive name: the summary under the grid ends in an ellipsis where its fixed
    // width ends, and the whole text is its tooltip and accessible name.
    void compareSummaryOfALongNameIsElided() {
        EepImage device;
        device.fill(0x01);
        set_->device(0).memory() = device;
        EepImage archive = device;
        archive[0x40] = 0x02;
        const QString name = QStringLiteral("2026-12-17 customer Hinterhuber, 55 inch set from "
                                            "the shop window, before the panel swap.mot");
        auto w = makeWindow();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // NoWarn and tab 5 show the Data Editor, so the label is laid out and visible when the
        // compare fills it.
        w->state().shell.dataWarn = "NoWarn";
        w->tabs()->setCurrentIndex(5);
        compareWith(*w, imageArchive(name, archive));
        QLabel* label = w->dataEditorPage()->compareLabel();
        const QString whole = QStringLiteral("Marked: 1 byte differs from ") + name;
        QCOMPARE(label->text(), whole);
        QCOMPARE(label->toolTip(), whole);
        QCOMPARE(label->accessibleName(), whole);
        QVERIFY(label->isVisible());

        // What is painted is the elided line, as a plain label shows that text.
        const QString shown =
            label->fontMetrics().elidedText(whole, Qt::ElideRight, label->contentsRect().width());
        QVERIFY(shown.endsWith(QChar(0x2026)));
        QVERIFY(shown.startsWith(QStringLiteral("Marked: 1 byte differs from 2026-12-17")));
        QLabel plain(shown);
        plain.setFont(label->font());
        plain.setPalette(label->palette());
        plain.setTextFormat(Qt::PlainText);
        plain.resize(label->size());
        // Both images are converted to RGB32, so only the pixels are compared.
        QCOMPARE(label->grab().toImage().convertToFormat(QImage::Format_RGB32),
                 plain.grab().toImage().convertToFormat(QImage::Format_RGB32));
    }

    // A silent or failing set: the usual message (the bus check's, the read's), and the
    // buffer, the grid with its pending edit and the marks of the last comparison as they were.
    void compareWithAFailingSet_data() {
        QTest::addColumn<QString>("faults");
        QTest::addColumn<QString>("message");
        QTest::newRow("no primary EEPROM")
            << "no-primary"
            << "There is an I2C bus or\r\nInterface Hardware Problem";
        QTest::newRow("silent during the read")
            << "silent-after=300"
            << "The EEProm did not answer while reading address 0.\r\nThe operation was stopped; "
               "nothing in the memory buffer was changed.";
    }
    void compareWithAFailingSet() {
        QFETCH(QString, faults);
        QFETCH(QString, message);
        EepImage device;
        device.fill(0x11);
        set_->device(0).memory() = device;
        EepImage archive = device;
        archive[0x20] = 0x22;
        const QString path = imageArchive("archive.mot", archive);
        auto w = makeWindow();
        MainState& s = w->state();
        compareWith(*w, path);
        QCOMPARE(markedAddresses(*w), QList<int>{0x20});
        // Row 0, column 2 is address 1, so one pending edit sits beside the mark at 0x20.
        typeIntoCell(*w, 0, 2, "99");
        QCOMPARE(s.editor.pendingCount, 1);

        // The set now holds other bytes, so a read that got partway through would change the
        // buffer.
        set_->device(0).memory().fill(0x33);
        applyFaults(faults);
        const EepImage buffer = s.buffer.memory;
        const std::vector<QString> cells = s.editor.cells;
        const QString crc = w->panel(2)->text();
        prompts_.prompts.clear();
        // Both No answers keep the grid's change out of the buffer.
        prompts_.messageAnswers = {MsgAnswer::No, MsgAnswer::No}; // keep the grid's change
        compareWith(*w, path);
        QCOMPARE(prompts_.prompts.size(), size_t{4}); // the two questions, the dialog, the box
        QCOMPARE(prompts_.last().text, message);
        QCOMPARE(s.buffer.memory, buffer);
        QVERIFY(s.editor.cells == cells);
        QCOMPARE(s.editor.pendingCount, 1);
        QVERIFY(s.editor.gridChangedFlag);
        QCOMPARE(w->panel(2)->text(), crc);
        // The failed compare keeps the earlier marks and label rather than clearing them.
        QCOMPARE(markedAddresses(*w), QList<int>{0x20});
        QCOMPARE(w->dataEditorPage()->compareLabel()->text(),
                 QStringLiteral("Marked: 1 byte differs from archive.mot"));
    }

    // A file Load EEP Image refuses is refused, before the set is read, with Load's boxes
    // worded for the compare: none of them speaks of a load.
    void compareRefusesWhatLoadRefuses_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("status");
        const QByteArray end = kEndRecord.toLatin1() + "\r\n";
        // Refused outright: not S-records, a settings header, a bad checksum; the foreign header
        // answered No and a missing end record end as cancelled.
        QTest::newRow("not S-records") << QByteArray("Hello\r\n") << "EEProm Compare Failed";
        QTest::newRow("settings header") << "S0xxSettings\r\n" + end << "EEProm Compare Failed";
        QTest::newRow("wrong checksum")
            << kImageHeaderRecord.toLatin1() + "\r\nS104082519B6\r\n" + end
            << "EEProm Compare Failed";
        QTest::newRow("foreign header, No")
            << "S0030000FC\r\nS104082519B5\r\n" + end << "EEProm Compare Cancelled";
        QTest::newRow("no end record") << kImageHeaderRecord.toLatin1() + "\r\n"
                                       << "EEProm Compare Cancelled";
    }
    void compareRefusesWhatLoadRefuses() {
        QFETCH(QByteArray, content);
        QFETCH(QString, status);
        const QString path = writeFile("refused.mot", content);
        set_->device(0).memory().fill(0x44);
        auto w = makeWindow();
        // The refusal comes before the set is read, so the buffer stays, eepReadFlag stays off and
        // no CRC appears.
        const EepImage buffer = w->state().buffer.memory;
        prompts_.messageAnswers = {MsgAnswer::No}; // the foreign file is not taken
        compareWith(*w, path);
        QCOMPARE(w->panel(1)->text(), status);
        QCOMPARE(w->state().buffer.memory, buffer);
        QVERIFY(!w->state().buffer.eepReadFlag);
        QCOMPARE(w->state().status.crcPanel, QString());
        std::vector<RecordedPrompt> compared = prompts_.prompts;
        // The first prompt is the compare's file dialog; the others are compared one for one with
        // Load's boxes.
        compared.erase(compared.begin()); // the file dialog

        prompts_.prompts.clear();
        prompts_.messageAnswers = {MsgAnswer::No};
        LoadEepImageFile(w->state(), *w, path);
        QCOMPARE(compared.size(), prompts_.prompts.size());
        for (size_t i = 0; i < compared.size(); ++i) {
            QCOMPARE(compared[i].title, prompts_.prompts[i].title);
            QVERIFY2(!compared[i].text.contains("load", Qt::CaseInsensitive),
                     qPrintable(compared[i].text));
            // Each box says what was not done, or asks, in the compare's words.
            QString asLoad = compared[i].text;
            // The three swaps turn the compare's wording into Load's. After them the texts must
            // match exactly, so these phrases are the only wording allowed to differ.
            asLoad.replace("The EEProm was not compared.", "An EEProm image was not loaded.")
                .replace("EEProm compare has been aborted.", "EEProm image load has been aborted.")
                .replace("compare with it anyway", "load it anyway");
            QCOMPARE(asLoad, prompts_.prompts[i].text);
            QCOMPARE(compared[i].icon, prompts_.prompts[i].icon);
        }
    }

    // Changes in the grid not yet in the buffer: the compare asks what Read Entire EEP asks
    // (when its menu opens) and, either way, leaves the grid, the queue and the buffer as Read
    // Entire EEP leaves them.
    void compareGuardsGridChangesAsReadDoes_data() {
        QTest::addColumn<int>("merge"); // the answer to the question
        QTest::newRow("merged") << int(MsgAnswer::Yes);
        QTest::newRow("kept") << int(MsgAnswer::No);
    }
    void compareGuardsGridChangesAsReadDoes() {
        QFETCH(int, merge);
        struct Outcome {
            std::vector<RecordedPrompt> questions;
            EepImage buffer;
            std::vector<QString> cells;
            int pending;
            bool gridChanged;
        };
        // Runs one of the two commands after a fresh init on the same setup: an edit at row 1,
        // column 1 (address 16), then the answer under test followed by No.
        const auto run = [&](bool compare) {
            init();
            set_->device(0).memory().fill(0x66);
            auto w = makeWindow();
            MainState& s = w->state();
            typeIntoCell(*w, 1, 1, "7");
            prompts_.prompts.clear();
            prompts_.messageAnswers = {MsgAnswer(merge), MsgAnswer::No};
            EepImage archive;
            archive.fill(0x66);
            if (compare) {
                compareWith(*w, imageArchive("guard.mot", archive));
            } else {
                emit w->eepMenu()->aboutToShow();
                w->action("mnuEEPRead")->trigger();
            }
            // Keeps the buffer, cells, pending count and flag, and only the message boxes, since
            // the compare also shows a file dialog the read does not.
            Outcome o{{},
                      s.buffer.memory,
                      s.editor.cells,
                      s.editor.pendingCount,
                      s.editor.gridChangedFlag};
            for (const RecordedPrompt& p : prompts_.prompts)
                if (p.kind == RecordedPrompt::Message)
                    o.questions.push_back(p);
            return o;
        };
        const Outcome read = run(false);
        // Each run's window is gone by now; only the copied outcomes are compared.
        const Outcome compared = run(true);
        QVERIFY(!read.questions.empty());
        QCOMPARE(compared.questions.size(), read.questions.size());
        for (size_t i = 0; i < read.questions.size(); ++i)
            QCOMPARE(compared.questions[i].text, read.questions[i].text);
        QCOMPARE(compared.buffer, read.buffer);
        QVERIFY(compared.cells == read.cells);
        QCOMPARE(compared.pending, read.pending);
        QCOMPARE(compared.gridChanged, read.gridChanged);
    }

    // The chip chosen under Options, Chip on a set holding it: Read Entire EEP shows its bytes in
    // the grid and their CRC, an edit of its last byte is written there and nowhere else, and
    // the settings (and the secondary EEPROM of a chip that has none) are off.
    void everyChipInTheWindow_data() {
        QTest::addColumn<QString>("chip");
        for (const char* chip : {"24C02", "24C16", "24C64", "24C256", "24C1024"})
            QTest::newRow(chip) << QString::fromLatin1(chip);
    }
    void everyChipInTheWindow() {
        QFETCH(QString, chip);
        const ChipInfo& info = *FindChip(chip.toStdString());
        const int size = info.size;
        applyFaults("chip=" + chip.toLower());
        // a * 7 repeats every 256 addresses, because 7 * 256 is a multiple of 256. The (a >> 8) *
        // 13 and (a >> 16) * 101 terms make bytes 256 or 65536 apart differ, by 13 and by 101, so
        // a read from the wrong block of the chip cannot match.
        std::vector<uint8_t> bytes(size_t(portio::sim::Eeprom::kStorageSize));
        for (size_t a = 0; a < bytes.size(); ++a)
            bytes[a] = uint8_t(a * 7 + (a >> 8) * 13 + (a >> 16) * 101 + 3);
        set_->device(0).setContents(bytes);
        auto w = makeWindow();
        // Backups go into the test's folder.
        w->state().backup.folder = dir_->filePath("backups");
        QAction* item = w->action(qPrintable("mnuChip" + chip));
        item->trigger();
        QVERIFY(item->isChecked());
        QCOMPARE(w->state().link.chip, &info);
        // The default 24C64 adds nothing to the title; any other chip is named there.
        QCOMPARE(w->windowTitle(), chip == "24C64" ? QStringLiteral(" Vexa-Tun 2 (simulated set)")
                                                   : " Vexa-Tun 2 - " + chip + " (simulated set)");

        emit w->eepMenu()->aboutToShow();
        w->action("mnuEEPRead")->trigger();
        // The expected buffer is the chip's size taken from the start of the set's contents.
        EepImage image(size);
        std::copy_n(bytes.begin(), size, image.begin());
        QCOMPARE(w->state().buffer.memory, image);
        QCOMPARE(w->panel(2)->text(), BufferCrcText(image));
        const QAbstractItemModel* model = w->dataEditorPage()->grid()->model();
        QCOMPARE(model->rowCount(), size / 16);
        // The last row's address column shows size - 16.
        QCOMPARE(model->data(model->index(size / 16 - 1, 0)).toString(),
                 QString::number(size - 16));
        QCOMPARE(cellData(*w, size - 1, Qt::DisplayRole).toString(),
                 QString::number(image[size_t(size - 1)]));

        // XOR 0xFF flips every bit, so the new value surely differs from the old one.
        const uint8_t value = uint8_t(image[size_t(size - 1)] ^ 0xFF);
        // Row size / 16 - 1, column 16 is the chip's last byte.
        typeIntoCell(*w, size / 16 - 1, 16, QString::number(value));
        QCOMPARE(w->state().editor.pendingCount, 1);
        w->button("cmdWriteData")->click();
        QCOMPARE(w->state().editor.pendingCount, 0);
        QCOMPARE(w->panel(1)->text(),
                 QStringLiteral("EEP Verified OK; New Data Written to EEProm"));
        bytes[size_t(size - 1)] = value;
        const std::vector<uint8_t> after = set_->device(0).contents(); // at least the chip's
        QVERIFY(after.size() >= size_t(size));
        // Every byte matches the fill except the edited last one, so nothing else was written.
        QVERIFY(std::equal(after.begin(), after.end(), bytes.begin()));

        // Only the 24C64 has the settings layout. For any other chip, the five settings tabs, the
        // settings buttons and the settings load and save items are off, each with the same
        // reason.
        const bool settings = chip == "24C64";
        const QString none = settings ? QString()
                                      : "The picture settings exist in the 24C64's layout only; "
                                        "the " +
                                            chip + " has none.";
        for (int tab = 0; tab < 5; ++tab) {
            QCOMPARE(w->settingsPages()->pageShell(tab)->isEnabled(), settings);
            QCOMPARE(w->tabs()->tabToolTip(tab), none);
        }
        for (const char* name : {"cmdReadSettings", "cmdMergeSettings", "cmdWriteSettings"})
            QCOMPARE(w->button(name)->isEnabled(), settings);
        QCOMPARE(w->button("cmdReadSettings")->toolTip(),
                 settings ? QStringLiteral(" Read settings values from the EEP ") : none);
        for (const char* name : {"mnuFileLoadValues", "mnuFileSaveValues"})
            QCOMPARE(w->action(name)->isEnabled(), settings);
        // No byte of another chip's image is taken for a setting.
        QCOMPARE(w->state().settings.values[0].text.isEmpty(), !settings);
        // Selecting the secondary is offered only to chips that take no select bits as address
        // bits.
        QCOMPARE(w->action("mnuEEPSelSec")->isEnabled(), info.selectAddressBits == 0);
    }

    // Another chip empties the buffer: an unarchived read is dropped only when the user agrees,
    // and pending writes are settled first; No or Cancel keep everything as it was.
    void chipChangeAsksBeforeDropping() {
        // A read first, so the buffer holds an unarchived read, which the chip question guards.
        set_->device(0).memory().fill(0x5A);
        auto w = makeWindow();
        MainState& s = w->state();
        emit w->eepMenu()->aboutToShow();
        w->action("mnuEEPRead")->trigger();
        const EepImage read = s.buffer.memory;
        const QString crc = w->panel(2)->text();

        prompts_.prompts.clear();
        // No keeps the 24C64 and its check, the buffer and the read flag, and the status says so;
        // the question's default is its second button.
        prompts_.messageAnswers = {MsgAnswer::No};
        w->action("mnuChip24C02")->trigger();
        QCOMPARE(prompts_.titles(), QStringList{"W A R N I N G"});
        QCOMPARE(prompts_.last().text,
                 QStringLiteral("The memory buffer holds an EEProm read that was not archived,\r\n"
                                "or changes that were not saved.\r\n\r\n"
                                "Choosing the 24C02 empties the memory buffer, the Data Grid\r\n"
                                "and the settings values.\r\n\r\n"
                                "Discard them and choose the 24C02?"));
        QCOMPARE(prompts_.last().defaultButton, MsgDefault::Second);
        QCOMPARE(s.link.chip, &kDefaultChip);
        QVERIFY(w->action("mnuChip24C64")->isChecked());
        QVERIFY(!w->action("mnuChip24C02")->isChecked());
        QCOMPARE(s.buffer.memory, read);
        QVERIFY(s.buffer.eepReadFlag);
        QCOMPARE(w->panel(1)->text(), QStringLiteral("Chip Not Changed - 24C64 Still Selected"));

        typeIntoCell(*w, 1, 2, "7");
        QCOMPARE(s.editor.pendingCount, 1);
        const std::vector<QString> cells = s.editor.cells;
        prompts_.prompts.clear();
        // Yes agrees to drop the read, then Cancel on the pending writes question keeps the old
        // chip, the edit and the buffer.
        prompts_.messageAnswers = {MsgAnswer::Yes, MsgAnswer::Cancel};
        w->action("mnuChip24C02")->trigger();
        QCOMPARE(prompts_.titles(), (QStringList{"W A R N I N G", "Write Changes?"}));
        QCOMPARE(prompts_.last().text,
                 QStringLiteral("There are pending EEP changes for the Primary EEProm.\r\n\r\n"
                                "Click <Yes> to write the EEP changes to the Primary EEProm "
                                "now,\r\nclick <No> to discard them,\r\nor click <Cancel> to "
                                "keep the 24C64 as the chip."));
        QCOMPARE(s.link.chip, &kDefaultChip);
        QCOMPARE(s.editor.pendingCount, 1);
        QCOMPARE(s.editor.cells, cells);
        QCOMPARE(s.buffer.memory, read);

        // Yes, then No: the pending edit is discarded and the 24C02 chosen. The buffer becomes
        // EepImage(256), the grid 256 / 16 = 16 rows, and the CRC panel empties.
        prompts_.messageAnswers = {MsgAnswer::Yes, MsgAnswer::No};
        w->action("mnuChip24C02")->trigger();
        QCOMPARE(s.link.chip, FindChip("24C02"));
        QVERIFY(w->action("mnuChip24C02")->isChecked());
        QCOMPARE(s.buffer.memory, EepImage(256));
        QVERIFY(!s.buffer.eepReadFlag && !s.editor.gridChangedFlag);
        QCOMPARE(s.editor.pendingCount, 0);
        QCOMPARE(w->dataEditorPage()->grid()->model()->rowCount(), 16);
        QCOMPARE(w->panel(2)->text(), QString());
        QVERIFY(w->panel(2)->text() != crc);
        QCOMPARE(w->panel(1)->text(), QStringLiteral("Chip Changed to the 24C02"));
        // The set still holds only 0x5A, so discarding wrote nothing.
        QVERIFY(std::all_of(set_->device(0).memory().begin(), set_->device(0).memory().end(),
                            [](uint8_t b) { return b == 0x5A; })); // nothing was written
    }

    // The configuration store keeps the choice; VEXATUN_CHIP chooses for the run only; a name
    // that is no chip falls back (stored: quietly to the 24C64; VEXATUN_CHIP: with a box).
    void chipStoredAndFromTheEnvironment() {
        {
            auto w = makeWindow();
            w->action("mnuChip24C256")->trigger();
            w->close();
        }
        QCOMPARE(Stored(kProgPort, "Chip"), QStringLiteral("24C256"));
        QCOMPARE(makeWindow()->state().link.chip, FindChip("24C256"));

        // A stored name that is no chip falls back to the default without a prompt.
        Store(kProgPort, "Chip", "24C65");
        prompts_.prompts.clear();
        QCOMPARE(makeWindow()->state().link.chip, &kDefaultChip);
        QVERIFY(prompts_.prompts.empty());

        Store(kProgPort, "Chip", "24C02");
        // The lower case name still finds the 24C1024. The title says where the choice came from,
        // the menu check does not follow it, and closing leaves the stored chip alone.
        qputenv("VEXATUN_CHIP", "24c1024");
        auto fromEnvironment = makeWindow();
        QCOMPARE(fromEnvironment->state().link.chip, FindChip("24C1024"));
        QCOMPARE(fromEnvironment->windowTitle(),
                 QStringLiteral(" Vexa-Tun 2 - 24C1024 (VEXATUN_CHIP) (simulated set)"));
        QVERIFY(!fromEnvironment->action("mnuChip24C02")->isChecked());
        fromEnvironment->close();
        QCOMPARE(Stored(kProgPort, "Chip"), QStringLiteral("24C02"));

        qputenv("VEXATUN_CHIP", "24c65");
        prompts_.prompts.clear();
        auto wrong = makeWindow();
        // Unset at once, so no later window or test sees it. The stored 24C02 is used, and the
        // error box says so.
        qunsetenv("VEXATUN_CHIP");
        QCOMPARE(wrong->state().link.chip, FindChip("24C02"));
        QCOMPARE(prompts_.titles(), QStringList{"E R R O R"});
        QCOMPARE(prompts_.last().text,
                 QStringLiteral("VEXATUN_CHIP names no chip: \"24c65\".\r\nThe chips are 24C01, "
                                "24C02, 24C04, 24C08, 24C16, 24C32, 24C64, 24C128, 24C256, "
                                "24C512, 24C1024.\r\n\r\nVexa-Tun works with the 24C02, as chosen "
                                "under Options, Chip."));
    }

    // A chip that takes the select bits as address bits has no secondary EEPROM: choosing it
    // makes the primary the target, and the secondary and the settings are refused with why.
    void selectBitChipRefusesSecondaryAndSettings() {
        auto w = makeWindow();
        MainState& s = w->state();
        prompts_.messageAnswers = {MsgAnswer::Ok};
        // Ok answers the secondary EEPROM's warning.
        w->action("mnuEEPSelSec")->trigger();
        QCOMPARE(s.link.target, TargetDevice::Secondary);
        // Choosing the 24C16 moves the target back to the primary and disables the secondary item,
        // with the reason as its tooltip.
        w->action("mnuChip24C16")->trigger();
        QCOMPARE(s.link.target, TargetDevice::Primary);
        QCOMPARE(w->panel(3)->text(), QStringLiteral("Pri"));
        QCOMPARE(w->panel(1)->text(), QStringLiteral("Chip Changed to the 24C16; Primary EEProm "
                                                     "Selected as Target Device (it has no "
                                                     "secondary address)"));
        const QString why = QStringLiteral(
            "The 24C16 has no secondary EEProm address: it takes the control byte's select bits "
            "as address bits and answers at 8 addresses itself.");
        QVERIFY(!w->action("mnuEEPSelSec")->isEnabled());
        QCOMPARE(w->action("mnuEEPSelSec")->toolTip(), why);

        // The routine refuses too, whatever reaches it.
        prompts_.prompts.clear();
        // Called directly, past the disabled menu item.
        SelectEeprom(s, *w, TargetDevice::Secondary);
        QCOMPARE(prompts_.titles(), QStringList{"I N F O"});
        QCOMPARE(prompts_.last().text, why + "\r\n\r\nThe Primary EEProm stays the target device.");
        QCOMPARE(s.link.target, TargetDevice::Primary);
        QCOMPARE(w->panel(1)->text(),
                 QStringLiteral("Target EEProm Not Changed - Primary EEP Still Selected"));

        const auto before = set_->now(); // each port access takes simulated time
        prompts_.prompts.clear();
        ReadSettingsFromEep(s, *w);
        QCOMPARE(prompts_.titles(), QStringList{"I N F O"});
        QCOMPARE(prompts_.last().text,
                 QStringLiteral("The picture settings exist in the 24C64's layout only; the "
                                "24C16 has none.\r\nUse the Data Editor to view and change its "
                                "bytes."));
        // The clock has not moved, so the refusal came before any port access.
        QCOMPARE(set_->now(), before);
    }

    void selectEepromFromTheMenu() {
        auto w = makeWindow();
        prompts_.messageAnswers = {MsgAnswer::Ok};
        w->action("mnuEEPSelSec")->trigger();
        QCOMPARE(w->panel(3)->text(), QStringLiteral("Sec"));
        QVERIFY(w->action("mnuEEPSelSec")->isChecked());
        QVERIFY(!w->action("mnuEEPSelPri")->isChecked());
        w->action("mnuEEPSelPri")->trigger();
        QCOMPARE(w->panel(3)->text(), QStringLiteral("Pri"));
        QVERIFY(w->action("mnuEEPSelPri")->isChecked());
        QVERIFY(!w->action("mnuEEPSelSec")->isChecked());
    }

    void fileFilters_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("qt");
        QTest::newRow("archives") << kArchiveFilter
                                  << "Motorola S-Record Archive (*.mot);;All Files (*.*)";
        // A description and its patterns are joined by '|', with ';' between patterns. A bare
        // description gets its patterns appended in parentheses with the semicolons turned into
        // spaces, one already holding them keeps its own text, and a last description with no
        // pattern is dropped.
        QTest::newRow("bare description") << "Text|*.txt;*.log"
                                          << "Text (*.txt *.log)";
        QTest::newRow("odd count") << "A (*.a)|*.a|B"
                                   << "A (*.a)";
    }
    void fileFilters() {
        QFETCH(QString, filter);
        QFETCH(QString, qt);
        QCOMPARE(QtFileFilter(filter), qt);
    }

    void qtMessageBoxes_data() {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("icon");
        QTest::addColumn<int>("defaultButton");
        QTest::addColumn<int>("expectedButtons");
        QTest::addColumn<int>("expectedIcon");
        QTest::addColumn<int>("expectedDefault");
        QTest::newRow("ok, critical")
            << int(MsgButtons::Ok) << int(MsgIcon::Critical) << int(MsgDefault::First)
            << int(QMessageBox::Ok) << int(QMessageBox::Critical) << int(QMessageBox::Ok);
        QTest::newRow("yes/no, question")
            << int(MsgButtons::YesNo) << int(MsgIcon::Question) << int(MsgDefault::First)
            << int(QMessageBox::Yes | QMessageBox::No) << int(QMessageBox::Question)
            << int(QMessageBox::Yes);
        QTest::newRow("yes/no/cancel, question")
            << int(MsgButtons::YesNoCancel) << int(MsgIcon::Question) << int(MsgDefault::First)
            << int(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)
            << int(QMessageBox::Question) << int(QMessageBox::Yes);
        QTest::newRow("ok/cancel, exclamation, cancel default")
            << int(MsgButtons::OkCancel) << int(MsgIcon::Exclamation) << int(MsgDefault::Second)
            << int(QMessageBox::Ok | QMessageBox::Cancel) << int(QMessageBox::Warning)
            << int(QMessageBox::Cancel);
        QTest::newRow("ok, information")
            << int(MsgButtons::Ok) << int(MsgIcon::Information) << int(MsgDefault::First)
            << int(QMessageBox::Ok) << int(QMessageBox::Information) << int(QMessageBox::Ok);
    }
    void qtMessageBoxes() {
        QFETCH(int, buttons);
        QFETCH(int, icon);
        QFETCH(int, defaultButton);
        QFETCH(int, expectedButtons);
        QFETCH(int, expectedIcon);
        QFETCH(int, expectedDefault);
        QWidget parent;
        QtPrompts prompts(&parent);
        QString title, text;
        int shownButtons = 0, shownIcon = -1, shownDefault = 0;
        // Runs inside the box's modal loop: it records what the box shows, then clicks its default
        // button, so the answer returned is the default's.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            title = box->windowTitle();
            text = box->text();
            shownButtons = int(box->standardButtons());
            shownIcon = int(box->icon());
            shownDefault =
                box->defaultButton() ? int(box->standardButton(box->defaultButton())) : 0;
            box->defaultButton()->click();
        });
        const MsgAnswer answer =
            prompts.message("W A R N I N G", "line one\r\nline two\r\n\r\nlast",
                            MsgButtons(buttons), MsgIcon(icon), MsgDefault(defaultButton));
        QCOMPARE(title, QStringLiteral("W A R N I N G"));
        // The CR LF pairs are shown as plain LF.
        QCOMPARE(text, QStringLiteral("line one\nline two\n\nlast"));
        QCOMPARE(shownButtons, expectedButtons);
        QCOMPARE(shownIcon, expectedIcon);
        QCOMPARE(shownDefault, expectedDefault);
        // A Cancel default answers Cancel, a Yes default answers Yes, and any other answers Ok.
        const MsgAnswer expectedAnswer = expectedDefault == QMessageBox::Cancel ? MsgAnswer::Cancel
                                         : expectedDefault == QMessageBox::Yes  ? MsgAnswer::Yes
                                                                                : MsgAnswer::Ok;
        QCOMPARE(answer, expectedAnswer);
    }

    void qtInputBox() {
        QWidget parent;
        QtPrompts prompts(&parent);
        QString title, label, proposed;
        // Inside the input dialog's loop: records its title, label and proposed text, then puts 17
        // in and accepts.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            QVERIFY(box);
            title = box->windowTitle();
            label = box->labelText();
            proposed = box->textValue();
            box->setTextValue("17");
            box->accept();
        });
        const auto answer = prompts.input("F I L L   E N T I R E   E E P",
                                          "Enter DECIMAL value for EEP fill...", "255");
        QCOMPARE(title, QStringLiteral("F I L L   E N T I R E   E E P"));
        QCOMPARE(label, QStringLiteral("Enter DECIMAL value for EEP fill..."));
        QCOMPARE(proposed, QStringLiteral("255"));
        QCOMPARE(answer, std::optional<QString>("17"));
        // A dialog closed without accepting answers nothing: the optional is empty.
        QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
        QCOMPARE(prompts.input("T", "P", "x"), std::optional<QString>());
    }
};

QTEST_MAIN(TestShell)
#include "tst_shell.moc"
