// The EEPROM operations over a Linux I2C adapter (i2c-dev), through a stand-in kernel whose
// ioctls reach the simulated 24C64, and the real commands of both programs over it.
#include "cli/clicommands.h"
#include "gui/portsetup.h"
#include "link/bussession.h"
#include "link/chips.h"
#include "link/i2cdevmaster.h"
#include "portio/sim/simfaults.h"
#include "settings/settingstable.h"
#include "shell/editorcommands.h"
#include "shell/eepcommands.h"
#include "shell/linkcommands.h"
#include "shell/settingscommands.h"
#include "shell/settingstransfer.h"
#include "shell/shellcommands.h"
#include "support/clirun.h"
#include "support/driverwriteaccess.h"
#include "support/fakech341a.h"
#include "support/fakeguihost.h"
#include "support/fakehost.h"
#include "support/fakei2c.h"
#include "support/linkchecks.h"
#include "support/simfixture.h"

#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using namespace std::chrono_literals;

class TestI2cDev : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeI2c> k;
    MainState state;
    std::unique_ptr<FakeHost> host;

    std::array<uint8_t, 8192>& device(int n = 0) { return k->set.device(n).memory(); }
    std::unique_ptr<BusSession> session;
    // The 24C64 driver over a session of the link as it is now.
    EepLink& link() {
        session = std::make_unique<BusSession>(state.link);
        return session->eeprom();
    }
    QStringList titles() const { return host->fake.titles(); }

private slots:
    void init() {
        k = std::make_unique<FakeI2c>();
        k->addBus(1);
        for (int a = 0; a < 8192; ++a)
            device()[a] = static_cast<uint8_t>(a * 7 + a / 256);
        state = MainState{};
        state.link.bus = BusSelection::i2cDev(QStringLiteral("/dev/i2c-1"));
        host = std::make_unique<FakeHost>(&state);
    }
    void cleanup() {
        session.reset();
        QCOMPARE(k->openFiles(), 0); // every operation closes what it opened
        host.reset();
        k.reset();
    }

    // Every chip over a plain I2C adapter and an SMBus-only one: a whole read, a page write
    // ending at a page's end in the last select-bit block, and the chip's last byte.
    void chipFamily_data() {
        QTest::addColumn<int>("chip"); // index into kChips
        QTest::addColumn<bool>("smbusOnly");
        for (size_t i = 0; i < kChips.size(); ++i)
            for (const bool smbus : {false, true})
                QTest::addRow("%s %s", kChips[i].name.data(), smbus ? "SMBus" : "I2C")
                    << int(i) << smbus;
    }
    void chipFamily() {
        QFETCH(int, chip);
        QFETCH(bool, smbusOnly);
        const ChipInfo& info = kChips[size_t(chip)];
        if (smbusOnly)
            k->adapters[1].funcs = I2C_FUNC_SMBUS_EMUL;
        CheckChipThroughDriver(link(), k->set, state.link, info);
    }

    void pathsAreStrict_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("bus");
        QTest::newRow("bus") << "/dev/i2c-12" << 12;
        QTest::newRow("other file") << "/dev/sda" << -1;
        QTest::newRow("climbs out") << "/dev/i2c-1/../sda" << -1;
        QTest::newRow("relative") << "dev/i2c-1" << -1;
        QTest::newRow("trailing") << "/dev/i2c-1 " << -1;
        QTest::newRow("no number") << "/dev/i2c-" << -1;
        QTest::newRow("sign") << "/dev/i2c--1" << -1;
    }
    void pathsAreStrict() {
        QFETCH(QString, text);
        QFETCH(int, bus);
        QCOMPARE(i2cdev::BusNumber(text), bus);
        state.link.bus = BusSelection::i2cDev(text);
        if (bus < 0) { // nothing is opened, the check ends at 100
            QCOMPARE(link().probe(), BusProbe::NoAnswer);
            QCOMPARE(k->count(QStringLiteral("open")), 0);
        }
    }

    void setting_data() {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("path");
        QTest::newRow("unset") << "" << true << "";
        QTest::newRow("bus") << "i2c-dev:/dev/i2c-3" << true << "/dev/i2c-3";
        QTest::newRow("no kind") << "/dev/i2c-3" << false << "";
        QTest::newRow("other file") << "i2c-dev:/etc/passwd" << false << "";
    }
    void setting() {
        QFETCH(QString, setting);
        QFETCH(bool, ok);
        QFETCH(QString, path);
        BusSelection got;
        QString error;
        QCOMPARE(ParseBusSelection(setting, &got, &error), ok);
        QCOMPARE(got.path, path);
        QCOMPARE(got.isParallelPort(), path.isEmpty());
        QCOMPARE(error.isEmpty(), ok);
    }

    void probe() {
        QCOMPARE(link().probe(), BusProbe::Ready);
        QCOMPARE(k->log.filter(QStringLiteral("I2C_RDWR")), QStringList{"I2C_RDWR R50:1"});
        k->set.setDevicePresent(0, false);
        QCOMPARE(CheckBus(state, *host, false), uint8_t{100});
        QCOMPARE(host->fake.last().text,
                 QStringLiteral("There is an I2C bus or\r\nInterface Hardware Problem"));
        state.link.target = TargetDevice::Secondary;
        QCOMPARE(link().probe(), BusProbe::Ready); // 0x51 answers
    }

    // Whole read in chunks the adapter takes, plain I2C or SMBus only, with progress.
    void wholeRead_data() {
        QTest::addColumn<unsigned long>("funcs");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("first");
        QTest::newRow("plain") << (unsigned long)(I2C_FUNC_I2C) << 0x7FFF
                               << "I2C_RDWR W50:2 R50:256";
        QTest::newRow("limit 60") << (unsigned long)(I2C_FUNC_I2C) << 60 << "I2C_RDWR W50:2 R50:32";
        QTest::newRow("smbus") << (unsigned long)(I2C_FUNC_SMBUS_EMUL) << 0
                               << "I2C_SMBUS write size 2 at 50";
    }
    void wholeRead() {
        QFETCH(unsigned long, funcs);
        QFETCH(int, limit);
        QFETCH(QString, first);
        FakeI2c::Adapter& a = k->adapters[1];
        a.funcs = funcs;
        a.maxTransfer = limit;
        std::array<uint8_t, 8192> out{};
        QList<int> progress;
        const LinkResult r = link().read(0, out, [&](int done) { progress << done; });
        QVERIFY(r.ok());
        QVERIFY(out == device());
        QVERIFY(!progress.isEmpty() && progress.back() < 8192);
        QVERIFY(progress.contains(4096));
        QStringList transfers = k->log.filter(QStringLiteral("I2C_"));
        QCOMPARE(transfers.first(), first);
        // A read from the middle runs over the end to address 0, as the device's counter does.
        std::array<uint8_t, 4> wrap{};
        QVERIFY(link().read(8190, wrap).ok());
        QCOMPARE(wrap[2], device()[0]);
    }

    void pageAndByteWrites_data() {
        QTest::addColumn<unsigned long>("funcs");
        QTest::addColumn<int>("cycles");
        QTest::newRow("plain") << (unsigned long)(I2C_FUNC_I2C) << 2;
        QTest::newRow("smbus") << (unsigned long)(I2C_FUNC_SMBUS_EMUL) << 3; // 31 + 1 + byte
    }
    void pageAndByteWrites() {
        QFETCH(unsigned long, funcs);
        QFETCH(int, cycles);
        k->adapters[1].funcs = funcs;
        std::array<uint8_t, 32> page;
        for (int i = 0; i < 32; ++i)
            page[i] = uint8_t(0xC0 + i);
        QVERIFY(DriverWriteAccess::writePage(link(), 0x140, page).ok());
        QVERIFY(DriverWriteAccess::writeByte(link(), 0x1FFF, 0x5A).ok());
        QCOMPARE(k->set.device(0).writesCompleted, cycles);
        QVERIFY(std::equal(page.begin(), page.end(), device().begin() + 0x140));
        QCOMPARE(device()[0x1FFF], 0x5A);
        // Across a page boundary is no page write: refused before the bus is touched.
        const int before = k->count(QStringLiteral("open"));
        QCOMPARE(DriverWriteAccess::writePage(link(), 0x13F, std::span(page).first(2)).error,
                 LinkError::BusError);
        QCOMPARE(DriverWriteAccess::writePage(link(), 0x140, {}).error, LinkError::BusError);
        QCOMPARE(k->count(QStringLiteral("open")), before);
    }

    // The acknowledge polling ends when the write cycle does, or after 100 ms of the clock.
    void ackPollingBounded() {
        k->set.setWriteCycle(3ms);
        const auto t0 = k->set.now();
        QVERIFY(DriverWriteAccess::writeByte(link(), 5, 1).ok());
        // The write itself takes about 0.7 ms at the fake adapter's 100 kHz; a poll 0.1 ms.
        QVERIFY(k->set.now() - t0 >= 3ms && k->set.now() - t0 < 5ms);
        CheckSilentWriteBound(link(), k->set, 110ms);
    }

    // The device falls silent during a read: the read must not pass.
    void stoppedAnsweringDuringRead() {
        k->set.stopAnsweringAfter(0, 1000);
        std::array<uint8_t, 8192> out;
        out.fill(0xEE);
        const LinkResult r = link().read(0, out);
        QVERIFY(!r.ok());
        QCOMPARE(r.error, LinkError::NoAcknowledge);
        // Nothing the silent device sent reaches the caller.
        QCOMPARE(std::count(out.begin(), out.end(), uint8_t{0xEE}), 8192);
        // Falling silent right after the last byte is found by the probe after the read.
        k->set.stopAnsweringAfter(0, 3 + 1 + 16);
        std::array<uint8_t, 16> small{};
        const LinkResult end = link().read(0x40, small);
        QCOMPARE(end.error, LinkError::NoAcknowledge);
        QCOMPARE(end.address, 0x40); // where the read began, as the parallel link reports it
    }

    void errnoMapping_data() {
        QTest::addColumn<int>("err");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("text");
        QTest::newRow("timeout") << ETIMEDOUT << int(LinkError::Timeout)
                                 << "The I2C bus timed out while reading address 0.";
        QTest::newRow("io") << EIO << int(LinkError::BusError)
                            << "The I2C adapter reported an error while reading address 0 "
                               "(Input/output error).";
        QTest::newRow("nak") << EREMOTEIO << int(LinkError::NoAcknowledge)
                             << "The EEProm did not answer while reading address 0.";
    }
    void errnoMapping() {
        QFETCH(int, err);
        QFETCH(int, error);
        QFETCH(QString, text);
        k->adapters[1].transferErrno = err;
        state.buffer.memory.fill(0x11);
        ReadEepIntoMemory(state, *host);
        QCOMPARE(titles(), QStringList{QStringLiteral("E R R O R")});
        QCOMPARE(host->fake.last().text,
                 text + QStringLiteral("\r\nThe operation was stopped; nothing in the memory "
                                       "buffer was changed."));
        QCOMPARE(state.buffer.memory[0], 0x11);
        std::array<uint8_t, 1> b{};
        QCOMPARE(int(link().read(0, b).error), error);
    }

    void openProblems_data() {
        QTest::addColumn<int>("err");
        QTest::addColumn<QString>("advice");
        QTest::newRow("permission") << EACCES << "add the user to group i2c";
        QTest::newRow("missing") << ENOENT << "load the i2c-dev module (modprobe i2c-dev)";
    }
    void openProblems() {
        QFETCH(int, err);
        QFETCH(QString, advice);
        k->adapters[1].openErrno = err;
        const QString problem = i2cdev::OpenProblem(QStringLiteral("/dev/i2c-1"));
        QVERIFY2(problem.startsWith(QStringLiteral("cannot open /dev/i2c-1: ")),
                 qPrintable(problem));
        QVERIFY(problem.contains(advice));
        // The window: its title says so, the box tells why, device commands end at 100.
        SelectBus(state, *host, QStringLiteral("i2c-dev:/dev/i2c-1"));
        QCOMPARE(MainTitle(state), QStringLiteral(" Vexa-Tun 2 - /dev/i2c-1: cannot be opened"));
        QCOMPARE(titles(), QStringList{QStringLiteral("E R R O R")});
        QCOMPARE(host->fake.last().text, problem);
        QCOMPARE(CheckBus(state, *host, false), uint8_t{100});
        // The tool: exit 2 with the reason.
        const Outcome o = RunCli({"--bus", "/dev/i2c-1", "check"});
        QCOMPARE(o.rc, int(cli::kExitUsage));
        QVERIFY(o.err.contains(advice));
    }

    // Options, Adapter: the parallel port and each I2C adapter; the choice is used at once,
    // kept for the next run, and the parallel port's settings say they do not apply to it.
    void adapterChoice() {
        const std::vector<AdapterChoice> adapters = ListAdapters();
        QVERIFY(adapters.size() >= 2);
        QCOMPARE(adapters[0].setting, QString());
        QCOMPARE(adapters[0].label, QStringLiteral("Parallel Port Adapter"));
        QCOMPARE(adapters[1].setting, QStringLiteral("i2c-dev:/dev/i2c-1"));
        QCOMPARE(adapters[1].label, QStringLiteral("/dev/i2c-1: MCP2221 usb-i2c bridge"));

        state.link.bus = BusSelection::parallelPort();
        SelectAdapter(state, *host, adapters[1].setting);
        QCOMPARE(state.link.bus.path, QStringLiteral("/dev/i2c-1"));
        QCOMPARE(state.shell.busSetting, adapters[1].setting);
        QCOMPARE(state.status.messagePanel,
                 QStringLiteral("Adapter Changed to /dev/i2c-1: MCP2221 usb-i2c bridge"));
        QCOMPARE(MainTitle(state),
                 QStringLiteral(" Vexa-Tun 2 - /dev/i2c-1: MCP2221 usb-i2c bridge - clock set by "
                                "its kernel driver"));
        QCOMPARE(CheckBus(state, *host, false), uint8_t{0}); // over the adapter chosen

        // The LPT choices change nothing about the bus in use, and say so.
        const QString port = state.link.portAddress;
        SelectParallelPort(state, *host, 2);
        QCOMPARE(state.link.portAddress, port);
        QCOMPARE(host->fake.last().title, QStringLiteral("I N F O"));
        QVERIFY(host->fake.last().text.startsWith(
            "The parallel port settings apply to the parallel-port adapter only."));
        QCOMPARE(state.link.bus.path, QStringLiteral("/dev/i2c-1"));

        // VEXATUN_BUS overrides the stored choice for one run, and the title says so.
        MainState next;
        next.shell.busSetting = QString();
        SelectStartupBus(next, *host, QStringLiteral("i2c-dev:/dev/i2c-1"));
        QCOMPARE(MainTitle(next),
                 QStringLiteral(" Vexa-Tun 2 - /dev/i2c-1: MCP2221 usb-i2c bridge (VEXATUN_BUS) - "
                                "clock set by its kernel driver"));
        MainState stored;
        stored.shell.busSetting = adapters[1].setting;
        SelectStartupBus(stored, *host, QString());
        QCOMPARE(stored.link.bus.path, QStringLiteral("/dev/i2c-1"));
        QVERIFY(!stored.shell.busFromEnvironment);
    }

    void titleNamesTheBus() {
        SelectBus(state, *host, QStringLiteral("i2c-dev:/dev/i2c-1"));
        QVERIFY(host->fake.prompts.empty());
        QCOMPARE(MainTitle(state),
                 QStringLiteral(" Vexa-Tun 2 - /dev/i2c-1: MCP2221 usb-i2c bridge - clock set by "
                                "its kernel driver"));
        SelectBus(state, *host, QString());
        QVERIFY(state.link.bus.isParallelPort());
        QCOMPARE(MainTitle(state), kMainTitle);
        k->log.clear();
        SelectBus(state, *host, QStringLiteral("/dev/i2c-1"));
        QCOMPARE(host->fake.last().text,
                 QStringLiteral("VEXATUN_BUS must be i2c-dev:/dev/i2c-N, ch341a or "
                                "ch341a:BUS.DEVICE (decimal USB bus and device numbers, e.g. "
                                "ch341a:3.7), not '/dev/i2c-1'"));
        QCOMPARE(CheckBus(state, *host, false), uint8_t{100});
        QCOMPARE(k->count(QStringLiteral("open")), 0);
    }

    void interfaceTestNeedsTheParallelPort() {
        FakeGuiHost gui(&state);
        bool opened = false;
        gui.dialogDriver = [&](QDialog&) {
            opened = true;
            return 0;
        };
        RunInterfaceTest(state, gui);
        QVERIFY(!opened);
        QCOMPARE(gui.fake.prompts.size(), size_t(1));
        QCOMPARE(gui.fake.last().title, QStringLiteral("I N F O"));
        QCOMPARE(gui.fake.last().text,
                 QStringLiteral("The I2C Interface Test drives the SCL and SDA lines one by "
                                "one;\r\nit needs the parallel-port adapter.\r\n\r\nThe bus in "
                                "use, /dev/i2c-1, carries whole transfers only."));
        QCOMPARE(k->count(QStringLiteral("open")), 0);
    }

    // The window's commands over the bus, as over the parallel port.
    void settingsAndPendingWrites() {
        // Settings: one value pending, written and verified.
        const SettingsGroup& g = kSettingsGroups[0];
        for (int j = 0; j < g.count; ++j)
            ShowValue(state, g.firstIndex + j, Decode(device()[g.baseAddress + j], g.shift));
        ShowValue(state, g.firstIndex, 3);
        state.settings.values[g.firstIndex].mark = ChangeMark::Pending;
        state.settings.values[g.firstIndex].colour = BoxColour::Changed;
        WriteSettingsToEep(state, *host);
        QCOMPARE(state.status.messagePanel,
                 QStringLiteral("EEP Verified OK; Settings Values Written to EEProm"));
        QCOMPARE(Decode(device()[g.baseAddress], g.shift), 3);

        // Data Editor: two pending values written and verified.
        state.buffer.memory = device();
        state.shell.currentTab = 5;
        SetupGrid(state, *host);
        FillGrid(state, *host);
        SetEditorEnabled(state, *host, true);
        for (const auto& [row, text] : {std::pair{100, "10"}, {200, "20"}}) {
            SelectCell(state, *host, row, 1);
            OpenCellEditor(state, *host, 0);
            state.editor.editText = QString::fromLatin1(text);
            HandleEditKey(state, *host, EditKey::Tab);
        }
        host->fake.prompts.clear();
        host->fake.messageAnswers = {MsgAnswer::Yes};
        WritePendingToEep(state, *host);
        QCOMPARE(device()[100 * 16], 10);
        QCOMPARE(device()[200 * 16], 20);
        QCOMPARE(state.editor.pendingCount, 0);
    }

    // The tool's device commands over the bus.
    void cliCommands() {
        QTemporaryDir dir;
        const QString image = dir.filePath(QStringLiteral("image.bin"));
        QByteArray bytes(8192, 0);
        for (int a = 0; a < 8192; ++a)
            bytes[a] = char((a ^ 0x5A) + a / 256); // no 256-byte repeat: no 24C02
        WriteFile(image, bytes);
        k->set.setWriteCycle(500us);
        Outcome o = RunCli({"--bus", "/dev/i2c-1", "write", image});
        QCOMPARE(o.rc, int(cli::kExitOk));
        QVERIFY(std::equal(device().begin(), device().end(),
                           reinterpret_cast<const uint8_t*>(bytes.constData())));
        const QString back = dir.filePath(QStringLiteral("back.bin"));
        QCOMPARE(RunCli({"--bus", "/dev/i2c-1", "read", back}).rc, int(cli::kExitOk));
        QCOMPARE(ReadAll(back), bytes);
        QCOMPARE(RunCli({"--bus", "/dev/i2c-1", "verify", image}).rc, int(cli::kExitOk));
        QCOMPARE(RunCli({"--bus", "/dev/i2c-1", "--target", "secondary", "fill", "0xA5"}).rc,
                 int(cli::kExitOk));
        QVERIFY(
            std::all_of(device(1).begin(), device(1).end(), [](uint8_t b) { return b == 0xA5; }));
        o = RunCli({"--bus", "/dev/i2c-1", "poke", "0x10", "0x77"});
        QCOMPARE(o.rc, int(cli::kExitOk));
        QCOMPARE(device()[0x10], 0x77);
        k->set.setDevicePresent(0, false);
        o = RunCli({"--bus", "/dev/i2c-1", "check"});
        QCOMPARE(o.rc, int(cli::kExitFailed));
        QCOMPARE(o.out, QStringLiteral("100\n"));
        // Arguments and environment that name no bus.
        QCOMPARE(RunCli({"--bus", "/dev/sda", "check"}).rc, int(cli::kExitUsage));
        QCOMPARE(RunCli({"--bus", "/dev/i2c-1", "--port", "sim", "check"}).rc,
                 int(cli::kExitUsage));
        cli::Options opts;
        QString error;
        QVERIFY(!ParseBusSelection(QStringLiteral("i2c-dev:/tmp/x"), &opts.bus, &error));
        QVERIFY(ParseBusSelection(QStringLiteral("i2c-dev:/dev/i2c-1"), &opts.bus, &error));
        QCOMPARE(opts.bus.path, QStringLiteral("/dev/i2c-1"));
    }

    // A 24C16 on the clips takes each chunk's [hi, lo] as its address and a data byte: the
    // whole read before a write is each chunk shifted by one, and every write command is
    // refused (exit 1, nothing written) unless --allow-small-chip; --force does not pass it;
    // read warns. Without the check the write goes ahead and changes the chip.
    void oneAddressByteChipRefused_data() {
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<int>("maxTransfer"); // 128: the reads go in halved chunks
        QTest::newRow("write") << QStringList{"write", "@image.bin"} << 0x7FFF;
        QTest::newRow("write, 128-byte reads") << QStringList{"write", "@image.bin"} << 128;
        QTest::newRow("restore") << QStringList{"restore", "@image.bin"} << 0x7FFF;
        QTest::newRow("fill") << QStringList{"fill", "0xA5"} << 0x7FFF;
        QTest::newRow("poke") << QStringList{"poke", "0x10", "0x77"} << 0x7FFF;
    }
    void oneAddressByteChipRefused() {
        QFETCH(QStringList, command);
        QFETCH(int, maxTransfer);
        QTemporaryDir dir;
        WriteFile(dir.filePath("image.bin"), QByteArray(8192, '\x11'));
        k->adapters[1].maxTransfer = maxTransfer;
        for (QString& arg : command)
            arg.replace('@', dir.path() + '/');
        Fake24C16 chip;
        for (size_t i = 0; i < chip.memory.size(); ++i)
            chip.memory[i] = uint8_t(i * 7 + i / 256);
        k->adapters[1].chip24c16 = chip;
        const QStringList bus{"--bus", "/dev/i2c-1"};
        const QString finding = QStringLiteral(
            "The EEPROM answering seems to take one address byte, as a 24C16 or smaller does, "
            "not two as a 24C64 does");

        const Outcome read = RunCli(bus + QStringList{"read", dir.filePath("out.bin")});
        QCOMPARE(read.rc, int(cli::kExitOk));
        QVERIFY2(read.err.contains(finding), qPrintable(read.err));

        for (const QStringList& options : {QStringList{}, QStringList{"--force"}}) {
            const Outcome o = RunCli(bus + options + command);
            QCOMPARE(o.rc, int(cli::kExitFailed));
            QVERIFY2(o.err.contains(finding), qPrintable(o.err));
            QVERIFY(o.err.contains(QStringLiteral("each write would store its second address "
                                                  "byte as data")));
            QVERIFY(o.err.contains(QStringLiteral("Nothing was written to the EEPROM.")));
            QCOMPARE(k->adapters[1].chip24c16->bytesWritten, 0);
            QVERIFY(k->adapters[1].chip24c16->memory == chip.memory);
        }
        const Outcome allowed = RunCli(bus + QStringList{"--allow-small-chip"} + command);
        QVERIFY2(allowed.err.contains(finding), qPrintable(allowed.err));
        QVERIFY(k->adapters[1].chip24c16->bytesWritten > 0);
        QVERIFY(k->adapters[1].chip24c16->memory != chip.memory);
    }

    // restore, compare and read --twice over the bus and over the parallel port, on the same
    // contents and faults: the same exit, texts, files and device contents afterwards; a
    // restore's pages go as page writes, one I2C_RDWR each.
    // Every command on every chip of the family, chosen with --chip, over the parallel port's
    // simulated set and over i2c-dev: the files, the device's contents and the texts follow the
    // chip's size and pages, an address past its end is refused, and a secondary target is
    // refused where the select bits are address bits.
    void chipCommands_data() {
        QTest::addColumn<int>("chip"); // index into kChips
        QTest::addColumn<bool>("i2cDev");
        for (size_t i = 0; i < kChips.size(); ++i)
            for (const bool bus : {false, true})
                QTest::addRow("%s %s", kChips[i].name.data(), bus ? "i2c-dev" : "parallel port")
                    << int(i) << bus;
    }
    void chipCommands() {
        QFETCH(int, chip);
        QFETCH(bool, i2cDev);
        const ChipInfo& info = kChips[size_t(chip)];
        const QString name = QString::fromLatin1(info.name.data(), qsizetype(info.name.size()));
        const auto size = size_t(info.size);
        portio::Selection selection;
        selection.backend = portio::BackendKind::Sim;
        selection.simulated = true;
        portio::sim::SimSet& set = i2cDev ? k->set : InstallFreshSim(std::nullopt, selection);
        const portio::sim::ChipModel* model =
            portio::sim::FindChipModel(name.toLower().toStdString());
        QVERIFY(model && set.setChipModel(*model));
        set.setWriteCycle(100us); // whole byte-by-byte writes of the larger chips stay quick
        // No half of either image repeats the other: neither reads as a smaller chip.
        const auto pattern = [&](int seed) {
            QByteArray bytes(qsizetype(size), '\0');
            for (size_t a = 0; a < size; ++a)
                bytes[qsizetype(a)] = char(a * 7 + (a >> 8) * 13 + (a >> 16) * 101 + seed);
            return bytes;
        };
        const QByteArray before = pattern(3);
        const QByteArray wanted = pattern(90);
        set.device(0).setContents(std::span(reinterpret_cast<const uint8_t*>(before.data()), size));
        const auto held = [&] {
            const std::vector<uint8_t> c = set.device(0).contents();
            return QByteArray(reinterpret_cast<const char*>(c.data()), qsizetype(size));
        };
        QTemporaryDir folder;
        const QByteArray backups = qgetenv("VEXATUN_BACKUP_DIR");
        qputenv("VEXATUN_BACKUP_DIR", QFile::encodeName(folder.filePath("backups")));
        const auto run = [&](QStringList args) {
            args.replaceInStrings(QStringLiteral("@"), folder.path() + QLatin1Char('/'));
            QStringList line{QStringLiteral("--chip"), name.toLower()};
            if (i2cDev)
                line << QStringLiteral("--bus") << QStringLiteral("/dev/i2c-1");
            return RunCli(line + args);
        };
        const QString last = QString::number(size - 1);

        Outcome o = run({"read", "@out.bin"});
        QCOMPARE(o.rc, 0);
        QCOMPARE(ReadAll(folder.filePath("out.bin")), before);
        // The chip's archive holds its size: taken for this chip, refused for the 24C64.
        o = run({"read", "@out.mot"});
        QCOMPARE(o.rc, 0);
        o = run({"verify", "@out.mot"});
        QCOMPARE(o.rc, 0);
        if (info.size != 8192) {
            o = RunCli({"verify", folder.filePath("out.mot")});
            QCOMPARE(o.rc, 2);
            QVERIFY2(o.err.contains(QStringLiteral("The archive holds a %1's %2 bytes; the chosen "
                                                   "chip, a 24C64, holds 8192.")
                                        .arg(name)
                                        .arg(info.size)),
                     qPrintable(o.err));
        }
        o = run({"--json", "read", "--twice", "@twice.bin"});
        QCOMPARE(o.rc, 0);
        QCOMPARE(JsonOutput(o.out).value("size").toInt(), info.size);
        QCOMPARE(ReadAll(folder.filePath("twice.bin")), before);

        WriteFile(folder.filePath("in.bin"), wanted);
        o = run({"compare", "@in.bin"});
        QCOMPARE(o.rc, 1);
        o = run({"restore", "@in.bin"});
        QCOMPARE(o.rc, 0);
        EepImage wantedImage(info.size);
        std::copy(wanted.begin(), wanted.end(), wantedImage.begin());
        QVERIFY2(o.out.endsWith(QStringLiteral("%1 of %1 pages written; the EEPROM matches %2 "
                                               "(CRC32 %3)\n")
                                    .arg(info.size / info.pageSize)
                                    .arg(folder.filePath("in.bin"), BufferCrcText(wantedImage))),
                 qPrintable(o.out));
        QCOMPARE(held(), wanted);
        o = run({"verify", "@in.bin"});
        QCOMPARE(o.rc, 0);
        o = run({"fill", "0x5A"});
        QCOMPARE(o.rc, 0);
        QCOMPARE(held(), QByteArray(qsizetype(size), '\x5A'));
        o = run({"write", "@in.bin"});
        QCOMPARE(o.rc, 0);
        QCOMPARE(held(), wanted);
        o = run({"poke", last, "0x42"});
        QCOMPARE(o.rc, 0);
        QByteArray expected = wanted;
        expected[qsizetype(size - 1)] = 0x42;
        QCOMPARE(held(), expected);
        o = run({"dump", QString::number(size - 2), "2"});
        QCOMPARE(o.rc, 0);
        QVERIFY2(
            o.out.contains(QStringLiteral("%1 42")
                               .arg(uint8_t(wanted[qsizetype(size - 2)]), 2, 16, QLatin1Char('0'))
                               .toUpper()),
            qPrintable(o.out));

        // Past the chip's end: refused before anything is sent.
        o = run({"poke", QString::number(size), "0x42"});
        QCOMPARE(o.rc, 2);
        if (info.size != 8192)
            QVERIFY2(
                o.err.contains(QStringLiteral("ADDR %1 is past %2, the end of the %3 (%1 bytes)")
                                   .arg(size)
                                   .arg(size - 1)
                                   .arg(name)),
                qPrintable(o.err));
        QCOMPARE(held(), expected);
        o = run({"--target", "secondary", "read", "@sec.bin"});
        QCOMPARE(o.rc, info.selectAddressBits > 0 ? 2 : 0);
        if (info.selectAddressBits > 0)
            QVERIFY2(o.err.contains(
                         QStringLiteral("--target secondary does not apply to a %1").arg(name)),
                     qPrintable(o.err));
        // Every write kept the chip's contents first: each backup holds the chip's bytes.
        const QStringList kept = QDir(folder.filePath("backups")).entryList(QDir::Files);
        QVERIFY(kept.size() >= 4);
        qputenv("VEXATUN_BACKUP_DIR", backups);
    }

    void sameAsParallelPort_data() {
        QTest::addColumn<QStringList>("args");   // @ stands for the test folder
        QTest::addColumn<QList<int>>("changed"); // addresses where the file differs
        QTest::addColumn<bool>("wrongBit"); // the device stores address 5000 with bit 3 flipped
        QTest::addColumn<int>("rc");
        QTest::addColumn<int>("pages"); // page writes expected
        const QList<int> scattered{3, 700, 2228, 2363, 8191};
        QTest::newRow("restore") << QStringList{"restore", "@in.bin"} << scattered << false << 0
                                 << 5;
        QTest::newRow("restore, equal")
            << QStringList{"restore", "@in.bin"} << QList<int>{} << false << 0 << 0;
        QTest::newRow("restore, wrong bit fails the verification")
            << QStringList{"restore", "@in.bin"} << QList<int>{5000} << true << 1 << 1;
        QTest::newRow("compare") << QStringList{"compare", "@in.bin"} << scattered << false << 1
                                 << 0;
        QTest::newRow("compare, settings only")
            << QStringList{"compare", "--settings-only", "@in.bin"} << scattered << false << 1 << 0;
        QTest::newRow("compare, equal")
            << QStringList{"compare", "@in.bin"} << QList<int>{} << false << 0 << 0;
        QTest::newRow("read twice")
            << QStringList{"read", "--twice", "@out.bin"} << QList<int>{} << false << 0 << 0;
    }
    void sameAsParallelPort() {
        QFETCH(QStringList, args);
        QFETCH(QList<int>, changed);
        QFETCH(bool, wrongBit);
        QFETCH(int, rc);
        QFETCH(int, pages);
        QByteArray file(reinterpret_cast<const char*>(device().data()), 8192);
        for (const int a : changed)
            file[a] = char(file[a] ^ 0x5A);

        // Each run gets its own folder, so the texts naming files are the same.
        struct Run {
            Outcome o;
            QByteArray out;
            std::array<uint8_t, 8192> after{};
        };
        const auto run = [&](portio::sim::SimSet& set, const QStringList& bus) {
            set.device(0).memory() = device();
            set.setWriteCycle(100us);
            if (wrongBit)
                set.setWrongBit(0, 5000, 0x08);
            QTemporaryDir folder;
            WriteFile(folder.filePath(QStringLiteral("in.bin")), file);
            QStringList a = args;
            a.replaceInStrings(QStringLiteral("@"), folder.path() + QLatin1Char('/'));
            Run r;
            // Each run keeps its backups in its own folder, named the same in the texts.
            const QByteArray backups = qgetenv("VEXATUN_BACKUP_DIR");
            qputenv("VEXATUN_BACKUP_DIR", QFile::encodeName(folder.filePath("backups")));
            r.o = RunCli(bus + a);
            qputenv("VEXATUN_BACKUP_DIR", backups);
            r.o.out.replace(folder.path(), QStringLiteral("@"));
            r.o.err.replace(folder.path(), QStringLiteral("@"));
            static const QRegularExpression time(
                QStringLiteral("\\d{4}-\\d\\d-\\d\\d_\\d{6}\\.\\d{3}"));
            r.o.err.replace(time, QStringLiteral("TIME"));
            r.out = ReadAll(folder.filePath(QStringLiteral("out.bin")));
            r.after = set.device(0).memory();
            return r;
        };
        portio::Selection selection;
        selection.backend = portio::BackendKind::Sim;
        selection.simulated = true;
        portio::sim::SimSet& port = InstallFreshSim(std::nullopt, selection);
        const Run parallel = run(port, {});
        k->log.clear();
        const std::array<uint8_t, 8192> before = device();
        const Run bus = run(k->set, {QStringLiteral("--bus"), QStringLiteral("/dev/i2c-1")});

        QCOMPARE(bus.o.rc, rc);
        QCOMPARE(parallel.o.rc, rc);
        QCOMPARE(bus.o.out, parallel.o.out);
        QCOMPARE(bus.o.errLines(), parallel.o.errLines());
        QCOMPARE(bus.out, parallel.out);
        QVERIFY(bus.after == parallel.after);
        QCOMPARE(k->set.device(0).writesCompleted, pages);
        QCOMPARE(port.device(0).writesCompleted, pages);
        QCOMPARE(k->log.filter(QStringLiteral("I2C_RDWR W50:34")).size(), pages);
        QCOMPARE(k->log.filter(QRegularExpression(QStringLiteral("^I2C_RDWR W5[01]:[1-9][0-9]*$")))
                     .size(),
                 pages); // nothing else is written
        if (args.first() == QLatin1String("read"))
            QCOMPARE(bus.out, QByteArray(reinterpret_cast<const char*>(before.data()), 8192));
        if (wrongBit)
            QVERIFY(bus.o.errLines().contains(
                "vexatun-cli: first difference at 5000 (0x1388): EEPROM 0x" +
                QStringLiteral("%1")
                    .arg(uint8_t(file[5000]) ^ 0x08, 2, 16, QLatin1Char('0'))
                    .toUpper() +
                ", expected 0x" +
                QStringLiteral("%1").arg(uint8_t(file[5000]), 2, 16, QLatin1Char('0')).toUpper()));
    }

    void buses() {
        FakeCh341a usb; // no CH341A programmer on USB
        usb.device().plugged = false;
        FakeI2c::Adapter other;
        other.name = QStringLiteral("SMBus I801 adapter at efa0");
        other.hasSet = false;
        other.spds[0x50].memory.fill(0x92);
        k->addBus(0, other);
        k->bindDriver(1, 0x51, QStringLiteral("at24"));
        FakeI2c::Adapter locked;
        locked.name = QStringLiteral("CP2112 SMBus Bridge on hidraw0");
        locked.openErrno = EACCES;
        k->addBus(10, locked);
        k->set.setDevicePresent(1, false);
        const auto before = device();
        const Outcome o = RunCli({"buses"});
        QCOMPARE(o.rc, int(cli::kExitOk));
        // A PC's SMBus is named, its memory modules left alone; an address a kernel driver
        // owns is named with the driver.
        QCOMPARE(o.out.split('\n').mid(0, 6),
                 QStringList({"/dev/i2c-0: SMBus I801 adapter at efa0",
                              "  PC SMBus: memory modules' SPD EEPROMs answer at 0x50-0x57; not a "
                              "TV set",
                              "/dev/i2c-1: MCP2221 usb-i2c bridge", "  0x50 (primary): answers",
                              "  0x51 (secondary): owned by the kernel's at24 driver",
                              "/dev/i2c-10: CP2112 SMBus Bridge on hidraw0"}));
        QCOMPARE(k->adapters[0].spds[0x50].messages, 0);
        QVERIFY(k->log.filter(QStringLiteral("unlocked")).isEmpty()); // each bus locked
        QVERIFY(o.out.contains(QStringLiteral("add the user to group i2c")));
        // The same list as one JSON document.
        const Outcome json = RunCli({"buses", "--json"});
        QCOMPARE(json.rc, int(cli::kExitOk));
        const QJsonObject document = JsonOutput(json.out);
        CompareJson(document,
                    {"command=buses", "ok=true", "buses.0.kind=i2c-dev", "buses.0.name=/dev/i2c-0",
                     "buses.0.devices=<absent>",
                     "buses.0.pcSmbus=the kernel names it \"SMBus I801 adapter at efa0\", a PC "
                     "mainboard's SMBus controller",
                     "buses.1.name=/dev/i2c-1", "buses.1.devices.1.owner=at24",
                     "buses.1.title=/dev/i2c-1: MCP2221 usb-i2c bridge",
                     "buses.1.devices.0.address=80", "buses.1.devices.0.role=primary",
                     "buses.1.devices.0.answers=true", "buses.1.devices.1.answers=false",
                     "buses.1.devices.0.owner=<absent>", "buses.1.problem=<absent>",
                     "buses.2.devices=<absent>", "buses.3=<absent>"});
        QVERIFY(JsonAt(document, "buses.2.problem").contains(QStringLiteral("group i2c")));
        QVERIFY(k->log.filter(QStringLiteral(" W")).isEmpty()); // nothing written
        QVERIFY(device() == before);
        k->adapters.clear();
        QDir(i2cdev::SysfsRoot()).removeRecursively();
        const Outcome none = RunCli({"buses"});
        QCOMPARE(none.rc, int(cli::kExitFailed));
        QVERIFY(none.err.contains(QStringLiteral("modprobe i2c-dev")));
        const Outcome noneJson = RunCli({"--json", "buses"});
        QCOMPARE(noneJson.rc, int(cli::kExitFailed));
        CompareJson(JsonOutput(noneJson.out),
                    {"buses=[]", "ok=false",
                     "error.message=no I2C adapters found; load the i2c-dev module (modprobe "
                     "i2c-dev); no CH341A programmer found (USB 1a86:5512)"});
    }

    // A PC's SMBus, found by its name, a memory-module driver bound on it or the EE1004
    // page-select address answering: every command that sends an address or data is refused
    // before anything is sent (exit 2, naming the danger); check probes alone. Without the
    // refusal (--allow-pc-smbus) a read writes into a memory module's SPD EEPROM.
    void pcSmbusRefused_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("driver"); // bound at 0x50
        QTest::addColumn<bool>("pageSelect");
        QTest::addColumn<QString>("evidence");
        QTest::newRow("i801") << "SMBus I801 adapter at efa0"
                              << "" << false
                              << "the kernel names it \"SMBus I801 adapter at efa0\", a PC "
                                 "mainboard's SMBus controller";
        QTest::newRow("piix4") << "SMBus PIIX4 adapter port 0 at 0b00"
                               << "" << false
                               << "the kernel names it \"SMBus PIIX4 adapter port 0 at 0b00\"";
        QTest::newRow("ee1004 driver")
            << "Synopsys DesignWare I2C adapter"
            << "ee1004" << false
            << "the kernel's ee1004 driver for memory modules is bound at 0x50";
        QTest::newRow("page select")
            << "Synopsys DesignWare I2C adapter"
            << "" << true << "the memory modules' page-select address 0x36 answers";
    }
    void pcSmbusRefused() {
        QFETCH(QString, name);
        QFETCH(QString, driver);
        QFETCH(bool, pageSelect);
        QFETCH(QString, evidence);
        FakeI2c::Adapter pc;
        pc.name = name;
        pc.funcs = I2C_FUNC_SMBUS_EMUL; // as a PC's SMBus controller: SMBus transfers only
        pc.hasSet = false;
        pc.pageSelect = pageSelect;
        for (int a = 0x50; a < 0x54; ++a)
            for (int i = 0; i < 256; ++i)
                pc.spds[a].memory[size_t(i)] = uint8_t(0x92 ^ i);
        k->addBus(0, pc);
        if (!driver.isEmpty())
            k->bindDriver(0, 0x50, driver);
        const auto spd = k->adapters[0].spds[0x50].memory;
        QTemporaryDir dir;
        const QString image = dir.filePath(QStringLiteral("image.bin"));
        WriteFile(image, QByteArray(8192, '\x11'));
        const QList<QStringList> commands{{"read", dir.filePath("out.bin")},
                                          {"dump", "0", "16"},
                                          {"poke", "0x10", "0x42"},
                                          {"fill", "0xFF"},
                                          {"write", image},
                                          {"restore", image},
                                          {"verify", image},
                                          {"compare", image}};
        for (const QStringList& command : commands) {
            const Outcome o = RunCli(QStringList{"--bus", "/dev/i2c-0"} + command);
            QCOMPARE(o.rc, int(cli::kExitUsage));
            QVERIFY2(o.err.startsWith("vexatun-cli: /dev/i2c-0 is a PC's SMBus (" + evidence),
                     qPrintable(o.err));
            QVERIFY(o.err.contains(QStringLiteral("even a read changes a module's configuration, "
                                                  "which can leave the PC unable to start. "
                                                  "Nothing was sent.")));
            QVERIFY(o.err.contains(QStringLiteral("--allow-pc-smbus")));
        }
        QVERIFY(!QFile::exists(dir.filePath("out.bin")));
        QCOMPARE(k->adapters[0].spds[0x50].messages, 0); // nothing reached the module
        QVERIFY(k->log.filter(QStringLiteral("page select write")).isEmpty());
        // check sends the control byte alone: the probe is all that reaches the module.
        const Outcome check = RunCli({"--bus", "/dev/i2c-0", "check"});
        QCOMPARE(check.rc, driver.isEmpty() ? int(cli::kExitOk) : int(cli::kExitFailed));
        QCOMPARE(k->adapters[0].spds[0x50].bytesWritten, 0);
        QVERIFY(k->adapters[0].spds[0x50].memory == spd);
        if (!driver.isEmpty())
            return; // the driver keeps even --allow-pc-smbus off the module (below)
        // What the refusal prevents: a plain read writes the address's low byte into the
        // module at the high byte (0 at 0, 1, 2, ... as the read goes on).
        const Outcome allowed =
            RunCli({"--bus", "/dev/i2c-0", "--allow-pc-smbus", "read", dir.filePath("out.bin")});
        QCOMPARE(allowed.rc, int(cli::kExitOk)); // and says success
        QVERIFY(k->adapters[0].spds[0x50].bytesWritten > 0);
        QVERIFY(k->adapters[0].spds[0x50].memory[0] != spd[0]);
    }

    // The window asks, naming the danger, before the first command on a PC's SMBus; No ends
    // it with nothing sent, Yes goes on and holds for the bus chosen.
    void pcSmbusQuestion() {
        FakeI2c::Adapter pc;
        pc.name = QStringLiteral("SMBus I801 adapter at efa0");
        pc.funcs = I2C_FUNC_SMBUS_EMUL;
        pc.hasSet = false;
        pc.spds[0x50].memory.fill(0x92);
        k->addBus(0, pc);
        SelectBus(state, *host, QStringLiteral("i2c-dev:/dev/i2c-0"));
        host->fake.prompts.clear();
        host->fake.messageAnswers = {MsgAnswer::No};
        ReadEntireEep(state, *host);
        QCOMPARE(titles(), QStringList{QStringLiteral("W A R N I N G")});
        QVERIFY(host->fake.last().text.startsWith(
            QStringLiteral("/dev/i2c-0 is a PC's SMBus (the kernel names it \"SMBus I801 adapter "
                           "at efa0\", a PC mainboard's SMBus controller). The memory modules' "
                           "SPD EEPROMs answer at 0x50-0x57")));
        QVERIFY(host->fake.last().text.endsWith(
            QStringLiteral("\r\n\r\nNothing has been sent. Use this bus anyway, only if you know "
                           "it carries the TV set?")));
        QCOMPARE(state.status.messagePanel, QStringLiteral("I2C Operation Aborted"));
        QCOMPARE(k->adapters[0].spds[0x50].messages, 0);
        host->fake.prompts.clear();
        host->fake.messageAnswers = {MsgAnswer::Yes, MsgAnswer::Yes};
        ReadEntireEep(state, *host);
        QCOMPARE(host->fake.prompts.front().title, QStringLiteral("W A R N I N G"));
        QVERIFY(k->adapters[0].spds[0x50].messages > 0);
        host->fake.prompts.clear();
        ReadEntireEep(state, *host); // not asked again for this bus
        QVERIFY(!titles().contains(QStringLiteral("W A R N I N G")));
        SelectBus(state, *host, QStringLiteral("i2c-dev:/dev/i2c-0")); // chosen anew: asked
        host->fake.prompts.clear();
        host->fake.messageAnswers = {MsgAnswer::No};
        ReadEntireEep(state, *host);
        QCOMPARE(titles(), QStringList{QStringLiteral("W A R N I N G")});
    }

    // Over SMBus transfers a read is thousands of transactions; another program reading the
    // chip between two of them moves its address counter. Now and then: the pieces it hit are
    // read again and the image is right (restore's backup and read-back too); all the time:
    // the read fails, saying so, and writes no file.
    void otherReaderOnSmbus_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("every"); // the other program reads after every this many
        QTest::addColumn<int>("rc");
        QTest::newRow("read, now and then") << "read" << 100 << 0;
        QTest::newRow("restore, now and then") << "restore" << 100 << 0;
        QTest::newRow("read, all the time") << "read" << 10 << 1;
    }
    void otherReaderOnSmbus() {
        QFETCH(QString, command);
        QFETCH(int, every);
        QFETCH(int, rc);
        k->adapters[1].funcs = I2C_FUNC_SMBUS_EMUL;
        k->set.setWriteCycle(500us);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("image.bin"));
        QByteArray wanted(reinterpret_cast<const char*>(device().data()), 8192);
        if (command == QLatin1String("restore")) {
            for (const int a : {5, 3000, 8000})
                wanted[a] = char(wanted[a] ^ 0x5A);
            WriteFile(file, wanted);
        }
        k->adapters[1].otherReaderEvery = every;
        qputenv("VEXATUN_BACKUP_DIR", QFile::encodeName(dir.filePath("backups")));
        const Outcome o = RunCli({"--bus", "/dev/i2c-1", command, file});
        qunsetenv("VEXATUN_BACKUP_DIR");
        QVERIFY(k->count(QStringLiteral("other reader")) > 10);
        QVERIFY2(o.rc == rc, qPrintable(o.err));
        QVERIFY(k->log.filter(QStringLiteral("unlocked")).isEmpty());
        if (rc == 0) {
            if (command == QLatin1String("read"))
                QCOMPARE(ReadAll(file), wanted);
            QVERIFY(std::equal(device().begin(), device().end(),
                               reinterpret_cast<const uint8_t*>(wanted.constData())));
            return;
        }
        QVERIFY(!QFile::exists(file));
        QVERIFY2(o.err.contains(QStringLiteral(
                     "The bytes at address 0 came back different each of the 4 times they were "
                     "read: another program is using the I2C adapter /dev/i2c-1 and moves the "
                     "EEProm's address counter between the transfers.")),
                 qPrintable(o.err));
    }

    // While another program holds the bus's lock, a command waits a second for it, then
    // ends with exit 2 naming the adapter and nothing sent; the window says the same. The
    // lock is taken on the device file without following a link.
    void busLockedElsewhere() {
        k->adapters[1].lockedElsewhere = true;
        for (const QStringList& command : {QStringList{"check"}, QStringList{"dump", "0", "16"},
                                           QStringList{"poke", "1", "2"}}) {
            const auto t0 = k->set.now();
            const Outcome o = RunCli(QStringList{"--bus", "/dev/i2c-1"} + command);
            QCOMPARE(o.rc, int(cli::kExitUsage));
            QCOMPARE(o.err, QStringLiteral("vexatun-cli: /dev/i2c-1: another program is using "
                                           "this I2C adapter; try again when it has finished\n"));
            QVERIFY(k->set.now() - t0 >= 1s && k->set.now() - t0 < 1100ms);
        }
        ReadEntireEep(state, *host);
        QCOMPARE(titles(), QStringList{QStringLiteral("E R R O R")});
        QCOMPARE(host->fake.last().text,
                 QStringLiteral("/dev/i2c-1: another program is using this I2C adapter; try "
                                "again when it has finished"));
        // buses lists the bus as held instead of probing under the other program.
        FakeCh341a usb; // no CH341A programmer on USB
        usb.device().plugged = false;
        const Outcome listed = RunCli({"buses"});
        QCOMPARE(listed.out.split('\n').mid(0, 2),
                 QStringList({"/dev/i2c-1: MCP2221 usb-i2c bridge",
                              "  /dev/i2c-1: another program is using this I2C adapter; try again "
                              "when it has finished"}));
        QVERIFY(k->log.filter(QStringLiteral("I2C_")).isEmpty());
        // Let go: the command runs, every transfer under the lock, taken without links.
        k->adapters[1].lockedElsewhere = false;
        k->log.clear();
        QCOMPARE(RunCli({"--bus", "/dev/i2c-1", "dump", "0", "16"}).rc, int(cli::kExitOk));
        QVERIFY(!k->log.filter(QStringLiteral("I2C_")).isEmpty());
        QVERIFY(k->log.filter(QStringLiteral("unlocked")).isEmpty());
        QVERIFY(k->log.filter(QStringLiteral("open following links")).isEmpty());
        QCOMPARE(k->log.filter(QStringLiteral("flock")).size(), 1); // once for the command
    }

    // A kernel driver bound to the EEPROM's address: named with the way to release it, in
    // check, a read and the list of buses; nothing is sent to it, over I2C_RDWR either.
    void kernelDriverOwnsTheChip_data() {
        QTest::addColumn<unsigned long>("funcs");
        QTest::newRow("plain") << (unsigned long)(I2C_FUNC_I2C);
        QTest::newRow("smbus") << (unsigned long)(I2C_FUNC_SMBUS_EMUL);
    }
    void kernelDriverOwnsTheChip() {
        QFETCH(unsigned long, funcs);
        k->adapters[1].funcs = funcs;
        k->bindDriver(1, 0x50, QStringLiteral("at24"));
        const QString owner = QStringLiteral(
            "The kernel's at24 driver owns address 0x50 on /dev/i2c-1; VexaTun leaves it alone "
            "and sent nothing there. To release the chip, as root: echo 0x50 > "
            "/sys/bus/i2c/devices/i2c-1/delete_device (a device added by hand), or echo 1-0050 > "
            "/sys/bus/i2c/drivers/at24/unbind.");
        const Outcome check = RunCli({"--bus", "/dev/i2c-1", "check"});
        QCOMPARE(check.rc, int(cli::kExitFailed));
        QCOMPARE(check.out, QStringLiteral("100\n"));
        QVERIFY2(check.err.contains(owner), qPrintable(check.err));
        QTemporaryDir dir;
        const Outcome read = RunCli({"--bus", "/dev/i2c-1", "read", dir.filePath("x.bin")});
        QCOMPARE(read.rc, int(cli::kExitFailed));
        QVERIFY(read.err.contains(owner));
        // The link alone (no bus check first) names the driver too.
        state.buffer.memory.fill(0x11);
        ReadEepIntoMemory(state, *host);
        QVERIFY(host->fake.last().text.startsWith(owner));
        QVERIFY2(k->log.filter(QRegularExpression(QStringLiteral("^I2C_.*(50:| at 50)"))).isEmpty(),
                 qPrintable(k->log.join('|')));
        FakeCh341a usb; // no CH341A programmer on USB
        usb.device().plugged = false;
        QVERIFY(RunCli({"buses"}).out.contains(
            QStringLiteral("  0x50 (primary): owned by the kernel's at24 driver\n")));
    }

    // However the adapter reports a refused acknowledge, it means "not yet" while the write
    // cycle lasts; after the bounded wait the message names what the adapter said.
    void refusedAcknowledgeErrnos_data() {
        QTest::addColumn<int>("err");
        QTest::addColumn<QString>("said");
        QTest::newRow("ENXIO") << ENXIO << "ENXIO, No such device or address";
        QTest::newRow("EREMOTEIO") << EREMOTEIO << "EREMOTEIO, Remote I/O error";
        QTest::newRow("ETIMEDOUT") << ETIMEDOUT << "ETIMEDOUT, Connection timed out";
        QTest::newRow("EIO") << EIO << "EIO, Input/output error";
    }
    void refusedAcknowledgeErrnos() {
        QFETCH(int, err);
        QFETCH(QString, said);
        k->adapters[1].noAckErrno = err;
        k->set.setWriteCycle(5ms);
        QTemporaryDir dir;
        qputenv("VEXATUN_BACKUP_DIR", QFile::encodeName(dir.filePath("backups")));
        Outcome o = RunCli({"--bus", "/dev/i2c-1", "poke", "0x10", "0x42"});
        QVERIFY2(o.rc == int(cli::kExitOk), qPrintable(o.err));
        QCOMPARE(device()[0x10], 0x42);
        // A write cycle that outlasts the bound.
        k->set.setWriteCycle(300ms);
        o = RunCli({"--bus", "/dev/i2c-1", "poke", "0x20", "0x43"});
        qunsetenv("VEXATUN_BACKUP_DIR");
        QCOMPARE(o.rc, int(cli::kExitFailed));
        QVERIFY2(o.err.contains(QStringLiteral("The EEProm did not answer while writing address "
                                               "32 (the adapter's last answer: %1).")
                                    .arg(said)),
                 qPrintable(o.err));
    }

    // The kernel driver sets an i2c-dev bus's clock: check says so, and an explicit
    // --bus-speed there gets a note that it does not apply.
    void busSpeedIsTheDrivers() {
        Outcome o = RunCli({"--bus", "/dev/i2c-1", "check"});
        QCOMPARE(o.rc, int(cli::kExitOk));
        QVERIFY2(o.err.contains(QStringLiteral("bus check on /dev/i2c-1: MCP2221 usb-i2c bridge, "
                                               "clock set by its kernel driver")),
                 qPrintable(o.err));
        QVERIFY(!o.err.contains(QStringLiteral("--bus-speed")));
        o = RunCli({"--bus", "/dev/i2c-1", "--bus-speed", "fast", "check"});
        QCOMPARE(o.rc, int(cli::kExitOk));
        QVERIFY(o.err.contains(QStringLiteral("--bus-speed does not apply to /dev/i2c-1: the "
                                              "kernel driver of that adapter sets its clock")));
    }
};

QTEST_MAIN(TestI2cDev)
#include "tst_i2cdev.moc"
