// The bus keeps the 24C64's timing on every port: each device command of both programs, at
// port access times from 0.1 to 3 us and at both bus speeds, against a simulated chip of the
// speed's class that enforces every limit of its data sheet and its clock rate, on lines that
// rise at once or as slowly as the class allows. Each row must leave the chip without a single
// violation and the contents right; traces taken at 0.3 and 1.5 us are also measured from
// their VCD alone. The negative rows show the checks can fail.
#include "cli/clicommands.h"
#include "link/bussession.h"
#include "link/eeplink.h"
#include "link/linedriver.h"
#include "link/portwiring.h"
#include "portio/sim/simset.h"
#include "settings/demoimage.h"
#include "settings/settingstable.h"
#include "shell/editorcommands.h"
#include "shell/linkcommands.h"
#include "shell/portclaim.h"
#include "shell/settingscommands.h"
#include "shell/settingstransfer.h"
#include "support/clirun.h"
#include "support/driverwriteaccess.h"
#include "support/fakehost.h"
#include "support/simfixture.h"
#include "support/vcdtiming.h"

#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using namespace std::chrono_literals;
using portio::BusSpeed;
using portio::sim::SimSet;

namespace {

enum class Op {
    Check,
    Read,
    ByteWrite,
    PageWrite,
    Restore,
    Compare,
    ReadTwice,
    Detect,
    Fill,
    SettingsWrite,
    PendingWrite
};

const char* const kOpNames[] = {"bus check", "whole read", "byte write", "page write",
                                "restore",   "compare",    "read twice", "detect",
                                "fill",      "settings",   "data editor"};

QByteArray Bytes(const EepImage& image) {
    return QByteArray(reinterpret_cast<const char*>(image.data()), qsizetype(image.size()));
}

} // namespace

class TestTiming : public QObject {
    Q_OBJECT

    SimSet* sim = nullptr;
    MainState state;
    std::unique_ptr<FakeHost> host;
    QTemporaryDir dir;

    QString path(const QString& name) const { return dir.filePath(name); }
    QString Violations() const {
        QStringList texts;
        for (const portio::sim::TimingViolation& v : sim->violationLog())
            texts << v.text();
        return texts.mid(0, 5).join("; ");
    }
    portio::sim::Eeprom::Memory& device() { return sim->device(0).memory(); }

    void fresh(int accessNs, BusSpeed speed, BusSpeed chip, bool slowRise = false) {
        sim = &InstallFreshSim(100us); // a short write cycle keeps whole writes quick
        sim->setAccessTime(std::chrono::nanoseconds(accessNs));
        sim->setChipClass(chip);
        if (slowRise) // the longest rise time the chip's class allows
            sim->setRiseTime(portio::TimingFor(chip).rise);
        device() = DemoImage();
        state = MainState{};
        state.link.speed = speed;
        host = std::make_unique<FakeHost>(&state);
        ReadyLink(state.link);
        sim->clearViolations();
    }
    QStringList cli(BusSpeed speed, QStringList args) {
        return QStringList{"--bus-speed", portio::BusSpeedName(speed)} + args;
    }

    // Runs one operation and checks what it did to the device.
    void run(Op op, BusSpeed speed) {
        switch (op) {
        case Op::Check: {
            const Outcome o = RunCli(cli(speed, {"check"}));
            QCOMPARE(o.rc, int(cli::kExitOk));
            break;
        }
        case Op::Read: {
            const Outcome o = RunCli(cli(speed, {"read", path("r.bin")}));
            QCOMPARE(o.rc, int(cli::kExitOk));
            QVERIFY(ReadAll(path("r.bin")) == Bytes(device()));
            break;
        }
        case Op::ByteWrite: {
            const Outcome o = RunCli(cli(speed, {"poke", "0x123", "0x5A"}));
            QCOMPARE(o.rc, int(cli::kExitOk));
            QCOMPARE(device()[0x123], uint8_t{0x5A});
            break;
        }
        case Op::PageWrite: {
            std::array<uint8_t, 32> page;
            for (int i = 0; i < 32; ++i)
                page[size_t(i)] = uint8_t(0xC0 + i);
            const BusClaim bus(state);
            QCOMPARE(CheckBus(state, *host, false), uint8_t{0});
            QVERIFY(DriverWriteAccess::writePage(state.bus->eeprom(), 0x140, page).ok());
            QVERIFY(std::equal(page.begin(), page.end(), device().begin() + 0x140));
            break;
        }
        case Op::Restore: {
            EepImage image = device();
            for (int a = 0; a < kEepSize; a += 97) // scattered over many pages
                image[size_t(a)] ^= 0xA5;
            WriteFile(path("image.bin"), Bytes(image));
            const Outcome o = RunCli(cli(speed, {"restore", path("image.bin")}));
            QCOMPARE(o.rc, int(cli::kExitOk));
            QVERIFY(device() == image);
            break;
        }
        case Op::Compare: {
            WriteFile(path("same.bin"), Bytes(device()));
            const Outcome o = RunCli(cli(speed, {"compare", path("same.bin")}));
            QCOMPARE(o.rc, int(cli::kExitOk));
            break;
        }
        case Op::ReadTwice: {
            const Outcome o = RunCli(cli(speed, {"read", "--twice", path("t.bin")}));
            QCOMPARE(o.rc, int(cli::kExitOk));
            QVERIFY(ReadAll(path("t.bin")) == Bytes(device()));
            break;
        }
        case Op::Detect: {
            const Outcome o = RunCli(cli(speed, {"detect"}));
            QCOMPARE(o.rc, int(cli::kExitOk));
            QCOMPARE(o.out.split('\n').first(), kDefaultPortOptionCode);
            break;
        }
        case Op::Fill: {
            const Outcome o = RunCli(cli(speed, {"fill", "0x3C"}));
            QCOMPARE(o.rc, int(cli::kExitOk));
            QVERIFY(
                std::all_of(device().begin(), device().end(), [](uint8_t b) { return b == 0x3C; }));
            break;
        }
        case Op::SettingsWrite: {
            for (const SettingsGroup& g : kSettingsGroups)
                for (int j = 0; j < g.count; ++j)
                    ShowValue(state, g.firstIndex + j,
                              Decode(device()[g.baseAddress + j], g.shift));
            ShowValue(state, 2, 12);
            state.settings.values[2].mark = ChangeMark::Pending;
            state.settings.values[2].colour = BoxColour::Changed;
            WriteSettingsToEep(state, *host);
            QCOMPARE(state.status.messagePanel,
                     QStringLiteral("EEP Verified OK; Settings Values Written to EEProm"));
            QCOMPARE(state.settings.values[2].mark, ChangeMark::Unchanged);
            QCOMPARE(host->fake.prompts.size(), size_t{1}); // the question only
            break;
        }
        case Op::PendingWrite: {
            state.shell.currentTab = 5;
            state.buffer.memory = device();
            SetupGrid(state, *host);
            FillGrid(state, *host);
            SetEditorEnabled(state, *host, true);
            host->fake.prompts.clear();
            SelectCell(state, *host, 100, 3); // address 1602
            OpenCellEditor(state, *host, 0);
            state.editor.editText = QStringLiteral("77");
            HandleEditKey(state, *host, EditKey::Tab);
            WritePendingToEep(state, *host);
            QCOMPARE(device()[1602], uint8_t{77});
            QCOMPARE(state.editor.pendingCount, 0);
            break;
        }
        }
    }

private slots:
    void initTestCase() { QVERIFY(dir.isValid()); }

    void everyCommandKeepsTheTiming_data() {
        QTest::addColumn<int>("accessNs");
        QTest::addColumn<int>("speed");
        QTest::addColumn<int>("op");
        QTest::addColumn<bool>("slowRise");
        for (int ns : {100, 300, 500, 1000, 1500, 3000})
            for (BusSpeed speed : {BusSpeed::Standard, BusSpeed::Fast})
                for (bool slowRise : {false, true}) {
                    if (slowRise && ns != 300 && ns != 1000 && ns != 3000)
                        continue;
                    for (int op = 0; op <= int(Op::PendingWrite); ++op)
                        QTest::addRow("%.1f us, %s, %s%s", ns / 1000.0,
                                      speed == BusSpeed::Fast ? "fast" : "standard", kOpNames[op],
                                      slowRise ? ", slow rise" : "")
                            << ns << int(speed) << op << slowRise;
                }
    }
    void everyCommandKeepsTheTiming() {
        QFETCH(int, accessNs);
        QFETCH(int, speed);
        QFETCH(int, op);
        QFETCH(bool, slowRise);
        const auto s = BusSpeed(speed);
        fresh(accessNs, s, s, slowRise);
        const bool traced = accessNs == 300 || accessNs == 1500;
        sim->setTraceEnabled(traced);
        run(Op(op), s);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(sim->violations() == 0, qPrintable(Violations()));
        if (!traced)
            return;
        QVERIFY(!sim->traceTruncated());
        const PhaseMinima minima = MeasurePhases(sim->vcd());
        QVERIFY2(minima.error.isEmpty(), qPrintable(minima.error));
        QVERIFY(minima.edges > 0);
        const QStringList shortPhases = ShortPhases(minima, portio::TimingFor(s));
        QVERIFY2(shortPhases.isEmpty(), qPrintable(shortPhases.join("; ")));
    }

    // A line driver with its waits taken out: the chip catches it, the trace shows it, and the
    // command does not pass. Without this the table above could not fail.
    void noWaitsAreCaught_data() {
        QTest::addColumn<int>("speed");
        QTest::newRow("standard") << int(BusSpeed::Standard);
        QTest::newRow("fast") << int(BusSpeed::Fast);
    }
    void noWaitsAreCaught() {
        QFETCH(int, speed);
        const auto s = BusSpeed(speed);
        fresh(300, s, s);
        sim->setTraceEnabled(true);
        const BusClaim bus(state);
        state.bus->lines()->overrideTiming(portio::I2cTiming{});
        const uint8_t code = CheckBus(state, *host, false);
        QCOMPARE(int(code), 100);
        QVERIFY(sim->violations() > 0);
        QVERIFY(!ShortPhases(MeasurePhases(sim->vcd()), portio::TimingFor(s)).isEmpty());
        QVERIFY(sim->vcd().contains("violated"));
    }

    // A driver that takes a released line for high at once, on lines that rise as slowly as
    // the class allows: the chip sees phases that begin with a rise cut short by it. The same
    // lines with the driver as it is pass (the table above).
    void ignoredRiseTimeIsCaught_data() {
        QTest::addColumn<int>("speed");
        QTest::newRow("standard, 1000 ns") << int(BusSpeed::Standard);
        QTest::newRow("fast, 300 ns") << int(BusSpeed::Fast);
    }
    void ignoredRiseTimeIsCaught() {
        QFETCH(int, speed);
        const auto s = BusSpeed(speed);
        fresh(300, s, s, true);
        // A read over a session whose line driver ignores the rise time.
        const BusClaim bus(state);
        state.bus->lines()->ignoreRiseTime(true);
        if (CheckBus(state, *host, false) == 0)
            ReadBlock(state, *host, 0, kEepSize);
        QVERIFY(sim->violations() > 0);
    }

    // Every phase held but not the clock's period: at the standard speed the phases alone
    // make a clock of about 115 kHz, which the chip counts against its 100 kHz.
    void clockPeriodNotHeldIsCaught() {
        fresh(300, BusSpeed::Standard, BusSpeed::Standard);
        sim->setTraceEnabled(true);
        portio::I2cTiming noPeriod = portio::kStandardTiming;
        noPeriod.period = std::chrono::nanoseconds(0);
        const BusClaim bus(state);
        state.bus->lines()->overrideTiming(noPeriod);
        CheckBus(state, *host, false);
        QVERIFY2(Violations().startsWith("tSCL violated"), qPrintable(Violations()));
        const QStringList shortPhases =
            ShortPhases(MeasurePhases(sim->vcd()), portio::kStandardTiming);
        QVERIFY2(shortPhases.size() == 1 && shortPhases[0].startsWith("tSCL"),
                 qPrintable(shortPhases.join("; ")));
    }

    // A clock held low in the middle of a read (a device stretching it for good, a pull-up
    // gone): the read ends within the bound with a box that names SCL, and nothing it got
    // reaches the buffer.
    void clockHeldLowMidTransfer() {
        fresh(1000, BusSpeed::Standard, BusSpeed::Standard);
        QCOMPARE(int(CheckBus(state, *host, false)), 0);
        sim->holdSclLow(true);
        state.buffer.read.fill(0xEE);
        const std::chrono::nanoseconds t0 = sim->now();
        const LinkResult r = ReadBlock(state, *host, 0, 64);
        QCOMPARE(r.error, LinkError::ClockHeld);
        QVERIFY(sim->now() - t0 < 150ms); // the 100 ms bound of a wait for the bus
        QCOMPARE(state.buffer.read[0], uint8_t{0xEE});
        ReportLinkError(state, *host, r);
        QVERIFY2(host->fake.last().text.startsWith(
                     "SCL did not go high while reading address 0: the clock line has no "
                     "pull-up, or a device on the bus holds it low."),
                 qPrintable(host->fake.last().text));
        sim->holdSclLow(false);
    }

    // A chip of the 100 kHz class on a bus clocked at 400 kHz: every command ends with a named
    // error, and nothing it read reaches a file or the buffer.
    void standardChipAtFastSpeed() {
        fresh(300, BusSpeed::Fast, BusSpeed::Standard);
        QFile::remove(path("slow.bin"));
        const Outcome read = RunCli(cli(BusSpeed::Fast, {"read", path("slow.bin")}));
        QCOMPARE(read.rc, int(cli::kExitFailed));
        QVERIFY2(read.err.contains("There is an I2C bus or Interface Hardware Problem"),
                 qPrintable(read.err));
        QVERIFY2(read.err.contains("--bus-speed standard"), qPrintable(read.err));
        QVERIFY(!QFile::exists(path("slow.bin")));
        QVERIFY(sim->violations() > 0);
        // The wiring search finds no code either, and says why that may be.
        const Outcome detect = RunCli(cli(BusSpeed::Fast, {"detect"}));
        QCOMPARE(detect.rc, int(cli::kExitFailed));
        QVERIFY2(detect.err.contains("no EEPROM answered under any wiring code"),
                 qPrintable(detect.err));
        QVERIFY2(detect.err.contains("needs --bus-speed standard"), qPrintable(detect.err));

        // Past the bus check, a read still cannot hand over wrong data.
        state.buffer.read.fill(0xEE);
        const LinkResult r = ReadBlock(state, *host, 0, 64);
        QVERIFY(!r.ok());
        QCOMPARE(r.error, LinkError::NoAcknowledge);
        QCOMPARE(state.buffer.read[0], uint8_t{0xEE});
        const EepImage before = device();
        QVERIFY(!DriverWriteAccess::writeByte(BusSession(state.link).eeprom(), 5, 0x42).ok());
        QVERIFY(device() == before);

        // At the standard speed the same chip answers.
        state.link.speed = BusSpeed::Standard;
        sim->clearViolations();
        QCOMPARE(int(CheckBus(state, *host, false)), 0);
        QCOMPARE(sim->violations(), uint64_t{0});
    }
};

QTEST_GUILESS_MAIN(TestTiming)
#include "tst_timing.moc"
