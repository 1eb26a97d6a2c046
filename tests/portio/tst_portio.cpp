// The port I/O library: which backend is chosen, why it falls back, and that no address
// other than a parallel port's registers is ever reached.
#include "link/portwiring.h"
#include "portio/backends.h"
#include "portio/claim.h"
#include "portio/portio.h"
#include "portio/sim/devicefiles.h"
#include "portio/sim/simset.h"
#include "shell/eepcommands.h"
#include "support/fakehost.h"
#include "support/fakekernel.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>

using namespace portio;

namespace {

// Records every access that reaches it.
class RecordingBackend : public Backend {
public:
    explicit RecordingBackend(std::vector<int>* log) : log_(log) {}
    uint8_t read(uint16_t port) override {
        log_->push_back(port);
        return 0x5A;
    }
    void write(uint16_t port, uint8_t) override { log_->push_back(port); }
    BackendKind kind() const override { return BackendKind::None; }

private:
    std::vector<int>* log_;
};

// A /proc/sys/dev/parport and /dev pair in a temporary folder.
struct FakeSystem {
    QTemporaryDir dir;
    QString proc() const { return dir.filePath("proc"); }
    QString dev() const { return dir.filePath("dev"); }

    FakeSystem() {
        QDir().mkpath(proc());
        QDir().mkpath(dev());
        // The kernel's "default" folder holds settings, no port.
        QDir().mkpath(proc() + "/default");
        write(proc() + "/default/timeslice", "200\n");
    }
    void port(const QString& name, const QByteArray& baseAddr, bool deviceFile) {
        QDir().mkpath(proc() + "/" + name);
        write(proc() + "/" + name + "/base-addr", baseAddr);
        if (deviceFile) // a plain file: it opens, but is no parallel port to claim
            write(dev() + "/" + name, "");
    }
    static void write(const QString& path, const QByteArray& text) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    OpenOptions options(uint16_t preferred = 888) const {
        OpenOptions o;
        o.procRoot = proc();
        o.devRoot = dev();
        o.preferredBase = preferred;
        return o;
    }
};

// The ppdev backend in place over the fake kernel, with one port at 888 whose registers
// reach a simulated set.
struct PpdevRig {
    FakeSystem sys;
    FakeKernel kernel;
    QString dev = sys.dev() + "/parport0";
    sim::SimSet set;
    PpdevRig() {
        sys.port("parport0", "888\n", false);
        kernel.devices[dev] = 888;
        kernel.set = &set;
        Selection sel;
        sim::SimSet* simulated = &set; // the hardware opens: told so by a null
        std::unique_ptr<Backend> backend = OpenBackend("ppdev", sel, sys.options(), &simulated);
        SetBackend(std::move(backend), sel, simulated);
    }
};

} // namespace

class TestPortio : public QObject {
    Q_OBJECT
private slots:
    void cleanup() {
        SetBackend(nullptr);
        qunsetenv("VEXATUN_PORTIO");
        qunsetenv("VEXATUN_SIM_DIR");
        qunsetenv("VEXATUN_SIM_FAULTS");
    }

    void scanMatchesBaseAddresses() {
        FakeSystem sys;
        sys.port("parport0", "888\t1912\n", true);
        sys.port("parport1", "632\t-1\n", false);
        sys.port("parport2", "garbage\n", false);
        const QList<ParportEntry> ports = ScanParports(sys.proc(), sys.dev());
        QCOMPARE(ports.size(), 2);
        QCOMPARE(ports[0].device, sys.dev() + "/parport0");
        QCOMPARE(ports[0].base, uint16_t(888));
        QCOMPARE(ports[1].base, uint16_t(632));
        QCOMPARE(FindParport(632, sys.proc(), sys.dev()), sys.dev() + "/parport1");
        QVERIFY(FindParport(956, sys.proc(), sys.dev()).isEmpty());
        QVERIFY(ScanParports(sys.dir.filePath("missing"), sys.dev()).isEmpty());
    }

    void openErrorsSayWhatHelps_data() {
        QTest::addColumn<int>("err");
        QTest::addColumn<QString>("hint");
        QTest::newRow("permission") << EACCES << " - add the user to group lp";
        QTest::newRow("no device file") << ENOENT << " - load the ppdev module (modprobe ppdev)";
        QTest::newRow("busy") << EBUSY << "";
    }
    void openErrorsSayWhatHelps() {
        QFETCH(int, err);
        QFETCH(QString, hint);
        const QString text = PpdevOpenError("/dev/parport0", err);
        QCOMPARE(text, "/dev/parport0: " + QString::fromLocal8Bit(strerror(err)) + hint);
    }

    void backendChoice_data() {
        QTest::addColumn<QString>("requested");
        QTest::addColumn<QString>("ports"); // "" none, "missing" no device file, "file"
        QTest::addColumn<QString>("wantRequested");
        QTest::addColumn<bool>("fellBack");
        QTest::addColumn<QString>("reason"); // a part of the reason
        QTest::newRow("sim") << "sim"
                             << ""
                             << "sim" << false << "";
        QTest::newRow("case and blanks") << " SIM "
                                         << ""
                                         << "sim" << false << "";
        QTest::newRow("unset, no port")
            << ""
            << ""
            << "auto" << true << "ppdev: no parallel port at 888, 632 or 956 in ";
        QTest::newRow("auto, no device file")
            << "auto"
            << "missing"
            << "auto" << true << "/parport0: No such file or directory - load the ppdev module";
        QTest::newRow("ppdev, not a parallel-port device")
            << "ppdev"
            << "file"
            << "ppdev" << true << "/parport0: not a parallel-port device (";
        QTest::newRow("unknown name") << "lpt"
                                      << "file"
                                      << "lpt" << true
                                      << "VEXATUN_PORTIO=lpt is not one of auto, ppdev, "
                                         "direct, sim";
    }
    void backendChoice() {
        QFETCH(QString, requested);
        QFETCH(QString, ports);
        QFETCH(QString, wantRequested);
        QFETCH(bool, fellBack);
        QFETCH(QString, reason);
        FakeSystem sys;
        if (!ports.isEmpty())
            sys.port("parport0", "888\t1912\n", ports == "file");
        Selection sel;
        sim::SimSet* set = nullptr;
        std::unique_ptr<Backend> b = OpenBackend(requested, sel, sys.options(), &set);
        QVERIFY(b);
        QCOMPARE(b->name(), QString("sim"));
        QCOMPARE(static_cast<Backend*>(set), b.get()); // the same object, typed
        QCOMPARE(sel.backend, BackendKind::Sim);
        QCOMPARE(sel.requested, wantRequested);
        QVERIFY(sel.simulated);
        QCOMPARE(sel.fellBack, fellBack);
        QVERIFY2(sel.reason.contains(reason), qPrintable(sel.reason));
        QCOMPARE(sel.reason.isEmpty(), reason.isEmpty());
        // Without a folder the set has no files; its primary starts as the seed image
        // (the program installs the demo image; here none is installed: blank).
        QVERIFY(set->storageDir().isEmpty());
        QCOMPARE(set->device(0).memory(), sim::SeedImage());
        QCOMPARE(set->device(0).memory()[0x93B], uint8_t(0xFF));
        // Put in place with it, the set is the current simulated set.
        SetBackend(std::move(b), sel, set);
        QCOMPARE(sim::CurrentSim(), set);
    }

    // VEXATUN_SIM_FAULTS reaches the simulated set; a bad list is reported, not ignored.
    void simulatedSetFaults() {
        FakeSystem sys;
        OpenOptions options = sys.options();
        options.simDir = sys.dir.filePath("sim");
        qputenv("VEXATUN_SIM_FAULTS", " no-secondary, no-adapter");
        Selection sel;
        sim::SimSet* set = nullptr;
        std::unique_ptr<Backend> b = OpenBackend("auto", sel, options, &set);
        QVERIFY(sel.fellBack);
        QCOMPARE(sel.simFaults, QStringList({"no-secondary", "no-adapter"}));
        QVERIFY(sel.simFaultsError.isEmpty());
        QCOMPARE(set->storageDir(), options.simDir);
        b->write(888, 0x03); // both lines pulled low, if an adapter were there
        QCOMPARE(b->read(889), uint8_t(0x7F));

        // Given by the caller, the list stands for the variable.
        options.simFaults = QString();
        b = OpenBackend("sim", sel, options);
        QVERIFY(sel.simFaults.isEmpty());
        b->write(888, 0x03);
        QCOMPARE(b->read(889) & 0x30, 0x00);

        const QString fresh = sys.dir.filePath("fresh");
        options.simDir = fresh;
        options.simFaults = QStringLiteral("no-primary,silent-after=x");
        b = OpenBackend("sim", sel, options);
        QVERIFY(b && sel.simulated);
        QVERIFY(sel.simFaults.isEmpty());
        QCOMPARE(sel.simFaultsError,
                 QStringLiteral("VEXATUN_SIM_FAULTS: 'silent-after=x': N is a number of bytes "
                                "from 0 to 1000000000"));
        QVERIFY(!QFileInfo::exists(fresh)); // nothing created for a set that is not used
    }

    // A chip larger than the 24C64 keeps files of its own size in the set's folder, read as the
    // set opens; a file of another size is refused with both sizes, never cut or padded.
    void largerChipKeepsItsOwnFiles() {
        FakeSystem sys;
        OpenOptions options = sys.options();
        options.simDir = sys.dir.filePath("sim");
        QVERIFY(QDir().mkpath(options.simDir));
        const QString primary = options.simDir + "/primary.bin";
        QByteArray image(32768, '\0');
        for (int a = 0; a < image.size(); ++a)
            image[a] = char(a * 7 + (a >> 8) * 13);
        sys.write(primary, image);
        options.simFaults = QStringLiteral("chip=24c256");
        Selection sel;
        sim::SimSet* set = nullptr;
        std::unique_ptr<Backend> b = OpenBackend("sim", sel, options, &set);
        QVERIFY2(sel.storageError.isEmpty(), qPrintable(sel.storageError));
        const std::vector<uint8_t> contents = set->device(0).contents();
        QVERIFY(QByteArray(reinterpret_cast<const char*>(contents.data()),
                           qsizetype(contents.size())) == image);
        QCOMPARE(QFileInfo(options.simDir + "/secondary.bin").size(), 32768);
        b.reset();

        options.simFaults = QString(); // a 24C64 on the same folder
        b = OpenBackend("sim", sel, options, &set);
        QCOMPARE(sel.storageError, primary + ": 32768 bytes, a device file holds 8192 bytes");
        b.reset();
        QCOMPARE(QFileInfo(primary).size(), 32768); // left as it was
    }

    void ppdevTriesTheOtherPorts() {
        // Only a port at 632 is listed while 888 is preferred: the reason names that port.
        FakeSystem sys;
        sys.port("parport1", "632\n", true);
        Selection sel;
        OpenBackend("ppdev", sel, sys.options(888));
        QVERIFY(sel.fellBack);
        QVERIFY2(sel.reason.startsWith(sys.dev() + "/parport1: not a parallel-port device"),
                 qPrintable(sel.reason));
    }

    // The port is claimed for a command and let go after it; nothing is claimed at open,
    // and the kernel is never asked for a register of a port not claimed.
    void ppdevClaimsPerCommand() {
        PpdevRig rig;
        FakeKernel& kernel = rig.kernel;
        const QString& dev = rig.dev;
        sim::SimSet& set = rig.set;
        QCOMPARE(CurrentSelection().backend, BackendKind::Ppdev);
        QVERIFY(sim::CurrentSim() == nullptr); // OpenBackend said it opened no simulated set
        QCOMPARE(kernel.log, QStringList({"open " + dev, "PPGETMODE " + dev}));

        QCOMPARE(ReadPort(889), uint8_t(0xFF)); // outside a claim: not even tried
        QCOMPARE(kernel.count("unclaimed"), 0);
        QCOMPARE(set.portAccesses(), uint64_t(0));
        for (int command = 0; command < 2; ++command) {
            kernel.log.clear();
            {
                const Claim claim(888);
                QVERIFY(claim.granted());
                QCOMPARE(kernel.claimed(), QStringList{dev});
                const Claim nested(888);
                QVERIFY(nested.granted());
                QCOMPARE(ReadPort(889), uint8_t(0x7F)); // the idle bus through the adapter
            }
            QVERIFY(kernel.claimed().isEmpty());
            QCOMPARE(kernel.log, QStringList({"PPCLAIM " + dev, "PPDATADIR " + dev + " 0",
                                              "PPRELEASE " + dev}));
        }
        QCOMPARE(set.portAccesses(), uint64_t(2));
    }

    // Another program holds the port: a claim waits at most its bound and names the device;
    // one that lets go in time is waited for. After a refusal the device file is closed (so
    // the kernel drops the waiting claim) and opened again by the next claim.
    void claimOfAHeldPort_data() {
        QTest::addColumn<int>("heldMs"); // -1: forever
        QTest::addColumn<bool>("granted");
        QTest::newRow("let go in time") << 150 << true;
        QTest::newRow("held on") << -1 << false;
    }
    void claimOfAHeldPort() {
        QFETCH(int, heldMs);
        QFETCH(bool, granted);
        PpdevRig rig;
        FakeKernel& kernel = rig.kernel;
        const QString& dev = rig.dev;
        if (heldMs < 0)
            kernel.holdForever(dev);
        else
            kernel.holdFor(dev, std::chrono::milliseconds(heldMs));

        const auto bound = std::chrono::milliseconds(400);
        QElapsedTimer timer;
        timer.start();
        {
            const Claim claim(888, bound);
            QCOMPARE(claim.granted(), granted);
            QCOMPARE(claim.outcome(), granted ? ClaimOutcome::Granted : ClaimOutcome::Held);
            QCOMPARE(claim.message(),
                     granted ? QString()
                             : dev + ": another program holds the parallel port at 888 (LPT1); "
                                     "try again when it has finished");
        }
        // Bounded: no wait much past the bound, whatever the holder does.
        QVERIFY2(timer.elapsed() < bound.count() + 2000,
                 qPrintable(QString::number(timer.elapsed())));
        if (granted)
            return;
        QVERIFY(timer.elapsed() >= bound.count());
        QCOMPARE(kernel.openFiles(), 0);
        QVERIFY(kernel.claimed().isEmpty());

        kernel.heldDevice.clear(); // the other program has finished
        kernel.log.clear();
        const Claim again(888, bound);
        QVERIFY(again.granted());
        QCOMPARE(kernel.log.mid(0, 3),
                 QStringList({"open " + dev, "PPGETMODE " + dev, "PPCLAIM " + dev}));
    }

    // Why a claim is refused names the cause: no port at the address, a device file that
    // does not open, a file that is no parallel-port device. Only a refused open is a port
    // that is there.
    void claimRefusals_data() {
        QTest::addColumn<int>("base");
        QTest::addColumn<ClaimOutcome>("outcome");
        QTest::addColumn<QString>("message"); // DEV: the fake device folder
        QTest::newRow("no port at 632")
            << 632 << ClaimOutcome::NoPort << "no parallel port at 632 (LPT2)";
        QTest::newRow("no port at 956")
            << 956 << ClaimOutcome::NoPort << "no parallel port at 956 (LPT3)";
        QTest::newRow("device file missing")
            << 888 << ClaimOutcome::NoPort
            << "DEV/parport0: No such file or directory - load the ppdev module";
        QTest::newRow("not a parallel-port device")
            << 632 << ClaimOutcome::NoPort
            << "DEV/parport1: not a parallel-port device (Inappropriate ioctl for device)";
        QTest::newRow("open refused")
            << 888 << ClaimOutcome::Failed
            << "DEV/parport0: Permission denied - add the user to group lp";
    }
    void claimRefusals() {
        QFETCH(int, base);
        QFETCH(ClaimOutcome, outcome);
        QFETCH(QString, message);
        FakeSystem sys;
        sys.port("parport0", "888\n", false);
        sys.port("parport2", "956\n", false);
        FakeKernel kernel;
        if (QTest::currentDataTag() == QByteArray("not a parallel-port device")) {
            sys.port("parport1", "632\n", false);
            kernel.devices[sys.dev() + "/parport1"] = 632;
            kernel.notParport << sys.dev() + "/parport1";
        }
        kernel.devices[sys.dev() + "/parport2"] = 956;
        if (base != 888)
            kernel.devices[sys.dev() + "/parport0"] = 888;
        if (base == 956) // not listed by the kernel after all
            QVERIFY(QDir(sys.proc() + "/parport2").removeRecursively());
        if (outcome == ClaimOutcome::Failed)
            kernel.openRefused[sys.dev() + "/parport0"] = EACCES;
        Selection sel;
        SetBackend(OpenBackend("ppdev", sel, sys.options(888)), sel);
        QCOMPARE(CurrentSelection().backend, BackendKind::Ppdev);
        const Claim claim(uint16_t(base), std::chrono::milliseconds(100));
        QVERIFY(!claim.granted());
        QCOMPARE(claim.outcome(), outcome);
        message.replace("DEV", sys.dev());
        QVERIFY2(claim.message().startsWith(message), qPrintable(claim.message()));
        QCOMPARE(kernel.count("PPCLAIM"), 0);
    }

    // A window command on a held port: the "E R R O R" box names the device, the status says
    // the operation was aborted, and nothing else happens.
    void windowCommandOnAHeldPort() {
        PpdevRig rig;
        FakeKernel& kernel = rig.kernel;
        const QString& dev = rig.dev;
        sim::SimSet& set = rig.set;
        MainState state;
        state.link.portAddress = "888";
        state.link.portOptionCode = "11012010";
        DecodePortOptions(state.link);
        FakeHost host(&state);
        state.buffer.memory.fill(0x33);

        kernel.holdForever(dev);
        ReadEntireEep(state, host);
        QCOMPARE(host.fake.prompts.size(), size_t(1));
        QCOMPARE(host.fake.last().title, QString("E R R O R"));
        QCOMPARE(host.fake.last().text,
                 dev + ": another program holds the parallel port at 888 (LPT1); try again when "
                       "it has finished");
        QCOMPARE(state.status.messagePanel, QString("I2C Operation Aborted"));
        QCOMPARE(set.portAccesses(), uint64_t(0));
        QVERIFY(std::all_of(state.buffer.memory.begin(), state.buffer.memory.end(),
                            [](uint8_t b) { return b == 0x33; }));

        // Once the other program has finished, the same command reads the set, and lets go.
        kernel.heldDevice.clear();
        set.device(0).memory().fill(0x44);
        host.fake.prompts.clear();
        ReadEntireEep(state, host);
        QVERIFY(host.fake.prompts.empty());
        QCOMPARE(state.buffer.memory[100], uint8_t(0x44));
        QVERIFY(kernel.claimed().isEmpty());
    }

    // direct: ioperm's refusal says what it means; a port's data lines are turned to outputs
    // when it is first claimed, the other control bits kept.
    void directOpenErrors_data() {
        QTest::addColumn<int>("err");
        QTest::addColumn<QString>("hint");
        QTest::newRow("not root") << EPERM << " - needs root (CAP_SYS_RAWIO)";
        QTest::newRow("kernel without ioperm")
            << ENOSYS << " - port access by ioperm is not available on this kernel";
        QTest::newRow("other") << EINVAL << "";
    }
    void directOpenErrors() {
        QFETCH(int, err);
        QFETCH(QString, hint);
        FakeKernel kernel;
        kernel.iopermErrno = err;
        Selection sel;
        const std::unique_ptr<Backend> b = OpenBackend("direct", sel);
        QVERIFY(sel.fellBack);
        const QString start = "direct: ioperm 888: " + QString::fromLocal8Bit(strerror(err)) + hint;
        QVERIFY2(sel.reason.startsWith(start), qPrintable(sel.reason));
        if (hint.isEmpty())
            QCOMPARE(sel.reason, start);
    }
    void directTurnsDataLinesToOutputs() {
        FakeKernel kernel;
        kernel.io[890] = 0xEC; // bidirectional port left reading: bit 5 set
        kernel.io[634] = 0xCC; // already driving
        Selection sel;
        SetBackend(OpenBackend("direct", sel), sel);
        QCOMPARE(CurrentSelection().backend, BackendKind::Direct);
        QCOMPARE(kernel.count("outb"), 0); // nothing touched before a port is used
        for (int i = 0; i < 2; ++i) {
            QVERIFY(Claim(888).granted());
            QVERIFY(Claim(632).granted());
        }
        QCOMPARE(kernel.io[890], uint8_t(0xCC));
        QCOMPARE(kernel.io[634], uint8_t(0xCC));
        QCOMPARE(kernel.count("outb"), 1);
        QCOMPARE(kernel.count("outb cc 890"), 1);
        SetBackend(nullptr);
        QCOMPARE(kernel.count("ioperm"), 6); // on, then off for each of the three ports
    }

    void directNeverFailsHard() {
        // Depending on the privileges of the test this opens or falls back; both are fine,
        // as long as a failure names the backend.
        Selection sel;
        std::unique_ptr<Backend> b = OpenBackend("direct", sel);
        QVERIFY(b);
        if (sel.fellBack)
            QVERIFY2(sel.reason.startsWith("direct: "), qPrintable(sel.reason));
        else
            QCOMPARE(b->name(), QString("direct"));
    }

    void onlyParallelPortRegistersAreReached_data() {
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("reached");
        for (int base : {888, 632, 956}) {
            QTest::addRow("%d-1", base) << base - 1 << false;
            QTest::addRow("%d", base) << base << true;
            QTest::addRow("%d+2", base) << base + 2 << true;
            QTest::addRow("%d+3", base) << base + 3 << false;
        }
        QTest::newRow("0") << 0 << false;
        QTest::newRow("0x80 (POST port)") << 0x80 << false;
        QTest::newRow("65535") << 65535 << false;
    }
    void onlyParallelPortRegistersAreReached() {
        QFETCH(int, port);
        QFETCH(bool, reached);
        std::vector<int> log;
        SetBackend(std::make_unique<RecordingBackend>(&log));
        const uint8_t v = ReadPort(uint16_t(port));
        WritePort(uint16_t(port), 0x12);
        QCOMPARE(IsParallelPortRegister(uint16_t(port)), reached);
        QCOMPARE(v, reached ? uint8_t(0x5A) : uint8_t(0xFF));
        QCOMPARE(log.size(), reached ? size_t(2) : size_t(0));
    }

    void setBackendTakesASimulatedSet() {
        auto owned = std::make_unique<sim::SimSet>();
        sim::SimSet* s = owned.get();
        SetSimulatedBackend(std::move(owned));
        QCOMPARE(sim::CurrentSim(), s);
        QCOMPARE(CurrentSelection().backend, BackendKind::Sim);
        QVERIFY(CurrentSelection().simulated);
        QVERIFY(!CurrentSelection().fellBack);
        QCOMPARE(ReadPort(889), uint8_t(0x7F)); // idle bus through the adapter
        QCOMPARE(s->portAccesses(), uint64_t(1));
        QCOMPARE(Now(), s->now());

        std::vector<int> log;
        SetBackend(std::make_unique<RecordingBackend>(&log));
        QVERIFY(sim::CurrentSim() == nullptr);
    }

    void programSetFromEnvironment() {
        QTemporaryDir dir;
        const QString simDir = dir.filePath("set");
        qputenv("VEXATUN_PORTIO", "sim");
        qputenv("VEXATUN_SIM_DIR", simDir.toLocal8Bit());
        SetBackend(nullptr);
        QCOMPARE(DefaultSimDir(), simDir);
        const Selection& sel = CurrentSelection();
        QCOMPARE(sel.requested, QString("sim"));
        QVERIFY(sel.simulated && !sel.fellBack);
        QVERIFY(sel.storageError.isEmpty());
        QVERIFY(sim::CurrentSim());
        QCOMPARE(sim::CurrentSim()->storageDir(), simDir);
        QVERIFY(QFile::exists(simDir + "/primary.bin"));

        // What the program writes is there at the next start: a byte write to the
        // secondary through the port operations, and the program ends at once.
        auto& s = *sim::CurrentSim();
        auto line = [](uint8_t mask, bool high) {
            const uint8_t d = ReadPort(888);
            WritePort(888, high ? uint8_t(d & ~mask) : uint8_t(d | mask));
        };
        auto send = [&](uint8_t b) {
            for (int i = 7; i >= 0; --i) {
                line(2, b & (1 << i));
                line(1, true);
                line(1, false);
            }
            line(2, true);
            line(1, true);
            const bool ack = !(ReadPort(889) & 0x20);
            line(1, false);
            return ack;
        };
        line(2, false); // start
        line(1, false);
        QVERIFY(send(0xA2) && send(0x00) && send(0x07) && send(0x99));
        line(2, false); // stop
        line(1, true);
        line(2, true);
        QVERIFY(s.writeCycleRunning(1));
        SetBackend(nullptr); // as at exit: the running write ends and is kept

        QFile f(simDir + "/secondary.bin");
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(uint8_t(f.readAll().at(7)), uint8_t(0x99));
    }

    void simWithoutFilesWhenTheFolderIsUnusable() {
        QTemporaryDir dir;
        const QString notAFolder = dir.filePath("file");
        FakeSystem::write(notAFolder, "x");
        qputenv("VEXATUN_PORTIO", "sim");
        qputenv("VEXATUN_SIM_DIR", notAFolder.toLocal8Bit());
        SetBackend(nullptr);
        const Selection& sel = CurrentSelection();
        QVERIFY(sel.simulated);
        QVERIFY2(sel.storageError.contains(notAFolder), qPrintable(sel.storageError));
        QVERIFY(sim::CurrentSim()->storageDir().isEmpty());
        QCOMPARE(ReadPort(889), uint8_t(0x7F));
    }
};

QTEST_GUILESS_MAIN(TestPortio)
#include "tst_portio.moc"
