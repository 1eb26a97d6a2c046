// Nothing lost on the set, nothing let in, each through the real commands: a save onto a link
// another user planted (run as root), a pause of the program in an acknowledge wait, SIGINT and
// SIGTERM during writes, adapters that take only short messages, and the backups kept before
// every write.
#include "archive/archivefile.h"
#include "cli/clicommands.h"
#include "cli/clisetup.h"
#include "link/i2cdevmaster.h"
#include "portio/sim/simset.h"
#include "settings/demoimage.h"
#include "shell/archivecommands.h"
#include "shell/backup.h"
#include "shell/editorcommands.h"
#include "shell/eepcommands.h"
#include "support/clirun.h"
#include "support/fakehost.h"
#include "support/fakei2c.h"
#include "support/fakekernel.h"
#include "support/simfixture.h"
#include "support/watchedsim.h"

#include <QBuffer>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;
using portio::sim::SimSet;

namespace {

QByteArray Bytes(const EepImage& image) {
    return QByteArray(reinterpret_cast<const char*>(image.data()), qsizetype(image.size()));
}

// The backup a command's messages name; empty when there is none.
QString BackupNamed(const QString& err) {
    static const QRegularExpression kept(QStringLiteral("(?:kept in|in the backup) (\\S+\\.mot)"));
    return kept.match(err).captured(1);
}

// The simulated set behind a backend that raises a signal at a given port access: a user's
// Ctrl-C (or a shutdown's SIGTERM) in the middle of a write, at a moment the test chooses.
class SignallingSet : public WatchedSim {
public:
    uint64_t raiseAt = 0; // 0: never
    int signal = SIGINT;
    SignallingSet() {
        onAccess = [this](uint64_t access) {
            if (access == raiseAt)
                std::raise(signal);
        };
    }
};

} // namespace

class TestSafety : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }

private slots:
    void initTestCase() { QVERIFY(dir.isValid()); }
    void cleanup() { portio::SetBackend(nullptr); }

    // ---- saves that follow no planted link ----

    // As root, in a sticky world-writable folder (/tmp's kind), a link that another user
    // planted is not followed by any save of either program: refused, naming the link and its
    // owner, nothing written anywhere. The same link of the running user, or one in a folder
    // others cannot write, is followed as before.
    void plantedLinks_data() {
        QTest::addColumn<QString>("save");
        QTest::addColumn<bool>("plantedByOther");
        QTest::addColumn<bool>("worldWritable");
        for (const char* save : {"cli read .mot", "cli read .bin", "cli read --twice",
                                 "cli --trace", "window Save EEP Image", "window Save Settings"}) {
            QTest::addRow("%s, planted by another user", save) << save << true << true;
            QTest::addRow("%s, own link", save) << save << false << true;
            QTest::addRow("%s, folder of one user", save) << save << true << false;
        }
    }
    void plantedLinks() {
        QFETCH(QString, save);
        QFETCH(bool, plantedByOther);
        QFETCH(bool, worldWritable);
        // The test command runs as root, as the README says: only root can plant another
        // user's link.
        QVERIFY2(geteuid() == 0, "planting another user's link needs root");
        QTemporaryDir root;
        const QString shared = root.filePath("shared");
        QVERIFY(QDir().mkpath(shared));
        QVERIFY(::chmod(QFile::encodeName(shared).constData(), worldWritable ? 01777 : 0755) == 0);
        const QString victim = root.filePath("root-only.txt");
        WriteFile(victim, "secret");
        ::chmod(QFile::encodeName(victim).constData(), 0600);
        const QString ext = save.contains(".bin") || save.contains("twice") ? ".bin"
                            : save.contains("trace")                        ? ".vcd"
                                                                            : ".mot";
        const QString link = shared + "/x" + ext;
        QVERIFY(QFile::link(victim, link));
        const uid_t nobody = 65534;
        if (plantedByOther)
            QVERIFY(::lchown(QFile::encodeName(link).constData(), nobody, nobody) == 0);

        QString said;
        bool saved = false;
        if (save.startsWith("cli")) {
            InstallFreshSim(100us).device(0).memory() = DemoImage();
            QStringList args;
            if (save.contains("trace"))
                args = {"--trace", link, "check"};
            else if (save.contains("twice"))
                args = {"read", "--twice", link};
            else
                args = {"read", link};
            const Outcome o = RunCli(args);
            said = o.err;
            saved = o.rc == 0;
        } else {
            MainState state;
            FakeHost host(&state);
            state.buffer.memory = DemoImage();
            state.buffer.eepReadFlag = true;
            host.fake.fileAnswers = {link};
            if (save.contains("Image"))
                SaveEepImage(state, host);
            else
                SaveSettings(state, host);
            for (const RecordedPrompt& p : host.fake.prompts)
                said += p.title + ": " + p.text + '\n';
            saved = state.status.messagePanel.contains("Saved");
        }
        const bool refused = plantedByOther && worldWritable;
        QCOMPARE(saved, !refused);
        QCOMPARE(ReadAll(victim) == "secret", refused);
        QVERIFY(QFileInfo(link).isSymLink()); // the link itself is never replaced either
        if (refused) {
            QVERIFY2(said.contains(link) && said.contains("symbolic link of user nobody") &&
                         said.contains("not followed"),
                     qPrintable(said));
        }
        // No temporary file outlives the save.
        QCOMPARE(QDir(shared).entryList(QDir::Files | QDir::Hidden | QDir::System),
                 QStringList{"x" + ext});
    }

    // ---- waits that survive a pause ----

    // The program pauses 150 ms right after the first poll the device refused (a loaded
    // machine): the bound of 100 ms has passed when it polls again, and that one more poll
    // finds the write done. The write succeeds and says so, over the parallel port's kernel
    // device and over i2c-dev.
    void pauseInAnAcknowledgeWait_data() {
        QTest::addColumn<bool>("i2cdev");
        QTest::newRow("ppdev") << false;
        QTest::newRow("i2c-dev") << true;
    }
    void pauseInAnAcknowledgeWait() {
        QFETCH(bool, i2cdev);
        qputenv("VEXATUN_BACKUP_DIR", QFile::encodeName(path("stall-backups")));
        Outcome o;
        uint8_t stored = 0;
        int polls = 0;
        if (i2cdev) {
            FakeI2c k;
            k.addBus(1);
            k.set.device(0).memory() = DemoImage();
            k.stallAtFirstRefusedPoll = 150ms;
            o = RunCli({"--no-backup", "--bus", "/dev/i2c-1", "poke", "0x123", "0x42"});
            stored = k.set.device(0).memory()[0x123];
            QCOMPARE(k.count("stall"), 1);
            // One byte, one write cycle: a few polls, not thousands.
            k.log.clear();
            k.logging = true;
            QVERIFY(RunCli({"--no-backup", "--bus", "/dev/i2c-1", "poke", "0x124", "0x43"}).rc ==
                    0);
            polls = int(k.log.filter("I2C_RDWR R50:1").size());
            QVERIFY2(polls < 400, qPrintable(QString::number(polls)));
        } else {
            const portio::OpenOptions system = FakeParportTree(path("sys"), {{"parport0", 888}});
            FakeKernel kernel;
            kernel.devices[system.devRoot + "/parport0"] = 888;
            SimSet set;
            set.device(0).memory() = DemoImage();
            kernel.set = &set;
            kernel.stallAtFirstRefusedPoll = 150ms;
            o = RunCli({"--no-backup", "--port", "ppdev", "poke", "0x123", "0x42"}, &system);
            stored = set.device(0).memory()[0x123];
            QCOMPARE(kernel.count("stall"), 1);
        }
        QCOMPARE(o.rc, int(cli::kExitOk));
        QCOMPARE(o.errLines().last(),
                 QStringLiteral("EEP Verified OK; New Data Written to EEProm"));
        QCOMPARE(stored, uint8_t{0x42});
    }

    // A restore whose page write is acknowledged only after the pause still lists that page:
    // the list is of pages on the chip, however late they said so.
    void lateAcknowledgeListed() {
        FakeI2c k;
        k.addBus(1);
        k.logging = false;
        k.set.device(0).memory() = DemoImage();
        EepImage file = DemoImage();
        file[0x40] ^= 0xFF; // page 2 only
        WriteFile(path("late.bin"), Bytes(file));
        k.stallAtFirstRefusedPoll = 150ms;
        const Outcome o =
            RunCli({"--no-backup", "--bus", "/dev/i2c-1", "restore", path("late.bin")});
        QVERIFY2(o.rc == 0, qPrintable(o.err));
        QCOMPARE(o.out.split('\n').first(), QStringLiteral("page 2 at 64 (0x0040) written"));
        QVERIFY(k.set.device(0).memory() == file);
    }

    // ---- write protection, records after the end ----

    // A chip whose write-protect pin is held high takes every byte and stores none: the
    // verification failure says what that looks like.
    void writeProtectNamed_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("poke") << QStringList{"poke", "5", "0x42"};
        QTest::newRow("write") << QStringList{"write", "@"};
        QTest::newRow("restore") << QStringList{"restore", "@"};
    }
    void writeProtectNamed() {
        QFETCH(QStringList, args);
        qputenv("VEXATUN_BACKUP_DIR", QFile::encodeName(path("wp-backups")));
        SimSet& sim = InstallFreshSim(20us);
        sim.device(0).memory() = DemoImage();
        sim.setWriteProtect(0, true);
        EepImage file = DemoImage();
        for (int a = 0; a < kEepSize; a += 512)
            file[size_t(a)] ^= 0x0F;
        WriteFile(path("wp.bin"), Bytes(file));
        args.replaceInStrings("@", path("wp.bin"));
        const Outcome o = RunCli(args);
        QCOMPARE(o.rc, int(cli::kExitFailed));
        QVERIFY2(o.err.contains("its write-protect pin (WP) may be held high"), qPrintable(o.err));
        QVERIFY(sim.device(0).memory() == DemoImage());
        // A plain wrong bit is no write protection.
        sim.setWriteProtect(0, false);
        sim.setWrongBit(0, 5, 0x01);
        const Outcome wrong = RunCli(args);
        QCOMPARE(wrong.rc, int(cli::kExitFailed));
        QVERIFY(!wrong.err.contains("write-protect"));
    }

    // Records after the end record are not taken, and the tool says where they begin.
    void recordsAfterTheEnd() {
        InstallFreshSim(20us).device(0).memory() = DemoImage();
        QFile own(QStringLiteral(VEXA_TEST_DATA "/archive/image_example.mot"));
        QVERIFY(own.open(QIODevice::ReadOnly));
        const QByteArray body = own.readAll();
        WriteFile(path("after.mot"), body + "S1130000FFFF\r\nS9030000FC\r\n");
        const Outcome o = RunCli({"crc", path("after.mot")});
        QCOMPARE(o.rc, 0);
        QVERIFY2(o.err.contains(QStringLiteral("vexatun-cli: warning: %1: 2 records after the end "
                                               "record (from line %2) not taken")
                                    .arg(path("after.mot"))
                                    .arg(body.count('\n') + 1)),
                 qPrintable(o.err));
    }

    // ---- interruptions ----

    // SIGINT or SIGTERM in the middle of write, fill or restore: the byte or page in flight is
    // finished, then the command stops with the address reached, the mixed contents and the
    // backup to restore from; exit 130 or 143.
    void interruptedWrites_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("signal");
        QTest::newRow("write, SIGINT") << "write" << SIGINT;
        QTest::newRow("fill, SIGTERM") << "fill" << SIGTERM;
        QTest::newRow("restore, SIGINT") << "restore" << SIGINT;
        QTest::newRow("restore, SIGTERM") << "restore" << SIGTERM;
    }
    void interruptedWrites() {
        QFETCH(QString, command);
        QFETCH(int, signal);
        qputenv("VEXATUN_BACKUP_DIR", QFile::encodeName(path("int-backups-" + command)));
        auto backend = std::make_unique<SignallingSet>();
        SignallingSet& s = *backend;
        portio::SetBackend(std::move(backend));
        s.set.setWriteCycle(100us);
        const EepImage before = DemoImage();
        s.set.device(0).memory() = before;
        EepImage file = before;
        for (uint8_t& b : file)
            b = static_cast<uint8_t>(b ^ 0x5A);
        WriteFile(path("new.bin"), Bytes(file));
        // Well past the bus check and the backup's read: in the middle of the writes.
        s.raiseAt = command == "restore" ? 350'000 : 1'000'000;
        s.signal = signal;
        const QStringList args =
            command == "fill" ? QStringList{"fill", "0xA5"} : QStringList{command, path("new.bin")};
        struct sigaction previous {};
        sigaction(signal, nullptr, &previous);
        const Outcome o = RunCli(args);
        QCOMPARE(o.rc, 128 + signal);
        QVERIFY2(o.err.contains("E R R O R: The write was interrupted at address "),
                 qPrintable(o.err));
        QVERIFY(o.err.contains("The EEPROM now holds a mix of its old and new contents."));
        const QString backup = BackupNamed(o.err);
        QVERIFY2(!backup.isEmpty(), qPrintable(o.err));
        QVERIFY(o.err.contains("in the backup " + backup + "."));
        // The backup holds the contents from before; the set holds part of each.
        QString error;
        const std::optional<EepImage> kept = cli::LoadImageFile(backup, &error);
        QVERIFY2(kept && *kept == before, qPrintable(error));
        const EepImage& now = s.set.device(0).memory();
        QVERIFY(now != before);
        QVERIFY(now[kEepSize - 1] == before[kEepSize - 1]);
        // The signals do what they did before once the write is over.
        struct sigaction current {};
        sigaction(signal, nullptr, &current);
        QVERIFY(current.sa_handler == previous.sa_handler);
    }

    // The signal comes while the backup is still being read: nothing has been written, and
    // the text says so rather than speaking of mixed contents.
    void interruptedBeforeTheWrites_data() {
        QTest::addColumn<QString>("command");
        QTest::newRow("write") << "write";
        QTest::newRow("restore") << "restore";
    }
    void interruptedBeforeTheWrites() {
        QFETCH(QString, command);
        qputenv("VEXATUN_BACKUP_DIR", QFile::encodeName(path("early-backups-" + command)));
        auto backend = std::make_unique<SignallingSet>();
        SignallingSet& s = *backend;
        portio::SetBackend(std::move(backend));
        const EepImage before = DemoImage();
        s.set.device(0).memory() = before;
        EepImage file = before;
        for (uint8_t& b : file)
            b = static_cast<uint8_t>(b ^ 0x5A);
        WriteFile(path("early.bin"), Bytes(file));
        s.raiseAt = 20'000; // past the bus check, early in the backup's read
        s.signal = SIGINT;
        const Outcome o = RunCli({command, path("early.bin")});
        QCOMPARE(o.rc, 128 + SIGINT);
        QVERIFY2(o.err.contains("E R R O R: The write was interrupted before it began. Nothing "
                                "was written to the EEPROM.\n"),
                 qPrintable(o.err));
        QVERIFY(!o.err.contains("a mix"));
        QVERIFY(s.set.device(0).memory() == before);
    }

    // The real program, stopped by a real SIGTERM while it writes byte by byte.
    void interruptedProgram() {
        const QString set = path("program-set");
        WriteFile(path("zero.bin"), QByteArray(kEepSize, '\0'));
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VEXATUN_BACKUP_DIR", path("program-backups"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(VEXA_CLI_BIN), {"--sim-dir", set, "write", path("zero.bin")});
        QVERIFY(p.waitForStarted());
        p.setReadChannel(QProcess::StandardError);
        QByteArray err;
        // Once the writes are under way (their first tenth passed): a signal before the
        // first byte writes nothing, and says so.
        const auto writing = [&err] {
            const qsizetype at = err.indexOf("Writing the File");
            return at >= 0 && err.indexOf("10%", at) > at;
        };
        while (!writing() && p.waitForReadyRead(10000))
            err += p.readAllStandardError();
        QVERIFY2(writing(), err.constData());
        ::kill(pid_t(p.processId()), SIGTERM);
        QVERIFY(p.waitForFinished(60000));
        err += p.readAllStandardError();
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 143);
        QVERIFY2(err.contains("The write was interrupted at address"), err.constData());
        QVERIFY(err.contains("mix of its old and new contents"));
    }

    // ---- adapters with a message limit ----

    // An adapter that takes at most so many bytes a message (or only SMBus): a restore's
    // 34-byte page writes are retried in halves down to what it takes; the read-back judges.
    void messageLimits_data() {
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("refusal");
        QTest::addColumn<bool>("smbus");
        QTest::newRow("64 bytes") << 64 << int(EOPNOTSUPP) << false;
        QTest::newRow("26 bytes, refused with EIO") << 26 << int(EIO) << false;
        QTest::newRow("16 bytes") << 16 << int(EOPNOTSUPP) << false;
        // Two data bytes beside the two address bytes.
        QTest::newRow("4 bytes") << 4 << int(EMSGSIZE) << false;
        QTest::newRow("SMBus only") << 0x7FFF << int(EOPNOTSUPP) << true;
    }
    void messageLimits() {
        QFETCH(int, limit);
        QFETCH(int, refusal);
        QFETCH(bool, smbus);
        FakeI2c k;
        FakeI2cAdapter a;
        a.maxTransfer = limit;
        a.limitErrno = refusal;
        if (smbus)
            a.funcs = I2C_FUNC_SMBUS_EMUL;
        k.addBus(1, a);
        k.logging = false;
        k.set.device(0).memory() = DemoImage();
        EepImage file = DemoImage();
        for (int i = 0; i < kEepSize; i += 301)
            file[size_t(i)] ^= 0xFF;
        WriteFile(path("limit.bin"), Bytes(file));
        const Outcome o =
            RunCli({"--no-backup", "--bus", "/dev/i2c-1", "restore", path("limit.bin")});
        QVERIFY2(o.rc == 0, qPrintable(o.err));
        QVERIFY(k.set.device(0).memory() == file);
        QVERIFY(o.out.contains("pages written; the EEPROM matches"));
    }

    // ---- backups ----

    // Each command that writes the set keeps its contents first; the same contents again
    // are not kept twice.
    void backupBeforeEveryWrite_data() {
        QTest::addColumn<QString>("command");
        for (const char* c : {"window write", "window fill", "window pending writes", "cli write",
                              "cli fill", "cli poke", "cli restore"})
            QTest::newRow(c) << c;
    }
    void backupBeforeEveryWrite() {
        QFETCH(QString, command);
        const QString folder = path("every-" + command.replace(' ', '-'));
        qputenv("VEXATUN_BACKUP_DIR", QFile::encodeName(folder));
        SimSet& sim = InstallFreshSim(50us);
        const EepImage before = DemoImage();
        sim.device(0).memory() = before;
        EepImage file = before;
        file[100] ^= 0xFF;
        WriteFile(path("b.bin"), Bytes(file));
        const auto run = [&] {
            MainState state;
            FakeHost host(&state);
            ReadyLink(state.link);
            if (command == "window-write") {
                state.buffer.memory = file;
                WriteEntireEep(state, host);
            } else if (command == "window-fill") {
                host.fake.inputAnswers = {QStringLiteral("7")};
                FillEntireEep(state, host);
            } else if (command == "window-pending-writes") {
                state.shell.currentTab = 5;
                state.buffer.memory = sim.device(0).memory();
                SetupGrid(state, host);
                FillGrid(state, host);
                SetEditorEnabled(state, host, true);
                SelectCell(state, host, 6, 5);
                OpenCellEditor(state, host, 0);
                state.editor.editText = QStringLiteral("1");
                HandleEditKey(state, host, EditKey::Tab);
                WritePendingToEep(state, host);
            } else if (command == "cli-write") {
                QCOMPARE(RunCli({"write", path("b.bin")}).rc, 0);
            } else if (command == "cli-fill") {
                QCOMPARE(RunCli({"fill", "7"}).rc, 0);
            } else if (command == "cli-poke") {
                QCOMPARE(RunCli({"poke", "100", "7"}).rc, 0);
            } else {
                QCOMPARE(RunCli({"restore", path("b.bin")}).rc, 0);
            }
        };
        run();
        QList<BackupEntry> backups = ListBackups(folder);
        QCOMPARE(backups.size(), 1);
        QString error;
        const std::optional<EepImage> kept = cli::LoadImageFile(backups[0].path, &error);
        QVERIFY2(kept && *kept == before, qPrintable(error));
        QCOMPARE(backups[0].crc, BufferCrcText(before));
        QVERIFY(sim.device(0).memory() != before); // the write went ahead
        // The same contents once more: not kept twice. Other contents: kept again.
        sim.device(0).memory() = before;
        run();
        QCOMPARE(ListBackups(folder).size(), 1);
        EepImage other = before;
        other[300] ^= 0x0F;
        sim.device(0).memory() = other;
        run();
        backups = ListBackups(folder);
        QCOMPARE(backups.size(), 2);
        QCOMPARE(backups[0].crc, BufferCrcText(other)); // newest first
    }

    // A backup that cannot be saved keeps the write from starting, and says where and why;
    // --no-backup writes without one and says so.
    void backupFailureStopsTheWrite() {
        const QString blocker = path("not-a-folder");
        WriteFile(blocker, "x");
        qputenv("VEXATUN_BACKUP_DIR", QFile::encodeName(blocker + "/backups"));
        SimSet& sim = InstallFreshSim(50us);
        sim.device(0).memory() = DemoImage();
        const Outcome o = RunCli({"poke", "5", "0x42"});
        QCOMPARE(o.rc, int(cli::kExitFailed));
        QVERIFY2(o.err.contains("E R R O R: The EEPROM could not be backed up in " + blocker +
                                "/backups: the folder cannot be created. Nothing was written to "
                                "the EEPROM."),
                 qPrintable(o.err));
        QCOMPARE(sim.device(0).writesCompleted, 0);

        const Outcome without = RunCli({"--no-backup", "poke", "5", "0x42"});
        QCOMPARE(without.rc, int(cli::kExitOk));
        QVERIFY(without.err.startsWith(
            "vexatun-cli: --no-backup: the EEPROM's contents are not kept before this write\n"));
        QCOMPARE(sim.device(0).memory()[5], uint8_t{0x42});
    }

    // The window's fast restore: only the pages that differ, a whole read-back, a backup
    // first, and a summary that says what was done.
    void windowRestore_data() {
        QTest::addColumn<int>("changed"); // bytes changed, each in its own page
        QTest::newRow("three pages") << 3;
        QTest::newRow("already equal") << 0;
    }
    void windowRestore() {
        QFETCH(int, changed);
        qputenv("VEXATUN_BACKUP_DIR", QFile::encodeName(path("window-restore")));
        SimSet& sim = InstallFreshSim(50us);
        sim.device(0).memory() = DemoImage();
        EepImage image = DemoImage();
        for (int k = 0; k < changed; ++k)
            image[size_t(100 + k * 1000)] ^= 0x81;
        QBuffer archive;
        archive.open(QIODevice::WriteOnly);
        QVERIFY(WriteImageArchive(archive, image));
        WriteFile(path("restore.mot"), archive.data());
        MainState state;
        FakeHost host(&state);
        ReadyLink(state.link);
        state.buffer.memory.fill(0x33);
        host.fake.fileAnswers = {path("restore.mot")};
        RestoreFromImageArchive(state, host);
        QVERIFY(sim.device(0).memory() == image);
        QCOMPARE(host.fake.prompts.size(), size_t{3}); // the file, the question, the summary
        QCOMPARE(host.fake.prompts[1].title, QStringLiteral("V E R I F Y"));
        QCOMPARE(host.fake.last().title, QStringLiteral("I N F O"));
        if (changed == 0) {
            QCOMPARE(host.fake.last().text, QStringLiteral("The Primary EEProm already holds this "
                                                           "image; nothing was written."));
        } else {
            QVERIFY2(host.fake.last().text.startsWith(QStringLiteral(
                         "3 of 256 pages written; the whole Primary EEProm was read back and "
                         "matches the archive.\r\nIts previous contents are in the backup ")),
                     qPrintable(host.fake.last().text));
            QCOMPARE(ListBackups(path("window-restore")).size(), 1);
        }
        QCOMPARE(state.buffer.memory[0], uint8_t{0x33}); // the buffer is not touched
    }

    // vexatun-cli backups: newest first, with time, target and CRC; other files are left out.
    void backupsListed() {
        const QString folder = path("listed");
        QDir().mkpath(folder);
        qputenv("VEXATUN_BACKUP_DIR", QFile::encodeName(folder));
        EepImage a = DemoImage();
        EepImage b = a;
        b[0] ^= 1;
        const QDateTime t(QDate(2026, 12, 1), QTime(10, 0, 0));
        QVERIFY(SaveBackup(folder, a, TargetDevice::Primary, t).ok);
        QVERIFY(SaveBackup(folder, b, TargetDevice::Secondary, t.addSecs(60)).ok);
        WriteFile(folder + "/notes.txt", "x");
        const Outcome o = RunCli({"backups"});
        QCOMPARE(o.rc, 0);
        const QStringList lines = o.out.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines[0].startsWith("2026-12-01 10:01:00  secondary  CRC32 "),
                 qPrintable(lines[0]));
        QVERIFY(lines[1].startsWith("2026-12-01 10:00:00  primary    CRC32 "));
        QVERIFY(lines[1].contains(BufferCrcText(a)));
    }

    // A backup's name says the chip where it is not the 24C64, and is read back in either
    // form; a CRC that looks like a chip's name stays a CRC.
    void backupNamesTheChip_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("chip"); // empty: no backup
        QTest::addColumn<QString>("crc");
        QTest::addColumn<int>("sequence");
        QTest::newRow("24C64") << "2026-12-01_100000.000_primary_1A2B3C.mot"
                               << "24C64"
                               << "1A2B3C" << 0;
        QTest::newRow("24C02") << "2026-12-01_100000.000_primary_24C02_1A2B3C.mot"
                               << "24C02"
                               << "1A2B3C" << 0;
        QTest::newRow("24C1024, second of its millisecond")
            << "2026-12-01_100000.000_secondary_24C1024_FF-2.mot"
            << "24C1024"
            << "FF" << 2;
        QTest::newRow("24C64 with a CRC like a chip") << "2026-12-01_100000.000_primary_24C02.mot"
                                                      << "24C64"
                                                      << "24C02" << 0;
        QTest::newRow("no such chip") << "2026-12-01_100000.000_primary_24C03_1A2B3C.mot"
                                      << ""
                                      << "" << 0;
    }
    void backupNamesTheChip() {
        QFETCH(QString, name);
        QFETCH(QString, chip);
        QFETCH(QString, crc);
        QFETCH(int, sequence);
        const std::optional<BackupEntry> e = ParseBackupFileName(name);
        QCOMPARE(e.has_value(), !chip.isEmpty());
        if (!e)
            return;
        QCOMPARE(QString::fromLatin1(e->chip->name.data(), qsizetype(e->chip->name.size())), chip);
        QCOMPARE(e->crc, crc);
        QCOMPARE(e->sequence, sequence);
        if (sequence == 0)
            QCOMPARE(BackupFileName(e->time, e->target, e->crc, *e->chip), name);
    }

    // Equal contents are kept once per chip; the list shows the chip; a backup goes back only
    // onto its own chip, in the window and in the tool.
    void backupsOfAnotherChip() {
        const QString folder = path("chip-backups");
        qputenv("VEXATUN_BACKUP_DIR", QFile::encodeName(folder));
        const QDateTime t(QDate(2026, 12, 2), QTime(8, 0, 0));
        const EepImage c64(8192, 0xFF);
        const EepImage c02(256, 0xFF); // all FF too, of another chip
        const BackupOutcome own = SaveBackup(folder, c64, TargetDevice::Primary, t);
        QVERIFY(own.ok);
        const BackupOutcome first = SaveBackup(folder, c02, TargetDevice::Primary, t.addSecs(1));
        QVERIFY(first.ok && !first.reused);
        QVERIFY(first.path.endsWith("_primary_24C02_" + BufferCrcText(c02) + ".mot"));
        const BackupOutcome again = SaveBackup(folder, c02, TargetDevice::Primary, t.addSecs(2));
        QVERIFY(again.reused);
        QCOMPARE(again.path, first.path);
        // The 24C02's backup is the newest of the target; the 24C64's own newest is equal.
        const BackupOutcome back = SaveBackup(folder, c64, TargetDevice::Primary, t.addSecs(3));
        QVERIFY(back.reused);
        QCOMPARE(back.path, own.path);
        QCOMPARE(ListBackups(folder).size(), 2);

        const Outcome list = RunCli({"--json", "backups"});
        QCOMPARE(list.rc, 0);
        const QJsonArray listed =
            QJsonDocument::fromJson(list.out.toUtf8()).object().value("backups").toArray();
        QCOMPARE(listed.size(), 2);
        QCOMPARE(listed[0].toObject().value("chip").toString(), QString("24C02"));
        QCOMPARE(listed[1].toObject().value("chip").toString(), QString("24C64"));
        const Outcome text = RunCli({"backups"});
        QVERIFY2(text.out.split('\n')[0].contains("  24C02    " + first.path),
                 qPrintable(text.out));
        QVERIFY2(text.out.split('\n')[1].contains("  24C64    " + own.path), qPrintable(text.out));

        SimSet& sim = InstallFreshSim(50us);
        sim.device(0).memory() = DemoImage();
        const Outcome cli = RunCli({"restore", first.path});
        QCOMPARE(cli.rc, int(cli::kExitUsage));
        QVERIFY2(cli.err.contains(first.path +
                                  " is a backup of a 24C02, and the chosen chip is a "
                                  "24C64; give --chip 24c02 to restore it. Nothing was written"),
                 qPrintable(cli.err));
        MainState state;
        FakeHost host(&state);
        ReadyLink(state.link);
        RestoreBackupFile(state, host, first.path);
        QCOMPARE(host.fake.last().title, QStringLiteral("E R R O R"));
        QCOMPARE(host.fake.last().text,
                 QStringLiteral("This backup holds a 24C02; the chosen chip is a 24C64.\r\n"
                                "Choose the 24C02 under Options, Chip, to restore it.\r\n"
                                "The EEProm was not restored."));
        QCOMPARE(sim.device(0).writesCompleted, 0);
        QVERIFY(sim.device(0).memory() == DemoImage());
    }
};

QTEST_GUILESS_MAIN(TestSafety)
#include "tst_safety.moc"
