// A set whose chip a program left in the middle of a transfer (killed, or its cable pulled):
// the simulated chip keeps its place in the transfer in its folder as a powered chip does, and
// the next command of the tool clears the bus when that is safe, writes nothing doing so, and
// names the held line when it is not. The transfer is cut by a child process killed at the
// chosen bit, so nothing of the program's own cleanup runs.
#include "cli/clicommands.h"
#include "portio/portio.h"
#include "portio/sim/simset.h"
#include "support/clirun.h"

#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace std::chrono_literals;
using portio::sim::SimSet;

namespace {

const char* const kCleared = "A device held SDA low; the I2C bus was cleared (nothing was written)";

// A master on the simulated set's raw port, slow enough for any chip: each change 10 us after
// the one before. Default wiring: a set data bit pulls its line low.
struct Wire {
    SimSet& s;
    void put(bool scl, bool sda) {
        s.advance(10us);
        s.write(888, uint8_t((scl ? 0 : 1) | (sda ? 0 : 2)));
    }
    bool sdaIn() { return s.read(889) & 0x20; }
    void start() {
        put(true, true);
        put(true, false);
        put(false, false);
    }
    void stop() {
        put(false, false);
        put(true, false);
        put(true, true);
    }
    void bit(bool b) {
        put(false, b);
        put(true, b);
        put(false, b);
    }
    bool send(uint8_t b) {
        for (int i = 7; i >= 0; --i)
            bit(b >> i & 1);
        put(false, true);
        put(true, true);
        const bool ack = !sdaIn();
        put(false, true);
        return ack;
    }
};

enum class Cut { ReadZeroBit, WriteMidByte, WriteAcknowledge, WriteCycle };

// In a child process: takes up the set in `dir`, runs a transfer up to `cut` and is killed there.
void KillAt(const QString& dir, Cut cut) {
    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        SimSet s;
        if (!s.attachStorage(dir))
            _exit(3);
        Wire w{s};
        w.start();
        if (!w.send(0xA0) || !w.send(0x01) || !w.send(0x00))
            _exit(4);
        switch (cut) {
        case Cut::ReadZeroBit:
            w.start();
            if (!w.send(0xA1))
                _exit(4);
            w.put(true, true); // the first bit of 0x12 is 0: the chip drives SDA low
            if (w.sdaIn())
                _exit(5);
            break;
        case Cut::WriteMidByte:
            w.send(0x55);
            for (int i = 0; i < 4; ++i) // four bits of 0xAA, the last one 0 held on SDA
                w.bit(i % 2 == 0);
            w.put(false, false);
            break;
        case Cut::WriteAcknowledge:
            w.send(0x55);
            for (int i = 7; i >= 0; --i)
                w.bit(0xAA >> i & 1);
            w.put(true, true); // the ninth clock: the chip acknowledges
            if (w.sdaIn())
                _exit(5);
            break;
        case Cut::WriteCycle:
            w.send(0x55);
            w.send(0xAA);
            w.stop(); // the write cycle runs
            break;
        }
        raise(SIGKILL);
        _exit(6);
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL,
             qPrintable(QString("child ended with %1").arg(status)));
}

} // namespace

class TestHeldBus : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString simDir;

    QString path(const QString& name) const { return dir.filePath(name); }
    Outcome run(const QStringList& args) { return RunCli(QStringList{"--sim-dir", simDir} + args); }
    // The tool's set lets go of the folder, as at the end of a program.
    void letGo() {
        if (SimSet* placed = portio::sim::PlacedSim())
            placed->detachStorage();
    }

private slots:
    void init() {
        qunsetenv("VEXATUN_SIM_FAULTS");
        simDir = path(QStringLiteral("%1-%2")
                          .arg(QTest::currentTestFunction(), QTest::currentDataTag())
                          .replace(' ', '-'));
        QCOMPARE(run({"poke", "0x100", "0x12"}).rc, int(cli::kExitOk));
        QCOMPARE(run({"read", path("before.bin")}).rc, int(cli::kExitOk));
        letGo();
    }
    void cleanup() { qunsetenv("VEXATUN_SIM_FAULTS"); }

    void leftMidTransfer_data() {
        QTest::addColumn<int>("cut");
        QTest::addColumn<bool>("cleared");      // the chip held SDA: the bus is cleared first
        QTest::addColumn<QByteArray>("stored"); // what 0x100 and 0x101 hold afterwards
        QTest::newRow("read killed at a 0 bit") << int(Cut::ReadZeroBit) << true << QByteArray();
        QTest::newRow("page write killed mid-byte")
            << int(Cut::WriteMidByte) << false << QByteArray();
        QTest::newRow("page write killed at an acknowledge")
            << int(Cut::WriteAcknowledge) << true << QByteArray();
        // A powered chip finishes its write cycle whatever the program does.
        QTest::newRow("killed in the write cycle")
            << int(Cut::WriteCycle) << false << QByteArray("\x55\xAA", 2);
    }
    void leftMidTransfer() {
        QFETCH(int, cut);
        QFETCH(bool, cleared);
        QFETCH(QByteArray, stored);
        KillAt(simDir, Cut(cut));
        if (QTest::currentTestFailed())
            return;
        QByteArray expected = ReadAll(path("before.bin"));
        if (!stored.isEmpty())
            expected.replace(0x100, stored.size(), stored);

        const Outcome read = run({"read", path("after.bin")});
        QCOMPARE(read.rc, int(cli::kExitOk));
        QCOMPARE(read.err.contains(kCleared), cleared);
        QCOMPARE(ReadAll(path("after.bin")), expected);
        // Cleared once, the bus stays free.
        const Outcome again = run({"check"});
        QCOMPARE(again.rc, int(cli::kExitOk));
        QVERIFY(!again.err.contains(kCleared));
    }

    // Switched off and on, the chip has forgotten the transfer: nothing to clear.
    void powerCycleForgetsTheTransfer() {
        KillAt(simDir, Cut::ReadZeroBit);
        qputenv("VEXATUN_SIM_FAULTS", "power-cycle");
        const Outcome check = run({"check"});
        QCOMPARE(check.rc, int(cli::kExitOk));
        QVERIFY2(!check.err.contains(kCleared), qPrintable(check.err));
    }

    // A line no clock pulse frees ends the command with code 25, naming the line and what to do.
    void heldLineIsNamed_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("line");
        QTest::newRow("SDA") << "sda-low"
                             << "SDA is held low and nine clock pulses did not free it";
        QTest::newRow("SCL") << "scl-low"
                             << "SCL is held low: a device on the bus holds the clock";
    }
    void heldLineIsNamed() {
        QFETCH(QString, fault);
        QFETCH(QString, line);
        qputenv("VEXATUN_SIM_FAULTS", fault.toUtf8());
        const Outcome check = run({"check"});
        QCOMPARE(check.rc, int(cli::kExitFailed));
        QCOMPARE(check.out, QStringLiteral("25\n"));
        QVERIFY2(check.err.contains("There is I2C Bus Activity"), qPrintable(check.err));
        QVERIFY2(check.err.contains(line), qPrintable(check.err));
        QVERIFY2(check.err.contains("Switch the set to standby or off"), qPrintable(check.err));
        QVERIFY(!check.err.contains(kCleared));
    }

    // A second master (the set's processor) reading the chip now and then: whatever moment its
    // transfers fall on, a command reads the right contents, writes and verifies the right
    // bytes, or ends naming the bus activity or the other device; never does wrong data pass
    // for right.
    void anotherMaster() {
        QByteArray image = ReadAll(path("before.bin"));
        uint64_t passed = 0, refused = 0, otherLost = 0;
        const auto judge = [&](const Outcome& o) {
            if (o.rc == int(cli::kExitOk)) {
                ++passed;
                return;
            }
            ++refused;
            QVERIFY2(o.err.contains("There is I2C Bus Activity") ||
                         o.err.contains("kept using the I2C bus"),
                     qPrintable(o.err));
        };
        for (int period = 900; period < 20000; period += 1237) {
            for (int i = period % 7; i < image.size(); i += 7)
                image[i] = char(i * 13 + period);
            WriteFile(path("image.bin"), image);
            const QByteArray before = ReadAll(path("before.bin"));
            qputenv("VEXATUN_SIM_FAULTS", "other-master=" + QByteArray::number(period));
            const Outcome read = run({"read", path("other.bin")});
            judge(read);
            if (read.rc == int(cli::kExitOk))
                QCOMPARE(ReadAll(path("other.bin")), before);
            const Outcome restore = run({"--no-backup", "restore", path("image.bin")});
            judge(restore);
            if (SimSet* placed = portio::sim::PlacedSim())
                otherLost += placed->otherMasterLost();
            QFile::remove(path("other.bin"));

            // What the chip holds now, read without the other master.
            qunsetenv("VEXATUN_SIM_FAULTS");
            QCOMPARE(run({"read", path("before.bin")}).rc, int(cli::kExitOk));
            if (restore.rc == int(cli::kExitOk))
                QCOMPARE(ReadAll(path("before.bin")), image);
            if (QTest::currentTestFailed())
                return;
        }
        qDebug("passed %llu, refused %llu, transfers the other master lost %llu",
               qulonglong(passed), qulonglong(refused), qulonglong(otherLost));
        QVERIFY(passed > 0);
    }

    // The other master's first transfer put on every microsecond around the tool's first
    // starts: some fall on the very moment of one (a start the bus check's watch cannot see
    // coming), and the two masters arbitrate. The one that loses backs off; the bytes shown
    // are the right ones or none.
    void startTogether() {
        const QByteArray before = ReadAll(path("before.bin"));
        QString expected = "0100:";
        for (int i = 0; i < 4; ++i)
            expected += QString(" %1").arg(uint8_t(before[0x100 + i]), 2, 16, QChar('0')).toUpper();
        uint64_t otherLost = 0;
        for (int period = 1; period <= 150; ++period) {
            qputenv("VEXATUN_SIM_FAULTS", "other-master=" + QByteArray::number(period));
            const Outcome dump = run({"dump", "0x100", "4"});
            if (dump.rc == int(cli::kExitOk))
                QCOMPARE(dump.out.trimmed(), expected);
            else
                QVERIFY2(dump.err.contains("There is I2C Bus Activity") ||
                             dump.err.contains("kept using the I2C bus"),
                         qPrintable(dump.err));
            if (SimSet* placed = portio::sim::PlacedSim())
                otherLost += placed->otherMasterLost();
        }
        QVERIFY(otherLost > 0);
    }

    void initTestCase() { QVERIFY(dir.isValid()); }
};

QTEST_GUILESS_MAIN(TestHeldBus)
#include "tst_heldbus.moc"
