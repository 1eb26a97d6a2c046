// The EEPROM operations over a CH341A USB programmer, through an emulated board whose I2C
// engine drives the simulated 24C64s at their data-sheet timing, and the real commands of
// both programs over it.
#include "cli/clicommands.h"
#include "gui/portsetup.h"
#include "link/bussession.h"
#include "link/ch341a.h"
#include "link/chips.h"
#include "link/i2cdevmaster.h"
#include "portio/sim/simfaults.h"
#include "settings/settingstable.h"
#include "shell/editorcommands.h"
#include "shell/eepcommands.h"
#include "shell/linkcommands.h"
#include "shell/portclaim.h"
#include "shell/settingscommands.h"
#include "shell/settingstransfer.h"
#include "shell/shellcommands.h"
#include "support/clirun.h"
#include "support/driverwriteaccess.h"
#include "support/fakech341a.h"
#include "support/fakeguihost.h"
#include "support/fakehost.h"
#include "support/linkchecks.h"
#include "support/simfixture.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <memory>

using namespace std::chrono_literals;

namespace {

using Memory = std::array<uint8_t, 8192>;

Memory Pattern() {
    Memory m;
    for (int a = 0; a < 8192; ++a)
        m[a] = static_cast<uint8_t>(a * 7 + a / 256);
    return m;
}

// The backup folder and times in a text, so runs in different folders read the same.
QString Normalised(QString text, const QString& folder) {
    static const QRegularExpression time(QStringLiteral("\\d{4}-\\d\\d-\\d\\d_\\d{6}\\.\\d{3}"));
    text.replace(folder, QStringLiteral("@"));
    text.replace(time, QStringLiteral("TIME"));
    return text;
}

// Every OUT and IN of the log, nothing else.
QStringList Traffic(const QStringList& log) {
    return log.filter(QRegularExpression(QStringLiteral("^(OUT|IN) ")));
}

} // namespace

class TestCh341a : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeCh341a> f;
    MainState state;
    std::unique_ptr<FakeHost> host;

    Memory& device(int n = 0) { return f->set.device(n).memory(); }
    // The test's own bus session, bound to the emulated board; commands make their own.
    std::unique_ptr<BusSession> session;
    EepLink& link() {
        if (!session)
            session = std::make_unique<BusSession>(state.link);
        return session->eeprom();
    }
    ch341a::Master& programmer() {
        link();
        return static_cast<ch341a::Master&>(session->master());
    }
    QStringList titles() const { return host->fake.titles(); }

private slots:
    void init() {
        f = std::make_unique<FakeCh341a>();
        device() = Pattern();
        state = MainState{};
        state.link.bus = BusSelection::ch341a();
        host = std::make_unique<FakeHost>(&state);
    }
    void cleanup() {
        session.reset();
        // Nothing left open, every request understood, never a read left open, and every
        // phase of the bus as long as the chips need it.
        QCOMPARE(f->openHandles(), 0);
        QCOMPARE(f->contexts(), 0);
        QCOMPARE(f->protocolErrors, 0);
        QVERIFY(!f->stuck());
        QCOMPARE(f->set.violations(), uint64_t{0});
        host.reset();
        f.reset();
    }

    // A few chips through the emulated programmer: a whole read, a page write ending at a
    // page's end in the last select-bit block, and the chip's last byte.
    void chipFamily_data() {
        QTest::addColumn<QString>("chip");
        for (const char* name : {"24c02", "24c16", "24c256"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void chipFamily() {
        QFETCH(QString, chip);
        const ChipInfo& info = *FindChip(chip.toStdString());
        CheckChipThroughDriver(link(), f->set, state.link, info);
    }

    void settings_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("bus");
        QTest::addColumn<int>("device");
        QTest::newRow("first") << "ch341a" << true << -1 << -1;
        QTest::newRow("bus.device") << "ch341a:3.7" << true << 3 << 7;
        QTest::newRow("as lsusb shows them") << "ch341a:003.007" << true << 3 << 7;
        QTest::newRow("largest") << "ch341a:255.255" << true << 255 << 255;
        QTest::newRow("no device") << "ch341a:3" << false << 0 << 0;
        QTest::newRow("device 0") << "ch341a:3.0" << false << 0 << 0;
        QTest::newRow("bus too large") << "ch341a:256.1" << false << 0 << 0;
        QTest::newRow("one more part") << "ch341a:3.7.1" << false << 0 << 0;
        QTest::newRow("colon only") << "ch341a:" << false << 0 << 0;
        QTest::newRow("sign") << "ch341a:-3.7" << false << 0 << 0;
        QTest::newRow("other spelling") << "CH341A" << false << 0 << 0;
    }
    // The environment's and the tool's forms.
    void settings() {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(int, bus);
        QFETCH(int, device);
        BusSelection got;
        QString error;
        QCOMPARE(ParseBusSelection(text, &got, &error), ok);
        QString cliError;
        const std::optional<cli::Options> o = cli::ParseArguments(
            {QStringLiteral("--bus"), text, QStringLiteral("check")}, &cliError);
        QCOMPARE(o.has_value(), ok);
        if (ok) {
            QCOMPARE(got.kind, BusSelection::Kind::Ch341a);
            QCOMPARE(got.usbBus, bus);
            QCOMPARE(got.usbDevice, device);
            QCOMPARE(o->bus.kind, BusSelection::Kind::Ch341a);
            QCOMPARE(o->bus.usbBus, bus);
            QCOMPARE(o->bus.usbDevice, device);
        } else {
            QCOMPARE(error, QStringLiteral("VEXATUN_BUS must be i2c-dev:/dev/i2c-N, ch341a or "
                                           "ch341a:BUS.DEVICE (decimal USB bus and device "
                                           "numbers, e.g. ch341a:3.7), not '%1'")
                                .arg(text));
            QVERIFY(cliError.contains(QStringLiteral("ch341a:BUS.DEVICE")));
        }
    }

    // A whole read: the bus check's poll, then one read transaction in exchanges of 2048
    // bytes and a last one of 512, then the closing poll. Every segment holds at most 32
    // bytes of answer.
    void readFraming() {
        // Opened, the board gets its clock (100 kHz) and the bus is cleared first.
        QCOMPARE(link().probe(), BusProbe::Ready);
        QCOMPARE(Traffic(f->log), QStringList({"OUT AA 61 C0 74 75 74 80 A0 75 00", "IN 2"}));
        f->log.clear();
        Memory out{};
        QList<int> progress;
        QVERIFY(link().read(0, out, [&](int done) { progress << done; }).ok());
        QVERIFY(out == device());
        QCOMPARE(progress, QList<int>({2048, 4096, 6144, 7680}));
        const QStringList t = Traffic(f->log);
        QCOMPARE(t.size(), 12);
        const QString e0 = QStringLiteral(" | AA E0 00");
        QCOMPARE(t[0], "OUT AA 74 80 A0 80 00 80 00 74 80 A1 00" + e0.repeated(64));
        QCOMPARE(t[1], "IN 2052"); // four status bytes, 2048 bytes read
        QCOMPARE(t[2], "OUT " + e0.repeated(64).mid(3));
        QCOMPARE(t[3], "IN 2048");
        QCOMPARE(t[6], "OUT " + e0.repeated(48).mid(3));
        QCOMPARE(t[7], "IN 1536");
        QCOMPARE(t[8], "OUT " + e0.repeated(15).mid(3) + " | AA DF C0 75 00");
        QCOMPARE(t[9], "IN 512");
        QCOMPARE(t.mid(10), QStringList({"OUT AA 74 80 A0 75 00", "IN 1"}));
        // A short read from the middle runs over the end to address 0, as the device does.
        std::array<uint8_t, 4> wrap{};
        f->log.clear();
        QVERIFY(link().read(8190, wrap).ok());
        QCOMPARE(Traffic(f->log).first(), "OUT AA 74 80 A0 80 1F 80 FE 74 80 A1 C3 C0 75 00");
        QCOMPARE(wrap[2], device()[0]);
    }

    // A page write: every byte acknowledge-checked, three segments, a wait on the board and the
    // first poll in one exchange; then polls until the write cycle ended. The wait follows the
    // device's write cycles: longer while they outlast it, shorter after a run that did not.
    void writeFraming() {
        QCOMPARE(link().probe(), BusProbe::Ready);
        f->log.clear();
        std::array<uint8_t, 32> page;
        for (int i = 0; i < 32; ++i)
            page[i] = uint8_t(0xC0 + i);
        QVERIFY(DriverWriteAccess::writePage(link(), 0x140, page).ok());
        QVERIFY(std::equal(page.begin(), page.end(), device().begin() + 0x140));
        const QStringList t = Traffic(f->log);
        QString data;
        for (int i = 0; i < 32; ++i)
            data += QStringLiteral(" 80 %1").arg(0xC0 + i, 2, 16).toUpper();
        // 11 data bytes fit beside the start and the three address bytes, 15 in a segment.
        const QString write = "OUT AA 74 80 A0 80 01 80 40" + data.left(66) + " 00 | AA" +
                              data.mid(66, 90) + " 00 | AA" + data.mid(156) + " 75";
        const QString poll = "OUT AA 74 80 A0 75 00";
        // Polls follow until the write cycle ended: nothing written.
        const auto polledAfter = [&](const QStringList& u, const QString& first, int in) {
            if (u.size() < 4 || u.size() % 2 != 0 || u[0] != first ||
                u[1] != QStringLiteral("IN %1").arg(in))
                return false;
            for (int i = 2; i < u.size(); i += 2)
                if (u.mid(i, 2) != QStringList({poll, "IN 1"}))
                    return false;
            return true;
        };
        // The 5 ms cycle outlasts the first wait of 3 ms.
        QVERIFY(polledAfter(t, write + " 53 74 80 A0 75 00", 36));
        QCOMPARE(f->set.device(0).writesCompleted, 1);
        const auto writesWith = [&](const QString& wait, bool polled) {
            f->log.clear();
            if (!DriverWriteAccess::writeByte(link(), 0x1FFF, 0x5A).ok() ||
                device()[0x1FFF] != 0x5A)
                return false;
            const QString out = "OUT AA 74 80 A0 80 1F 80 FF 80 5A 75 " + wait + " 74 80 A0 75 00";
            const QStringList u = Traffic(f->log);
            return polled ? polledAfter(u, out, 5) : u == QStringList({out, "IN 5"});
        };
        QVERIFY(writesWith("54", true)); // 4 ms: still short
        for (int i = 0; i < 32; ++i)
            QVERIFY(writesWith("55", false));
        QVERIFY(writesWith("54", true)); // tried shorter after 32 in a row
        QVERIFY(writesWith("55", false));
        QCOMPARE(f->set.device(0).writesCompleted, 36);
    }

    // The clock the link's speed chooses, as the chips measure it; a chip of the 100 kHz class
    // at the fast clock sees its limits broken (the emulated board keeps the phase times).
    void speeds_data() {
        QTest::addColumn<bool>("fast");
        QTest::addColumn<bool>("standardChip");
        QTest::addColumn<QString>("code");
        QTest::addColumn<double>("readSeconds"); // bus time of 8196 bytes at the clock
        QTest::newRow("standard") << false << false << "61" << 8196 * 9 / 100e3;
        QTest::newRow("fast") << true << false << "62" << 8196 * 9 / 400e3;
        QTest::newRow("standard, 100 kHz chip") << false << true << "61" << 8196 * 9 / 100e3;
        QTest::newRow("fast, 100 kHz chip") << true << true << "62" << 8196 * 9 / 400e3;
    }
    void speeds() {
        QFETCH(bool, fast);
        QFETCH(bool, standardChip);
        QFETCH(QString, code);
        QFETCH(double, readSeconds);
        state.link.speed = fast ? portio::BusSpeed::Fast : portio::BusSpeed::Standard;
        if (standardChip)
            f->set.setChipClass(portio::BusSpeed::Standard);
        Memory out{};
        const auto t0 = f->set.now();
        const LinkResult r = link().read(0, out);
        const double seconds = std::chrono::duration<double>(f->set.now() - t0).count();
        QVERIFY(Traffic(f->log).first().startsWith("OUT AA " + code + " C0 74 75 74"));
        if (fast && standardChip) {
            QVERIFY(f->set.violations() > 0);
            f->set.clearViolations();
            return;
        }
        QVERIFY(r.ok());
        QVERIFY(out == device());
        // The bus time, start and stop conditions and 7 ms of USB frames on top (the answers
        // of five exchanges, the closing poll).
        QVERIFY2(seconds > readSeconds && seconds < readSeconds * 1.01 + 0.007,
                 qPrintable(QString::number(seconds)));
        // A speed set once stays set.
        f->log.clear();
        QVERIFY(DriverWriteAccess::writeByte(link(), 5, 1).ok());
        QVERIFY(Traffic(f->log).first().startsWith("OUT AA 74"));
    }

    // The acknowledge polling ends when the write cycle does, or after 100 ms of the clock.
    void ackPollingBounded() {
        f->set.setWriteCycle(3ms);
        QVERIFY(link().probe() == BusProbe::Ready);
        const auto t0 = f->set.now();
        QVERIFY(DriverWriteAccess::writeByte(link(), 5, 1).ok());
        // The write's exchange: the board's 3 ms wait, in which the cycle ended, and the
        // answers' frame; no poll of its own.
        QVERIFY(f->set.now() - t0 >= 4ms && f->set.now() - t0 < 5ms);
        // The bound starts when the write's exchange is answered, after the board's wait.
        CheckSilentWriteBound(link(), f->set, 110ms);
    }

    // The byte not acknowledged, as the master reports it, and what the link makes of it.
    void notAcknowledged_data() {
        QTest::addColumn<bool>("read");
        QTest::addColumn<int>("answered"); // bytes the chip answers before it falls silent
        QTest::addColumn<int>("message");
        QTest::addColumn<int>("byte");
        QTest::addColumn<int>("address"); // where the link says it failed
        QTest::addColumn<int>("exchanges");
        QTest::newRow("write, no chip") << false << 0 << 0 << -1 << 0x140 << 1;
        QTest::newRow("write, silent at the first data byte") << false << 3 << 0 << 2 << 0x140 << 1;
        QTest::newRow("write, silent in the middle of the page")
            << false << 13 << 0 << 12 << 0x14A << 1;
        QTest::newRow("write, silent at the last data byte")
            << false << 33 << 0 << 32 << 0x15E << 1;
        // The read's first exchange tells: the rest is not sent, the read is ended as a read
        // must be (a byte not acknowledged, then a stop).
        QTest::newRow("read, no chip") << true << 0 << 0 << -1 << 0 << 2;
        QTest::newRow("read, silent at the address") << true << 1 << 0 << 0 << 0 << 2;
    }
    void notAcknowledged() {
        QFETCH(bool, read);
        QFETCH(int, answered);
        QFETCH(int, message);
        QFETCH(int, byte);
        QFETCH(int, address);
        QFETCH(int, exchanges);
        QVERIFY(link().probe() == BusProbe::Ready);
        if (answered == 0)
            f->set.setDevicePresent(0, false);
        else
            f->set.stopAnsweringAfter(0, answered);
        f->log.clear();
        const uint64_t outs = f->bulkOuts;
        std::array<uint8_t, 34> bytes{0x01, 0x40};
        Memory in{};
        const std::array<uint8_t, 2> where{0, 0};
        const std::vector<I2cMessage> messages =
            read ? std::vector{I2cMessage::write(0x50, where), I2cMessage::readInto(0x50, in)}
                 : std::vector{I2cMessage::write(0x50, bytes)};
        const I2cResult r = programmer().transfer(messages);
        QCOMPARE(r.status, I2cStatus::NoAck);
        QCOMPARE(r.message, message);
        QCOMPARE(r.byte, byte);
        QCOMPARE(f->bulkOuts - outs, uint64_t(exchanges));
        if (read)
            QCOMPARE(Traffic(f->log).mid(2), QStringList({"OUT AA C0 75 00", "IN 1"}));

        // The same through the link, which reports where it stopped and never claims the
        // write.
        if (answered > 0) {
            f->set.stopAnsweringAfter(0, -1);
            f->set.stopAnsweringAfter(0, answered);
        }
        const LinkResult lr =
            read ? link().read(0, in)
                 : DriverWriteAccess::writePage(link(), 0x140, std::span(bytes).subspan(2));
        QCOMPARE(lr.error, LinkError::NoAcknowledge);
        QCOMPARE(lr.address, address);
    }

    // The chip falls silent during a read: the closing poll finds it, nothing reaches out.
    void silentDuringRead() {
        f->set.stopAnsweringAfter(0, 1000);
        Memory out;
        out.fill(0xEE);
        const LinkResult r = link().read(0, out);
        QCOMPARE(r.error, LinkError::NoAcknowledge);
        QCOMPARE(r.address, 0);
        QCOMPARE(std::count(out.begin(), out.end(), uint8_t{0xEE}), 8192);
    }

    // Why every read ends with its byte not acknowledged: a board left in a read answers
    // anything with zeros (all "acknowledged") until it is opened again.
    void boardLostByAnOpenRead() {
        QVERIFY(programmer().open().isEmpty());
        QCOMPARE(programmer().poll(0x57).status, I2cStatus::NoAck); // nothing at 0x57
        // A read of four bytes, all acknowledged, then a stop: what the master never sends.
        libusb_device_handle* handle = nullptr;
        libusb_device** list = nullptr;
        libusb_context* context = nullptr;
        QCOMPARE(ch341a::Usb().init(&context), 0);
        const ssize_t n = ch341a::Usb().getDeviceList(context, &list);
        QVERIFY(n >= 2);
        programmer().close();
        QCOMPARE(ch341a::Usb().open(list[1], &handle), 0);
        ch341a::Usb().freeDeviceList(list, 1);
        QCOMPARE(ch341a::Usb().claimInterface(handle, 0), 0);
        std::array<uint8_t, 9> request{0xAA, 0x61, 0x74, 0x80, 0xA1, 0xC4, 0x75, 0x00};
        int done = 0;
        QCOMPARE(ch341a::Usb().bulkTransfer(handle, 0x02, request.data(), 8, &done, 1000), 0);
        QVERIFY(f->stuck());
        std::array<uint8_t, 5> answer{};
        QCOMPARE(ch341a::Usb().bulkTransfer(handle, 0x82, answer.data(), 5, &done, 1000), 0);
        // A poll of 0x57 now "answers".
        std::array<uint8_t, 6> poll{0xAA, 0x74, 0x80, 0xAE, 0x75, 0x00};
        QCOMPARE(ch341a::Usb().bulkTransfer(handle, 0x02, poll.data(), 6, &done, 1000), 0);
        QCOMPARE(ch341a::Usb().bulkTransfer(handle, 0x82, answer.data(), 1, &done, 1000), 0);
        QCOMPARE(answer[0] & 0x80, 0);
        ch341a::Usb().releaseInterface(handle, 0);
        ch341a::Usb().close(handle);
        ch341a::Usb().exit(context);
        QVERIFY(programmer().open().isEmpty()); // opened again: the board starts afresh
        QVERIFY(!f->stuck());
        QCOMPARE(programmer().poll(0x57).status, I2cStatus::NoAck);
    }

    // USB failures in the middle of the tool's commands: named, the command ends at the
    // address reached, files untouched; the next command opens the programmer again.
    void usbFailures_data() {
        QTest::addColumn<QStringList>("args"); // @ stands for the test folder
        QTest::addColumn<int>("after");        // bulk transfers before the failure
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("text"); // a pattern of the first error line
        QTest::addColumn<int>("rc");
        QTest::addColumn<int>("cycleUs"); // the chip's write cycle
        const QStringList restore{"restore", "@in.bin"};
        // A restore: the bus check (2 transfers), the whole read its backup keeps (10), two
        // for each of the 86 pages that differ (the write with its first poll; a 0.5 ms cycle
        // is over by then), the read-back (10). A 4 ms cycle outlasts the first page's wait
        // of 3 ms (transfers 14, 15 poll) and the 34th page's, tried 1 ms shorter after 32
        // pages whose cycle was over at 4 ms (its poll: 82, 83).
        const QString unpluggedWriting =
            QStringLiteral("The CH341A programmer was unplugged while writing address (\\d+)\\. "
                           "The operation was stopped; the EEPROM may now hold a mix");
        // Named at the address the read reached (its progress shows 20 %), not its start.
        QTest::newRow("unplugged during a read")
            << QStringList{"read", "@out.bin"} << 5 << int(LIBUSB_ERROR_NO_DEVICE)
            << "The CH341A programmer was unplugged while reading address 2048\\. The operation "
               "was stopped; no file was written\\."
            << 1 << 500;
        QTest::newRow("unplugged before a page went out")
            << restore << 40 << int(LIBUSB_ERROR_NO_DEVICE) << unpluggedWriting << 1 << 500;
        QTest::newRow("unplugged after a page went out, before its answers")
            << restore << 41 << int(LIBUSB_ERROR_NO_DEVICE) << unpluggedWriting << 1 << 500;
        QTest::newRow("unplugged while polling")
            << restore << 82 << int(LIBUSB_ERROR_NO_DEVICE) << unpluggedWriting << 1 << 4000;
        QTest::newRow("timeout during the page writes")
            << restore << 60 << int(LIBUSB_ERROR_TIMEOUT)
            << "The CH341A programmer did not answer over USB within 1 s while writing address "
               "(\\d+)\\. The operation was stopped; "
            << 1 << 500;
        // Every page was written: the set was changed, and nothing verified it.
        QTest::newRow("unplugged during the read-back")
            << restore << 190 << int(LIBUSB_ERROR_NO_DEVICE)
            << "The CH341A programmer was unplugged while reading address 4096\\. The operation "
               "was stopped; every write was sent, so the EEPROM was changed, and it is not "
               "verified\\. The EEPROM's previous contents are in the backup \\S+\\. To put them "
               "back: vexatun-cli restore \\S+$"
            << 1 << 500;
        // An I/O error is tried again (the link halves its read); the board is opened again.
        QTest::newRow("an I/O error once during a read")
            << QStringList{"read", "@out.bin"} << 5 << int(LIBUSB_ERROR_IO) << "" << 0 << 500;
    }
    void usbFailures() {
        QFETCH(QStringList, args);
        QFETCH(int, after);
        QFETCH(int, error);
        QFETCH(QString, text);
        QFETCH(int, rc);
        QFETCH(int, cycleUs);
        QTemporaryDir folder;
        QByteArray file(reinterpret_cast<const char*>(device().data()), 8192);
        for (int page = 0; page < 256; page += 3) // every third page differs
            file[page * 32 + 5] = char(file[page * 32 + 5] ^ 0x5A);
        WriteFile(folder.filePath(QStringLiteral("in.bin")), file);
        const Memory before = device();
        f->set.setWriteCycle(std::chrono::microseconds(cycleUs));
        f->failAfter = after;
        f->failError = error;
        args.replaceInStrings(QStringLiteral("@"), folder.path() + QLatin1Char('/'));
        const Outcome o = RunCli(QStringList{"--bus", "ch341a"} + args);
        QCOMPARE(o.rc, rc);
        QCOMPARE(f->openHandles(), 0);
        QVERIFY(f->failAfter < 0); // the failure came where it was meant to
        const QString out = folder.filePath(QStringLiteral("out.bin"));
        if (rc == 0) {
            QCOMPARE(ReadAll(out), QByteArray(reinterpret_cast<const char*>(before.data()), 8192));
            QCOMPARE(f->opens, 2);
            return;
        }
        const QRegularExpressionMatch m =
            QRegularExpression("^E R R O R: " + text, QRegularExpression::MultilineOption)
                .match(o.err);
        QVERIFY2(m.hasMatch(), qPrintable(o.err));
        QVERIFY(!QFile::exists(out));
        if (m.hasCaptured(1)) { // the pages before the address are written, those after not
            const int reached = m.captured(1).toInt();
            QVERIFY(reached > 0 && reached < 8192);
            for (int a = 0; a < 8192; ++a)
                if (a < reached - reached % 32 || a >= reached - reached % 32 + 32)
                    QCOMPARE(device()[a], uint8_t(a < reached ? file[a] : before[a]));
        }
        // The next command opens it again and works.
        if (error == LIBUSB_ERROR_NO_DEVICE)
            f->replug();
        f->log.clear();
        const Outcome again = RunCli({"--bus", "ch341a", "check"});
        QCOMPARE(again.rc, int(cli::kExitOk));
        QCOMPARE(again.out, QStringLiteral("0\n"));
    }

    // The same failure in the window: its box, the buffer untouched; the next command reopens.
    void unpluggedInTheWindow() {
        SelectBus(state, *host, QStringLiteral("ch341a"));
        QVERIFY(host->fake.prompts.empty());
        state.buffer.memory.fill(0x11);
        f->failAfter = 4; // the bus check's two transfers, then into the read
        f->failError = LIBUSB_ERROR_NO_DEVICE;
        ReadEntireEep(state, *host);
        QCOMPARE(titles(), QStringList{QStringLiteral("E R R O R")});
        QCOMPARE(host->fake.last().text,
                 QStringLiteral("The CH341A programmer was unplugged while reading address "
                                "2048.\r\n"
                                "The operation was stopped; nothing in the memory buffer was "
                                "changed."));
        QCOMPARE(state.buffer.memory[0], 0x11);
        QVERIFY(!programmer().isOpen());
        // Still out: the bus check says so. Back in: the next command works.
        QCOMPARE(CheckBus(state, *host, false), uint8_t{100});
        f->replug();
        host->fake.prompts.clear();
        ReadEntireEep(state, *host);
        QVERIFY(!titles().contains(QStringLiteral("E R R O R")));
        QVERIFY(std::equal(device().begin(), device().end(), state.buffer.memory.begin()));
        // Unplugged and plugged in again between two commands: each command opens the board
        // afresh, at its new device number.
        f->device().plugged = false;
        f->replug();
        const BusClaim command(state);
        QCOMPARE(CheckBus(state, *host, false), uint8_t{0});
        QCOMPARE(state.bus->bus().openTitle(), QStringLiteral("CH341A USB 003.009"));
    }

    // Unplugged while the window writes the buffer: the box says the EEPROM may now hold old
    // and new contents, names the backup and how to put it back.
    void unpluggedWhileTheWindowWrites() {
        QTemporaryDir folder;
        state.backup.folder = folder.path();
        SelectBus(state, *host, QStringLiteral("ch341a"));
        for (int a = 0; a < 8192; ++a)
            state.buffer.memory[a] = uint8_t(a ^ 0x5A);
        // The bus check (2 transfers), the backup's read (10), then a byte at a time.
        f->failAfter = 40;
        f->failError = LIBUSB_ERROR_NO_DEVICE;
        WriteEntireEep(state, *host);
        const QString text = Normalised(host->fake.last().text, folder.path());
        const QRegularExpression box(QStringLiteral(
            "^The CH341A programmer was unplugged while writing address \\d+\\.\r\n"
            "The operation was stopped; nothing in the memory buffer was changed\\.\r\n"
            "The EEPROM may now hold a mix of its old and new contents\\.\r\n"
            "The EEPROM's previous contents are in the backup @/TIME_primary_[0-9A-F]+\\.mot\\.\r\n"
            "To put them back: Archive File, Backups, select the backup, Restore Selected\\.$"));
        QVERIFY2(box.match(text).hasMatch(), qPrintable(text));
        QVERIFY(device() != Pattern());
    }

    // Unplugged before the bus check: said so with the programmer's name, nothing is taken for
    // a silent set or a bus too fast for the chip.
    void unpluggedInTheBusCheck() {
        f->failAfter = 0;
        f->failError = LIBUSB_ERROR_NO_DEVICE;
        const Outcome o = RunCli({"--bus", "ch341a", "--bus-speed", "fast", "check"});
        QCOMPARE(o.rc, int(cli::kExitFailed));
        QCOMPARE(o.out, QStringLiteral("100\n"));
        QVERIFY2(o.err.contains("E R R O R: The CH341A USB 003.007 was unplugged or failed on USB "
                                "during the bus check; it cannot be opened again: no CH341A "
                                "programmer found (USB 1a86:5512). Nothing was written to the "
                                "EEPROM.\n"),
                 qPrintable(o.err));
        QVERIFY2(!o.err.contains("Interface Hardware Problem"), qPrintable(o.err));
        QVERIFY2(!o.err.contains("--bus-speed"), qPrintable(o.err));
        QVERIFY2(!o.err.contains(" , ") && !o.err.contains(": , "), qPrintable(o.err));
    }

    // A programmer that cannot be used, in the tool (exit 2 before anything is sent) and in
    // the window (its box, its title, device commands end at the bus check).
    void openProblems_data() {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("name"); // in the window's title
        QTest::addColumn<QString>("text");
        const QString first = QStringLiteral("CH341A USB programmer");
        QTest::newRow("none") << "ch341a"
                              << "unplugged" << first
                              << "no CH341A programmer found (USB 1a86:5512)";
        QTest::newRow("not at that address")
            << "ch341a:3.9"
            << ""
            << "CH341A USB 003.009"
            << "no CH341A programmer found at USB 003.009 (USB 1a86:5512)";
        QTest::newRow("UART mode") << "ch341a"
                                   << "uart" << first
                                   << "the CH341A programmer at USB 003.007 is in UART mode (USB "
                                      "1a86:5523); set the programmer's jumper to I2C/SPI mode";
        QTest::newRow("printer mode")
            << "ch341a:3.7"
            << "printer"
            << "CH341A USB 003.007"
            << "the CH341A programmer at USB 003.007 is in printer mode (USB 1a86:5584); set the "
               "programmer's jumper to I2C/SPI mode";
        QTest::newRow("no permission")
            << "ch341a"
            << "access" << first
            << "no permission to use the CH341A programmer at USB 003.007: it needs the udev "
               "rule 60-vexatun.rules in /etc/udev/rules.d or /usr/lib/udev/rules.d (the "
               "install puts it in " VEXA_TEST_UDEV_DIR
               "), then 'sudo udevadm control --reload-rules && sudo udevadm trigger' and the "
               "programmer plugged in again";
        QTest::newRow("held by another program")
            << "ch341a"
            << "busy" << first
            << "the CH341A programmer at USB 003.007 is in use by another program (it holds the "
               "programmer's interface); end that program, then try again";
        QTest::newRow("no USB") << "ch341a"
                                << "no usb" << first << "USB cannot be used (Input/output error)";
    }
    void openProblems() {
        QFETCH(QString, setting);
        QFETCH(QString, fault);
        QFETCH(QString, name);
        QFETCH(QString, text);
        FakeUsbDevice& d = f->device();
        d.plugged = fault != QLatin1String("unplugged");
        d.openError = fault == QLatin1String("access") ? LIBUSB_ERROR_ACCESS : 0;
        d.otherProgram = fault == QLatin1String("busy");
        f->initError = fault == QLatin1String("no usb") ? LIBUSB_ERROR_IO : 0;
        if (fault == QLatin1String("uart"))
            d.product = ch341a::kProductUart;
        if (fault == QLatin1String("printer"))
            d.product = ch341a::kProductPrinter;
        const Outcome o = RunCli({"--bus", setting, "check"});
        QCOMPARE(o.rc, int(cli::kExitUsage));
        QCOMPARE(o.errLines(), QStringList{"vexatun-cli: " + text});
        QCOMPARE(f->bulkOuts, uint64_t{0});

        SelectBus(state, *host, setting);
        QCOMPARE(MainTitle(state), " Vexa-Tun 2 - " + name + ": cannot be opened");
        QCOMPARE(titles(), QStringList{QStringLiteral("E R R O R")});
        QCOMPARE(host->fake.last().text, text);
        QCOMPARE(CheckBus(state, *host, false), uint8_t{100});
        Memory out{};
        const LinkResult r = link().read(0, out);
        QCOMPARE(r.error, LinkError::BusError);
        QCOMPARE(f->bulkOuts, uint64_t{0});
        QCOMPARE(f->openHandles(), 0);
    }

    // libusb is loaded when a programmer is first looked for. Where it cannot be loaded the
    // programmer cannot be used, and both the tool and the window say why.
    void withoutLibusb() {
        const ch341a::UsbCalls installed = ch341a::LoadUsbCalls("libusb-1.0.so.0");
        const ch341a::UsbCalls missing = ch341a::LoadUsbCalls("libusb-not-installed.so.0");
        QVERIFY(installed.init != missing.init && installed.bulkTransfer != missing.bulkTransfer);
        const ch341a::UsbCalls fake = ch341a::SetUsbCalls(missing);
        const QString text =
            QStringLiteral("USB cannot be used (Can not access a needed shared library)");
        const Outcome o = RunCli({"--bus", "ch341a", "check"});
        QCOMPARE(o.rc, int(cli::kExitUsage));
        QCOMPARE(o.errLines(), QStringList{"vexatun-cli: " + text});
        SelectBus(state, *host, QStringLiteral("ch341a"));
        QCOMPARE(host->fake.last().text, text);
        std::vector<ch341a::Found> found;
        QString problem;
        QVERIFY(!ch341a::ListProgrammers(&found, &problem));
        QCOMPARE(problem, QStringLiteral("USB cannot be searched for CH341A programmers (Can not "
                                         "access a needed shared library)"));
        ch341a::SetUsbCalls(fake);
    }

    // The serial driver ch341 bound to the board is detached for the claim and comes back.
    void kernelDriverDetached() {
        f->device().kernelDriver = true;
        QCOMPARE(link().probe(), BusProbe::Ready);
        QVERIFY(!f->device().kernelDriver);
        QVERIFY(f->claimed());
        programmer().close();
        QVERIFY(f->device().kernelDriver);
        QCOMPARE(f->log.filter("kernel driver"),
                 QStringList({"kernel driver detached", "kernel driver attached again"}));
    }

    // The title names the programmer (and a fast bus, which it clocks); the line-level parts
    // say they need the parallel-port adapter and touch nothing.
    void titleAndLineLevelParts() {
        SelectBus(state, *host, QStringLiteral("ch341a"));
        QVERIFY(host->fake.prompts.empty());
        QCOMPARE(MainTitle(state), QStringLiteral(" Vexa-Tun 2 - CH341A USB 003.007"));
        SelectBusSpeed(state, *host, portio::BusSpeed::Fast);
        QCOMPARE(MainTitle(state),
                 QStringLiteral(" Vexa-Tun 2 - CH341A USB 003.007 - fast bus (400 kHz)"));
        const uint64_t outs = f->bulkOuts;
        FakeGuiHost gui(&state);
        bool opened = false;
        gui.dialogDriver = [&](QDialog&) {
            opened = true;
            return 0;
        };
        RunInterfaceTest(state, gui);
        QVERIFY(!opened);
        QCOMPARE(gui.fake.last().title, QStringLiteral("I N F O"));
        QCOMPARE(gui.fake.last().text,
                 QStringLiteral("The I2C Interface Test drives the SCL and SDA lines one by "
                                "one;\r\nit needs the parallel-port adapter.\r\n\r\nThe bus in "
                                "use, CH341A USB 003.007, carries whole transfers only."));
        programmer().close();
        const Outcome detect = RunCli({"--bus", "ch341a", "detect"});
        QCOMPARE(detect.rc, int(cli::kExitUsage));
        QCOMPARE(detect.err,
                 QStringLiteral("vexatun-cli: detect finds the wiring of the parallel-port "
                                "adapter; it does not apply to an I2C bus (--bus)\n"));
        QCOMPARE(f->bulkOuts, outs);
        // The tool's bus check names the programmer and its clock.
        const Outcome check = RunCli({"--bus", "ch341a:3.7", "--bus-speed", "fast", "check"});
        QCOMPARE(check.rc, int(cli::kExitOk));
        QCOMPARE(check.errLines(),
                 QStringList{"vexatun-cli: bus check on CH341A USB 003.007, fast speed (400 kHz "
                             "class)"});
        // Nothing answers at the fast clock: the tool names the slower one.
        f->set.setDevicePresent(0, false);
        const Outcome none = RunCli({"--bus", "ch341a", "--bus-speed", "fast", "check"});
        QCOMPARE(none.rc, int(cli::kExitFailed));
        QVERIFY(none.err.contains(QStringLiteral("needs --bus-speed standard")));
    }

    // The tool's device commands over the programmer and over the parallel port, on the same
    // contents and faults: the same exit, texts, files and device contents afterwards; one
    // opening of the programmer per command, closed at its end.
    void sameAsParallelPort_data() {
        QTest::addColumn<QStringList>("args");   // @ stands for the test folder
        QTest::addColumn<QList<int>>("changed"); // addresses where the file differs
        QTest::addColumn<bool>("wrongBit");   // the device stores address 5000 with bit 3 flipped
        QTest::addColumn<int>("silentAfter"); // the device falls silent after so many bytes
        QTest::addColumn<int>("rc");
        QTest::addColumn<int>("cycles"); // write cycles expected
        const QList<int> scattered{3, 700, 2228, 2363, 8191};
        // The bus check (1 byte), the read the backup keeps (8196), its closing poll (1), then
        // the first page write: control and address bytes, ten data bytes, silence.
        QTest::newRow("restore, the device falls silent in a page")
            << QStringList{"restore", "@in.bin"} << QList<int>{3, 20} << false << 1 + 8196 + 1 + 13
            << 1 << 0;
        QTest::newRow("check, no device")
            << QStringList{"check"} << QList<int>{} << false << 0 << 1 << 0;
        QTest::newRow("check") << QStringList{"check"} << QList<int>{} << false << -1 << 0 << 0;
        const QList<int> none;
        const QStringList read{"read", "@out.bin"};
        const QStringList write{"write", "@in.bin"};
        const QStringList restore{"restore", "@in.bin"};
        const QStringList compare{"compare", "@in.bin"};
        QTest::newRow("read") << read << none << false << -1 << 0 << 0;
        QTest::newRow("dump") << QStringList{"dump", "0x1FD0", "40"} << none << false << -1 << 0
                              << 0;
        QTest::newRow("verify") << QStringList{"verify", "@in.bin"} << scattered << false << -1 << 1
                                << 0;
        QTest::newRow("write") << write << scattered << false << -1 << 0 << 8192;
        QTest::newRow("write, wrong bit fails the verification")
            << write << QList<int>{5000} << true << -1 << 1 << 8192;
        QTest::newRow("fill") << QStringList{"fill", "0xA5"} << none << false << -1 << 0 << 8192;
        QTest::newRow("poke") << QStringList{"poke", "0x10", "0x77"} << none << false << -1 << 0
                              << 1;
        QTest::newRow("restore") << restore << scattered << false << -1 << 0 << 5;
        QTest::newRow("restore, equal") << restore << none << false << -1 << 0 << 0;
        QTest::newRow("restore, wrong bit fails the verification")
            << restore << QList<int>{5000} << true << -1 << 1 << 1;
        QTest::newRow("compare") << compare << scattered << false << -1 << 1 << 0;
        QTest::newRow("compare, settings only")
            << QStringList{"compare", "--settings-only", "@in.bin"} << scattered << false << -1 << 1
            << 0;
        QTest::newRow("read twice")
            << QStringList{"read", "--twice", "@out.bin"} << none << false << -1 << 0 << 0;
    }
    void sameAsParallelPort() {
        QFETCH(QStringList, args);
        QFETCH(QList<int>, changed);
        QFETCH(bool, wrongBit);
        QFETCH(int, silentAfter);
        QFETCH(int, rc);
        QFETCH(int, cycles);
        QByteArray file(reinterpret_cast<const char*>(device().data()), 8192);
        for (const int a : changed)
            file[a] = char(file[a] ^ 0x5A);

        struct Run {
            Outcome o;
            QByteArray out;
            Memory after{};
            int cycles = 0;
        };
        const auto run = [&](portio::sim::SimSet& set, const QStringList& bus) {
            set.device(0).memory() = Pattern();
            set.setWriteCycle(100us);
            if (wrongBit)
                set.setWrongBit(0, 5000, 0x08);
            if (silentAfter == 0)
                set.setDevicePresent(0, false);
            else if (silentAfter > 0)
                set.stopAnsweringAfter(0, silentAfter);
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
            r.o.out = Normalised(r.o.out, folder.path());
            r.o.err = Normalised(r.o.err, folder.path());
            r.out = ReadAll(folder.filePath(QStringLiteral("out.bin")));
            r.after = set.device(0).memory();
            r.cycles = set.device(0).writesCompleted;
            return r;
        };
        portio::Selection selection;
        selection.backend = portio::BackendKind::Sim;
        selection.simulated = true;
        portio::sim::SimSet& port = InstallFreshSim(std::nullopt, selection);
        Run parallel = run(port, {});
        f->log.clear();
        Run usb = run(f->set, {QStringLiteral("--bus"), QStringLiteral("ch341a")});
        portio::SetBackend(nullptr);

        // The bus check names its bus; everything else is the same.
        const QString onPort = QStringLiteral(
            "vexatun-cli: bus check on the parallel port at 888 (LPT1), standard speed (100 kHz "
            "class)");
        const QString onUsb = QStringLiteral(
            "vexatun-cli: bus check on CH341A USB 003.007, standard speed (100 kHz class)");
        QCOMPARE(parallel.o.err.contains(onPort), args.first() == QLatin1String("check"));
        QCOMPARE(usb.o.err.contains(onUsb), args.first() == QLatin1String("check"));
        parallel.o.err.replace(onPort, QStringLiteral("BUS"));
        usb.o.err.replace(onUsb, QStringLiteral("BUS"));

        if (silentAfter > 0) // named where it stopped
            QVERIFY2(usb.o.err.contains(QStringLiteral("E R R O R: The EEProm did not answer while "
                                                       "writing address 10.")),
                     qPrintable(usb.o.err));
        QCOMPARE(usb.o.rc, rc);
        QCOMPARE(parallel.o.rc, rc);
        QCOMPARE(usb.o.out, parallel.o.out);
        QCOMPARE(usb.o.errLines(), parallel.o.errLines());
        QCOMPARE(usb.out, parallel.out);
        QVERIFY(usb.after == parallel.after);
        QCOMPARE(usb.cycles, cycles);
        QCOMPARE(parallel.cycles, cycles);
        QCOMPARE(f->opens, 1);
        QCOMPARE(f->openHandles(), 0);
        if (args.first() == QLatin1String("read"))
            QCOMPARE(usb.out, QByteArray(reinterpret_cast<const char*>(Pattern().data()), 8192));
        if (args.first() == QLatin1String("restore") && silentAfter < 0) // a page write for each
                                                                         // page that differs
            QCOMPARE(f->log
                         .filter(QRegularExpression(
                             "^OUT AA 74 80 A0 80 .. 80 [02468ACE]0 (80 .. ){11}00 \\| AA "
                             "(80 .. ){15}00 \\| AA (80 .. ){6}75 5. 74 80 A0 75 00$"))
                         .size(),
                     cycles);
    }

    // However the board packs its answers into USB packets (each segment's answers in a packet
    // of its own, or split at any byte), every command of the tool does what it does with full
    // packets: the same exit, texts, files and contents, the same requests sent (no request
    // tried again) and the same answer bytes; only more bulk INs collect them.
    void packings_data() {
        QTest::addColumn<int>("packing");
        QTest::addColumn<QStringList>("args"); // @ stands for the test folder
        const QList<QStringList> commands{{"check"},
                                          {"read", "@out.bin"},
                                          {"read", "--twice", "@out.bin"},
                                          {"dump", "0x1FD0", "40"},
                                          {"verify", "@in.bin"},
                                          {"compare", "@in.bin"},
                                          {"write", "@in.bin"},
                                          {"fill", "0xA5"},
                                          {"poke", "0x10", "0x77"},
                                          {"restore", "@in.bin"}};
        for (const auto& [packing, name] :
             {std::pair{FakeCh341a::Packing::PerSegment, "a packet per segment"},
              std::pair{FakeCh341a::Packing::Split, "split anywhere"}})
            for (const QStringList& c : commands)
                QTest::addRow("%s, %s", name, qPrintable(c.join(' '))) << int(packing) << c;
    }
    void packings() {
        QFETCH(int, packing);
        QFETCH(QStringList, args);
        QByteArray file(reinterpret_cast<const char*>(Pattern().data()), 8192);
        for (const int a : {3, 700, 2228, 8191})
            file[a] = char(file[a] ^ 0x5A);
        struct Run {
            Outcome o;
            QByteArray out;
            Memory after{};
            uint64_t outs = 0, ins = 0, inBytes = 0;
        };
        const auto run = [&](FakeCh341a::Packing p) {
            f->packing = p;
            device() = Pattern();
            f->set.setWriteCycle(100us);
            QTemporaryDir folder;
            WriteFile(folder.filePath(QStringLiteral("in.bin")), file);
            QStringList a = args;
            a.replaceInStrings(QStringLiteral("@"), folder.path() + QLatin1Char('/'));
            const uint64_t outs = f->bulkOuts, ins = f->bulkIns, bytes = f->inBytes;
            const QByteArray backups = qgetenv("VEXATUN_BACKUP_DIR");
            qputenv("VEXATUN_BACKUP_DIR", QFile::encodeName(folder.filePath("backups")));
            Run r;
            r.o = RunCli(QStringList{"--bus", "ch341a"} + a);
            qputenv("VEXATUN_BACKUP_DIR", backups);
            r.o.out = Normalised(r.o.out, folder.path());
            r.o.err = Normalised(r.o.err, folder.path());
            r.out = ReadAll(folder.filePath(QStringLiteral("out.bin")));
            r.after = device();
            r.outs = f->bulkOuts - outs;
            r.ins = f->bulkIns - ins;
            r.inBytes = f->inBytes - bytes;
            return r;
        };
        const Run full = run(FakeCh341a::Packing::Full);
        const Run packed = run(FakeCh341a::Packing(packing));
        QCOMPARE(packed.o.rc, full.o.rc);
        QCOMPARE(packed.o.out, full.o.out);
        QCOMPARE(packed.o.errLines(), full.o.errLines());
        QCOMPARE(packed.out, full.out);
        QVERIFY(packed.after == full.after);
        QCOMPARE(packed.outs, full.outs);
        QCOMPARE(packed.inBytes, full.inBytes);
        // The packing was put to the test: answers came in more INs (a check's one status
        // byte is one packet however it is packed).
        QVERIFY(packed.ins > full.ins || args.first() == QLatin1String("check"));
        const bool fails =
            args.first() == QLatin1String("verify") || args.first() == QLatin1String("compare");
        QCOMPARE(full.o.rc, fails ? 1 : 0);
    }

    // Empty packets are waited through, a few in a row; a board that sends nothing else ends
    // the operation with an I/O error at once instead of keeping it forever.
    void emptyPackets() {
        QVERIFY(programmer().open().isEmpty());
        QVERIFY(programmer().poll(0x50).ok());
        f->emptyIns = ch341a::kMaxEmptyIns;
        uint64_t ins = f->bulkIns;
        QVERIFY(programmer().poll(0x50).ok());
        QCOMPARE(f->bulkIns - ins, uint64_t(ch341a::kMaxEmptyIns + 1));
        f->emptyIns = 1'000'000;
        ins = f->bulkIns;
        const I2cResult r = programmer().poll(0x50);
        QCOMPARE(r.status, I2cStatus::BusError);
        QCOMPARE(r.sysError, EIO);
        QCOMPARE(f->bulkIns - ins, uint64_t(ch341a::kMaxEmptyIns + 1));
        QVERIFY(!programmer().isOpen()); // opened afresh by the next operation
        f->emptyIns = 0;
        QVERIFY(programmer().poll(0x50).ok());
    }

    // A read's answers split at every byte position: each packet size from 1 to 32.
    void splitAtAnyByte() {
        f->packing = FakeCh341a::Packing::Split;
        for (int size = 1; size <= 32; ++size) {
            f->packetSizes = {size};
            std::array<uint8_t, 100> out{};
            const uint64_t outs = f->bulkOuts;
            QVERIFY(link().read(0x100, out).ok());
            QVERIFY(std::equal(out.begin(), out.end(), device().begin() + 0x100));
            QCOMPARE(f->bulkOuts - outs, uint64_t{2}); // the read, the closing poll
        }
    }

    // The window's device commands over the programmer and over the parallel port: the
    // same boxes, panels, buffer and device contents; the programmer opened once for all.
    void windowCommands_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("cycles");
        QTest::newRow("Read Entire EEP") << "read" << 0;
        QTest::newRow("Write Entire EEP") << "write" << 8192;
        QTest::newRow("Fill Entire EEP") << "fill" << 8192;
        QTest::newRow("Write Settings to EEP") << "settings" << 1;
        QTest::newRow("Data Editor, Write Pending to EEP") << "pending" << 2;
    }
    void windowCommands() {
        QFETCH(QString, command);
        QFETCH(int, cycles);
        struct Run {
            QStringList boxes;
            QString messagePanel;
            QString crcPanel;
            QString eepPanel;
            QStringList eepHistory;
            EepImage buffer{};
            Memory after{};
            int cycles = 0;
            int pending = 0;
        };
        const auto run = [&](portio::sim::SimSet& set, const QString& bus) -> Run {
            set.device(0).memory() = Pattern();
            set.setWriteCycle(100us);
            QTemporaryDir folder;
            MainState s;
            s.backup.folder = folder.path();
            FakeHost h(&s);
            SelectBus(s, h, bus);
            h.refresh(View::Panels);
            if (command == QLatin1String("read")) {
                ReadEntireEep(s, h);
            } else if (command == QLatin1String("write")) {
                for (int a = 0; a < 8192; ++a)
                    s.buffer.memory[a] = uint8_t(a ^ 0x5A);
                WriteEntireEep(s, h);
            } else if (command == QLatin1String("fill")) {
                s.shell.fillItemVisible = true;
                h.fake.inputAnswers = {QStringLiteral("165")};
                FillEntireEep(s, h);
            } else if (command == QLatin1String("settings")) {
                const SettingsGroup& g = kSettingsGroups[0];
                const Memory m = Pattern();
                for (int j = 0; j < g.count; ++j)
                    ShowValue(s, g.firstIndex + j, Decode(m[g.baseAddress + j], g.shift));
                ShowValue(s, g.firstIndex, 3);
                s.settings.values[g.firstIndex].mark = ChangeMark::Pending;
                s.settings.values[g.firstIndex].colour = BoxColour::Changed;
                WriteSettingsToEep(s, h);
            } else {
                s.buffer.memory = Pattern();
                s.shell.currentTab = 5;
                SetupGrid(s, h);
                FillGrid(s, h);
                SetEditorEnabled(s, h, true);
                for (const auto& [row, text] : {std::pair{100, "10"}, {200, "20"}}) {
                    SelectCell(s, h, row, 1);
                    OpenCellEditor(s, h, 0);
                    s.editor.editText = QString::fromLatin1(text);
                    HandleEditKey(s, h, EditKey::Tab);
                }
                h.fake.prompts.clear();
                h.fake.messageAnswers = {MsgAnswer::Yes};
                WritePendingToEep(s, h);
            }
            Run r;
            r.pending = s.editor.pendingCount;
            for (const RecordedPrompt& p : h.fake.prompts)
                r.boxes << p.title + QLatin1Char('|') + Normalised(p.text, folder.path());
            r.messagePanel = s.status.messagePanel;
            r.crcPanel = s.status.crcPanel;
            r.eepPanel = s.status.eepPanel;
            r.eepHistory = h.eepHistory;
            r.buffer = s.buffer.memory;
            r.after = set.device(0).memory();
            r.cycles = set.device(0).writesCompleted;
            return r;
        };
        portio::sim::SimSet& port = InstallFreshSim(std::nullopt);
        const Run parallel = run(port, QString());
        const Run usb = run(f->set, QStringLiteral("ch341a"));
        portio::SetBackend(nullptr);
        QCOMPARE(usb.boxes, parallel.boxes);
        QCOMPARE(usb.messagePanel, parallel.messagePanel);
        QCOMPARE(usb.crcPanel, parallel.crcPanel);
        QCOMPARE(usb.eepPanel, parallel.eepPanel);
        QVERIFY(usb.buffer == parallel.buffer);
        QVERIFY(usb.after == parallel.after);
        QCOMPARE(usb.cycles, cycles);
        QCOMPARE(usb.pending, 0);
        QCOMPARE(parallel.cycles, cycles);
        QVERIFY(usb.after != Pattern() || cycles == 0);
        // Opened once to be named when chosen, and once for the command, which let it go
        // when it ended.
        QCOMPARE(f->opens, 2);
        QCOMPARE(f->openHandles(), 0);
        // A whole read shows its progress as its exchanges come back.
        if (command == QLatin1String("read"))
            for (const char* step : {"25%", "50%", "75%"})
                QVERIFY(usb.eepHistory.contains(step));
    }

    // Every adapter and programmer, with what answers; reads and polls only.
    void buses() {
        QTemporaryDir sysfs; // no i2c-dev adapters
        const QString root = i2cdev::SysfsRoot();
        i2cdev::SetSysfsRoot(sysfs.path());
        FakeUsbDevice uart;
        uart.bus = 1;
        uart.address = 4;
        uart.product = ch341a::kProductUart;
        f->addDevice(uart);
        FakeUsbDevice locked;
        locked.bus = 2;
        locked.address = 5;
        locked.openError = LIBUSB_ERROR_ACCESS;
        f->addDevice(locked);
        FakeUsbDevice empty; // nothing on its clips
        empty.bus = 3;
        empty.address = 12;
        empty.hasSet = false;
        f->addDevice(empty);
        f->set.setDevicePresent(1, false);
        const Outcome o = RunCli({"buses"});
        QCOMPARE(o.rc, int(cli::kExitOk));
        QStringList lines = o.out.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 10);
        QVERIFY(lines[3].startsWith("  no permission to use the CH341A programmer at USB 002.005"));
        lines[3].clear();
        QCOMPARE(lines, QStringList({"CH341A USB 001.004",
                                     "  in UART mode (USB 1a86:5523); set the programmer's jumper "
                                     "to I2C/SPI mode",
                                     "CH341A USB 002.005", "", "CH341A USB 003.007",
                                     "  0x50 (primary): answers", "  0x51 (secondary): no answer",
                                     "CH341A USB 003.012", "  0x50 (primary): no answer",
                                     "  0x51 (secondary): no answer"}));
        // Nothing but polls went out, nothing was written.
        for (const QString& line : f->log.filter(QStringLiteral("OUT ")))
            QVERIFY2(QRegularExpression("^OUT AA (6[12] C0 74 75 )?74 80 A[02] 75 00$")
                         .match(line)
                         .hasMatch(),
                     qPrintable(line));
        QCOMPARE(f->set.device(0).writesCompleted, 0);
        QCOMPARE(f->openHandles(), 0);

        for (int n = 0; n < 4; ++n)
            f->device(n).plugged = false;
        const Outcome none = RunCli({"buses"});
        QCOMPARE(none.rc, int(cli::kExitFailed));
        QCOMPARE(none.errLines(),
                 QStringList({"vexatun-cli: no I2C adapters found; load the i2c-dev module "
                              "(modprobe i2c-dev)",
                              "vexatun-cli: no CH341A programmer found (USB 1a86:5512)"}));
        i2cdev::SetSysfsRoot(root);
    }
};

QTEST_MAIN(TestCh341a)
#include "tst_ch341a.moc"
