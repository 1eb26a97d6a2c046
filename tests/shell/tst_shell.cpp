#include "archive/archivefile.h"
#include "config/registry.h"
#include "gui/auxwindows.h"
#include "gui/dataeditor.h"
#include "gui/formmain.h"
#include "gui/qtprompts.h"
#include "gui/settingspages.h"
#include "link/linedriver.h"
#include "portio/sim/simset.h"
#include "shell/settingscommands.h"
#include "shell/shellcommands.h"
#include "shell/status.h"
#include "support/fakehost.h"
#include "support/simfixture.h"

#include <QAction>
#include <QFile>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <chrono>

using namespace std::chrono_literals;

namespace {

QString Stored(const QString& path, const char* name) {
    return ReadConfigText(ConfigRoot::LocalMachine, path, QString::fromLatin1(name));
}

void Store(const QString& path, const char* name, const QString& text) {
    WriteConfigText(ConfigRoot::LocalMachine, path, QString::fromLatin1(name), text);
}

// A menu written out: items by text, "-" for a separator, "(hidden)" before hidden ones,
// "[x]" before checked ones, submenus as "text > { ... }".
QString Dump(const QMenu* menu) {
    QStringList items;
    for (QAction* a : menu->actions()) {
        QString item = a->isSeparator() ? QStringLiteral("-") : a->text();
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
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace

class TestShell : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> dir_;
    FakePrompts prompts_;
    portio::sim::SimSet* set_ = nullptr;

    void useSim(portio::Selection selection) { set_ = &InstallFreshSim(10us, selection); }

    std::unique_ptr<formMain> makeWindow() {
        auto w = std::make_unique<formMain>(&prompts_);
        prompts_.state = &w->state();
        return w;
    }

    // A window started on a configured store holding this position.
    std::unique_ptr<formMain> windowAtStoredPosition(const QString& top, const QString& left) {
        makeWindow(); // the first run creates the store
        Store(kStartup, "MainTop", top);
        Store(kStartup, "MainLeft", left);
        return makeWindow();
    }

private slots:
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        SetConfigStoreDir(dir_->path());
        prompts_ = FakePrompts();
        portio::Selection asked;
        asked.requested = "sim";
        useSim(asked);
    }
    void cleanup() {
        SetConfigStoreDir(QString());
        portio::SetBackend(nullptr);
    }

    void startupShowsTheWholeWindow() {
        auto w = makeWindow();
        QVERIFY(w->startedUp());
        QVERIFY(prompts_.prompts.empty());
        QCOMPARE(w->windowTitle(), QStringLiteral(" Vexa-Tun 2 (simulated set)"));
        QCOMPARE(w->width(), 487);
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

    void menusHoldEveryItem() {
        auto w = makeWindow();
        QStringList menus;
        for (QAction* a : w->menuBar()->actions())
            menus << a->text();
        QCOMPARE(menus, (QStringList{"Archive &File", "I2C &Operations", "Options", "&Help"}));
        QCOMPARE(Dump(w->fileMenu()),
                 QStringLiteral("&Load > {EEP &Image, &Settings}, &Save > {EEP &Image, "
                                "&Settings}, &Backups..., -, E&xit"));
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
                                "Bus &Speed > {[x]&Standard (100 kHz), &Fast (400 kHz)}, "
                                "-, I2C Interface &Test, -, DLPortIO Service"));
        QCOMPARE(Dump(w->helpMenu()),
                 QStringLiteral("Help &Topics, -, Release &History, About &Vexa-Tun 2"));

        w->state().shell.osFamily = "Win9x";
        w->refresh(View::Menus);
        QVERIFY(Dump(w->optionsMenu())
                    .endsWith("I2C Interface &Test, (hidden)-, (hidden)DLPortIO Service"));

        w->state().shell.fillItemVisible = true;
        w->refresh(View::Menus);
        QVERIFY(w->action("mnuEEPFill")->isVisible());
    }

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
        QCOMPARE(LinesFor(w->state().link).timing().low, portio::kFastTiming.low);
        w->action("mnuSpeedStd")->trigger();
        QCOMPARE(w->state().link.speed, portio::BusSpeed::Standard);
        QCOMPARE(w->panel(1)->text(), QStringLiteral("Bus Speed Changed to Standard (100 kHz)"));
        QCOMPARE(w->windowTitle(), standardTitle);
        QCOMPARE(LinesFor(w->state().link).timing().low, portio::kStandardTiming.low);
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
        panel->grab(); // paints it
        QCOMPARE(panel->text(), text);
        QCOMPARE(panel->accessibleName(), text);
        const bool fits = panel->fontMetrics().horizontalAdvance(text) <
                          panel->contentsRect().width() - panel->indent();
        QCOMPARE(panel->toolTip(), fits ? QString() : text);
        ShowStatus(w->state(), *w, QStringLiteral("short"), 5);
        panel->grab();
        QCOMPARE(panel->toolTip(), QString());
    }

    // The credits start from the keyboard as they do by a double click on a caption.
    void creditsFromTheKeyboard() {
        auto w = makeWindow();
        QTemporaryDir bin;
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
        QTest::keyClick(w.get(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(started.size(), 2);
        QCOMPARE(started[1], started[0]);
    }

    void unknownModeTextKeepsTheValues() {
        auto w = makeWindow();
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
        QTest::addColumn<QString>("checks"); // Decimal, Hex, LPT1, LPT2, LPT3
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
        w->state().link.portAddress = "999";
        w->action(qPrintable(item))->trigger();
        QCOMPARE(w->state().link.portAddress, address);
        QCOMPARE(w->panel(1)->text(), status);
        QCOMPARE(w->msgTimer()->interval(), 5000);
        for (const char* name : {"mnuLPT1", "mnuLPT2", "mnuLPT3"})
            QCOMPARE(w->action(name)->isChecked(), item == QLatin1String(name));
        // Kept for the next start.
        w->close();
        QCOMPARE(Stored(kProgPort, "PortAddr"), address);
    }

    void tabsSetMessagesAndLayout() {
        auto w = makeWindow();
        w->state().shell.dataWarn = "NoWarn";
        const QStringList messages{"Chroma Settings",  "Edge Enhancement Settings",
                                   "Global Settings",  "Iris Settings",
                                   "Picture Settings", "EEProm Data Editor"};
        for (int tab : {1, 2, 3, 4, 0, 5}) {
            w->tabs()->setCurrentIndex(tab);
            QCOMPARE(w->state().shell.currentTab, tab);
            QCOMPARE(w->panel(1)->text(), messages[tab]);
            QCOMPARE(w->width(), 487); // the Data Editor is off
        }
        w->tabs()->setCurrentIndex(0);
        w->state().editor.editorEnabled = true;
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
        QTest::newRow("lower case") << "showwarn" << false;
        QTest::newRow("empty") << "" << false;
    }
    void editorWarningOnlyForShowWarn() {
        QFETCH(QString, choice);
        QFETCH(bool, shown);
        auto w = makeWindow();
        w->state().shell.dataWarn = choice;
        int dialogs = 0;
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
        SetLayout(w->state(), *w, Layout::Big);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        prompts_.messageAnswers = {MsgAnswer::No, MsgAnswer::No};
        QTest::mouseClick(w->button(qPrintable(button)), Qt::LeftButton);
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
        QString storedAtQuestion;
        prompts_.onPrompt = [&](const RecordedPrompt&) {
            storedAtQuestion = Stored(kProgOpts, "NumMode");
        };
        prompts_.messageAnswers = {MsgAnswer::No, MsgAnswer::Yes};
        const bool closedFirst = w->close();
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
        again->move(again->x() + 1, again->y());
        QVERIFY(again->close());
        QCOMPARE(Stored(kStartup, "MainLeft"), QString::number(again->x() * 15));
        QCOMPARE(Stored(kStartup, "MainTop"), top);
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

    void readFromTheMenuPaintsProgress() {
        auto w = makeWindow();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        portio::sim::SimSet* set = set_;
        set->device(0).memory().fill(0x5A);
        PaintCounter eepPaints, messagePaints;
        w->panel(3)->installEventFilter(&eepPaints);
        w->panel(1)->installEventFilter(&messagePaints);
        emit w->eepMenu()->aboutToShow();
        w->action("mnuEEPRead")->trigger(); // runs to its end without the event loop
        QVERIFY2(eepPaints.paints >= 100, qPrintable(QString::number(eepPaints.paints)));
        QVERIFY(messagePaints.paints >= 2);
        QCOMPARE(w->panel(3)->text(), QStringLiteral("Pri"));
        EepImage image;
        image.fill(0x5A);
        QCOMPARE(w->panel(2)->text(), BufferCrcText(image));
        QCOMPARE(w->panel(1)->text(), QStringLiteral("Primary EEProm Data Read Into Memory"));
        QVERIFY(w->state().buffer.eepReadFlag);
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
        QCOMPARE(text, QStringLiteral("line one\nline two\n\nlast"));
        QCOMPARE(shownButtons, expectedButtons);
        QCOMPARE(shownIcon, expectedIcon);
        QCOMPARE(shownDefault, expectedDefault);
        const MsgAnswer expectedAnswer = expectedDefault == QMessageBox::Cancel ? MsgAnswer::Cancel
                                         : expectedDefault == QMessageBox::Yes  ? MsgAnswer::Yes
                                                                                : MsgAnswer::Ok;
        QCOMPARE(answer, expectedAnswer);
    }

    void qtInputBox() {
        QWidget parent;
        QtPrompts prompts(&parent);
        QString title, label, proposed;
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
        QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
        QCOMPARE(prompts.input("T", "P", "x"), std::optional<QString>());
    }
};

QTEST_MAIN(TestShell)
#include "tst_shell.moc"
