/*
 * Qt Test suite for the program's auxiliary windows and commands: the data-editor warning, the
 * about box, version and option handling of the three built programs, the help and history
 * documents, the credits launcher, the backups window and the driver cut-and-paste window. Before
 * each test, init gives a fresh MainState and a host built over it. The host's platform hooks
 * record URL opens and detached starts into member lists, and a temporary directory serves as the
 * program folder. Dialogs never run modally: host->dialogDriver receives each one, drives it and
 * returns its result, and message boxes are recorded in host->fake.prompts. Process tests start
 * the built binaries with every display variable removed.
 */
#include "config/registry.h"
#include "gui/auxforms.h"
#include "gui/auxwindows.h"
#include "gui/backupswindow.h"
#include "portio/sim/simset.h"
#include "settings/demoimage.h"
#include "shell/backup.h"
#include "shell/configuration.h"
#include "shell/shellcommands.h"
#include "support/fakeguihost.h"
#include "support/simfixture.h"
#include "version.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QUrl>
#include <QtTest>

namespace {

// Creates the parent directories first so any nested path works. The default content "x" keeps the
// file non-empty. A failed open makes QVERIFY record a failure and leave only this helper, so the
// calling test goes on but is already failed.
void writeFile(const QString& path, const QByteArray& data = "x") {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

} // namespace

// Qt Test calls init before every private slot and runs the rows of each _data slot one by one.
// The fields below are per-test fixture state that init rebuilds.
class TestAuxWindows : public QObject {
    Q_OBJECT

    MainState state;
    // Keeps a pointer to state. Being declared after state, it is destroyed first, so the pointer
    // never outlives its target.
    std::unique_ptr<FakeGuiHost> host;
    // Replaced in each init, which deletes the previous test's directory along with its contents.
    std::unique_ptr<QTemporaryDir> tmp;
    // Every URL handed to the platform's openUrl hook, in call order.
    QList<QUrl> opened;
    // Every program handed to the startDetached hook, whether or not the hook reports success.
    QStringList started;
    // The value the startDetached hook returns. init resets it to true, so only the credits test
    // can make a start fail.
    bool startSucceeds = true;

    // Valid only after init has created tmp.
    QString dir() const { return tmp->path(); }

private slots:
    // Assigning a new MainState keeps the address the host is given, so the host and the commands
    // share one state. The program folder is <tmp>/bin and is created here, so files written
    // "beside the program" land in the test's own directory.
    void init() {
        state = MainState{};
        host = std::make_unique<FakeGuiHost>(&state);
        tmp = std::make_unique<QTemporaryDir>();
        opened.clear();
        started.clear();
        startSucceeds = true;
        AuxPlatform& p = host->platform();
        p.programFolder = dir() + QStringLiteral("/bin");
        // Records the URL and reports success without starting anything, so tests can check what
        // would have opened.
        p.openUrl = [this](const QUrl& url) {
            opened << url;
            return true;
        };
        p.startDetached = [this](const QString& program) {
            started << program;
            return startSucceeds;
        };
        QDir().mkpath(p.programFolder);
    }

    // ---- formWarning ----

    void warningChoice_data() {
        // before is the stored dataWarn value, tick says whether the box is ticked before
        // accepting, and after is the value expected once the dialog closes.
        QTest::addColumn<QString>("before");
        QTest::addColumn<bool>("tick");
        QTest::addColumn<QString>("after");
        QTest::newRow("ticked") << "ShowWarn" << true << "NoWarn";
        QTest::newRow("left unticked") << "ShowWarn" << false << "ShowWarn";
        // Shows that accepting with the box unticked writes ShowWarn even over a stored NoWarn, so
        // the choice is rewritten on every accept, not only set once.
        QTest::newRow("unticked resets NoWarn") << "NoWarn" << false << "ShowWarn";
    }
    void warningChoice() {
        QFETCH(QString, before);
        QFETCH(bool, tick);
        QFETCH(QString, after);
        state.shell.dataWarn = before;
        auto act = [&](FormWarning& w) {
            QCOMPARE(w.windowTitle(), QStringLiteral("  W A R N I N G"));
            QCOMPARE(w.size(), QSize(351, 155));
            QVERIFY(!w.windowFlags().testFlag(Qt::WindowCloseButtonHint));
            QVERIFY(!w.dontShowAgain()->isChecked()); // unchecked whenever it opens
            QCOMPARE(w.dontShowAgain()->text(), QStringLiteral("Don't Show This Again"));
            QCOMPARE(w.acceptButton()->text(), QStringLiteral("I Accept Full Responsibility"));
            QCOMPARE(w.findChild<ShadowText*>("lblSlogan")->text(),
                     QStringLiteral("In Doubt? Don't Change It!"));
            if (tick)
                w.dontShowAgain()->click();
            w.acceptButton()->click();
        };
        // Runs in place of a modal exec. After acceptButton's click, d.result() holds the accepted
        // code that ShowDataEditorWarning sees. The reference dynamic_cast throws if any other
        // dialog type turns up.
        host->dialogDriver = [&](QDialog& d) {
            act(dynamic_cast<FormWarning&>(d));
            return d.result();
        };
        ShowDataEditorWarning(state, *host);
        // A ticked box must store NoWarn. In every other row the value is ShowWarn afterwards.
        QCOMPARE(state.shell.dataWarn, after);
    }

    // "Don't Show This Again" is kept by the configuration store across a restart.
    void warningChoiceSurvivesARestart() {
        // Points the configuration store into the temporary directory. It is reset at 122, before
        // the final comparison, so a failing check cannot leave it redirected for later tests.
        SetConfigStoreDir(dir() + QStringLiteral("/config"));
        // The directory is empty, so loading yields the defaults, and the first check pins the
        // default to ShowWarn.
        LoadConfiguration(state); // first run: the defaults
        QCOMPARE(state.shell.dataWarn, QStringLiteral("ShowWarn"));
        host->dialogDriver = [&](QDialog& d) {
            dynamic_cast<FormWarning&>(d).dontShowAgain()->click();
            // Accepts directly instead of clicking the button, then returns the dialog's own
            // result.
            d.accept();
            return d.result();
        };
        ShowDataEditorWarning(state, *host);
        SaveConfiguration(state);
        // A fresh MainState, so the loaded value can only have come from the store that
        // SaveConfiguration wrote.
        MainState next;
        LoadConfiguration(next);
        SetConfigStoreDir(QString());
        QCOMPARE(next.shell.dataWarn, QStringLiteral("NoWarn"));
    }

    // close() returns false when the close event is ignored, and Escape, which a QDialog turns
    // into reject, must not hide the form either. Only the accept button closes it.
    void warningClosesOnlyThroughItsButton() {
        FormWarning w;
        w.show();
        QVERIFY(!w.close());
        QVERIFY(w.isVisible());
        QTest::keyClick(&w, Qt::Key_Escape);
        QVERIFY(w.isVisible());
        w.acceptButton()->click();
        QVERIFY(!w.isVisible());
    }

    // ---- formAbout ----

    void aboutShowsTheProgramsVersion() {
        // The expected line is built from the version macros, and 145 checks that the text macro
        // is exactly major.minor.patch.
        const QString expected = QStringLiteral("Beta Version %1.%2.%3")
                                     .arg(VEXATUN_VERSION_MAJOR)
                                     .arg(VEXATUN_VERSION_MINOR)
                                     .arg(VEXATUN_VERSION_PATCH);
        QCOMPARE(AboutVersionLine(), expected);
        QCOMPARE(expected, QStringLiteral("Beta Version ") + QStringLiteral(VEXATUN_VERSION_TEXT));
        // Proves the driver ran at all. Otherwise every check inside act could be skipped and the
        // test would still pass.
        bool shown = false;
        auto act = [&](FormAbout& a) {
            shown = true;
            QCOMPARE(a.versionLine(), expected);
            // The build line names the commit as --version does, and is shown whole.
            const QLabel* build = a.buildLabel();
            QCOMPARE(build->text(), QStringLiteral("Build " VEXATUN_VERSION_FULL));
            QVERIFY(build->isVisibleTo(&a));
            // The rendered width of the build text must fit the label's width, so no part of the
            // commit suffix is clipped.
            QVERIFY2(build->fontMetrics().horizontalAdvance(build->text()) <= build->width(),
                     "the build line is cut off");
            QCOMPARE(a.windowTitle(), QStringLiteral("Vexa-Tun %1").arg(VEXATUN_VERSION_MAJOR));
            QCOMPARE(a.size(), QSize(446, 240));
        };
        host->dialogDriver = [&](QDialog& d) {
            act(dynamic_cast<FormAbout&>(d));
            // The about box's result is not used, so any value will do.
            return 0;
        };
        ShowAbout(state, *host);
        QVERIFY(shown);
    }

    // The plain version, with the commit when built from a checkout.
    void versionTextHasItsForm() {
        // Three dot-separated numbers, optionally followed by +g, at least seven lowercase hex
        // digits and an optional .dirty. For example "1.2.3" and "1.2.3+g0123abc.dirty" match,
        // while "1.2" and "1.2.3+gABCDEF0" do not.
        static const QRegularExpression form(
            QStringLiteral("^\\d+\\.\\d+\\.\\d+(\\+g[0-9a-f]{7,}(\\.dirty)?)?$"));
        const QString full = QStringLiteral(VEXATUN_VERSION_FULL);
        QVERIFY2(form.match(full).hasMatch(), qPrintable(full));
        // The full version must begin with the plain version text that the history document is
        // checked against.
        QVERIFY(full.startsWith(QStringLiteral(VEXATUN_VERSION_TEXT)));
    }

    // Every program answers --version on stdout with no display at all (no platform, no X or
    // Wayland server): an application object made before it would abort the program.
    void programsAnswerVersionWithoutADisplay_data() {
        // The program paths come from build-time macros. name is the program name that must lead
        // the version line.
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("name");
        QTest::newRow("window") << VEXA_WINDOW_BIN << "vexatun";
        QTest::newRow("command line") << VEXA_CLI_BIN << "vexatun-cli";
        QTest::newRow("credits") << VEXA_CREDITS_BIN << "zolbrak";
    }
    void programsAnswerVersionWithoutADisplay() {
        QFETCH(QString, program);
        QFETCH(QString, name);
        // Removing QT_QPA_PLATFORM as well as the display variables leaves Qt nothing to connect
        // to and no offscreen choice, so any GUI initialisation before the version answer would
        // abort.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* var : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            env.remove(QString::fromLatin1(var));
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(program, {QStringLiteral("--version")});
        // Fails if the program cannot start or runs past 30 seconds.
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        // Stderr must be completely empty, which also rules out Qt warnings printed on the way to
        // the answer.
        QCOMPARE(p.readAllStandardError(), QByteArray());
        QCOMPARE(p.exitCode(), 0);
        // Stdout is exactly the name, one space, the full version and a newline, for example
        // "vexatun 1.2.3\n".
        QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()),
                 name + QStringLiteral(" " VEXATUN_VERSION_FULL "\n"));
    }

    // Every program answers -h/--help and -V/--version without a display, and refuses an
    // option or argument nobody takes with exit 2 and its reason, before any window exists
    // (without a display, an application object would abort the program instead).
    void programsAnswerTheirOptionsWithoutADisplay_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("rc");
        QTest::addColumn<QString>("out"); // the first line of stdout; "VERSION": the version line
        QTest::addColumn<QString>("err");
        // One entry per program. The loop below adds four rows for each of them, and the second
        // loop adds four more for the two window programs only.
        const struct {
            const char* row;
            QString program;
            QString name;
        } programs[] = {{"window", VEXA_WINDOW_BIN, "vexatun"},
                        {"command line", VEXA_CLI_BIN, "vexatun-cli"},
                        {"credits", VEXA_CREDITS_BIN, "zolbrak"}};
        for (const auto& p : programs) {
            // The command-line program's usage starts with just "Usage:". The window programs name
            // themselves and mention the Qt options they accept.
            const QString usage = p.name == QLatin1String("vexatun-cli")
                                      ? QStringLiteral("Usage:")
                                      : QStringLiteral("Usage: ") + p.name + " [Qt options]";
            // Row names are prefixed with the program's row label, for example "window: --help".
            const auto row = [&](const char* what) { return QByteArray(p.row) + ": " + what; };
            QTest::newRow(row("--help"))
                << p.program << p.name << QStringList{"--help"} << 0 << usage << QString();
            QTest::newRow(row("-h"))
                << p.program << p.name << QStringList{"-h"} << 0 << usage << QString();
            QTest::newRow(row("-V"))
                << p.program << p.name << QStringList{"-V"} << 0 << "VERSION" << QString();
            // An unknown option exits with 2 and prints one reason line on stderr that ends by
            // pointing at --help.
            QTest::newRow(row("unknown option"))
                << p.program << p.name << QStringList{"--frobnicate"} << 2 << QString()
                << p.name + ": unknown option '--frobnicate' (see --help)";
        }
        // The window programs take Qt's options, but no argument of their own.
        for (const auto& p : {programs[0], programs[2]}) {
            const auto row = [&](const char* what) { return QByteArray(p.row) + ": " + what; };
            // A Qt option together with its value is passed over, so a later --version is still
            // answered with exit 0.
            QTest::newRow(row("Qt option, then --version"))
                << p.program << p.name << QStringList{"-style", "Fusion", "--version"} << 0
                << "VERSION" << QString();
            // -platform as the last argument lacks its value and is refused with exit 2.
            QTest::newRow(row("a value missing"))
                << p.program << p.name << QStringList{"-platform"} << 2 << QString()
                << p.name + ": -platform needs a value (see --help)";
            QTest::newRow(row("an argument"))
                << p.program << p.name << QStringList{"image.mot"} << 2 << QString()
                << p.name + ": unexpected argument 'image.mot' (see --help)";
            // Options are checked left to right, so an unknown option refuses the run before a
            // later --help is honoured.
            QTest::newRow(row("unknown before --help"))
                << p.program << p.name << QStringList{"-x", "--help"} << 2 << QString()
                << p.name + ": unknown option '-x' (see --help)";
        }
    }
    void programsAnswerTheirOptionsWithoutADisplay() {
        QFETCH(QString, program);
        QFETCH(QString, name);
        QFETCH(QStringList, args);
        QFETCH(int, rc);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* var : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            env.remove(QString::fromLatin1(var));
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(program, args);
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        // Both streams are read before any check, so a failing check can print what the program
        // wrote.
        const QString stdoutText = QString::fromUtf8(p.readAllStandardOutput());
        const QString stderrText = QString::fromUtf8(p.readAllStandardError());
        QCOMPARE(p.exitCode(), rc);
        // "VERSION" asks for the exact version line. An empty out asks for empty stdout, except
        // that the command-line program may print there. Any other out must begin stdout.
        if (out == QLatin1String("VERSION"))
            QCOMPARE(stdoutText, name + QStringLiteral(" " VEXATUN_VERSION_FULL "\n"));
        else if (out.isEmpty())
            QVERIFY2(stdoutText.isEmpty() || name == QLatin1String("vexatun-cli"),
                     qPrintable(stdoutText));
        else
            QVERIFY2(stdoutText.startsWith(out), qPrintable(stdoutText));
        // An empty err requires completely empty stderr. Otherwise the reason must be the whole
        // first line of stderr.
        if (err.isEmpty())
            QCOMPARE(stderrText, QString());
        else
            QVERIFY2(stderrText.startsWith(err + "\n"), qPrintable(stderrText));
    }

    // ---- help page, release history ----

    void shippedFiles_data() {
        // Six rows, one for each command and place: beside the program folder, in the installed
        // share location, or absent.
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("where"); // beside, installed, missing
        for (const char* c : {"help", "history"})
            for (const char* w : {"beside", "installed", "missing"})
                QTest::newRow(QByteArray(c) + " " + w) << c << w;
    }
    void shippedFiles() {
        QFETCH(QString, command);
        QFETCH(QString, where);
        const bool help = command == QLatin1String("help");
        const QString name = help ? kHelpFileName : kHistoryFileName;
        // beside is <tmp>/bin/<name>, inside the program folder. installed is
        // <tmp>/share/vexatun/<name>, a sibling of bin under the same prefix.
        const QString beside = dir() + QStringLiteral("/bin/") + name;
        const QString installed = dir() + QStringLiteral("/share/vexatun/") + name;
        // Only one location is written per row. The "missing" rows write nothing.
        if (where == QLatin1String("beside"))
            writeFile(beside);
        else if (where == QLatin1String("installed"))
            writeFile(installed);
        if (help)
            ShowHelpTopics(state, *host);
        else
            ShowReleaseHistory(state, *host);
        // With no copy anywhere, nothing is opened and one error box names the beside path with
        // native separators, its lines joined by \r\n.
        if (where == QLatin1String("missing")) {
            QVERIFY(opened.isEmpty());
            QCOMPARE(host->fake.prompts.size(), size_t(1));
            const RecordedPrompt& p = host->fake.last();
            QCOMPARE(p.title, QStringLiteral("E R R O R"));
            QCOMPARE(p.text, QStringLiteral("The file\r\n%1\r\ncould not be found.")
                                 .arg(QDir::toNativeSeparators(beside)));
            return;
        }
        // A found document gives no prompt and exactly one local-file URL to the copy that exists.
        QVERIFY(host->fake.prompts.empty());
        QCOMPARE(opened.size(), 1);
        QVERIFY(opened.front().isLocalFile());
        QCOMPARE(opened.front().toLocalFile(),
                 where == QLatin1String("beside") ? beside : installed);
    }

    // The documents open through the desktop's opener. Without one the user is told so and
    // given the full path; an opener that fails says it could not start the file.
    void withoutADesktopOpener_data() {
        // openerInstalled false leaves PATH with no xdg-open. True puts there an xdg-open script
        // that exits with status 1.
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("openerInstalled");
        for (const char* c : {"help", "history"})
            for (bool installed : {false, true})
                QTest::newRow(QByteArray(c) + (installed ? " opener fails" : " no opener"))
                    << c << installed;
    }
    void withoutADesktopOpener() {
        QFETCH(QString, command);
        QFETCH(bool, openerInstalled);
        const bool help = command == QLatin1String("help");
        const QString path =
            dir() + QStringLiteral("/bin/") + (help ? kHelpFileName : kHistoryFileName);
        writeFile(path);
        // The program's search path holds only what the row puts there.
        const QString bin = dir() + QStringLiteral("/path");
        QDir().mkpath(bin);
        if (openerInstalled) {
            // Owner read and execute permission make the script runnable from PATH.
            writeFile(bin + QStringLiteral("/xdg-open"), "#!/bin/sh\nexit 1\n");
            QFile(bin + QStringLiteral("/xdg-open"))
                .setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        }
        // PATH is restored at 357, before any check, so a failing comparison cannot leave the
        // process with the narrowed search path.
        const QByteArray oldPath = qgetenv("PATH");
        qputenv("PATH", bin.toLocal8Bit());
        // Makes the first open attempt fail, so the command falls back to looking for an opener on
        // PATH.
        host->platform().openUrl = [this](const QUrl& url) {
            opened << url;
            return false;
        };
        if (help)
            ShowHelpTopics(state, *host);
        else
            ShowReleaseHistory(state, *host);
        qputenv("PATH", oldPath);
        // Exactly one open attempt through the hook and exactly one box, whichever row runs.
        QCOMPARE(opened.size(), 1);
        QCOMPARE(host->fake.prompts.size(), size_t(1));
        const RecordedPrompt& p = host->fake.last();
        const QString shown = QDir::toNativeSeparators(path);
        // With an opener present whose run fails, the box is an error naming the file. With no
        // opener at all, it is an information box giving the path and asking the user to choose a
        // viewer.
        if (openerInstalled) {
            QCOMPARE(p.title, QStringLiteral("E R R O R"));
            QCOMPARE(p.text, QStringLiteral("Could not start\r\n") + shown);
            return;
        }
        QCOMPARE(p.title, QStringLiteral("I N F O"));
        QCOMPARE(p.text, QStringLiteral("There is no program on this computer to open the file") +
                             QStringLiteral("\r\n") + shown + QStringLiteral("\r\n\r\n") +
                             QStringLiteral("Please open it with a viewer of your choice."));
        QCOMPARE(p.icon, MsgIcon::Information);
    }

    // An opener that is there but fails (it exits with an error, as on a desktop without a
    // viewer) gets the box of a missing opener, not silence.
    void failingOpener() {
        // Writes the help page beside the program so the command gets as far as trying to open it.
        const QString path = dir() + QStringLiteral("/bin/") + kHelpFileName;
        writeFile(path);
        const QString bin = dir() + QStringLiteral("/failing-path");
        QDir().mkpath(bin);
        writeFile(bin + QStringLiteral("/xdg-open"), "#!/bin/sh\nexit 4\n");
        QFile(bin + QStringLiteral("/xdg-open"))
            .setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        const QByteArray oldPath = qgetenv("PATH");
        // The failing script's directory comes first so it is found before any system xdg-open.
        // The system directories stay reachable after it.
        qputenv("PATH", (bin + QStringLiteral(":/bin:/usr/bin")).toLocal8Bit());
        // With no openUrl hook, the command must start the opener from PATH itself.
        host->platform().openUrl = nullptr;
        ShowHelpTopics(state, *host);
        qputenv("PATH", oldPath);
        // The box may only appear after the opener process has exited, so this check spins the
        // event loop for up to 10 seconds until exactly one prompt exists.
        QTRY_COMPARE_WITH_TIMEOUT(host->fake.prompts.size(), size_t(1), 10000);
        QCOMPARE(host->fake.last().title, QStringLiteral("I N F O"));
        QVERIFY(host->fake.last().text.startsWith(
            QStringLiteral("There is no program on this computer to open the file")));
    }

    // The shipped documents are copied beside the built program and are real documents.
    void shippedDocumentsAreThere() {
        // The build directory is where the shipped documents are copied, so FindShippedFile must
        // find them beside the program.
        host->platform().programFolder = QStringLiteral(VEXA_BUILD_DIR);
        const QString help = FindShippedFile(host->platform(), kHelpFileName);
        QVERIFY2(!help.isEmpty(), "Vexa-Tun.html is not beside the program");
        QFile page(help);
        QVERIFY(page.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(page.readAll());
        // Each topic string must appear in the help page's HTML, and a failure names the missing
        // topic.
        for (const char* topic :
             {"Easy I2C Interface", "There is I2C Bus Activity", "I2C Interface Hardware Problem",
              "Read Entire EEP", "Write Entire EEP", "Fill Entire EEP", "Select EEPROM",
              "Advanced Setup", "I2C Interface Test", "Write Pending to EEP",
              "Merge Settings with Buffer", "simulated set", "ppdev"})
            QVERIFY2(html.contains(QLatin1String(topic)), topic);
        const QString history = FindShippedFile(host->platform(), kHistoryFileName);
        QVERIFY(!history.isEmpty());
        QFile h(history);
        QVERIFY(h.open(QIODevice::ReadOnly));
        // The release history must have an entry for the version being built.
        QVERIFY(h.readAll().contains("Version " VEXATUN_VERSION_TEXT));
    }

    // ---- zolbrak ----

    void startsTheCreditsBesideTheProgram_data() {
        // file is the state of the credits program beside the program folder: "executable",
        // "plain" (not executable) or "missing". error is the expected start of the error box's
        // text.
        QTest::addColumn<QString>("file"); // executable, plain, missing
        QTest::addColumn<bool>("startOk");
        QTest::addColumn<QString>("error"); // first line of the error box, empty: none
        QTest::newRow("there") << "executable" << true << "";
        QTest::newRow("missing") << "missing" << true << "The file";
        QTest::newRow("not executable") << "plain" << true << "The file";
        QTest::newRow("fails to start") << "executable" << false << "Could not start";
    }
    void startsTheCreditsBesideTheProgram() {
        QFETCH(QString, file);
        QFETCH(bool, startOk);
        QFETCH(QString, error);
        const QString path = dir() + QStringLiteral("/bin/") + kCreditsProgramName;
        if (file != QLatin1String("missing")) {
            writeFile(path);
            // The executable row adds the user execute bit. The plain row leaves only owner read
            // and write, so no execute bit is set.
            if (file == QLatin1String("executable"))
                QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeUser);
            else
                QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        }
        startSucceeds = startOk;
        StartCredits(state, *host);
        // Only an executable file reaches startDetached. A missing or non-executable file is
        // refused before any start is attempted.
        if (file == QLatin1String("executable"))
            QCOMPARE(started, QStringList{path});
        else
            QVERIFY(started.isEmpty());
        if (error.isEmpty()) {
            QVERIFY(host->fake.prompts.empty());
            return;
        }
        // Each failing row gives exactly one error box, whose text begins as expected and names
        // the program's path.
        QCOMPARE(host->fake.prompts.size(), size_t(1));
        QCOMPARE(host->fake.last().title, QStringLiteral("E R R O R"));
        QVERIFY(host->fake.last().text.startsWith(error));
        QVERIFY(host->fake.last().text.contains(QDir::toNativeSeparators(path)));
    }

    // ---- the driver window ----

    // Archive File, Backups: newest first with time, target and CRC32; a chosen backup goes
    // into the buffer or, after the restore's question, back onto the set.
    void backupsWindow() {
        using namespace std::chrono_literals;
        // Installs a simulated set as the port backend, with device 0 holding the demo image. 502
        // removes the backend so later tests do not use it.
        portio::sim::SimSet& sim = InstallFreshSim(50us);
        sim.device(0).memory() = DemoImage();
        ReadyLink(state.link);
        const QString folder = dir() + QStringLiteral("/backups");
        // Each copy flips bits in a different single byte (7 and 9), so each differs from the demo
        // image and from the other.
        EepImage older = DemoImage();
        older[7] ^= 0x5A;
        EepImage newer = DemoImage();
        newer[9] ^= 0x0F;
        const QDateTime t(QDate(2026, 12, 1), QTime(9, 0, 0));
        // older is saved as Primary at t and newer as Secondary five seconds later, so
        // newest-first order puts newer in row 0.
        QVERIFY(SaveBackup(folder, older, TargetDevice::Primary, t).ok);
        QVERIFY(SaveBackup(folder, newer, TargetDevice::Secondary, t.addSecs(5)).ok);
        state.backup.folder = folder;
        QStringList rows;
        RecordedPrompt refused;
        host->dialogDriver = [&](QDialog& d) {
            // Only the backups form reaches this driver, and the cast relies on that.
            auto& f = static_cast<FormBackups&>(d);
            for (int i = 0; i < f.list()->topLevelItemCount(); ++i) {
                const QTreeWidgetItem* item = f.list()->topLevelItem(i);
                // Each row is recorded as its time, target and CRC columns joined by spaces.
                rows << item->text(0) + " " + item->text(1) + " " + item->text(2);
            }
            // The secondary's backup is not restored onto the primary, selected now.
            f.list()->setCurrentItem(f.list()->topLevelItem(0));
            // Row 0 holds the Secondary backup, so its restore must be refused with a box,
            // captured before the next clicks add more boxes.
            QTest::mouseClick(f.restoreButton(), Qt::LeftButton);
            refused = host->fake.last();
            f.list()->setCurrentItem(f.list()->topLevelItem(1)); // the older, primary one
            // Load copies the older backup into the buffer, then Restore writes it onto the set
            // after its confirmation.
            QTest::mouseClick(f.loadButton(), Qt::LeftButton);
            QTest::mouseClick(f.restoreButton(), Qt::LeftButton);
            // The form's return value is not checked by this test.
            return 1;
        };
        ShowBackups(state, *host);
        // The newer row comes first and shows the seconds that separate the two backups.
        QCOMPARE(rows, (QStringList{"2026-12-01 09:00:05 Secondary " + BufferCrcText(newer),
                                    "2026-12-01 09:00:00 Primary " + BufferCrcText(older)}));
        QCOMPARE(refused.title, QStringLiteral("E R R O R"));
        QCOMPARE(refused.text,
                 QStringLiteral("This backup holds the Secondary EEProm; the Primary EEProm is "
                                "selected.\r\nSelect the Secondary EEProm under I2C Operations, "
                                "Select EEPROM, to restore it.\r\nThe EEProm was not restored."));
        // The buffer and the simulated device must both now hold the older image.
        QVERIFY(state.buffer.memory == older);
        QVERIFY(sim.device(0).memory() == older);
        QCOMPARE(host->fake.last().title, QStringLiteral("I N F O"));
        // The device held the demo image and older differs from it in byte 7 only, so the restore
        // reports one page written out of 256.
        QVERIFY(host->fake.last().text.startsWith("1 of 256 pages written"));
        portio::SetBackend(nullptr);
    }

    void driverWindow_data() {
        // portAddress is the link setting, path is the expected device file relative to tmp (empty
        // means no port matched), and advice is text the instruction must contain.
        QTest::addColumn<QString>("portAddress");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("advice");
        // 888 matches parport0's base address and dev/parport0 exists. 632 matches parport1, which
        // has no device file, so ppdev must be loaded. 956 and "x" match no port.
        QTest::newRow("LPT1: device there") << "888"
                                            << "dev/parport0"
                                            << "drives the adapter";
        QTest::newRow("LPT2: ppdev not loaded") << "632"
                                                << "dev/parport1"
                                                << "sudo modprobe ppdev";
        QTest::newRow("LPT3: no such port") << "956"
                                            << ""
                                            << "modprobe parport_pc ppdev";
        QTest::newRow("address not a number") << "x"
                                              << ""
                                              << "modprobe parport_pc ppdev";
    }
    void driverWindow() {
        QFETCH(QString, portAddress);
        QFETCH(QString, path);
        QFETCH(QString, advice);
        const QString proc = dir() + QStringLiteral("/proc");
        // A temporary proc tree: each base-addr file starts with the address compared against the
        // setting. default holds no base address.
        writeFile(proc + QStringLiteral("/parport0/base-addr"), "888\t1912\n");
        writeFile(proc + QStringLiteral("/parport1/base-addr"), "632\t-1\n");
        writeFile(proc + QStringLiteral("/default/timeslice"), "200\n");
        // Only parport0 has a device file, which is what separates the first two rows.
        writeFile(dir() + QStringLiteral("/dev/parport0"));
        // Both roots point into the temporary tree, so the lookup never reads the real system.
        host->platform().parportProcRoot = proc;
        host->platform().devRoot = dir() + QStringLiteral("/dev");
        state.link.portAddress = portAddress;
        const QString expected =
            path.isEmpty() ? QStringLiteral("/dev/parport?") : dir() + QLatin1Char('/') + path;
        bool shown = false;
        auto act = [&](FormCnP& w) {
            shown = true;
            QCOMPARE(w.windowTitle(), QStringLiteral("Cut-N-Paste Window"));
            QLineEdit* box = w.pathBox();
            QCOMPARE(box->text(), expected);
            QVERIFY(box->isReadOnly());
            // The whole path is already selected when the window opens, ready to copy.
            QCOMPARE(box->selectedText(), expected);
            QVERIFY2(w.instruction().contains(advice), qPrintable(w.instruction()));
            // The window is shown so the click reaches the box. The deselect proves the click
            // itself selects the whole path again.
            w.show();
            box->deselect();
            // The click lands 3 pixels in from the left at mid-height, inside the text, not on a
            // single word boundary.
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(3, box->height() / 2));
            QCOMPARE(box->selectedText(), expected);
        };
        host->dialogDriver = [&](QDialog& d) {
            act(dynamic_cast<FormCnP&>(d));
            return 0;
        };
        ShowDriverService(state, *host);
        QVERIFY(shown);
    }
};

// Generates main, which creates the application object and runs every slot. The moc include is
// needed because the Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(TestAuxWindows)
#include "tst_auxwindows.moc"
