/*
 * Exercises the command-line front end against a simulated set of two EEPROMs, as a Qt Test object
 * whose functions come in pairs: a _data table of rows and a function that runs each row. Most
 * tests call the front end in process through RunCli against the set that init() installs fresh
 * before every function, then check its exit code, its stdout and stderr, and the set's memory,
 * write counts and port accesses. Some tests start the built binary through QProcess with chosen
 * VEXATUN_ environment variables, to cover help text, set folders, locking between two programs
 * and faults given in the environment. A few tests drive cli::CliHost directly, to check its
 * answers to questions and its progress text. The temporary folder lives as long as the test
 * object, so each test writes every file it later reads.
 */
#include "cli/clicommands.h"
#include "cli/clihost.h"
#include "portio/portio.h"
#include "portio/sim/simset.h"
#include "settings/demoimage.h"
#include "shell/backup.h"
#include "shell/eepcommands.h"
#include "shell/pagerestore.h"
#include "support/clirun.h"
#include "support/fakehost.h"
#include "support/fakekernel.h"
#include "support/i2ctrace.h"
#include "support/simfixture.h"
#include "support/watchedsim.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

using portio::sim::SimSet;

namespace {

// Copies exactly kEepSize bytes from the image's storage into a QByteArray, so an image can be
// written to a file or compared with the bytes of a file read back.
QByteArray Bytes(const EepImage& image) {
    return QByteArray(reinterpret_cast<const char*>(image.data()), kEepSize);
}

// The verify-failure box's text; tests expect the backup note after it on the same line, separated
// by a space.
const QString kVerifyBox = QStringLiteral(
    "E R R O R - Verify Failed: EEProm data verification failed; The EEProm was not programmed "
    "correctly, try again.");

// Runs the built program in env.
std::tuple<int, QString, QString> RunProgramIn(const QProcessEnvironment& env,
                                               const QStringList& args) {
    // Starts the binary whose path is built in as VEXA_CLI_BIN with exactly the environment given,
    // so the caller alone decides which VEXATUN_ variables the child sees.
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(VEXA_CLI_BIN), args);
    // Waits up to 600000 ms, ten minutes; a run still going after that is killed rather than left
    // behind.
    if (!p.waitForFinished(600000))
        p.kill();
    // A crash or the kill above gives an abnormal exit status, reported as -1, which never equals
    // an expected exit code of 0, 1 or 2; both streams are decoded as UTF-8 once the process has
    // ended.
    return std::make_tuple(p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                           QString::fromUtf8(p.readAllStandardOutput()),
                           QString::fromUtf8(p.readAllStandardError()));
}

// Runs the built program; `faults` is its VEXATUN_SIM_FAULTS (unset when null).
std::tuple<int, QString, QString> RunProgram(const QStringList& args,
                                             const QString& faults = QString()) {
    // Starts from the test's own environment, so PATH and the other variables still reach the
    // child.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Removed first, so a VEXATUN_SIM_FAULTS set outside the test can't leak into a run that asked
    // for no faults.
    env.remove(QStringLiteral("VEXATUN_SIM_FAULTS"));
    // Only a null QString leaves the variable unset; any non-null string is inserted as given.
    if (!faults.isNull())
        env.insert(QStringLiteral("VEXATUN_SIM_FAULTS"), faults);
    return RunProgramIn(env, args);
}

// True while a program holds the lock of the simulated set in `dir`.
bool SetInUse(const QString& dir) {
    // The set's lock is the ".lock" file in its folder; O_CLOEXEC keeps this descriptor out of any
    // program the test starts while it is open.
    const int fd = ::open(QFile::encodeName(dir + "/.lock").constData(), O_RDWR | O_CLOEXEC);
    // With no lock file, no program has opened the set yet, so nothing can hold it.
    if (fd < 0)
        return false;
    // A non-blocking exclusive flock that fails with EWOULDBLOCK means another open file
    // description holds the lock; success, or any other failure, counts as not held.
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd); // lets go at once when this test took it
    return held;
}

// Address -> byte.
using Changes = QMap<int, int>;

// The backup a command's messages name ("... kept in PATH"); empty when there is none.
QString BackupNamed(const QString& err) {
    // Static, so the pattern is compiled only once; \S+ stops at the first blank, so the capture
    // is the path alone, ending in .mot.
    static const QRegularExpression kept(QStringLiteral("kept in (\\S+\\.mot)"));
    // captured(1) of a failed match is an empty string, so callers get "" when no backup line was
    // printed.
    return kept.match(err).captured(1);
}

// The simulated set behind a backend that flips one byte of the primary EEPROM once a given
// number of port accesses has passed: contents that change while the tool reads them.
class ChangingSet : public WatchedSim {
public:
    uint64_t changeAt = 0; // 0: never
    // Index into the primary's memory; it is set together with changeAt before the run that should
    // see the change.
    int address = 0;
    ChangingSet() {
        // The hook is given the running access count on each port access; only the access whose
        // count equals changeAt flips bit 0 of the chosen byte. A read therefore sees the old
        // value before that access and the flipped value after it.
        onAccess = [this](uint64_t access) {
            if (access == changeAt)
                set.device(0).memory()[static_cast<size_t>(address)] ^= 0x01;
        };
    }
};

// A host that flips one byte of the primary EEPROM when the first whole read has ended: the
// EEP panel, after showing the read's progress, shows its text from before again.
class ChangingHost : public FakeHost {
public:
    // Records the EEP panel text as it stands before any read, as the text the panel goes back to
    // once a read's progress is over.
    ChangingHost(MainState* s, SimSet* set, int address)
        : FakeHost(s), set_(set), address_(address), before_(s->status.eepPanel) {}
    // The normal refresh runs first, so the state's panel texts are current when they are compared
    // below.
    void refresh(View view) override {
        FakeHost::refresh(view);
        // Only panel refreshes matter, and after the one flip every later refresh returns at once,
        // so a host changes the byte at most once.
        if (view != View::Panels || changed_)
            return;
        // Any panel text other than the starting one is taken as progress being shown.
        if (state->status.eepPanel != before_) {
            progressShown_ = true;
        } else if (progressShown_) {
            // The first panel refresh that shows the starting text again after progress marks the
            // end of the first whole read; flipping bit 0 here means only the read that follows
            // sees the new value.
            set_->device(0).memory()[address_] ^= 0x01;
            changed_ = true;
        }
    }

private:
    // Not owned; the set must outlive the host.
    SimSet* set_;
    int address_;
    QString before_;
    bool progressShown_ = false;
    bool changed_ = false;
};

} // namespace

// Shared by the test functions: sim points to the set that init() installs, or to the one a test
// swaps in; dir is one temporary folder for the whole object; path() names files inside it.
class TestCli : public QObject {
    Q_OBJECT

    SimSet* sim = nullptr;
    // Created with the test object and removed with it, so files from earlier functions can still
    // be there; each test writes what it depends on.
    QTemporaryDir dir;

    QString path(const QString& name) const { return dir.filePath(name); }

    // An image with a different byte at every address of a 256-byte page.
    static EepImage Pattern() {
        // Default-constructed; the loop below sets every one of its kEepSize bytes, so its
        // starting contents never show.
        EepImage image;
        // Because 7 is odd, a*7 mod 256 takes each of the 256 values once over any 256 consecutive
        // addresses, and a/256 shifts each page. For example, address 300 gives 2100 + 1 = 2101,
        // kept as 2101 - 2048 = 53 (0x35), the first byte the dump rows expect at 0x012C.
        for (int a = 0; a < kEepSize; ++a)
            image[a] = static_cast<uint8_t>(a * 7 + a / 256);
        return image;
    }

private slots:
    // Qt Test calls init() before each test function, so every function starts on a new simulated
    // set with none of the faults or contents left by the one before.
    void init() {
        portio::Selection selection;
        selection.backend = portio::BackendKind::Sim;
        selection.simulated = true;
        // The set is kept by address; a test that swaps the backend (readTwice) must repoint sim,
        // or later sim-> calls would reach a set the front end no longer uses.
        sim = &InstallFreshSim(std::chrono::microseconds(200), selection);
    }

    // Only plain decimal and a 0x or 0X prefix are accepted; leading zeros stay decimal ("010" is
    // 10, not octal), and the value must fit 32 bits, so 4294967296 (2^32) is refused.
    void numbers_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qlonglong>("value"); // -1: refused
        QTest::newRow("decimal") << "255" << 255LL;
        QTest::newRow("zero") << "0" << 0LL;
        QTest::newRow("leading zeros are decimal") << "010" << 10LL;
        QTest::newRow("hex") << "0x5A" << 0x5ALL;
        QTest::newRow("hex upper prefix") << "0X1fff" << 0x1FFFLL;
        QTest::newRow("hex without prefix") << "5A" << -1LL;
        QTest::newRow("prefix only") << "0x" << -1LL;
        QTest::newRow("empty") << "" << -1LL;
        QTest::newRow("negative") << "-1" << -1LL;
        QTest::newRow("plus sign") << "+1" << -1LL;
        QTest::newRow("blank") << " 1" << -1LL;
        QTest::newRow("trailing text") << "12k" << -1LL;
        QTest::newRow("past 32 bits") << "4294967296" << -1LL;
        QTest::newRow("far past 64 bits") << "99999999999999999999999" << -1LL;
    }
    void numbers() {
        QFETCH(QString, text);
        QFETCH(qlonglong, value);
        // ParseNumber is called on the text exactly as given, blanks and signs included.
        const std::optional<uint32_t> n = cli::ParseNumber(text);
        // A negative expected value marks a refusal, since every accepted row is non-negative. For
        // an accepted row, a refused parse turns into 0xFFFFFFFF through value_or, which no row
        // expects, so the comparison fails.
        if (value < 0)
            QVERIFY(!n);
        else
            QCOMPARE(qlonglong(n.value_or(0xFFFFFFFF)), value);
    }

    // Options before the command, after it and between its arguments; "--" ends them.
    void parse_data() {
        // The expected summary lists the switches in the fixed order parse() builds, not in the
        // order given: "--quiet 1 2 --no-backup" gives "no-backup quiet".
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("parsed"); // "COMMAND [ARGS] switches" or the refusal
        QTest::newRow("after the command")
            << QStringList{"write", "--force", "image.mot"} << "write [image.mot] force";
        QTest::newRow("after the argument")
            << QStringList{"write", "image.mot", "--force"} << "write [image.mot] force";
        QTest::newRow("before the command")
            << QStringList{"--force", "write", "image.mot"} << "write [image.mot] force";
        QTest::newRow("value between arguments")
            << QStringList{"dump", "0x10", "--target", "secondary", "16"}
            << "dump [0x10 16] target=secondary";
        QTest::newRow("value with =")
            << QStringList{"dump", "--target=secondary", "0", "1"} << "dump [0 1] target=secondary";
        QTest::newRow("read --twice after the file")
            << QStringList{"read", "out.bin", "--twice"} << "read [out.bin] twice";
        QTest::newRow("--settings-only before the command")
            << QStringList{"--settings-only", "compare", "in.bin"}
            << "compare [in.bin] settings-only";
        QTest::newRow("quiet and json")
            << QStringList{"check", "-q", "--json"} << "check [] quiet json";
        QTest::newRow("long quiet, no backup")
            << QStringList{"poke", "--quiet", "1", "2", "--no-backup"}
            << "poke [1 2] no-backup quiet";
        QTest::newRow("-- ends the options")
            << QStringList{"write", "--", "-image.bin"} << "write [-image.bin]";
        // "--" counts as an option separator even before the command word, which is then read as
        // the command.
        QTest::newRow("-- before the command") << QStringList{"--", "check"} << "check []";
        QTest::newRow("an option after -- is an argument")
            << QStringList{"read", "f", "--", "--twice"} << "read [f --twice]";
        QTest::newRow("a lone - is an argument") << QStringList{"crc", "-"} << "crc [-]";
        // A value that begins with "-" is taken as the option's value, not as another option.
        QTest::newRow("a value that begins with -")
            << QStringList{"--trace", "-t.vcd", "check"} << "check [] trace=-t.vcd";
        // "--help" after other arguments still asks for help; parse() checks help before it builds
        // a summary, so nothing else on the row is compared.
        QTest::newRow("help anywhere") << QStringList{"write", "f", "--help"} << "help";
        // An unknown command is named when it is run, after the options were read.
        QTest::newRow("unknown command") << QStringList{"erase", "-q"} << "erase [] quiet";
        // Unlike an unknown command, an unknown option is refused while the arguments are parsed,
        // with or without "=value".
        QTest::newRow("unknown option after the command")
            << QStringList{"check", "--bogus"} << "unknown option '--bogus' (see --help)";
        QTest::newRow("unknown option with a value")
            << QStringList{"check", "--bogus=1"} << "unknown option '--bogus' (see --help)";
        QTest::newRow("unknown short option")
            << QStringList{"fill", "-1"} << "unknown option '-1' (see --help)";
        // A switch that takes no value is refused when one is attached with "=".
        QTest::newRow("a switch with a value")
            << QStringList{"check", "--force=yes"} << "--force takes no value (see --help)";
        // Options belong to commands: one that exists for another command is refused, whether it
        // comes before or after the command word.
        QTest::newRow("another command's option")
            << QStringList{"check", "--twice"} << "check has no option '--twice' (see --help)";
        QTest::newRow("another command's option, before it")
            << QStringList{"--settings-only", "read", "f"}
            << "read has no option '--settings-only' (see --help)";
        // --json is checked against the command, and the refusal lists the commands that have a
        // JSON form.
        QTest::newRow("json of a command without it")
            << QStringList{"write", "f", "--json"}
            << "write has no JSON form; --json goes with check, read, verify, compare, detect, "
               "buses, backups";
        QTest::newRow("value missing at the end")
            << QStringList{"check", "--target"} << "--target needs a value (see --help)";
        QTest::newRow("-- only") << QStringList{"--"} << "no command given (see --help)";
    }
    void parse() {
        QFETCH(QStringList, args);
        QFETCH(QString, parsed);
        QString error;
        // ParseArguments fills error only when it returns no options; the refusal text is then the
        // whole expected string.
        const std::optional<cli::Options> o = cli::ParseArguments(args, &error);
        if (!o) {
            QCOMPARE(error, parsed);
            return;
        }
        // Help is checked first, so the other fields of a help request are never compared.
        if (o->help) {
            QCOMPARE(QStringLiteral("help"), parsed);
            return;
        }
        // The summary starts with the command and its positional arguments in brackets, "[]" when
        // there are none.
        QStringList got{o->command, '[' + o->args.join(' ') + ']'};
        // The target appears only when it is secondary, so rows that leave the primary selected
        // show no target.
        if (o->target == TargetDevice::Secondary)
            got << "target=secondary";
        if (!o->traceFile.isEmpty())
            got << "trace=" + o->traceFile;
        // Fixed order: force, no-backup, twice, settings-only, quiet, json; the expected strings
        // follow it.
        const std::pair<bool, const char*> switches[] = {
            {o->force, "force"}, {o->noBackup, "no-backup"},
            {o->twice, "twice"}, {o->settingsOnly, "settings-only"},
            {o->quiet, "quiet"}, {o->json, "json"}};
        for (const auto& [on, name] : switches)
            if (on)
                got << name;
        // Joined with single spaces, so every token has to match exactly.
        QCOMPARE(got.join(' '), parsed);
    }

    // Bad arguments and bad files: a clear one-line message, exit 2, and not one port access.
    void refusedBeforeTouchingAnything_data() {
        // An argument starting with "@" names a file in the test folder; the test function
        // rewrites it to a full path before the run.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        // Each message is matched as a part of the single stderr line, so a row can give just the
        // part it cares about.
        QTest::newRow("no command") << QStringList{} << "no command given";
        QTest::newRow("unknown command") << QStringList{"erase"} << "unknown command 'erase'";
        QTest::newRow("unknown option")
            << QStringList{"--speed", "9", "check"} << "unknown option '--speed'";
        QTest::newRow("option without value") << QStringList{"--port"} << "--port needs a value";
        QTest::newRow("missing argument") << QStringList{"read"} << "read needs FILE";
        QTest::newRow("extra argument")
            << QStringList{"check", "now"} << "check takes no arguments";
        QTest::newRow("bad port") << QStringList{"--port", "lpt1", "check"}
                                  << "--port must be auto, ppdev, direct or sim";
        QTest::newRow("bad port address") << QStringList{"--port-address=889", "check"}
                                          << "--port-address must be 888, 632 or 956";
        // The port setup dialog's refusals, in its words.
        QTest::newRow("pin out of range")
            << QStringList{"--port-options", "11015010", "check"}
            << "--port-options 11015010: There is no port pin selected for the SDA input! Please "
               "select a pin for SDA.";
        QTest::newRow("polarity out of range")
            << QStringList{"--port-options=12012010", "check"}
            << "--port-options 12012010: There is no polarity selected for the SDA output! "
               "Please select a polarity for SDA.";
        QTest::newRow("outputs on one pin")
            << QStringList{"--port-options", "11112010", "check"}
            << "--port-options 11112010: You can't use the same port pin for both SCL and SDA! "
               "Please select a different pin for SCL.";
        QTest::newRow("inputs on one pin")
            << QStringList{"--port-options", "11012020", "check"}
            << "--port-options 11012020: You can't use the same port pin for both SCL and SDA! "
               "Please select a different pin for SCL.";
        // Length and characters are checked before anything else: seven digits, or a letter, get
        // the shorter message.
        QTest::newRow("short option code") << QStringList{"--port-options", "1101201", "check"}
                                           << "--port-options must be eight digits";
        QTest::newRow("option code not digits")
            << QStringList{"--port-options", "1101201x", "check"}
            << "--port-options must be eight digits";
        QTest::newRow("bad target") << QStringList{"--target", "tertiary", "check"}
                                    << "--target must be primary or secondary";
        QTest::newRow("sim dir with hardware")
            << QStringList{"--port", "ppdev", "--sim-dir", "x", "check"}
            << "cannot go with --port ppdev";
        // Numbers are range-checked with their text quoted as given: 0x2000 is 8192, one past the
        // last address, 8191.
        QTest::newRow("value past 255") << QStringList{"fill", "256"} << "VALUE 256 is past 255";
        QTest::newRow("value not a number")
            << QStringList{"fill", "FF"} << "VALUE 'FF' is not a number";
        QTest::newRow("address past 8191")
            << QStringList{"poke", "0x2000", "1"} << "ADDR 0x2000 is past 8191";
        QTest::newRow("poke value past 255")
            << QStringList{"poke", "5", "0x100"} << "VALUE 0x100 is past 255";
        // 8000 + 193 = 8193 is one past the 8192 bytes; 8000 + 192 would end exactly on the last
        // address.
        QTest::newRow("dump past the end")
            << QStringList{"dump", "8000", "193"} << "ADDR+COUNT (8193) is past 8192";
        QTest::newRow("dump nothing")
            << QStringList{"dump", "0", "0"} << "COUNT must be at least 1";
        // The image files are made in the test function with 8191 bytes, 8193 bytes, or not at
        // all.
        QTest::newRow("short image") << QStringList{"write", "@short.bin"} << "has 8191 bytes";
        QTest::newRow("long image")
            << QStringList{"verify", "@long.bin"} << "longer than 8192 bytes";
        QTest::newRow("missing image") << QStringList{"write", "@none.bin"} << "cannot read";
        QTest::newRow("read into no folder")
            << QStringList{"read", "@no/such/out.bin"} << "cannot write";
        QTest::newRow("trace into no folder")
            << QStringList{"--trace", "@no/t.vcd", "check"} << "cannot write the trace";
        // badset holds a primary.bin of only 100 bytes, too short for an EEPROM; the run must
        // refuse it and leave the file as it is.
        QTest::newRow("simulated set file too short")
            << QStringList{"--sim-dir", "@badset", "check"} << "--sim-dir";
        QTest::newRow("detect on an I2C bus")
            << QStringList{"--bus", "/dev/i2c-1", "detect"}
            << "vexatun-cli: detect finds the wiring of the parallel-port adapter; it does not "
               "apply to an I2C bus (--bus)";
        // crc works on a file alone, so a trace file given with it is refused.
        QTest::newRow("trace of crc")
            << QStringList{"--trace", "@t.vcd", "crc", "@good.bin"} << "crc does not use the bus";
    }
    void refusedBeforeTouchingAnything() {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        // Every file a row may name is made on each run; rows that don't name them are unaffected.
        WriteFile(path("short.bin"), QByteArray(kEepSize - 1, '\0'));
        WriteFile(path("long.bin"), QByteArray(kEepSize + 1, '\0'));
        WriteFile(path("good.bin"), QByteArray(kEepSize, '\0'));
        // badset is made with a primary.bin alone, 100 bytes of 0x11.
        QVERIFY(QDir(dir.path()).mkpath("badset"));
        WriteFile(path("badset/primary.bin"), QByteArray(100, '\x11'));
        // Rewrites each "@name" argument to its full path in the test folder.
        for (QString& a : args)
            if (a.startsWith(QLatin1Char('@')))
                a = path(a.mid(1));
        // Snapshot of the primary taken before the run, to show afterwards that its memory did not
        // change.
        const EepImage before = sim->device(0).memory();
        const Outcome o = RunCli(args);
        // Exit 2 is the usage exit; a refusal must also print exactly one stderr line and nothing
        // on stdout.
        QCOMPARE(o.rc, int(cli::kExitUsage));
        QCOMPARE(o.errLines().size(), 1);
        QVERIFY2(o.err.contains(message), qPrintable(o.err));
        QVERIFY(o.out.isEmpty());
        // Zero port accesses shows the refusal came before the bus was touched, not after a bus
        // check.
        QCOMPARE(sim->portAccesses(), uint64_t{0});
        QVERIFY(sim->device(0).memory() == before);
        // "no" must not exist: a refused read or trace into no/... must not create the missing
        // folders.
        QVERIFY(!QFile::exists(path("no")));
        // The too-short set file is still the 100 bytes written above, so it was neither padded
        // nor recreated.
        QCOMPARE(ReadAll(path("badset/primary.bin")), QByteArray(100, '\x11'));
    }

    void fillThenRead() {
        // fill writes one value to every address of the primary, by default.
        const Outcome fill = RunCli({"fill", "0x5A"});
        QCOMPARE(fill.rc, int(cli::kExitOk));
        // The set's contents are read and kept first.
        // One line per tenth of each whole transfer, ending at 100% once it is complete.
        QStringList tenths;
        // Ten lines, "10%" to "100%", one for each tenth of a transfer.
        for (int p = 10; p <= 100; p += 10)
            tenths << QStringLiteral("%1%").arg(p);
        // The expected order: the backup read and its progress, the line naming the backup, the
        // fill and its progress, the verification and its progress, then the success text. The
        // backup's path is taken from the output itself, because its name is not known in advance.
        const QStringList expected =
            QStringList{"Please Wait, Backing Up the EEPROM..."} + tenths +
            QStringList{"vexatun-cli: the EEPROM's contents are kept in " + BackupNamed(fill.err),
                        "Please Wait, Writing Fill Value to EEProm..."} +
            tenths + QStringList{"Please Wait, Verifing Fill Value..."} + tenths +
            QStringList{"EEP Verified OK; EEProm Write Successful"};
        QCOMPARE(fill.errLines(), expected);
        // One completed write per address: kEepSize writes for a fill of the whole primary, and
        // none on the secondary.
        QCOMPARE(sim->device(0).writesCompleted, kEepSize);
        QCOMPARE(sim->device(1).writesCompleted, 0);

        const Outcome read = RunCli({"read", path("out.bin")});
        QCOMPARE(read.rc, int(cli::kExitOk));
        // The read returns what the fill stored: 8192 bytes of 0x5A.
        QCOMPARE(ReadAll(path("out.bin")), QByteArray(kEepSize, '\x5A'));
        // The read's waiting line comes first and its result last, with progress lines between
        // them.
        QVERIFY(read.err.startsWith("Please Wait, Reading the EEPROM...\n"));
        QVERIFY(read.err.endsWith("\nPrimary EEProm Data Read Into Memory\n"));
    }

    void writeReadVerifySecondary() {
        // Pattern differs at every address of a page, so a byte written to the wrong place would
        // show.
        const EepImage image = Pattern();
        WriteFile(path("in.bin"), Bytes(image));
        const Outcome w = RunCli({"--target", "secondary", "write", path("in.bin")});
        QCOMPARE(w.rc, int(cli::kExitOk));
        QVERIFY(w.err.endsWith("EEP Verified OK; EEProm Write Successful\n"));
        // The image lands only on the secondary; the primary still differs from it.
        QVERIFY(sim->device(1).memory() == image);
        QVERIFY(sim->device(0).memory() != image);

        const Outcome r = RunCli({"--target=secondary", "read", path("back.bin")});
        QCOMPARE(r.rc, int(cli::kExitOk));
        QCOMPARE(ReadAll(path("back.bin")), Bytes(image));
        QVERIFY(r.err.endsWith("Secondary EEProm Data Read Into Memory\n"));

        const Outcome same = RunCli({"--target", "secondary", "verify", path("in.bin")});
        QCOMPARE(same.rc, int(cli::kExitOk));
        // verify of an equal device prints the file name and the image's CRC32 text on stdout.
        QCOMPARE(same.out, QStringLiteral("the EEPROM matches %1 (CRC32 %2)\n")
                               .arg(path("in.bin"), BufferCrcText(image)));

        // Flips bit 0 at 5000 on the secondary: Pattern gives 5000*7 + 19 = 35019, kept as 203
        // (0xCB), so the device now holds 0xCA while the file still has 0xCB.
        sim->device(1).memory()[5000] ^= 0x01;
        const Outcome differ = RunCli({"--target", "secondary", "verify", path("in.bin")});
        QCOMPARE(differ.rc, int(cli::kExitFailed));
        // Both bytes are written as two upper-case hex digits, the form the program prints.
        QCOMPARE(differ.out,
                 QStringLiteral("first difference at 5000 (0x1388): EEPROM 0x%1, %2 0x%3\n")
                     .arg(QString::number(image[5000] ^ 1, 16).toUpper().rightJustified(2, '0'),
                          path("in.bin"),
                          QString::number(image[5000], 16).toUpper().rightJustified(2, '0')));
        // The last stderr line names the failure; the difference itself goes to stdout.
        QCOMPARE(differ.errLines().last(),
                 "vexatun-cli: the EEPROM differs from " + path("in.bin"));
    }

    // A cell that stores a wrong bit: the write ends with the window's failure texts.
    void verificationFailure_data() {
        // write reports the file's byte as "expected" and fill reports its byte as "fill value";
        // their status lines differ as well.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("difference");
        QTest::newRow("write") << QStringList{"write", "@in.bin"}
                               << "ERROR: EEP and File Values Do Not Match!"
                               << "vexatun-cli: first difference at 5000 (0x1388): EEPROM 0x00, "
                                  "expected 0x08";
        QTest::newRow("fill") << QStringList{"fill", "8"}
                              << "ERROR: EEP and Desired Value Do Not Match!"
                              << "vexatun-cli: first difference at 5000 (0x1388): EEPROM 0x00, "
                                 "fill value 0x08";
    }
    void verificationFailure() {
        QFETCH(QStringList, args);
        QFETCH(QString, status);
        QFETCH(QString, difference);
        // Every file byte is 0x08, the same value the fill row writes.
        WriteFile(path("in.bin"), QByteArray(kEepSize, '\x08'));
        args.replaceInStrings("@in.bin", path("in.bin"));
        // With the wrong-bit mask 0x08 at 5000, the device stores 0x08 with bit 3 flipped, 0x00,
        // which is what both difference lines show.
        sim->setWrongBit(0, 5000, 0x08);
        const Outcome o = RunCli(args);
        QCOMPARE(o.rc, int(cli::kExitFailed));
        const QStringList lines = o.errLines();
        // The last three stderr lines: the status, the box with the backup note, and the
        // difference; the backup's name comes from this run's output.
        QCOMPARE(lines.mid(lines.size() - 3),
                 QStringList({status,
                              kVerifyBox + " The EEPROM's previous contents are in the backup " +
                                  BackupNamed(o.err) + ". To put them back: vexatun-cli restore " +
                                  BackupNamed(o.err),
                              difference}));
    }

    // The bus check's codes and messages, for check and for a command that it stops.
    void busCheck_data() {
        // The fault number picks the set's fault in busCheck: 0 none, 1 SCL held low, 2 SDA input
        // stuck, 3 no primary; code is the number check prints on stdout.
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("code");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("ready") << 0 << 0 << QStringList{};
        QTest::newRow("SCL held low")
            << 1 << 25
            << QStringList{"E R R O R: There is I2C Bus Activity SCL is held low: a device on the "
                           "bus holds the clock, or the adapter is wired otherwise than its port "
                           "option code says. Switch the set to standby or off, then try again.",
                           "I2C Operation Aborted"};
        QTest::newRow("SDA input stuck high")
            << 2 << 50
            << QStringList{"E R R O R: I2C Interface Hardware Problem", "I2C Operation Aborted"};
        QTest::newRow("no device") << 3 << 100
                                   << QStringList{"E R R O R: There is an I2C bus or Interface "
                                                  "Hardware Problem",
                                                  "I2C Operation Aborted"};
    }
    void busCheck() {
        QFETCH(int, fault);
        QFETCH(int, code);
        QFETCH(QStringList, messages);
        // Number 0 leaves the set as init() made it.
        auto applyFault = [&] {
            if (fault == 1)
                sim->holdSclLow(true);
            else if (fault == 2)
                sim->setSdaInputStuck(true);
            else if (fault == 3)
                sim->setDevicePresent(0, false);
        };
        applyFault();
        const Outcome check = RunCli({"check"});
        // check prints its code alone on stdout; any non-zero code gives exit 1.
        QCOMPARE(check.out, QString::number(code) + '\n');
        QCOMPARE(check.rc, code == 0 ? int(cli::kExitOk) : int(cli::kExitFailed));
        // check names the bus and its speed after the result.
        QCOMPARE(check.errLines(),
                 messages + QStringList{"vexatun-cli: bus check on the parallel port at 888 "
                                        "(LPT1), standard speed (100 kHz class)"});
        // Once the bus is ready there is no failure left to test.
        if (code == 0)
            return;

        // A failed read leaves the file that was there before.
        WriteFile(path("out.bin"), "keep");
        const Outcome read = RunCli({"read", path("out.bin")});
        QCOMPARE(read.rc, int(cli::kExitFailed));
        // The read's stderr holds only the bus check's messages, with no progress lines before
        // them.
        QCOMPARE(read.errLines(), messages);
        QCOMPARE(ReadAll(path("out.bin")), QByteArray("keep"));
        // Listing every name containing out.bin, hidden ones included, shows that the failed read
        // left no partial or temporary file beside the old one.
        QCOMPARE(QDir(dir.path()).entryList({"*out.bin*"}, QDir::Files | QDir::Hidden),
                 QStringList{"out.bin"});
    }

    void secondaryMissing() {
        // With the secondary gone, check on the primary still passes, while a poke aimed at the
        // secondary fails; the primary's write count stays 0, so the poke did not land there
        // instead.
        sim->setDevicePresent(1, false);
        QCOMPARE(RunCli({"check"}).rc, int(cli::kExitOk));
        const Outcome o = RunCli({"--target", "secondary", "poke", "1", "2"});
        QCOMPARE(o.rc, int(cli::kExitFailed));
        QCOMPARE(sim->device(0).writesCompleted, 0);
    }

    // A device that stops answering in the middle of a whole write: the link's error, exit 1.
    void deviceStopsAnswering() {
        WriteFile(path("in.bin"), Bytes(Pattern()));
        // Silence after 4*100+50 = 450 bytes, far short of a whole write of 8192 bytes, so the
        // device stops answering in the middle of the write.
        sim->stopAnsweringAfter(0, 4 * 100 + 50);
        const Outcome o = RunCli({"write", path("in.bin")});
        QCOMPARE(o.rc, int(cli::kExitFailed));
        QVERIFY2(o.errLines().last().startsWith("E R R O R: The EEProm did not answer while"),
                 qPrintable(o.err));
        // Nothing in the run's stderr may claim that the write was verified.
        QVERIFY(!o.err.contains("Verified OK"));
    }

    void dump_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("out");
        // Pattern at 300 (0x012C) is 2101 mod 256 = 53 (0x35), then 0x3C and 0x43, seven apart.
        // Lines hold 16 bytes counted from the start address rather than from a multiple of 16:
        // 0x1FEE to 0x1FFD, then the last two up to 0x1FFF, with 0xFC + 7 wrapping to 0x03.
        QTest::newRow("three bytes") << QStringList{"dump", "300", "3"} << "012C: 35 3C 43\n";
        QTest::newRow("across lines") << QStringList{"dump", "0x1FEE", "18"}
                                      << "1FEE: A1 A8 AF B6 BD C4 CB D2 D9 E0 E7 EE F5 FC 03 0A\n"
                                         "1FFE: 11 18\n";
    }
    void dump() {
        QFETCH(QStringList, args);
        QFETCH(QString, out);
        // The pattern goes on the secondary and the target option is put first, so these rows also
        // check that dump reads the selected device.
        sim->device(1).memory() = Pattern();
        const Outcome o = RunCli(QStringList{"--target", "secondary"} + args);
        QCOMPARE(o.rc, int(cli::kExitOk));
        QCOMPARE(o.out, out);
        // A short dump prints nothing on stderr.
        QVERIFY(o.err.isEmpty());
    }

    void dumpWhole() {
        sim->device(0).memory() = Pattern();
        // 8192 bytes at 16 per line make 512 lines, the last starting at 0x1FF0; a whole dump
        // shows progress on stderr, unlike the short ones above.
        const Outcome o = RunCli({"dump", "0", "8192"});
        QCOMPARE(o.rc, int(cli::kExitOk));
        const QStringList lines = o.out.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 512);
        QCOMPARE(lines.last().left(5), QStringLiteral("1FF0:"));
        QCOMPARE(o.errLines().first(), QStringLiteral("10%"));
    }

    void poke() {
        // 8191 is the last address; stdout shows the address with the byte read back.
        const Outcome o = RunCli({"poke", "8191", "0x55"});
        QCOMPARE(o.rc, int(cli::kExitOk));
        QCOMPARE(o.out, QStringLiteral("1FFF: 55\n"));
        QCOMPARE(o.errLines().last(),
                 QStringLiteral("EEP Verified OK; New Data Written to EEProm"));
        // The backup named in stderr is a real file.
        QVERIFY(QFile::exists(BackupNamed(o.err)));
        QCOMPARE(sim->device(0).memory()[8191], uint8_t{0x55});
        // Only the poked address was written.
        QCOMPARE(sim->device(0).writtenAddresses, std::vector<int>{8191});

        // Bit 7 is stored wrong at address 10: poking 1 leaves 0x81, which stdout shows as the
        // byte read back, and the exit is 1.
        sim->setWrongBit(0, 10, 0x80);
        const Outcome bad = RunCli({"poke", "10", "1"});
        QCOMPARE(bad.rc, int(cli::kExitFailed));
        QCOMPARE(bad.out, QStringLiteral("000A: 81\n"));
        QCOMPARE(
            bad.errLines().mid(bad.errLines().size() - 2),
            QStringList({"ERROR: EEProm and New Data Do Not Match!",
                         "E R R O R - Verify Failed: Verification of the EEProm failed; The "
                         "EEProm was not programmed correctly, try again. The EEPROM's "
                         "previous contents are in the backup " +
                             BackupNamed(bad.err) + ". To put them back: vexatun-cli restore " +
                             BackupNamed(bad.err)}));
    }

    void crc() {
        // crc works on the file alone: stdout is the CRC32 in upper-case hex, and no port access
        // is made.
        WriteFile(path("ff.bin"), QByteArray(kEepSize, '\xFF'));
        const Outcome o = RunCli({"crc", path("ff.bin")});
        QCOMPARE(o.rc, int(cli::kExitOk));
        QCOMPARE(o.out, QStringLiteral("A87C97F3\n"));
        QCOMPARE(sim->portAccesses(), uint64_t{0});
    }

    void trace() {
        const Outcome o = RunCli({"--trace", path("check.vcd"), "check"});
        QCOMPARE(o.rc, int(cli::kExitOk));
        // The VCD must hold its header (timescale and end of definitions) and timestamped changes,
        // each of which starts with '#'.
        const QByteArray vcd = ReadAll(path("check.vcd"));
        QVERIFY(vcd.contains("$enddefinitions"));
        QVERIFY(vcd.contains("$timescale"));
        // Start, control byte, acknowledge clock and stop: more than a handful of changes.
        QVERIFY(vcd.count('#') > 20);
        // The file trace is written without turning on the set's own trace, which stays empty.
        QVERIFY(sim->trace().empty());
    }

    // Wrong wiring or a port where the adapter is not: the bus check says so, nothing more.
    void wrongPort_data() {
        QTest::addColumn<QStringList>("args");
        // Port 632 instead of 888, or a wiring code unlike the adapter's: either way the bus check
        // fails before the fill writes anything.
        QTest::newRow("other port") << QStringList{"--port-address", "632", "fill", "0"};
        QTest::newRow("other wiring") << QStringList{"--port-options", "01112010", "fill", "0"};
    }
    void wrongPort() {
        QFETCH(QStringList, args);
        const Outcome o = RunCli(args);
        QCOMPARE(o.rc, int(cli::kExitFailed));
        // The first stderr line is already an error box, so nothing was printed before the bus
        // check failed.
        QVERIFY2(o.errLines().first().startsWith("E R R O R: "), qPrintable(o.err));
        QCOMPARE(sim->device(0).writesCompleted, 0);
    }

    // The kernel's parallel-port device, faked at the system calls, with the simulated set
    // behind its registers: each command claims the port and lets go at its end, so other
    // programs can use it in between; a port held elsewhere ends a command with exit 2.
    void ppdevClaimPerCommand() {
        // A fake port tree in the test folder with one port, parport0, at 888; the options it
        // returns point the front end at that tree instead of the system's.
        const portio::OpenOptions system = FakeParportTree(path("sys"), {{"parport0", 888}});
        const QString dev = system.devRoot + "/parport0";
        // The fake kernel answers the system calls on that device node; devices maps the node to
        // its port address.
        FakeKernel kernel;
        kernel.devices[dev] = 888;
        // A set of its own behind the fake kernel's registers, not the one init() installed; its
        // primary holds Pattern so the dump below has known bytes.
        SimSet set;
        set.device(0).memory() = Pattern();
        kernel.set = &set;

        const Outcome check = RunCli({"--port", "ppdev", "check"}, &system);
        QCOMPARE(check.rc, int(cli::kExitOk));
        QCOMPARE(check.out, QStringLiteral("0\n"));
        // One claim and one release per command; an empty claimed() list means nothing stays
        // claimed once the command ends.
        QCOMPARE(kernel.count("PPCLAIM"), 1);
        QCOMPARE(kernel.count("PPRELEASE"), 1);
        QVERIFY(kernel.claimed().isEmpty());

        const Outcome dump = RunCli({"--port", "ppdev", "dump", "300", "3"}, &system);
        QCOMPARE(dump.out, QStringLiteral("012C: 35 3C 43\n"));
        // The counts add up over the kernel's life, so the dump's claim makes 2; nothing was
        // counted as unclaimed.
        QCOMPARE(kernel.count("PPCLAIM"), 2);
        QVERIFY(kernel.claimed().isEmpty());
        QCOMPARE(kernel.count("unclaimed"), 0);

        // Another program holds the port: a clear message within the bound, nothing written.
        kernel.holdForever(dev);
        // Access count before the held run, to show afterwards that the refused read touched no
        // register.
        const uint64_t accesses = set.portAccesses();
        const Outcome held = RunCli({"--port", "ppdev", "read", path("held.bin")}, &system);
        // A port held elsewhere is a usage exit (2), with the device path and the port address in
        // the message and no output file.
        QCOMPARE(held.rc, int(cli::kExitUsage));
        QCOMPARE(held.err, "vexatun-cli: " + dev +
                               ": another program holds the parallel port at 888 (LPT1); try "
                               "again when it has finished\n");
        QVERIFY(!QFile::exists(path("held.bin")));
        QCOMPARE(set.portAccesses(), accesses);

        // No port at the address asked for: said so, not a bus check's hardware problem.
        kernel.heldDevice.clear();
        // With the hold cleared, an address with no port in the fake tree (632) is reported as
        // missing rather than passed to a bus check.
        const Outcome none = RunCli({"--port", "ppdev", "--port-address", "632", "check"}, &system);
        QCOMPARE(none.rc, int(cli::kExitUsage));
        QCOMPARE(none.err, QStringLiteral("vexatun-cli: no parallel port at 632 (LPT2)\n"));
        QVERIFY(none.out.isEmpty());
    }

    // The simulated set only when asked for: without a port, a command ends with the reason.
    void simulatedSetOnlyWhenAsked_data() {
        // PROC in an expected message is replaced with the fake tree's procRoot before comparing.
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("message"); // PROC: the fake port list
        QTest::newRow("auto") << "auto"
                              << "vexatun-cli: no parallel port (ppdev: no parallel port at 888, "
                                 "632 or 956 in PROC - load the parport_pc and ppdev modules); "
                                 "the simulated set is used only with --port sim, --sim-dir or "
                                 "VEXATUN_PORTIO=sim\n";
        QTest::newRow("ppdev") << "ppdev"
                               << "vexatun-cli: the ppdev port access is not available: ppdev: "
                                  "no parallel port at 888, 632 or 956 in PROC - load the "
                                  "parport_pc and ppdev modules\n";
    }
    void simulatedSetOnlyWhenAsked() {
        QFETCH(QString, port);
        QFETCH(QString, message);
        // An empty fake tree: no port at any address, so neither auto nor ppdev finds one.
        const portio::OpenOptions system = FakeParportTree(path("empty"), {});
        const Outcome o = RunCli({"--port", port, "read", path("noport.bin")}, &system);
        QCOMPARE(o.rc, int(cli::kExitUsage));
        // replace() changes message in place; then the whole of stderr must equal it.
        QCOMPARE(o.err, message.replace("PROC", system.procRoot));
        QVERIFY(!QFile::exists(path("noport.bin")));
        // The fixture's set was not used as a fallback: no access reached it.
        QCOMPARE(sim->portAccesses(), uint64_t{0});
    }

    void hostNeverAgrees() {
        // The false given to the host is the non-interactive mode hostProgress uses too; this host
        // answers every question with the refusing button, whichever button is the default.
        MainState state;
        QString text;
        QTextStream err(&text);
        cli::CliHost host(state, err, false);
        QCOMPARE(host.message("V E R I F Y", "Write memory buffer to EEProm?", MsgButtons::YesNo,
                              MsgIcon::Question, MsgDefault::First),
                 MsgAnswer::No);
        QCOMPARE(host.message("W A R N I N G", "B E   C A R E F U L !\r\nLittle is known.",
                              MsgButtons::OkCancel, MsgIcon::Exclamation, MsgDefault::Second),
                 MsgAnswer::Cancel);
        // The input prompt returns no value, even with a default offered.
        QVERIFY(!host.input("F I L L", "Enter", "255"));
        err.flush();
        // Each message is printed as "TITLE: text" on one line, with the text's \r\n turned into
        // one space.
        QCOMPARE(text, QStringLiteral("V E R I F Y: Write memory buffer to EEProm?\n"
                                      "W A R N I N G: B E   C A R E F U L ! Little is known.\n"));
    }

    // Progress reports as the error stream shows them: a line per tenth passed, or on a
    // terminal one line of the work under way, a bar and the percentage, redrawn in place and
    // ended with a line end.
    void hostProgress_data() {
        QTest::addColumn<bool>("interactive");
        QTest::addColumn<QString>("message"); // the status message while it runs
        QTest::addColumn<int>("total");
        QTest::addColumn<QList<int>>("calls"); // done, or -1 for the end
        QTest::addColumn<QString>("err");
        // Steps of 64 bytes from 64 up to 8128, stopping short of 8192.
        QList<int> byteSteps;
        for (int done = 64; done < 8192; done += 64)
            byteSteps << done;
        const QString reading = QStringLiteral("Please Wait, Reading the EEPROM...");
        // 8128 of 8192 is 99.2%, past 90% but short of 100%, so the last line is 90% and the end
        // adds nothing.
        QTest::newRow("every 64 bytes") << false << reading << 8192 << byteSteps + QList<int>{-1}
                                        << "10%\n20%\n30%\n40%\n50%\n60%\n70%\n80%\n90%\n";
        // 4096 passes 10% to 50% in one step, and each tenth still gets its line; 8192 adds 60% to
        // 100%.
        QTest::newRow("two large steps") << false << reading << 8192 << QList<int>{4096, 8192, -1}
                                         << "10%\n20%\n30%\n40%\n50%\n60%\n70%\n80%\n90%\n100%\n";
        // With a total of 40: 3 is 7.5%, no line; 9 is 22.5%, lines for 10% and 20%; 20 is 50%,
        // lines for 30% to 50%.
        QTest::newRow("any total")
            << false << QString() << 40 << QList<int>{3, 9, 20} << "10%\n20%\n30%\n40%\n50%\n";
        // After an end, 1024 of 8192 (12.5%) counts from zero again and prints 10%.
        QTest::newRow("the next transfer starts at 10% again")
            << false << reading << 8192 << QList<int>{4096, -1, 1024}
            << "10%\n20%\n30%\n40%\n50%\n10%\n";
        // Without an end, a count lower than the last (1024 after 4096) is taken as a new transfer
        // as well.
        QTest::newRow("a falling count starts over")
            << false << reading << 8192 << QList<int>{4096, 1024}
            << "10%\n20%\n30%\n40%\n50%\n10%\n";
        // An end with no progress before it prints nothing, not even a line end.
        QTest::newRow("an end alone") << false << reading << 8192 << QList<int>{-1} << "";
        // 128 and 192 bytes both round to 2%: drawn once.
        QTest::newRow("terminal: redrawn at each new percentage")
            << true << reading << 8192 << QList<int>{64, 64, 128, 192, 4096, -1}
            << "\rReading the EEPROM  [....................]   1%"
               "\rReading the EEPROM  [....................]   2%"
               "\rReading the EEPROM  [##########..........]  50%\n";
        // 8192 draws 100% and the end closes that line; 64 of 8192 is 0.78%, drawn as 1%, on a
        // line of its own. The name is the status message without "Please Wait, " and its trailing
        // dots.
        QTest::newRow("terminal: each transfer on a line of its own")
            << true << "Please Wait, Verifing Fill Value..." << 8192 << QList<int>{8192, -1, 64, -1}
            << "\rVerifing Fill Value  [####################] 100%\n"
               "\rVerifing Fill Value  [....................]   1%\n";
        // No end is called here, so the line is left open without a line end; only the trailing
        // dots are dropped from this message.
        QTest::newRow("terminal: the verification of a write")
            << true << "EEP Write Complete, Now Verifing Data..." << 8192 << QList<int>{8192}
            << "\rEEP Write Complete, Now Verifing Data  [####################] 100%";
        // dump shows no waiting text before its transfer.
        QTest::newRow("terminal: no work named")
            << true << QString() << 8192 << QList<int>{1024, -1}
            << "\r[##..................]  13%\n";
        // A terminal, too, shows nothing for an end alone.
        QTest::newRow("terminal: an end alone") << true << reading << 8192 << QList<int>{-1} << "";
    }
    void hostProgress() {
        QFETCH(bool, interactive);
        QFETCH(QString, message);
        QFETCH(int, total);
        QFETCH(QList<int>, calls);
        QFETCH(QString, err);
        MainState state;
        state.status.messagePanel = message;
        QString text;
        QTextStream stream(&text);
        cli::CliHost host(state, stream, interactive);
        // Negative entries stand for progressEnded(); the others call progress(done, total).
        for (const int done : calls) {
            if (done < 0)
                host.progressEnded();
            else
                host.progress(done, total);
        }
        // Flushed before reading: the QTextStream buffers what the host writes.
        stream.flush();
        QCOMPARE(text, err);
    }

    // The terminal's progress line never reaches the terminal's last column: the bar
    // shrinks first, then the work's name is cut, then it goes, then the bar.
    void progressLineFitsTheTerminal_data() {
        QTest::addColumn<int>("columns");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("percent");
        QTest::addColumn<QString>("line");
        const QString reading = QStringLiteral("Please Wait, Reading the EEPROM...");
        const QString verifying = QStringLiteral("EEP Write Complete, Now Verifing Data...");
        // At 80 columns the whole form fits: 45% of a 20-cell bar is 9 '#', and the line is 47
        // characters.
        QTest::newRow("80") << 80 << reading << 45
                            << "Reading the EEPROM  [#########...........]  45%";
        // At 40 the bar has 12 cells and 45% of it, 5.4, is drawn as 5 '#'; the line is 39
        // characters, one short of the width.
        QTest::newRow("40: a shorter bar")
            << 40 << reading << 45 << "Reading the EEPROM  [#####.......]  45%";
        // At 30 the name is cut to "Reading..." and the bar to 10 cells: 29 characters.
        QTest::newRow("30: the name cut")
            << 30 << reading << 100 << "Reading...  [##########] 100%";
        QTest::newRow("40: a long name cut")
            << 40 << verifying << 100 << "EEP Write Complet...  [##########] 100%";
        QTest::newRow("20: the bar alone") << 20 << reading << 50 << "[######......]  50%";
        // At 10 columns only the right-aligned percentage is left, four characters wide.
        QTest::newRow("10: the figure alone") << 10 << reading << 7 << "  7%";
        // A width of 0 counts as unknown and gives the percentage alone.
        QTest::newRow("no width told") << 0 << reading << 7 << "  7%";
        // With no name, the bar and percentage alone: a 16-cell bar, with 13% of it, 2.08, drawn
        // as 2 '#'.
        QTest::newRow("no work named") << 24 << QString() << 13 << "[##..............]  13%";
    }
    void progressLineFitsTheTerminal() {
        QFETCH(int, columns);
        QFETCH(QString, message);
        QFETCH(int, percent);
        QFETCH(QString, line);
        const QString made = cli::CliHost::ProgressLine(message, percent, columns);
        QCOMPARE(made, line);
        // The line stays below the width, so the cursor never reaches the last column; for widths
        // under 5 the bound is 5, which leaves room for "100%".
        QVERIFY(made.size() < std::max(columns, 5));
    }

    // A terminal resized during a transfer: the next redraw fits the new width, and blanks
    // cover what is left of the longer line before it.
    void progressFollowsTheTerminalWidth() {
        MainState state;
        state.status.messagePanel = QStringLiteral("Please Wait, Reading the EEPROM...");
        QString text;
        QTextStream stream(&text);
        cli::CliHost host(state, stream, true);
        int columns = 80;
        int asked = 0;
        // The width comes from a callback; counting its calls shows it is asked once per redraw,
        // not once for the whole host.
        host.setColumns([&] {
            ++asked;
            return columns;
        });
        host.progress(4096, 8192);
        // The terminal shrinks to 8 columns between the two redraws.
        columns = 8;
        host.progress(8192, 8192);
        host.progressEnded();
        stream.flush();
        // The second redraw fits 8 columns: "100%" plus three blanks makes 7 characters, so the
        // blanks meant to cover the old 47-character line are held within the width as well.
        QCOMPARE(text, QStringLiteral("\rReading the EEPROM  [##########..........]  50%"
                                      "\r100%   \n"));
        QCOMPARE(asked, 2);
    }

    // The built program: help, exit codes, and the simulated set's files.
    void program() {
        // As ctest runs it: the simulated set chosen by the environment, its files here.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The set is chosen by the environment alone, in a folder of the test's.
        env.insert("VEXATUN_PORTIO", "sim");
        env.insert("VEXATUN_SIM_DIR", path("envset"));
        env.remove("VEXATUN_SIM_FAULTS");
        // Every run below reads env as it is at the moment of the call, so changes to env made
        // between runs take effect.
        auto run = [&env](const QStringList& args) { return RunProgramIn(env, args); };
        // --help prints the usage on stdout with exit 0 and nothing on stderr.
        auto [rc, out, err] = run({"--help"});
        QCOMPARE(rc, 0);
        QVERIFY(
            out.contains("  poke ADDR VALUE       write one byte at ADDR, then read it back\n"));
        QVERIFY(err.isEmpty());

        // A missing COUNT is a usage error (exit 2), with the "(see --help)" hint.
        std::tie(rc, out, err) = run({"dump", "1"});
        QCOMPARE(rc, 2);
        QCOMPARE(err, QStringLiteral("vexatun-cli: dump needs ADDR COUNT (see --help)\n"));

        // The first command on a new folder creates the set's files there.
        std::tie(rc, out, err) = run({"check"});
        QCOMPARE(rc, 0);
        QVERIFY(QFile::exists(path("envset/primary.bin")));

        // A VEXATUN_PORTIO that names no backend is no reason to use the simulated set.
        env.insert("VEXATUN_PORTIO", "lpt");
        // An unknown backend name is refused with exit 2 rather than falling back to the simulated
        // set.
        std::tie(rc, out, err) = run({"check"});
        QCOMPARE(rc, 2);
        QCOMPARE(err, QStringLiteral("vexatun-cli: VEXATUN_PORTIO=lpt is not one of auto, ppdev, "
                                     "direct, sim\n"));
        // Set back, so the runs below use the simulated set again.
        env.insert("VEXATUN_PORTIO", "sim");

        const QString simDir = path("set");
        std::tie(rc, out, err) = run({"--sim-dir", simDir, "check"});
        QCOMPARE(rc, 0);
        QCOMPARE(out, QStringLiteral("0\n"));
        // A new set's primary starts as DemoImage and its secondary as all 0xFF.
        QCOMPARE(ReadAll(simDir + "/primary.bin"), Bytes(DemoImage()));
        QCOMPARE(ReadAll(simDir + "/secondary.bin"), QByteArray(kEepSize, '\xFF'));

        std::tie(rc, out, err) = run({"--sim-dir", simDir, "fill", "0x5A"});
        QCOMPARE(rc, 0);
        QVERIFY(err.endsWith("EEP Verified OK; EEProm Write Successful\n"));
        // --port sim and --sim-dir go together, and the trace is written beside the read.
        std::tie(rc, out, err) = run({"--port", "sim", "--sim-dir", simDir, "--trace",
                                      path("read.vcd"), "read", path("out.bin")});
        QCOMPARE(rc, 0);
        QCOMPARE(ReadAll(path("out.bin")), QByteArray(kEepSize, '\x5A'));
        QVERIFY(ReadAll(path("read.vcd")).contains("$enddefinitions"));
        // The fill and the read left the secondary as it was created.
        QCOMPARE(ReadAll(simDir + "/secondary.bin"), QByteArray(kEepSize, '\xFF'));
    }

    // Two programs on one simulated set at once: the second waits while the first holds the
    // set, or gives up after its bound naming the folder; never do both run on the files and
    // one of them lose a write it reported as verified.
    void twoProgramsOnOneSet_data() {
        QTest::addColumn<bool>("fillFirst");
        QTest::newRow("poke while a fill runs") << true;
        QTest::newRow("fill while a poke runs") << false;
    }
    void twoProgramsOnOneSet() {
        QFETCH(bool, fillFirst);
        // A folder of this row's own, so the set and the backups start empty for each row.
        QTemporaryDir folder;
        const QString simDir = folder.filePath("set");
        const QString backups = folder.filePath("backups");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("VEXATUN_SIM_FAULTS"));
        // Backups go to a folder of this run, so a backup appearing there is a sign of the first
        // program's progress.
        env.insert(QStringLiteral("VEXATUN_BACKUP_DIR"), backups);
        // A check creates the set first, so both programs start on existing files whose primary is
        // DemoImage.
        QCOMPARE(std::get<0>(RunProgramIn(env, {"--sim-dir", simDir, "check"})), 0);
        const QStringList fillArgs{"--sim-dir", simDir, "fill", "0x5A"};
        const QStringList pokeArgs{"--sim-dir", simDir, "poke", "0x100", "0x33"};

        QProcess first, second;
        first.setProcessEnvironment(env);
        second.setProcessEnvironment(env);
        first.start(QStringLiteral(VEXA_CLI_BIN), fillFirst ? fillArgs : pokeArgs);
        QVERIFY(first.waitForStarted());
        // The second starts once the first has the set: it holds the lock, has kept a backup
        // before its write (which tells even were there no lock), or is done.
        QElapsedTimer timer;
        timer.start();
        // Polls every 2 ms, for at most 60 s, until one of the three signs appears;
        // waitForFinished returns early if the first program ends.
        while (!SetInUse(simDir) && QDir(backups).isEmpty() &&
               first.state() != QProcess::NotRunning && timer.elapsed() < 60000)
            first.waitForFinished(2);
        second.start(QStringLiteral(VEXA_CLI_BIN), fillFirst ? pokeArgs : fillArgs);
        // Each program still running gets up to ten minutes; both must exit normally.
        for (QProcess* p : {&first, &second}) {
            if (p->state() != QProcess::NotRunning)
                QVERIFY(p->waitForFinished(600000));
            QCOMPARE(p->exitStatus(), QProcess::NormalExit);
        }
        // Named by role, fill and poke, whichever of them started first.
        QProcess& fill = fillFirst ? first : second;
        QProcess& poke = fillFirst ? second : first;
        const int fillRc = fill.exitCode();
        const int pokeRc = poke.exitCode();
        const QString fillErr = QString::fromUtf8(fill.readAllStandardError());
        const QString pokeErr = QString::fromUtf8(poke.readAllStandardError());
        const QString pokeOut = QString::fromUtf8(poke.readAllStandardOutput());
        // The first program has the set and must succeed; the second either waited and succeeded
        // (0) or gave up with the busy message (2).
        QCOMPARE(first.exitCode(), 0);
        QVERIFY2(second.exitCode() == 0 || second.exitCode() == 2,
                 qPrintable(QString::number(second.exitCode())));

        // The expected contents start from the new set's DemoImage and take each successful
        // command's effect in the order the commands ran.
        EepImage expected = DemoImage();
        const QString busy = "vexatun-cli: " + simDir +
                             ": another program is using this simulated set; try again when it "
                             "has finished\n";
        // A fill that did not run must have printed exactly the busy message; a fill that ran sets
        // every byte to 0x5A.
        auto applyFill = [&] {
            if (fillRc != 0) {
                QCOMPARE(fillErr, busy);
                return;
            }
            QVERIFY2(fillErr.endsWith("EEP Verified OK; EEProm Write Successful\n"),
                     qPrintable(fillErr));
            expected.fill(0x5A);
        };
        // A refused poke prints nothing on stdout; one that ran sets 0x100 to 0x33.
        auto applyPoke = [&] {
            if (pokeRc != 0) {
                QCOMPARE(pokeErr, busy);
                QVERIFY(pokeOut.isEmpty());
                return;
            }
            QCOMPARE(pokeOut, QStringLiteral("0100: 33\n"));
            expected[0x100] = 0x33;
        };
        // Order matters: a poke after the fill survives in the file, while a poke before it is
        // overwritten with 0x5A.
        if (fillFirst) {
            applyFill();
            applyPoke();
        } else {
            applyPoke();
            applyFill();
        }
        // The file must show every write that was reported as verified.
        QCOMPARE(ReadAll(simDir + "/primary.bin"), Bytes(expected));
        // The lock is free once both programs have ended.
        QVERIFY(!SetInUse(simDir));
    }

    // A set another program holds for longer than the bound: the command ends with exit 2
    // naming the folder and touches nothing, whether the folder came with --sim-dir or with
    // --port sim from VEXATUN_SIM_DIR (running without the files would lose the write).
    void heldSetIsRefused_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("--sim-dir") << QStringList{"--sim-dir", "DIR", "poke", "0x100", "0x33"};
        QTest::newRow("--port sim") << QStringList{"--port", "sim", "poke", "0x100", "0x33"};
    }
    void heldSetIsRefused() {
        QFETCH(QStringList, args);
        QTemporaryDir folder;
        const QString simDir = folder.filePath("set");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("VEXATUN_SIM_FAULTS"));
        env.insert(QStringLiteral("VEXATUN_SIM_DIR"), simDir);
        // A check makes the set's files, so the lock file exists and the primary can be compared
        // afterwards.
        QCOMPARE(std::get<0>(RunProgramIn(env, {"--sim-dir", simDir, "check"})), 0);
        const QByteArray before = ReadAll(simDir + "/primary.bin");
        // The test takes the lock itself, as another program would, with a non-blocking exclusive
        // flock that must succeed.
        const int holder =
            ::open(QFile::encodeName(simDir + "/.lock").constData(), O_RDWR | O_CLOEXEC);
        QVERIFY(holder >= 0);
        QCOMPARE(::flock(holder, LOCK_EX | LOCK_NB), 0);
        // "DIR" in the --sim-dir row becomes the folder; the --port sim row gets the same folder
        // from VEXATUN_SIM_DIR.
        args.replaceInStrings("DIR", simDir);
        // The lock is held for the whole run and let go right after it.
        const auto [rc, out, err] = RunProgramIn(env, args);
        ::close(holder);
        QCOMPARE(rc, 2);
        QVERIFY(out.isEmpty());
        QCOMPARE(err, "vexatun-cli: " + simDir +
                          ": another program is using this simulated set; try again when it "
                          "has finished\n");
        // primary.bin is byte for byte as before: nothing was written to the held set.
        QCOMPARE(ReadAll(simDir + "/primary.bin"), before);
    }

    // restore writes each differing page once, as one page write, and nothing on an equal
    // device; the page writes decode as valid I2C.
    void restorePages() {
        // Changes at 3, 700, 701, 2363 and 8191 fall in the 32-byte pages 0, 21 (672 to 703,
        // holding both 700 and 701), 73 (2336 to 2367) and 255 (8160 to 8191): four pages in all.
        EepImage image = sim->device(0).memory();
        for (const int a : {3, 700, 701, 2363, 8191})
            image[a] ^= 0x5A;
        WriteFile(path("in.bin"), Bytes(image));
        // The set records bus traffic from here on, for the decoding below.
        sim->setTraceEnabled(true);
        const Outcome o = RunCli({"restore", path("in.bin")});
        QCOMPARE(o.rc, int(cli::kExitOk));
        QCOMPARE(o.out, QStringLiteral("page 0 at 0 (0x0000) written\n"
                                       "page 21 at 672 (0x02A0) written\n"
                                       "page 73 at 2336 (0x0920) written\n"
                                       "page 255 at 8160 (0x1FE0) written\n"
                                       "4 of 256 pages written; the EEPROM matches %1 (CRC32 %2)\n")
                            .arg(path("in.bin"), BufferCrcText(image)));
        QVERIFY(sim->device(0).memory() == image);
        // One completed write per page, the two bytes of page 21 included.
        QCOMPARE(sim->device(0).writesCompleted, 4);
        QCOMPARE(sim->device(1).writesCompleted, 0);

        // Each page: control byte (after a stop or the last poll), the page's address, its 32
        // bytes, each acknowledged, a stop.
        const QString bus = DecodeI2cText(sim->trace());
        for (const int page : {0, 21, 73, 255}) {
            const auto hex = [](int v) {
                return QStringLiteral("%1").arg(v, 2, 16, QLatin1Char('0')).toUpper();
            };
            // The page's two address bytes, high then low: page 73 starts at 2336 = 0x0920, giving
            // "09" and "20".
            QString write =
                QStringLiteral("A0 a %1 a %2 a").arg(hex(page * 32 >> 8), hex(page * 32 & 0xFF));
            // Then the image's 32 bytes for that page, each followed by an acknowledge.
            for (int k = 0; k < 32; ++k)
                write += QStringLiteral(" %1 a").arg(hex(image[page * 32 + k]));
            // After the stop, a new start with the control byte that is not acknowledged must
            // follow each page.
            QVERIFY2(bus.contains(write + QStringLiteral(" P S A0 n")), qPrintable(write));
        }
        // The decoded text has no '?' anywhere.
        QVERIFY(!bus.contains(QLatin1Char('?')));

        sim->setTraceEnabled(false);
        // A second restore of the same file finds nothing to do and adds no writes.
        const Outcome again = RunCli({"restore", path("in.bin")});
        QCOMPARE(again.rc, int(cli::kExitOk));
        QCOMPARE(again.out,
                 "the EEPROM is already equal to " + path("in.bin") + "; nothing was written\n");
        QCOMPARE(sim->device(0).writesCompleted, 4);
    }

    // The page-write traffic through a standard decoder.
    void restoreTraceDecodes() {
        const QString sigrok = QStandardPaths::findExecutable(QStringLiteral("sigrok-cli"));
        // A missing decoder fails the test rather than skipping it.
        if (sigrok.isEmpty())
            QFAIL("sigrok-cli is not installed (scripts/deps.sh installs it)");
        EepImage image = sim->device(0).memory();
        // One byte differs, so a single page is written and its traffic is in the VCD.
        image[100] ^= 1;
        WriteFile(path("in.bin"), Bytes(image));
        QCOMPARE(RunCli({"--trace", path("bus.vcd"), "restore", path("in.bin")}).rc,
                 int(cli::kExitOk));
        QProcess p;
        // sigrok-cli reads the VCD, decodes its scl and sda channels as I2C and prints only the
        // address-write and data-write annotations.
        p.start(sigrok, {"-i", path("bus.vcd"), "-P", "i2c:scl=scl:sda=sda", "-A",
                         "i2c=address-write:data-write"});
        QVERIFY(p.waitForFinished(120000));
        const QString decoded = QString::fromUtf8(p.readAllStandardOutput());
        // The changed byte must appear as a decoded data write, as two upper-case hex digits.
        QVERIFY2(decoded.contains(QStringLiteral("Data write: %1")
                                      .arg(QString::number(image[100], 16)
                                               .rightJustified(2, QLatin1Char('0'))
                                               .toUpper())),
                 qPrintable(decoded.left(2000)));
    }

    // compare names each difference, with the setting kept there and its value as the pages
    // show it; --settings-only leaves the other addresses out, and the bits of a shifted
    // setting's byte that are not the setting's.
    void compare_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("fileShpm");    // the file's byte at 2228 (SHPM, shift 4)
        QTest::addColumn<Changes>("changes"); // the device's bytes afterwards
        QTest::addColumn<int>("rc");
        QTest::addColumn<QString>("out"); // FILE stands for the file's path
        // 100 lies outside any setting, 2363 holds 480i CR02 and 2228 holds SHPM; only those two
        // are named.
        const Changes scattered{{100, 0x01}, {2363, 0x90}, {2228, 0x5F}};
        const QString cr02 = "2363 (0x093B): EEPROM 0x90, file 0x80; 480i CR02: EEPROM 144, "
                             "file 128\n";
        const QString shpm = "2228 (0x08B4): EEPROM 0x5F, file 0x3F; Global SHPM: EEPROM 5, "
                             "file 3\n";
        // Differences are listed by address, the plain byte at 100 first; 0x90 and 0x80 at 2363
        // are 144 and 128.
        QTest::newRow("every address")
            << QStringList{"compare", "@in.bin"} << 0x3F << scattered << 1
            << "100 (0x0064): EEPROM 0x01, file 0x00\n" + shpm + cr02;
        QTest::newRow("settings only") << QStringList{"compare", "--settings-only", "@in.bin"}
                                       << 0x3F << scattered << 1 << shpm + cr02;
        QTest::newRow("settings only, given last")
            << QStringList{"compare", "@in.bin", "--settings-only"} << 0x3F << scattered << 1
            << shpm + cr02;
        // SHPM is the byte shifted right by 4: 0x5F and 0x50 both give 5, so with --settings-only
        // the difference in the low bits is ignored and the exit is 0.
        QTest::newRow("settings only, bits outside SHPM")
            << QStringList{"compare", "--settings-only", "@in.bin"} << 0x50 << Changes{{2228, 0x5F}}
            << 0 << "the settings of the EEPROM equal FILE\n";
        // Without --settings-only the same byte still differs as a byte, even though the setting's
        // values agree.
        QTest::newRow("every address, bits outside SHPM")
            << QStringList{"compare", "@in.bin"} << 0x50 << Changes{{2228, 0x5F}} << 1
            << "2228 (0x08B4): EEPROM 0x5F, file 0x50; Global SHPM: EEPROM 5, file 5\n";
    }
    void compare() {
        QFETCH(QStringList, args);
        QFETCH(int, fileShpm);
        QFETCH(Changes, changes);
        QFETCH(int, rc);
        QFETCH(QString, out);
        // Zero everywhere except the two setting bytes set below.
        EepImage image{};
        image[2363] = 0x80;
        image[2228] = static_cast<uint8_t>(fileShpm);
        WriteFile(path("in.bin"), Bytes(image));
        args.replaceInStrings("@in.bin", path("in.bin"));
        // At first the device equals the file, so each form of compare must report equality.
        sim->device(0).memory() = image;
        const Outcome equal = RunCli(args);
        QCOMPARE(equal.rc, int(cli::kExitOk));
        // Only the ending is checked, since the message differs with --settings-only.
        QVERIFY(equal.out.endsWith(" " + path("in.bin") + "\n"));

        // Applies the row's byte changes to the device.
        for (auto it = changes.cbegin(); it != changes.cend(); ++it)
            sim->device(0).memory()[it.key()] = static_cast<uint8_t>(it.value());
        const Outcome o = RunCli(args);
        QCOMPARE(o.rc, rc);
        QCOMPARE(o.out, out.replace("FILE", path("in.bin")));
        // compare only reads: no write was completed.
        QCOMPARE(sim->device(0).writesCompleted, 0);
    }

    // The picture settings are kept in the primary EEPROM: the secondary's bytes are compared
    // as bytes, with no setting named, and --settings-only is refused there before a read.
    void compareSecondary() {
        EepImage image{};
        WriteFile(path("in.bin"), Bytes(image));
        sim->device(1).memory() = image;
        sim->device(1).memory()[2363] = 0x90;
        const Outcome o = RunCli({"--target", "secondary", "compare", path("in.bin")});
        QCOMPARE(o.rc, int(cli::kExitFailed));
        // Bytes only: no setting is named at 2363, where the primary would show 480i CR02.
        QCOMPARE(o.out, QStringLiteral("2363 (0x093B): EEPROM 0x90, file 0x00\n"));
        const Outcome refused =
            RunCli({"compare", "--settings-only", "--target", "secondary", path("in.bin")});
        // Refused as usage before any read, with nothing on stdout.
        QCOMPARE(refused.rc, int(cli::kExitUsage));
        QCOMPARE(refused.out, QString());
        QVERIFY2(refused.err.contains("the picture settings are kept in the primary EEPROM; "
                                      "--settings-only goes with --target primary"),
                 qPrintable(refused.err));
    }

    // A command that fails tells what it did to the set: nothing written when its backup's
    // read failed, a changed and unverified set when the read-back failed after the writes,
    // pages only sent where the read-back did not confirm them, and after any write the
    // backup with the exact line that puts it back.
    void setStateAfterFailures_data() {
        QTest::addColumn<QString>("fault"); // silent-after=N (bytes), wp
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QStringList>("err"); // parts of stderr; BACKUP: the backup kept
        QTest::addColumn<bool>("changed");    // the set's contents are no longer as before
        // BACKUP is replaced in each run by the name found in that run's stderr.
        const QString restoreLine = QStringLiteral("To put them back: vexatun-cli restore BACKUP");
        // The bus check 1 byte, the whole read 8197, the two pages 70 and their polls: 9500
        // falls in the read-back.
        QTest::newRow("restore, the read-back fails after every page was written")
            << "silent-after=9500" << QStringList{"restore", "IN"}
            << "page 0 at 0 (0x0000) sent, unverified\npage 21 at 672 (0x02A0) sent, unverified\n"
            << QStringList{"The operation was stopped; every write was sent, so the EEPROM was "
                           "changed, and it is not verified. The EEPROM's previous contents are "
                           "in the backup BACKUP. " +
                           restoreLine}
            << true;
        // Write protection acknowledges every byte yet keeps none, so both pages are listed as
        // sent but not kept, the verify box follows, and the set is unchanged.
        QTest::newRow("restore onto a write-protected chip: no page is listed as written")
            << "wp" << QStringList{"restore", "IN"}
            << "page 0 at 0 (0x0000) sent, not kept\npage 21 at 672 (0x02A0) sent, not kept\n"
            << QStringList{kVerifyBox, restoreLine} << false;
        // A read that fails while the backup is made ends the command before any write, and the
        // message says so.
        const QString backupReadFailed = QStringLiteral(
            "E R R O R: The EEProm did not answer while reading address 0. The operation was "
            "stopped; no file was written. The EEPROM could not be backed up, so nothing was "
            "written to it.");
        QTest::newRow("write, the backup's read fails")
            << "silent-after=100" << QStringList{"write", "IN"} << ""
            << QStringList{backupReadFailed} << false;
        QTest::newRow("restore, the read its backup is made of fails")
            << "silent-after=100" << QStringList{"restore", "IN"} << ""
            << QStringList{backupReadFailed} << false;
        // The same count for fill (and write, whose writes are the same routine): its first
        // data byte is not acknowledged.
        QTest::newRow("fill cut off at its first byte")
            << "silent-after=8201" << QStringList{"fill", "0x42"} << ""
            << QStringList{"E R R O R: The EEProm did not answer while writing address 0. The "
                           "operation was stopped; the EEPROM may now hold a mix of its old and "
                           "new contents. The EEPROM's previous contents are in the backup "
                           "BACKUP. " +
                           restoreLine + "\n"}
            << false;
        // The bus check, the backup's read, the byte's control and address bytes: its data
        // byte is not acknowledged.
        QTest::newRow("poke on the secondary cut off: the line names the target")
            << "silent-after=8201" << QStringList{"--target", "secondary", "poke", "0x10", "0x42"}
            << ""
            << QStringList{"E R R O R: The EEProm did not answer while writing address 16. The "
                           "operation was stopped; the EEPROM may now hold a mix of its old and "
                           "new contents. The EEPROM's previous contents are in the backup "
                           "BACKUP. To put them back: vexatun-cli --target secondary restore "
                           "BACKUP\n"}
            << false;
    }
    // Each row starts from the set init() made, with a file that changes two pages.
    void setStateAfterFailures() {
        QFETCH(QString, fault);
        QFETCH(QStringList, args);
        QFETCH(QString, out);
        QFETCH(QStringList, err);
        QFETCH(bool, changed);
        // "secondary" as a whole argument selects device 1; all other rows target device 0.
        const int select = args.contains(QLatin1String("secondary")) ? 1 : 0;
        const EepImage before = sim->device(select).memory();
        EepImage image = before;
        // Changes at 3 and 700 fall in pages 0 and 21, the two pages the restore rows list.
        for (const int a : {3, 700})
            image[a] ^= 0x5A;
        WriteFile(path("in.bin"), Bytes(image));
        args.replaceInStrings(QStringLiteral("IN"), path("in.bin"));
        if (fault == QLatin1String("wp"))
            sim->setWriteProtect(select, true);
        else
            sim->stopAnsweringAfter(select, fault.section(QLatin1Char('='), 1).toInt());
        const Outcome o = RunCli(args);
        // Faults are cleared once the run ends, before the memory is compared.
        sim->stopAnsweringAfter(select, -1);
        sim->setWriteProtect(select, false);
        QCOMPARE(o.rc, int(cli::kExitFailed));
        QCOMPARE(o.out, out);
        const QString backup = BackupNamed(o.err);
        // Each expected part, with BACKUP turned into this run's backup, must appear somewhere in
        // stderr.
        for (QString part : err) {
            part.replace(QStringLiteral("BACKUP"), backup);
            QVERIFY2(o.err.contains(part), qPrintable(o.err));
        }
        // Rows marked changed need the memory to differ from before; the others need it untouched.
        QCOMPARE(sim->device(select).memory() != before, changed);
        // A run that changed the set must point at a backup that exists.
        if (changed) // the backup named is the one that puts the set back
            QVERIFY(QFile::exists(backup));
    }

    // -q: errors and warnings only, and the answer the command is run for.
    void quiet_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("fault"); // differ: the EEPROM differs from IN at 2363
        QTest::addColumn<int>("rc");
        QTest::addColumn<QString>("out"); // IN: the image file
        QTest::addColumn<QString>("err"); // BACKUP: the backup kept
        // A command that succeeds prints nothing at all with -q or --quiet, wherever the switch is
        // placed.
        QTest::newRow("fill") << QStringList{"-q", "fill", "0x5A"} << "" << 0 << ""
                              << "";
        QTest::newRow("read") << QStringList{"read", "@out.bin", "-q"} << "" << 0 << ""
                              << "";
        QTest::newRow("write") << QStringList{"write", "IN", "-q"} << "" << 0 << ""
                               << "";
        QTest::newRow("restore") << QStringList{"restore", "-q", "IN"} << "differ" << 0 << ""
                                 << "";
        QTest::newRow("poke") << QStringList{"poke", "10", "1", "--quiet"} << "" << 0 << ""
                              << "";
        QTest::newRow("verify, equal") << QStringList{"-q", "verify", "IN"} << "" << 0 << ""
                                       << "";
        // check still prints its code, the answer it is run for.
        QTest::newRow("check: the code") << QStringList{"check", "-q"} << "" << 0 << "0\n"
                                         << "";
        // 0x1FF0 is 8176, and 8176 + 8192 = 16368, past 8192; the usage line is printed even with
        // -q.
        QTest::newRow("a bad argument: its reason")
            << QStringList{"dump", "-q", "0x1FF0", "8192"} << "" << 2 << ""
            << "vexatun-cli: ADDR+COUNT (16368) is past 8192\n";
        // With "differ", Pattern's byte at 2363 (2363*7 + 9 = 16550, kept as 166, 0xA6) is flipped
        // by 0x10 to 0xB6.
        QTest::newRow("verify, different: the difference and the failure")
            << QStringList{"verify", "IN", "-q"} << "differ" << 1
            << "first difference at 2363 (0x093B): EEPROM 0xB6, IN 0xA6\n"
            << "vexatun-cli: the EEPROM differs from IN\n";
        QTest::newRow("compare, different: the differences")
            << QStringList{"compare", "IN", "-q"} << "differ" << 1
            << "2363 (0x093B): EEPROM 0xB6, file 0xA6; 480i CR02: EEPROM 182, file 166\n"
            << "vexatun-cli: the EEPROM differs from IN at 1 address\n";
        // With no primary, a read prints the bus check's two error lines.
        QTest::newRow("a silent EEPROM: the errors")
            << QStringList{"read", "@out.bin", "-q"} << "silent" << 1 << ""
            << "E R R O R: There is an I2C bus or Interface Hardware Problem\n"
               "I2C Operation Aborted\n";
        // The byte read back is printed even with -q, together with both error lines.
        QTest::newRow("poke, wrong bit: the byte read back")
            << QStringList{"-q", "poke", "10", "1"} << "wrong-bit" << 1 << "000A: 81\n"
            << "ERROR: EEProm and New Data Do Not Match!\n"
               "E R R O R - Verify Failed: Verification of the EEProm failed; The EEProm was not "
               "programmed correctly, try again. The EEPROM's previous contents are in the backup "
               "BACKUP. To put them back: vexatun-cli restore BACKUP\n";
    }
    void quiet() {
        QFETCH(QStringList, args);
        QFETCH(QString, fault);
        QFETCH(int, rc);
        QFETCH(QString, out);
        QFETCH(QString, err);
        // Device and file both hold Pattern, so only the row's fault can make them differ.
        sim->device(0).memory() = Pattern();
        WriteFile(path("in.bin"), Bytes(Pattern()));
        if (fault == QLatin1String("differ"))
            sim->device(0).memory()[2363] ^= 0x10;
        else if (fault == QLatin1String("silent"))
            sim->setDevicePresent(0, false);
        else if (fault == QLatin1String("wrong-bit"))
            sim->setWrongBit(0, 10, 0x80);
        // "IN" is replaced before "@out.bin", and neither placeholder appears inside the other, so
        // the order of the two replacements doesn't matter.
        args.replaceInStrings("IN", path("in.bin"));
        args.replaceInStrings("@out.bin", path("out.bin"));
        const Outcome o = RunCli(args);
        QCOMPARE(o.rc, rc);
        // replace() changes out in place, so the expected stdout names the real file.
        QCOMPARE(o.out, out.replace("IN", path("in.bin")));
        // The note naming the backup is left out, so the failure's box is what names it.
        static const QRegularExpression backup(QStringLiteral("the backup (\\S+\\.mot)"));
        // The backup's name is taken from the box line, since with -q the "kept in" line is not
        // printed.
        QCOMPARE(
            o.err,
            err.replace("IN", path("in.bin")).replace("BACKUP", backup.match(o.err).captured(1)));
    }

    void quietDumpShowsNoProgress() {
        sim->device(0).memory() = Pattern();
        // The same whole dump as dumpWhole, with -q.
        const Outcome o = RunCli({"dump", "0", "8192", "-q"});
        QCOMPARE(o.rc, int(cli::kExitOk));
        // Still 512 lines on stdout, and nothing on stderr: -q removes the progress that dumpWhole
        // sees.
        QCOMPARE(o.out.count('\n'), 512);
        QVERIFY2(o.err.isEmpty(), qPrintable(o.err));
    }

    // --json: stdout is one JSON document, for a command that worked and for one that did not;
    // stderr still says why in prose.
    void json_data() {
        // Each fact is a dot-separated path into the document with its expected text; "<absent>"
        // marks a key that must be missing, the text JsonAt gives for one, as json() relies on.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("rc");
        QTest::addColumn<QStringList>("facts"); // path=value; IN, OUT: the files, CRC: the image's
        const QString noAnswer = "error.message=E R R O R: There is an I2C bus or Interface "
                                 "Hardware Problem";
        QTest::newRow("check")
            << QStringList{"--json", "check"} << "" << 0
            << QStringList{"command=check",
                           "ok=true",
                           "exit=0",
                           "code=0",
                           "target=primary",
                           "bus.kind=parallel-port",
                           "bus.address=888",
                           "bus.wiring=11012010",
                           "bus.speed=standard",
                           "bus.description=the parallel port at 888 (LPT1), standard speed "
                           "(100 kHz class)",
                           "error=<absent>"};
        // With no secondary, the check fails with code 100 and the error carries the bus check's
        // message.
        QTest::newRow("check, no secondary")
            << QStringList{"check", "--json", "--target", "secondary"} << "no-secondary" << 1
            << QStringList{"ok=false", "exit=1", "code=100", "target=secondary", noAnswer};
        QTest::newRow("read") << QStringList{"read", "OUT", "--json"} << "" << 0
                              << QStringList{"command=read", "file=OUT",  "format=raw",
                                             "size=8192",    "crc32=CRC", "twice=false",
                                             "ok=true"};
        // A name ending in .mot gives the mot format.
        QTest::newRow("read twice into an archive")
            << QStringList{"--json", "read", "--twice", "OUT.mot"} << "" << 0
            << QStringList{"file=OUT.mot", "format=mot", "crc32=CRC", "twice=true"};
        // Silence after 100 bytes ends the read before any file is written, so no CRC is reported.
        QTest::newRow("read, silent after 100 bytes")
            << QStringList{"--json", "read", "OUT"} << "silent-after" << 1
            << QStringList{"ok=false", "crc32=<absent>",
                           "error.message=E R R O R: The EEProm did not answer while reading "
                           "address 0. The operation was stopped; no file was written."};
        QTest::newRow("verify, equal") << QStringList{"verify", "--json", "IN"} << "" << 0
                                       << QStringList{"command=verify", "file=IN", "equal=true",
                                                      "crc32=CRC", "firstDifference=<absent>"};
        // 182 and 166 are 0xB6 and 0xA6 at 2363, as in quiet(); a difference alone is no error, so
        // error is absent.
        QTest::newRow("verify, different") << QStringList{"verify", "--json", "IN"} << "differ" << 1
                                           << QStringList{"equal=false",
                                                          "firstDifference.address=2363",
                                                          "firstDifference.eeprom=182",
                                                          "firstDifference.file=166",
                                                          "error=<absent>",
                                                          "ok=false"};
        QTest::newRow("verify, no primary") << QStringList{"verify", "--json", "IN"} << "no-primary"
                                            << 1 << QStringList{"equal=<absent>", noAnswer};
        QTest::newRow("compare, different")
            << QStringList{"--json", "compare", "IN"} << "differ" << 1
            << QStringList{"command=compare",
                           "file=IN",
                           "equal=false",
                           "settingsOnly=false",
                           "differences.0.address=2363",
                           "differences.0.eeprom=182",
                           "differences.0.file=166",
                           "differences.0.setting.name=480i CR02",
                           "differences.0.setting.eeprom=182",
                           "differences.0.setting.file=166",
                           "differences.1=<absent>",
                           "error=<absent>"};
        QTest::newRow("compare, settings equal")
            << QStringList{"--json", "compare", "IN", "--settings-only"} << "" << 0
            << QStringList{"equal=true", "settingsOnly=true", "differences=[]"};
        QTest::newRow("compare, no primary")
            << QStringList{"--json", "compare", "IN"} << "no-primary" << 1
            << QStringList{"differences=<absent>", noAnswer};
        // detect lists the wiring codes it found and how many it tried, 17920.
        QTest::newRow("detect") << QStringList{"detect", "--json"} << "" << 0
                                << QStringList{"command=detect", "codes=[\"11012010\"]",
                                               "tried=17920"};
        // With no device under any code, the list is empty and the exit is 1.
        QTest::newRow("detect, no EEPROM")
            << QStringList{"detect", "--json"} << "no-devices" << 1
            << QStringList{"codes=[]", "error.message=no EEPROM answered under any wiring code"};
        // Refused before anything is touched: still one document, with the command named.
        QTest::newRow("missing file")
            << QStringList{"--json", "read"} << "" << 2
            << QStringList{"command=read", "exit=2", "ok=false", "bus=<absent>",
                           "error.message=read needs FILE (see --help)"};
        // Even an option error names the command, since the command word was already read.
        QTest::newRow("unknown option")
            << QStringList{"check", "--json", "--bogus"} << "" << 2
            << QStringList{"command=check", "error.message=unknown option '--bogus' (see --help)"};
        // A command without a JSON form still gets one document, with exit 2.
        QTest::newRow("a command without JSON")
            << QStringList{"--json", "write", "IN"} << "" << 2
            << QStringList{"command=write",
                           "error.message=write has no JSON form; --json goes with check, read, "
                           "verify, compare, detect, buses, backups"};
        // backups takes no arguments, and saying so is also one document.
        QTest::newRow("backups with an argument")
            << QStringList{"backups", "now", "--json"} << "" << 2
            << QStringList{"command=backups",
                           "error.message=backups takes no arguments (see --help)"};
    }
    void json() {
        QFETCH(QStringList, args);
        QFETCH(QString, fault);
        QFETCH(int, rc);
        QFETCH(QStringList, facts);
        // Both devices hold Pattern and the file equals it, so any difference comes from the fault
        // alone.
        const EepImage image = Pattern();
        sim->device(0).memory() = image;
        sim->device(1).memory() = image;
        WriteFile(path("in.bin"), Bytes(image));
        // "no-devices" takes away both devices: this chain removes the primary and the test below
        // the secondary.
        if (fault == QLatin1String("differ"))
            sim->device(0).memory()[2363] ^= 0x10;
        else if (fault == QLatin1String("silent-after"))
            sim->stopAnsweringAfter(0, 100);
        else if (fault == QLatin1String("no-primary") || fault == QLatin1String("no-devices"))
            sim->setDevicePresent(0, false);
        if (fault == QLatin1String("no-secondary") || fault == QLatin1String("no-devices"))
            sim->setDevicePresent(1, false);
        // Placeholders are replaced in both args and facts; CRC becomes the image's CRC32 text.
        for (QStringList* list : {&args, &facts}) {
            list->replaceInStrings("IN", path("in.bin"));
            list->replaceInStrings("OUT", path("out"));
            list->replaceInStrings("CRC", BufferCrcText(image));
        }
        const Outcome o = RunCli(args);
        QCOMPARE(o.rc, rc);
        // stdout must hold one JSON object, for failures and refusals too.
        const QJsonObject document = JsonOutput(o.out);
        QVERIFY(!document.isEmpty());
        CompareJson(document, facts);
        // The document's exit field matches the process's exit code.
        QCOMPARE(JsonAt(document, "exit"), QString::number(rc));
        // A failure's error message is also on stderr, except where the document has no error, as
        // in a verify that found a difference.
        if (rc != 0) // and in prose on stderr
            QVERIFY2(o.err.contains(JsonAt(document, "error.message")) ||
                         JsonAt(document, "error") == QLatin1String("<absent>"),
                     qPrintable(o.err));
    }

    // backups --json lists the newest first, the one just kept among them.
    void jsonBackups() {
        // The poke keeps a backup in the default folder.
        const Outcome poke = RunCli({"poke", "0x10", "0x42"});
        QCOMPARE(poke.rc, int(cli::kExitOk));
        const Outcome o = RunCli({"backups", "--json"});
        QCOMPARE(o.rc, int(cli::kExitOk));
        const QJsonObject document = JsonOutput(o.out);
        // The newest backup comes first, and it is the one the poke just kept.
        CompareJson(document,
                    {"command=backups", "ok=true", "folder=" + DefaultBackupFolder(),
                     "backups.0.path=" + BackupNamed(poke.err), "backups.0.target=primary"});
        // crc32 is 8 characters; the time parses as ISO 8601 with milliseconds.
        QCOMPARE(JsonAt(document, "backups.0.crc32").size(), 8);
        QVERIFY(
            QDateTime::fromString(JsonAt(document, "backups.0.time"), Qt::ISODateWithMs).isValid());
    }

    // A backup goes back only onto the EEPROM it was taken from: restored with the other one
    // selected it would put the primary's data on the secondary (or the other way round).
    void restoreBackupOntoItsOwnEeprom() {
        QTemporaryDir folder;
        const QString before = folder.filePath("before.bin"), after = folder.filePath("after.bin");
        // The secondary's contents beforehand, to show later that the refused restore left them
        // alone.
        QCOMPARE(RunCli({"--target", "secondary", "read", before}).rc, int(cli::kExitOk));
        const Outcome poke = RunCli({"poke", "0x10", "0x42"});
        QCOMPARE(poke.rc, int(cli::kExitOk));
        const QString backup = BackupNamed(poke.err);
        // The poke's backup is of the primary, so with the secondary selected its restore is
        // refused with exit 2.
        const Outcome refused = RunCli({"--target", "secondary", "restore", backup});
        QCOMPARE(refused.rc, int(cli::kExitUsage));
        QVERIFY2(refused.err.contains(QStringLiteral(
                     "is a backup of the primary EEPROM, and the secondary is selected; give "
                     "--target primary to restore it. Nothing was written")),
                 qPrintable(refused.err));
        QCOMPARE(RunCli({"--target", "secondary", "read", after}).rc, int(cli::kExitOk));
        // The secondary read again equals the earlier read.
        QCOMPARE(ReadAll(after), ReadAll(before));
        // With the primary selected, which it is by default, the same backup restores.
        const Outcome own = RunCli({"restore", backup});
        QCOMPARE(own.rc, int(cli::kExitOk));
    }

    // The built program with a fault from the environment: the document on stdout, and with
    // -q only the errors on stderr; a refused line is one document too.
    void jsonThroughTheProgram() {
        QTemporaryDir folder;
        const QString simDir = folder.filePath("set");
        // "no-secondary" comes through the environment; with --json and -q, stdout holds the
        // document and stderr only the error lines.
        auto [rc, out, err] =
            RunProgram({"--sim-dir", simDir, "--target", "secondary", "check", "--json", "-q"},
                       "no-secondary");
        QCOMPARE(rc, 1);
        CompareJson(JsonOutput(out),
                    {"code=100", "target=secondary",
                     "error.message=E R R O R: There is an I2C bus or Interface Hardware Problem"});
        QCOMPARE(err, QStringLiteral("E R R O R: There is an I2C bus or Interface Hardware "
                                     "Problem\nI2C Operation Aborted\n"));

        const QString untouched = folder.filePath("untouched");
        // fill with --json is refused before the set is opened: exit 2, a document naming the
        // command, one line on stderr, and the set folder never created.
        std::tie(rc, out, err) = RunProgram({"--sim-dir", untouched, "--json", "fill", "0"});
        QCOMPARE(rc, 2);
        CompareJson(JsonOutput(out), {"command=fill", "exit=2"});
        QCOMPARE(err, QStringLiteral("vexatun-cli: fill has no JSON form; --json goes with check, "
                                     "read, verify, compare, detect, buses, backups\n"));
        QVERIFY(!QFile::exists(untouched));
    }

    // Through a pseudo-terminal: the progress is one line redrawn in place.
    void terminalProgress() {
        // The script utility runs the command in a pseudo-terminal, so the program finds a
        // terminal on stderr and draws its redrawn line.
        const QString script = QStandardPaths::findExecutable(QStringLiteral("script"));
        QVERIFY2(!script.isEmpty(), "script (Debian's bsdutils, an essential package) is needed");
        QTemporaryDir folder;
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("VEXATUN_SIM_FAULTS"));
        p.setProcessEnvironment(env);
        // Paths are single-quoted, since script passes the command to a shell.
        const QString command = QStringLiteral("'%1' --sim-dir '%2' read '%3'")
                                    .arg(QStringLiteral(VEXA_CLI_BIN), folder.filePath("set"),
                                         folder.filePath("out.bin"));
        // -q suppresses script's own messages, -e passes on the command's exit code, -c runs the
        // command; the typescript goes to /dev/null, and what the terminal showed arrives on
        // script's stdout.
        p.start(script, {"-qec", command, "/dev/null"});
        QVERIFY(p.waitForFinished(120000));
        QCOMPARE(p.exitCode(), 0);
        const QString shown = QString::fromUtf8(p.readAllStandardOutput());
        // The half-way redraw begins with \r and is followed by another \r, so it was drawn over
        // in place.
        QVERIFY2(shown.contains("\rReading the EEPROM  [##########..........]  50%\r"),
                 qPrintable(shown));
        // The line-per-tenth form is not used on a terminal.
        QVERIFY(!shown.contains("10%\r\n"));
        QVERIFY(shown.contains("Primary EEProm Data Read Into Memory"));
        QCOMPARE(ReadAll(folder.filePath("out.bin")).size(), kEepSize);
    }

    // Two reads that differ: the first address where they do, and what each read found.
    void readEepTwiceFindsTheDifference() {
        const EepImage image = Pattern();
        sim->device(0).memory() = image;
        MainState state;
        // ReadyLink prepares state.link before ReadEepTwice runs with the host below.
        ReadyLink(state.link);
        // The host flips address 100 between the two reads.
        ChangingHost host(&state, sim, 100);
        const TwiceResult r = ReadEepTwice(state, host);
        QVERIFY(r.link.ok());
        // firstValue is the first read's byte; the buffer holds the second read's, with bit 0
        // flipped.
        QCOMPARE(r.firstDifference, 100);
        QCOMPARE(r.firstValue, image[100]);
        QCOMPARE(state.buffer.read[100], uint8_t(image[100] ^ 0x01));
        // The link worked, but the two reads disagree, so the result is not ok.
        QVERIFY(!r.ok());
    }

    // read --twice keeps its file only when both reads agree; otherwise the earlier file
    // stays as it was.
    void readTwice_data() {
        QTest::addColumn<bool>("change");     // the device changes at 8000 in the second read
        QTest::addColumn<int>("silentAfter"); // the device falls silent (-1: never)
        QTest::addColumn<int>("rc");
        QTest::addColumn<QString>("err"); // the last line of stderr; FILE: the file's path
        // On success the last stderr line is the final progress line.
        QTest::newRow("both reads agree") << false << -1 << 0 << "100%"; // progress only
        // The device holds 0x11 everywhere; the change flips bit 0 at 8000 during the second read,
        // so the first read finds 0x11 and the second 0x10.
        QTest::newRow("the reads differ")
            << true << -1 << 1
            << "vexatun-cli: the two reads differ at 8000 (0x1F40): first 0x11, second 0x10; "
               "FILE was not written";
        // Bus check 1 byte, the first read 8196 and its closing address 4, then 100 bytes.
        QTest::newRow("silent in the second read")
            << false << 1 + 8196 + 4 + 100 << 1
            << "E R R O R: The EEProm did not answer while reading address 0. The operation was "
               "stopped; no file was written.";
    }
    void readTwice() {
        QFETCH(bool, change);
        QFETCH(int, silentAfter);
        QFETCH(int, rc);
        QFETCH(QString, err);
        // The backend is moved into SetBackend, so the reference taken first is how the test
        // reaches the set afterwards.
        auto backend = std::make_unique<ChangingSet>();
        ChangingSet& changing = *backend;
        portio::SetBackend(std::move(backend));
        // sim must follow the new set, or the fills and faults below would go to the set init()
        // installed.
        sim = &changing.set;
        sim->device(0).memory().fill(0x11);
        const QString file = path("twice.bin");
        // A seven-byte file that failing runs must leave as it is.
        WriteFile(file, "earlier");
        if (change) {
            // Where the second read begins, from a run that reads the same twice.
            QCOMPARE(RunCli({"read", "--twice", file}).rc, int(cli::kExitOk));
            // After a run that reads twice, accesses holds that run's total T; adding T starts the
            // count at the next run, and T*11/20 more is 55% into it, just past the start of its
            // second read. The first read has then already read 8000 as 0x11, while the second has
            // not reached it yet.
            changing.changeAt = changing.accesses + changing.accesses * 11 / 20;
            changing.address = 8000;
            // The successful run above wrote the file; it is reset so that a failing run can be
            // seen to leave it.
            WriteFile(file, "earlier");
        }
        // -1 never silences the device.
        sim->stopAnsweringAfter(0, silentAfter);
        const Outcome o = RunCli({"read", "--twice", file});
        QCOMPARE(o.rc, rc);
        QCOMPARE(o.errLines().last(), err.replace("FILE", file));
        // Only a successful run replaces the file, with the 8192 bytes of 0x11.
        QCOMPARE(ReadAll(file), rc == 0 ? QByteArray(kEepSize, '\x11') : QByteArray("earlier"));
        // Reading twice never writes to the device.
        QCOMPARE(sim->device(0).writesCompleted, 0);
    }

    // detect finds the adapter's wiring and never writes to a device.
    void detect_data() {
        QTest::addColumn<QString>("wiring");
        QTest::addColumn<bool>("devices");
        QTest::newRow("default") << "11012010" << true;
        QTest::newRow("outputs elsewhere, not inverted") << "31503020" << true;
        QTest::newRow("lines swapped") << "70611030" << true;
        QTest::newRow("neither output inverted") << "30503020" << true;
        QTest::newRow("SCL output inverted only") << "30513020" << true;
        QTest::newRow("SDA input inverted") << "11012110" << true;
        QTest::newRow("SCL input inverted") << "11012011" << true;
        // Status pin 11 reads inverted in the port itself, on top of the adapter's polarity.
        QTest::newRow("SDA in on pin 11") << "11014010" << true;
        QTest::newRow("SDA in on pin 11, inverted") << "11014110" << true;
        QTest::newRow("SCL in on pin 11") << "11012040" << true;
        QTest::newRow("SCL in on pin 11, inverted, outputs too") << "71602141" << true;
        QTest::newRow("everything inverted") << "61714131" << true;
        // No device at all: the same default wiring, but nothing answers under any code.
        QTest::newRow("no device") << "11012010" << false;
    }
    void detect() {
        QFETCH(QString, wiring);
        QFETCH(bool, devices);
        sim->setAdapterWiring(wiring);
        sim->setDevicePresent(0, devices);
        sim->setDevicePresent(1, devices);
        const auto before = sim->device(0).memory();
        // The given port options match no row's wiring, so a code found can only come from
        // detect's own search.
        const Outcome o = RunCli({"--port-options", "01102030", "detect"});
        QCOMPARE(o.rc, int(devices ? cli::kExitOk : cli::kExitFailed));
        QCOMPARE(o.out, devices ? wiring + "\n" : QString());
        // 17920 codes are tried whether or not one is found.
        QVERIFY(o.err.contains("vexatun-cli: 17920 wiring codes tried in "));
        // detect never writes: no completed write and no written address on either device, and the
        // primary's memory is unchanged.
        for (int select : {0, 1}) {
            QCOMPARE(sim->device(select).writesCompleted, 0);
            QVERIFY(sim->device(select).writtenAddresses.empty());
        }
        QVERIFY(sim->device(0).memory() == before);
    }

    // A chip smaller than the 24C64 answers all 8192 addresses: a 24C32 as two copies of its
    // 4096 bytes, a 24C16 (one address byte) as four of its 2048. Every write is refused
    // before anything is written, --force or not, and a read warns; --allow-small-chip
    // writes all the same, and shows what the check keeps from happening.
    void smallChip_data() {
        QTest::addColumn<QString>("chip");
        QTest::addColumn<bool>("mirrored");    // a 24C64 whose halves are equal
        QTest::addColumn<QStringList>("args"); // FILE: a 24C64 image unlike the chip's
        QTest::addColumn<int>("rc");
        QTest::addColumn<QString>("box"); // W: the warning, E: the refusal, "": none
        // Each refused or warned command is tried on both of the smaller models.
        for (const char* chip : {"24c32", "24c16"}) {
            QTest::addRow("%s: write refused", chip)
                << chip << false << QStringList{"write", "FILE"} << 1 << "E";
            QTest::addRow("%s: write --force refused", chip)
                << chip << false << QStringList{"write", "--force", "FILE"} << 1 << "E";
            QTest::addRow("%s: fill refused", chip)
                << chip << false << QStringList{"fill", "0x5A"} << 1 << "E";
            QTest::addRow("%s: poke refused", chip)
                << chip << false << QStringList{"poke", "0x10", "0x42"} << 1 << "E";
            QTest::addRow("%s: restore refused", chip)
                << chip << false << QStringList{"restore", "FILE"} << 1 << "E";
            // --no-backup does not skip the size check.
            QTest::addRow("%s: refused without a backup too", chip)
                << chip << false << QStringList{"--no-backup", "fill", "0x5A"} << 1 << "E";
            QTest::addRow("%s: read warns", chip)
                << chip << false << QStringList{"read", "OUT"} << 0 << "W";
            QTest::addRow("%s: read --twice warns", chip)
                << chip << false << QStringList{"read", "--twice", "OUT"} << 0 << "W";
        }
        // What the refusal keeps from happening. The 24C32 restore writes every page of the
        // image; the upper half's land on the lower half's, and the read-back differs.
        QTest::newRow("24c32: restore allowed")
            << "24c32" << false << QStringList{"--allow-small-chip", "restore", "FILE"} << 1 << "W";
        // The 24C16 takes the high address byte as its address and the low one as the first
        // data byte: the poke stores 0x10 at 0 and 0x42 at 1, and its read-back (the same
        // mistake, the counter left after the low byte) reads 0x42 and calls it verified.
        QTest::newRow("24c16: poke allowed")
            << "24c16" << false << QStringList{"--allow-small-chip", "poke", "0x10", "0x42"} << 0
            << "W";
        // With --no-backup nothing is read before the poke, so no warning appears at all.
        QTest::newRow("24c16: allowed without a backup, nothing read first")
            << "24c16" << false
            << QStringList{"--allow-small-chip", "--no-backup", "poke", "0x10", "0x42"} << 0 << "";
        // A 24C64 whose contents repeat looks the same; the option writes it as any other.
        QTest::newRow("24c64 mirrored: refused")
            << "24c64" << true << QStringList{"fill", "0x5A"} << 1 << "E";
        // Allowed, the mirrored full-size chip is filled like any other.
        QTest::newRow("24c64 mirrored: written when allowed")
            << "24c64" << true << QStringList{"fill", "--allow-small-chip", "0x5A"} << 0 << "W";
    }
    void smallChip() {
        QFETCH(QString, chip);
        QFETCH(bool, mirrored);
        QFETCH(QStringList, args);
        QFETCH(int, rc);
        QFETCH(QString, box);
        // The model is looked up by name; the test fails if it is missing or the set won't take
        // it.
        const portio::sim::ChipModel* model =
            portio::sim::FindChipModel(chip.toLatin1().toStdString());
        QVERIFY(model && sim->setChipModel(*model));
        EepImage before = Pattern();
        // Copies the lower half over the upper half, so a full-size chip reads as two equal
        // halves.
        if (mirrored)
            std::copy_n(before.begin(), kEepSize / 2, before.begin() + kEepSize / 2);
        sim->device(0).memory() = before;
        EepImage file;
        // A file image unlike Pattern, so each write changes the chip: address 0 is 5, and address
        // 256 is 256*13 + 7 + 5 = 3340, kept as 12.
        for (int a = 0; a < kEepSize; ++a)
            file[a] = static_cast<uint8_t>(a * 13 + (a >> 8) * 7 + 5);
        WriteFile(path("in.bin"), Bytes(file));
        args.replaceInStrings("FILE", path("in.bin"));
        args.replaceInStrings("OUT", path("out.bin"));
        // Read rows must create out.bin themselves.
        QFile::remove(path("out.bin"));

        const Outcome o = RunCli(args);
        QCOMPARE(o.rc, rc);
        // A mirrored full-size chip looks like a half-size one, so its expected size is 4096;
        // smaller models use their own size, 4096 giving 2 copies and 2048 giving 4.
        const int size = model->size < kEepSize ? model->size : kEepSize / 2;
        const QString text =
            QStringLiteral("The EEPROM answering seems to hold %1 bytes, not 8192: the 8192 bytes "
                           "read are %2 copies of the first %1, as a %3 reads. ")
                .arg(size)
                .arg(kEepSize / size)
                .arg(size == 4096 ? "24C32" : "24C16") +
            (size == 4096 ? QStringLiteral("A chip of that size wraps at 4096: written as a "
                                           "24C64, its addresses from 4096 up would overwrite "
                                           "those below.")
                          : QStringLiteral("A chip of 2048 bytes or fewer takes one address "
                                           "byte: written as a 24C64, each write would store "
                                           "the second address byte as data, at an address it "
                                           "was not meant for."));
        const bool allowed = args.contains("--allow-small-chip");
        // Only lines starting with an error or a warning box are collected.
        const QStringList boxes =
            o.errLines().filter(QRegularExpression("^(E R R O R|W A R N I N G)"));
        // A refusal is the only box; an allowed write starts with the warning and the note that it
        // goes ahead; a plain warning is the only box for a read.
        if (box == QLatin1String("E"))
            QCOMPARE(boxes, QStringList{"E R R O R: " + text +
                                        " Nothing was written to the EEPROM. If it is a 24C64 "
                                        "whose contents repeat, --allow-small-chip writes it "
                                        "all the same."});
        else if (box == QLatin1String("W") && allowed)
            QCOMPARE(boxes.first(),
                     "W A R N I N G: " + text + " --allow-small-chip: it is written all the same.");
        else if (box == QLatin1String("W"))
            QCOMPARE(boxes, QStringList{"W A R N I N G: " + text});
        else
            QVERIFY2(boxes.isEmpty(), qPrintable(o.err));

        const EepImage after = sim->device(0).memory();
        // A refusal comes before any write.
        if (box == QLatin1String("E")) { // refused before anything was written
            QCOMPARE(sim->device(0).writesCompleted, 0);
            QVERIFY(after == before);
            QVERIFY(!o.out.contains("written"));
        }
        // A read of the 4096-byte model returns its contents twice.
        if (args.first() == QLatin1String("read") && model->size == 4096)
            QCOMPARE(ReadAll(path("out.bin")), Bytes(before).left(4096).repeated(2));
        // The chip wraps at 4096, so the file's upper half, written last, overlays the lower 4096
        // bytes, and the read-back's difference brings the verify box.
        if (args.contains("restore") && allowed) {
            // All 256 pages written; the chip holds the image's upper half.
            QCOMPARE(sim->device(0).writesCompleted, 256);
            QVERIFY(std::equal(after.begin(), after.begin() + 4096, file.begin() + 4096));
            QVERIFY2(o.err.contains(kVerifyBox), qPrintable(o.err));
        }
        // The byte at 0x10 keeps its old value, so the poke's real target was never written, yet
        // stdout shows 0x42 read back.
        if (args.contains("poke") && allowed) {
            QCOMPARE(after[0], uint8_t(0x10));
            QCOMPARE(after[1], uint8_t(0x42));
            QCOMPARE(after[0x10], before[0x10]);
            QCOMPARE(o.out, QStringLiteral("0010: 42\n"));
        }
        // A mirrored full-size chip written with permission is filled completely.
        if (mirrored && allowed)
            QVERIFY(std::all_of(after.begin(), after.end(), [](uint8_t b) { return b == 0x5A; }));
    }

    // VEXATUN_SIM_FAULTS through the built program: each fault shows as the device path
    // would show it on a real set, and a bad list stops the tool before anything is touched.
    void faultsFromTheEnvironment_data() {
        QTest::addColumn<QString>("faults");
        QTest::addColumn<QStringList>("args"); // FILE stands for a file in the test folder
        QTest::addColumn<int>("rc");
        QTest::addColumn<QString>("out"); // "*": any
        QTest::addColumn<QString>("err"); // a line of stderr
        QTest::newRow("no primary: read fails")
            << "no-primary" << QStringList{"read", "FILE"} << 1 << ""
            << "E R R O R: There is an I2C bus or Interface Hardware Problem";
        QTest::newRow("no secondary: the primary reads")
            << "no-secondary" << QStringList{"read", "FILE"} << 0 << ""
            << "Primary EEProm Data Read Into Memory";
        QTest::newRow("no devices: nothing answers")
            << "no-devices" << QStringList{"check"} << 1 << "100\n"
            << "vexatun-cli: simulated set with faults: "
               "no-devices";
        QTest::newRow("no adapter: hardware problem")
            << "no-adapter" << QStringList{"check"} << 1 << "50\n"
            << "E R R O R: I2C Interface Hardware Problem";
        // The file is all zeros, so the wrong bit 0x08 at 5000 reads back as 0x08.
        QTest::newRow("wrong bit: the write's verification fails")
            << "wrong-bit=5000:0x08, write-cycle-us=100" << QStringList{"write", "FILE"} << 1 << ""
            << "vexatun-cli: first difference at 5000 (0x1388): EEPROM 0x08, expected 0x00";
        // Every byte acknowledged, nothing stored: only the read-back tells.
        QTest::newRow("write-protected: the poke's verification fails")
            << "wp=primary" << QStringList{"poke", "0x10", "0x42"} << 1 << "0010: 4B\n"
            << "ERROR: EEProm and New Data Do Not Match!";
        // wp=primary protects the primary alone.
        QTest::newRow("write-protected primary: the secondary takes the poke")
            << "wp=primary" << QStringList{"--target", "secondary", "poke", "0x10", "0x42"} << 0
            << "0010: 42\n"
            << "EEP Verified OK; New Data Written to EEProm";
        // A device that falls silent in the data bytes is caught when addressed at the end.
        const QString silent = QStringLiteral(
            "E R R O R: The EEProm did not answer while reading address %1. The operation was "
            "stopped; no file was written.");
        QTest::newRow("silent in the data bytes: read fails, no file")
            << "silent-after=100" << QStringList{"read", "FILE"} << 1 << "" << silent.arg(0);
        // The dump starts at 0x100 = 256, the address the failure names.
        QTest::newRow("silent in the data bytes: dump prints nothing")
            << "silent-after=10" << QStringList{"dump", "0x100", "16"} << 1 << ""
            << silent.arg(256);
        // The wiring code is heard through its polarities: one that does not describe the
        // adapter fails the check, one that does passes whatever the wiring.
        QTest::newRow("SDA input polarity wrong: read refused")
            << "" << QStringList{"--port-options", "11012110", "read", "FILE"} << 1 << ""
            << "E R R O R: There is I2C Bus Activity";
        // An adapter whose polarities the code describes passes the check and the read.
        QTest::newRow("adapter inverting both inputs, code to match")
            << "adapter=11014131" << QStringList{"--port-options", "11014131", "read", "FILE"} << 0
            << ""
            << "Primary EEProm Data Read Into Memory";
        // Verification after a restore reports the first differing address like a write does.
        QTest::newRow("restore: wrong bit fails the verification")
            << "wrong-bit=5000:0x08, write-cycle-us=100" << QStringList{"restore", "FILE"} << 1
            << "*"
            << "vexatun-cli: first difference at 5000 (0x1388): EEPROM 0x08, expected 0x00";
        // Bus check 1 byte, whole read 8196 and its closing address 1, page 0's control and
        // address 3, then ten data bytes: the page that failed is not reported as written.
        QTest::newRow("restore: silent in the middle of a page")
            << "silent-after=8211" << QStringList{"restore", "FILE"} << 1 << ""
            << "E R R O R: The EEProm did not answer while writing address 10. The operation "
               "was stopped; the EEPROM may now hold a mix of its old and new contents. The "
               "EEPROM's previous contents are in the backup ";
        // Page 0 whole (22 more data bytes), the poll that finds it done 1, page 1's control
        // and address 3, then three data bytes: only page 0 was sent, and no read-back saw it.
        QTest::newRow("restore: silent in the second page")
            << "silent-after=8240" << QStringList{"restore", "FILE"} << 1
            << "page 0 at 0 (0x0000) sent, unverified\n"
            << "E R R O R: The EEProm did not answer while writing address 35. The operation "
               "was stopped; the EEPROM may now hold a mix of its old and new contents. The "
               "EEPROM's previous contents are in the backup ";
        // Wrong wiring stops a restore at the bus check, before any read or write.
        QTest::newRow("restore: wrong wiring stops at the bus check")
            << "adapter=31503020" << QStringList{"restore", "FILE"} << 1 << ""
            << "E R R O R: There is I2C Bus Activity";
        QTest::newRow("detect: wrong wiring found")
            << "adapter=31503020" << QStringList{"detect"} << 0 << "31503020\n"
            << "vexatun-cli: simulated set with faults: adapter=31503020";
        QTest::newRow("detect: inverted inputs, SDA on pin 11")
            << "adapter=51614131" << QStringList{"detect"} << 0 << "51614131\n"
            << "vexatun-cli: simulated set with faults: adapter=51614131";
        QTest::newRow("a 24C32: the poke is refused")
            << "chip=24c32" << QStringList{"poke", "0x10", "0x42"} << 1 << ""
            << "E R R O R: The EEPROM answering seems to hold 4096 bytes, not 8192";
        QTest::newRow("a 24C16: read warns")
            << "chip=24c16" << QStringList{"read", "FILE"} << 0 << ""
            << "W A R N I N G: The EEPROM answering seems to hold 2048 bytes, not 8192";
        // Another chip chosen: the same checks, in its sizes and names.
        QTest::newRow("a 24C01 chosen as a 24C02: the poke is refused")
            << "chip=24c01" << QStringList{"--chip", "24c02", "poke", "0x10", "0x42"} << 1 << ""
            << "E R R O R: The EEPROM answering seems to hold 128 bytes, not 256: the 256 bytes "
               "read are 2 copies of the first 128, as a 24C01 reads. A chip of that size wraps "
               "at 128: written as a 24C02, its addresses from 128 up would overwrite those below.";
        QTest::newRow("a 24C16 chosen as a 24C02: read names it")
            << "chip=24c16" << QStringList{"--chip", "24c02", "read", "FILE"} << 0 << ""
            << "W A R N I N G: The EEPROM answers at 8 addresses, 0x50 to 0x57, as a 24C16 does; "
               "a 24C02 answers at 1: it seems to be a 24C16, of whose 2048 bytes only the first "
               "256 are read and written as a 24C02.";
        QTest::newRow("a 24C08 chosen as a 24C04: poke names it, and writes")
            << "chip=24c08" << QStringList{"--chip", "24c04", "poke", "0x10", "0x42"} << 0 << "*"
            << "W A R N I N G: The EEPROM answers at 4 addresses, 0x50 to 0x53, as a 24C08 does; "
               "a 24C04 answers at 2";
        // One bad entry refuses the whole list with exit 2; 0x2000 is past the last address, as
        // the message's range says.
        QTest::newRow("bad list") << "no-primary,wrong-bit=0x2000:1" << QStringList{"check"} << 2
                                  << ""
                                  << "vexatun-cli: VEXATUN_SIM_FAULTS: 'wrong-bit=0x2000:1': "
                                     "ADDR:MASK is an address from 0 to 8191 (0x1FFF) and a mask "
                                     "from 1 to 255 (0xFF)";
    }
    void faultsFromTheEnvironment() {
        QFETCH(QString, faults);
        QFETCH(QStringList, args);
        QFETCH(int, rc);
        QFETCH(QString, out);
        QFETCH(QString, err);
        // A folder of this row's own, for the image file and the set.
        QTemporaryDir folder;
        const QString file = folder.filePath("image.bin");
        // write and restore read a file first: an image of zeros.
        if (args.first() == QLatin1String("write") || args.first() == QLatin1String("restore"))
            WriteFile(file, QByteArray(kEepSize, '\0'));
        args.replaceInStrings("FILE", file);
        const QString simDir = folder.filePath("set");
        // The set lives in this row's folder and is created by the run, unless the list is
        // refused.
        const auto [code, stdOut, stdErr] =
            RunProgram(QStringList{"--sim-dir", simDir} + args, faults);
        QCOMPARE(code, rc);
        // "*" skips stdout for rows whose output isn't fixed.
        if (out != QLatin1String("*"))
            QCOMPARE(stdOut, out);
        // The line, or its beginning where it goes on with a backup's name.
        const QStringList errLines = stdErr.split('\n');
        // Any stderr line may match, since the expected line can come after others.
        QVERIFY2(std::any_of(errLines.begin(), errLines.end(),
                             [&](const QString& line) { return line.startsWith(err); }),
                 qPrintable(stdErr));
        // A read leaves its file only when it succeeded.
        if (args.contains(QLatin1String("read")))
            QCOMPARE(QFile::exists(file), rc == 0);
        // A list that could not be read leaves the simulated EEPROMs uncreated.
        QCOMPARE(QFile::exists(simDir + "/primary.bin"), rc != 2);
    }
};

// Builds main around a QCoreApplication, with no GUI; the moc include is needed because TestCli,
// with Q_OBJECT, is declared in this .cpp.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
