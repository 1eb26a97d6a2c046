#include "link/bitbangmaster.h"
#include "link/bussession.h"
#include "link/chips.h"
#include "link/i2cbus.h"
#include "link/linedriver.h"
#include "link/portwiring.h"
#include "portio/portio.h"
#include "portio/sim/simfaults.h"
#include "portio/sim/simset.h"
#include "settings/demoimage.h"
#include "shell/linkcommands.h"
#include "support/driverwriteaccess.h"
#include "support/fakehost.h"
#include "support/i2ctrace.h"
#include "support/simfixture.h"

#include <QRegularExpression>
#include <QtTest>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

using namespace std::chrono_literals;
using portio::sim::SimSet;

namespace {

QString Hex2(int v) {
    return QStringLiteral("%1").arg(v, 2, 16, QLatin1Char('0')).toUpper();
}

// A port that only records: the data register keeps what was written, the status register
// answers through a function of the data register and the number of the status read.
class FakePort : public portio::Backend {
public:
    uint16_t base = 888;
    uint8_t data = 0;
    std::function<uint8_t(uint8_t data, int statusRead)> status = [](uint8_t, int) {
        return uint8_t{0xFF};
    };
    QStringList log; // "r888", "w888=F1", "r889"
    int statusReads = 0;
    // Its own clock, 1 us per access, so what is watched for a time is the same every run.
    std::chrono::nanoseconds clock{0};
    std::chrono::nanoseconds now() const override { return clock; }
    void waitUntil(std::chrono::nanoseconds time) override { clock = std::max(clock, time); }

    uint8_t read(uint16_t port) override {
        clock += std::chrono::microseconds(1);
        log << QStringLiteral("r%1").arg(port);
        if (port == base)
            return data;
        if (port == base + 1)
            return status(data, ++statusReads);
        return 0xFF;
    }
    void write(uint16_t port, uint8_t value) override {
        clock += std::chrono::microseconds(1);
        log << QStringLiteral("w%1=%2").arg(port).arg(Hex2(value));
        if (port == base)
            data = value;
    }
    portio::BackendKind kind() const override { return portio::BackendKind::None; }
};

FakePort* InstallFakePort() {
    auto port = std::make_unique<FakePort>();
    FakePort* raw = port.get();
    portio::SetBackend(std::move(port));
    return raw;
}

// The two lines as seen on the default adapter (both outputs inverted, data bits 1 and 0).
QString Lines(uint8_t data) {
    const bool scl = !(data & 1);
    const bool sda = !(data & 2);
    return QStringLiteral("%1%2").arg(int(scl)).arg(int(sda));
}

// Records the EEP panel at every repaint, also when the text did not change.
class PanelHost : public FakeHost {
public:
    using FakeHost::FakeHost;
    QStringList eepWrites;
    void refresh(View view) override {
        FakeHost::refresh(view);
        if (view == View::Panels && state)
            eepWrites << state->status.eepPanel;
    }
};

} // namespace

class TestLink : public QObject {
    Q_OBJECT

    SimSet* sim = nullptr;
    MainState state;
    // The test's bus session over state.link, made when first used.
    std::unique_ptr<BusSession> session;
    BusSession& onBus() {
        if (!session)
            session = std::make_unique<BusSession>(state.link);
        return *session;
    }
    // The session's line driver, configured for state.link as it is now.
    LineDriver& lines() { return *onBus().lines(); }

    // A fresh simulated set with the bus released, the trace cleared and enabled.
    void freshSim() {
        session.reset();
        sim = &InstallFreshSim();
        state = MainState{};
        ReadyLink(state.link);
        sim->setTraceEnabled(true);
        sim->clearTrace();
    }
    QString bus() const { return DecodeI2cText(sim->trace()); }

private slots:
    void init() { freshSim(); }

    // ---- line driver ----

    void decodePortOptions_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QList<int>>("fields"); // masks and polarities in field order
        QTest::newRow("Easy I2C Interface") << "11012010" << QList<int>{2, 1, 1, 1, 32, 0, 16, 0};
        QTest::newRow("highest pins") << "70614041" << QList<int>{128, 0, 64, 1, 128, 0, 128, 1};
        QTest::newRow("polarity out of range: default digit")
            << "05050505" << QList<int>{1, 1, 1, 1, 8, 0, 8, 0};
        QTest::newRow("short code") << "1101" << QList<int>{2, 1, 1, 1, 8, 0, 8, 0};
        QTest::newRow("empty code") << "" << QList<int>{1, 0, 1, 0, 8, 0, 8, 0};
        QTest::newRow("non-digits read 0") << "x1y1-0+0" << QList<int>{1, 1, 1, 1, 8, 0, 8, 0};
        // Digits out of range take the default digit of their position.
        QTest::newRow("pins out of range") << "81917095" << QList<int>{2, 1, 1, 1, 32, 0, 16, 0};
        QTest::newRow("input pins 5") << "00005050" << QList<int>{1, 0, 1, 0, 32, 0, 16, 0};
    }
    void decodePortOptions() {
        QFETCH(QString, code);
        QFETCH(QList<int>, fields);
        state.link.portOptionCode = code;
        DecodePortOptions(state.link);
        const PortLines& l = state.link.portLines;
        const QList<int> got{l.SdaOutMask, l.SdaOutInverted, l.SclOutMask, l.SclOutInverted,
                             l.SdaInMask,  l.SdaInInverted,  l.SclInMask,  l.SclInInverted};
        QCOMPARE(got, fields);
    }

    void driveLine_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("scl");
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("written");
        QTest::newRow("SCL 1 inverted, already clear") << "11012010" << true << 1 << 0xF0 << 0xF0;
        QTest::newRow("SCL 0 inverted") << "11012010" << true << 0 << 0xF0 << 0xF1;
        QTest::newRow("SDA 0 inverted") << "11012010" << false << 0 << 0xF0 << 0xF2;
        QTest::newRow("SDA 1 inverted") << "11012010" << false << 1 << 0xF3 << 0xF1;
        QTest::newRow("SDA 1 normal bit 3") << "30500000" << false << 1 << 0xF0 << 0xF8;
        QTest::newRow("SCL 0 normal bit 5") << "30500000" << true << 0 << 0xFF << 0xDF;
        QTest::newRow("any positive level is 1") << "30500000" << true << 7 << 0x00 << 0x20;
    }
    void driveLine() {
        QFETCH(QString, code);
        QFETCH(bool, scl);
        QFETCH(int, level);
        QFETCH(int, before);
        QFETCH(int, written);
        FakePort* port = InstallFakePort();
        port->data = static_cast<uint8_t>(before);
        state.link.portOptionCode = code;
        DecodePortOptions(state.link);
        if (scl)
            lines().setScl(level);
        else
            lines().setSda(level);
        // One read and one write of the data register; a released SCL is read back once.
        QStringList expected{QStringLiteral("r888"), QStringLiteral("w888=") + Hex2(written)};
        if (scl && level != 0 && written != before)
            expected << QStringLiteral("r889");
        QCOMPARE(port->log, expected);
    }

    void portAddressText_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QStringList>("accesses"); // SetSda(0) then ReadStatus
        QTest::newRow("LPT2") << "632" << QStringList{"r632", "w632=02", "r633"};
        QTest::newRow("leading number") << "956 (LPT3)" << QStringList{"r956", "w956=02", "r957"};
        QTest::newRow("not a port") << "999" << QStringList{};
        QTest::newRow("no number") << "LPT1" << QStringList{};
        QTest::newRow("beyond 16 bits") << "66424" << QStringList{}; // 888 + 65536
        // Registers of a port, but not its data register: the driver must not write there.
        QTest::newRow("status register") << "889" << QStringList{};
        QTest::newRow("control register") << "890" << QStringList{};
        QTest::newRow("LPT2 control register") << "634" << QStringList{};
    }
    void portAddressText() {
        QFETCH(QString, address);
        QFETCH(QStringList, accesses);
        FakePort* port = InstallFakePort();
        port->base = static_cast<uint16_t>(address.left(3).toUInt());
        state.link.portAddress = address;
        LineDriver& lines = this->lines();
        lines.setSda(0);
        const uint8_t status = lines.readStatus();
        QCOMPARE(port->log, accesses);
        if (accesses.isEmpty())
            QCOMPARE(status, uint8_t{0xFF});
    }

    void portAddressReadAtEveryAccess() {
        FakePort* port = InstallFakePort();
        lines().setScl(0);
        state.link.portAddress = QStringLiteral("632");
        lines().setScl(0);
        // 632 is not where the fake sits: it reads FF there, and the other bits go back as read.
        QCOMPARE(port->log, (QStringList{"r888", "w888=01", "r632", "w632=FF"}));
    }

    void sensing_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("rawScl");
        QTest::addColumn<bool>("rawSda");
        QTest::addColumn<int>("ackLevel");
        QTest::newRow("idle") << "11012010" << 0x30 << true << true << 1;
        QTest::newRow("acknowledge") << "11012010" << 0x10 << true << false << 0;
        QTest::newRow("SCL low") << "11012010" << 0x20 << false << true << 1;
        // Inverted SDA input: a raw 0 means no acknowledge.
        QTest::newRow("inverted, raw 0") << "11012110" << 0x10 << true << false << 1;
        QTest::newRow("inverted, raw 1") << "11012110" << 0x30 << true << true << 0;
        // Raw bits ignore the bit 7 hardware inversion; the acknowledge level does not.
        QTest::newRow("bit 7, reads 1") << "11014040" << 0x80 << true << true << 0;
        QTest::newRow("bit 7, reads 0") << "11014040" << 0x00 << false << false << 1;
        QTest::newRow("bit 7, inverted") << "11014140" << 0x80 << true << true << 1;
    }
    void sensing() {
        QFETCH(QString, code);
        QFETCH(int, status);
        QFETCH(bool, rawScl);
        QFETCH(bool, rawSda);
        QFETCH(int, ackLevel);
        const PortLines l = DecodePortOptionCode(code);
        const auto s = static_cast<uint8_t>(status);
        QCOMPARE(RawSclBit(l, s), rawScl);
        QCOMPARE(RawSdaBit(l, s), rawSda);
        QCOMPARE(AckLevel(l, s), ackLevel);
    }

    void receivedByteCorrection_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("delivered");
        QTest::newRow("status bit 5") << "11012010" << 0x5A;
        QTest::newRow("status bit 7") << "11014010" << 0xA5;
        QTest::newRow("status bit 7, inverted") << "11014110" << 0x5A;
        QTest::newRow("status bit 5, inverted") << "11012110" << 0xA5;
    }
    void receivedByteCorrection() {
        QFETCH(QString, code);
        QFETCH(int, delivered);
        const PortLines l = DecodePortOptionCode(code);
        QCOMPARE(int(CorrectReceivedByte(l, 0x5A)), delivered);

        // The same through ReceiveByte: the raw SDA bits of eight status reads spell 5A.
        FakePort* port = InstallFakePort();
        port->status = [&](uint8_t, int n) {
            const bool bit = (0x5A >> (8 - n)) & 1;
            return static_cast<uint8_t>((bit ? l.SdaInMask : 0) | l.SclInMask); // SCL high
        };
        state.link.portOptionCode = code;
        DecodePortOptions(state.link);
        BitBangMaster master(lines());
        QCOMPARE(int(master.receiveByte()), delivered);
    }

    // The primitives, as the line levels (SCL SDA) after each data-register write; "r" is a
    // status read (SCL is read back after every release).
    void primitives_data() {
        QTest::addColumn<QString>("primitive");
        QTest::addColumn<int>("before"); // data register before
        QTest::addColumn<QString>("levels");
        // 0x03 = both lines low, 0x00 = both high, 0x01 = SCL low with SDA high.
        QTest::newRow("start from low") << "start" << 0x03 << "10 r 11 10 00 01";
        QTest::newRow("start after ack") << "start" << 0x01 << "11 r 11 10 00 01";
        QTest::newRow("stop") << "stop" << 0x01 << "00 10 r 11";
        QTest::newRow("master ack") << "masterAck" << 0x01 << "00 10 r 00 01";
        QTest::newRow("read ack") << "readAck" << 0x03 << "01 11 r 01";
        QTest::newRow("send 81") << "send81" << 0x01
                                 << "01 11 r 01 00 10 r 00 00 10 r 00 00 10 r 00 "
                                    "00 10 r 00 00 10 r 00 00 10 r 00 01 11 r 01";
        QTest::newRow("receive") << "receive" << 0x01
                                 << "11 r 01 11 r 01 11 r 01 11 r 01 "
                                    "11 r 01 11 r 01 11 r 01 11 r 01 01";
    }
    void primitives() {
        QFETCH(QString, primitive);
        QFETCH(int, before);
        QFETCH(QString, levels);
        FakePort* port = InstallFakePort();
        port->data = static_cast<uint8_t>(before);
        BitBangMaster master(lines());
        if (primitive == "start")
            master.start();
        else if (primitive == "stop")
            master.stop();
        else if (primitive == "masterAck")
            master.masterAck();
        else if (primitive == "readAck")
            master.readAck();
        else if (primitive == "send81")
            master.sendByte(0x81);
        else if (primitive == "receive")
            master.receiveByte();
        QStringList got;
        for (const QString& access : port->log) {
            if (access == QLatin1String("r889"))
                got << QStringLiteral("r");
            else if (access.startsWith(QLatin1String("w888=")))
                got << Lines(static_cast<uint8_t>(access.mid(5).toUInt(nullptr, 16)));
        }
        QCOMPARE(got.join(QLatin1Char(' ')), levels);
    }

    // ---- bus check ----

    void checkBus_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("testMode");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("box");   // empty: no box
        QTest::addColumn<QString>("trace"); // decoded bus traffic
        const QString s100 = QStringLiteral("There is an I2C bus or\r\nInterface Hardware Problem");
        const QString sclHeld = QStringLiteral(
            "There is I2C Bus Activity\r\nSCL is held low: a device on the bus holds the clock, "
            "or the adapter is wired otherwise than its port option code says. Switch the set to "
            "standby or off, then try again.");
        const QString sdaHeld = QStringLiteral(
            "There is I2C Bus Activity\r\nSDA is held low and nine clock pulses did not free it: "
            "a device on the bus holds it, or the adapter is wired otherwise than its port option "
            "code says. Switch the set to standby or off, then try again.");
        // After the device's acknowledge, an address no device may answer goes unanswered.
        const QString nobody = QStringLiteral(" S 06 n n n n n P");
        QTest::newRow("healthy") << "" << false << 0 << ""
                                 << "S P S A0 a P" + nobody;
        QTest::newRow("healthy, test mode") << "" << true << 0 << ""
                                            << "S P S A0 a P" + nobody;
        QTest::newRow("secondary") << "secondary" << false << 0 << ""
                                   << "S P S A2 a P" + nobody;
        QTest::newRow("SCL held low") << "sclLow" << false << 25 << sclHeld << "";
        QTest::newRow("SDA held low") << "sdaLow" << true << 25 << sdaHeld << "";
        QTest::newRow("SDA input stuck high")
            << "sdaStuck" << false << 50 << "I2C Interface Hardware Problem"
            << "S P";
        QTest::newRow("wrong port") << "port632" << false << 50 << "I2C Interface Hardware Problem"
                                    << "";
        QTest::newRow("no device") << "absent" << false << 100 << s100 << "S P S A0 n n n n n P";
        QTest::newRow("no device, test mode") << "absent" << true << 75 << ""
                                              << "S P S A0 n n n n n P";
        QTest::newRow("no secondary")
            << "noSecondary" << false << 100 << s100 << "S P S A2 n n n n n P";
        // The wiring code is heard: a line the code drives wrongly reads low after the release,
        // an input read the wrong way reads the idle bus as low.
        QTest::newRow("SDA input polarity wrong")
            << "code:11012110" << false << 25 << sdaHeld << "";
        QTest::newRow("SCL input polarity wrong")
            << "code:11012011" << false << 25 << sclHeld << "";
        QTest::newRow("SDA output polarity wrong")
            << "code:10012010" << false << 25 << sdaHeld << "";
        QTest::newRow("SDA input on the SCL pin")
            << "code:11011020" << true << 50 << "I2C Interface Hardware Problem"
            << "S P";
        QTest::newRow("SCL input on a pin nothing drives")
            << "code:11012000" << true << 50 << "I2C Interface Hardware Problem"
            << "S P S P";
        // Adapter and code agree on an inverted input and on pin 11 (read inverted by the port).
        QTest::newRow("adapter and code: SDA in inverted") << "adapter:11012110" << false << 0 << ""
                                                           << "S P S A0 a P" + nobody;
        QTest::newRow("adapter and code: SDA in on pin 11")
            << "adapter:11014031" << false << 0 << ""
            << "S P S A0 a P" + nobody;
    }
    void checkBus() {
        QFETCH(QString, fault);
        QFETCH(bool, testMode);
        QFETCH(int, code);
        QFETCH(QString, box);
        QFETCH(QString, trace);
        if (fault == "secondary")
            state.link.target = TargetDevice::Secondary;
        else if (fault == "sclLow")
            sim->holdSclLow(true);
        else if (fault == "sdaLow")
            sim->holdSdaLow(true);
        else if (fault == "sdaStuck")
            sim->setSdaInputStuck(true);
        else if (fault == "port632")
            state.link.portAddress = QStringLiteral("632");
        else if (fault == "absent")
            sim->setDevicePresent(0, false);
        else if (fault.startsWith(QLatin1String("code:")))
            state.link.portOptionCode = fault.mid(5);
        else if (fault.startsWith(QLatin1String("adapter:"))) {
            sim->setAdapterWiring(fault.mid(8));
            state.link.portOptionCode = fault.mid(8);
        } else if (fault == "noSecondary") {
            sim->setDevicePresent(1, false);
            state.link.target = TargetDevice::Secondary;
        }
        DecodePortOptions(state.link);
        sim->clearTrace();
        const uint64_t accessesBefore = sim->portAccesses();
        FakeHost host(&state);

        QCOMPARE(int(CheckBus(state, host, testMode)), code);

        if (box.isEmpty()) {
            QVERIFY(host.fake.prompts.empty());
            QVERIFY(state.status.messagePanel.isEmpty());
        } else {
            QCOMPARE(host.fake.prompts.size(), size_t{1});
            const RecordedPrompt& p = host.fake.last();
            QCOMPARE(p.title, QStringLiteral("E R R O R"));
            QCOMPARE(p.text, box);
            QCOMPARE(p.buttons, MsgButtons::Ok);
            QCOMPARE(p.icon, MsgIcon::Exclamation);
            QVERIFY(p.messagePanelThen.isEmpty()); // the status follows the box
            QCOMPARE(state.status.messagePanel, QStringLiteral("I2C Operation Aborted"));
            QCOMPARE(state.status.msgTimerPeriodMs, 5000);
            QVERIFY(state.status.msgTimerEnabled);
        }
        // Nothing driven but the release of both lines (one register read, a write for each line
        // not released yet), then one status read; SDA held low gets the nine clock pulses of
        // the bus clear as well (two writes and a read each), which write nothing.
        if (code == 25 && box.contains(QLatin1String("nine clock pulses"))) {
            QVERIFY(sim->portAccesses() - accessesBefore <= 4 + 9 * 3);
            QCOMPARE(sim->device(0).writesCompleted + sim->device(1).writesCompleted, 0);
        } else if (code == 25) {
            QVERIFY(sim->portAccesses() - accessesBefore <= 4);
        } else {
            QCOMPARE(bus(), trace);
        }
        // However it ended, the check lets go of both lines through the code in use.
        if (fault.isEmpty() || fault.startsWith(QLatin1String("adapter:")))
            QVERIFY(sim->scl() && sim->sda());
    }

    // A device that answers only on the third acknowledge clock still passes.
    void checkBusLateAcknowledge() {
        FakePort* port = InstallFakePort();
        // Lines follow the data register (inverted outputs). After the read with SCL low that
        // follows the start, every clock is read once while SCL is high: the control byte's
        // eight bits, then its acknowledge clocks; the device pulls SDA low in the third (the
        // eleventh read). Then the stop's read-back, the eight bits of the address nobody
        // answers and its five acknowledge clocks.
        int highReads = -1; // from the read with SCL low on
        port->status = [&highReads](uint8_t data, int) {
            const bool scl = !(data & 1);
            if (!scl && highReads < 0)
                highReads = 0;
            else if (scl && highReads >= 0)
                ++highReads;
            const bool sda = !(data & 2) && highReads != 11;
            return static_cast<uint8_t>((scl ? 16 : 0) | (sda ? 32 : 0));
        };
        FakeHost host(&state);
        QCOMPARE(int(CheckBus(state, host, false)), 0);
        QCOMPARE(highReads, 26); // and the last stop's read-back
        QVERIFY(host.fake.prompts.empty());
    }

    // Something that pulls SDA low in every acknowledge clock (an input that hears another
    // signal there) is no device: the address nobody may answer is heard acknowledged too.
    // A port whose clock cannot be read cannot keep the bus timing: the check says so before
    // the first port access, and no transfer is made without timing either.
    // SCL that stays low once the transfer has pulled it down (a device holding the clock, a
    // pull-up gone): the first bit waits for it 10 ms, then the transfer ends with both lines
    // let go and nothing clocked meanwhile.
    void clockThatDoesNotRise() {
        FakePort* port = InstallFakePort();
        // SCL reads low from the start's fall (both lines pulled, 03) on.
        port->status = [port](uint8_t, int) {
            return static_cast<uint8_t>(port->log.contains("w888=03") ? 0x20 : 0x30);
        };
        BitBangMaster master(lines());
        std::array<uint8_t, 4> out{};
        const std::array<I2cMessage, 1> messages{I2cMessage::readInto(0x50, out)};
        const auto t0 = port->clock;
        const I2cResult r = master.transfer(messages);
        QCOMPARE(r.status, I2cStatus::ClockHeld);
        QVERIFY(port->clock - t0 >= LineDriver::kSclRiseBound);
        QVERIFY(port->clock - t0 < LineDriver::kSclRiseBound + std::chrono::milliseconds(1));
        QCOMPARE(port->data & 3, 0); // both lines let go
        // After the start's fall nothing was pulled low again: no clock, no data bit.
        const qsizetype fall = port->log.indexOf("w888=03");
        QVERIFY(fall >= 0);
        for (qsizetype i = fall + 1; i < port->log.size(); ++i)
            if (port->log[i].startsWith("w888="))
                QVERIFY2(port->log[i] == "w888=01" || port->log[i] == "w888=00" ||
                             port->log[i] == "w888=02",
                         qPrintable(port->log[i]));
    }

    void clockThatCannotBeRead() {
        struct NoClockPort : FakePort {
            QString clockProblem() const override {
                return QStringLiteral("the monotonic clock cannot be read");
            }
        };
        auto port = std::make_unique<NoClockPort>();
        FakePort* raw = port.get();
        portio::SetBackend(std::move(port));
        FakeHost host(&state);
        QCOMPARE(int(CheckBus(state, host, false)), 50);
        QCOMPARE(host.fake.last().text,
                 QStringLiteral("The system clock cannot be read, so the I2C bus timing cannot "
                                "be kept. Nothing was sent."));
        state.buffer.read.fill(0xEE);
        const LinkResult r = ReadBlock(state, host, 0, 16);
        QCOMPARE(r.error, LinkError::NoClock);
        QCOMPARE(DriverWriteAccess::writeByte(onBus().eeprom(), 5, 1).error, LinkError::NoClock);
        QVERIFY(raw->log.isEmpty()); // not one port access
        QCOMPARE(state.buffer.read[0], uint8_t{0xEE});
    }

    void checkBusAcknowledgeFromNobody() {
        FakePort* port = InstallFakePort();
        // Every acknowledge clock after the start reads SDA low: the control byte's (the ninth
        // read with SCL high after the one with SCL low) and the unanswerable address's (after
        // the stop's read-back and eight bits, the nineteenth).
        int highReads = -1;
        port->status = [&highReads](uint8_t data, int) {
            const bool scl = !(data & 1);
            if (!scl && highReads < 0)
                highReads = 0;
            else if (scl && highReads >= 0)
                ++highReads;
            const bool sda = !(data & 2) && highReads != 9 && highReads != 19;
            return static_cast<uint8_t>((scl ? 16 : 0) | (sda ? 32 : 0));
        };
        FakeHost host(&state);
        QCOMPARE(int(CheckBus(state, host, true)), 50);
        QCOMPARE(highReads, 20); // and the last stop's read-back
        QCOMPARE(host.fake.last().text, QStringLiteral("I2C Interface Hardware Problem"));
    }

    // ---- block read ----

    void readBlock_data() {
        QTest::addColumn<bool>("secondary");
        QTest::addColumn<int>("address");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("head"); // bus up to the first data byte
        QTest::newRow("secondary 300") << true << 300 << 1 << "S A2 a 01 a 2C a Sr A3 a";
        QTest::newRow("primary 0, 3 bytes") << false << 0 << 3 << "S A0 a 00 a 00 a Sr A1 a";
        QTest::newRow("last address rolls over")
            << false << 8191 << 2 << "S A0 a 1F a FF a Sr A1 a";
    }
    void readBlock() {
        QFETCH(bool, secondary);
        QFETCH(int, address);
        QFETCH(int, count);
        QFETCH(QString, head);
        auto& dev = sim->device(secondary ? 1 : 0);
        for (int i = 0; i < 8192; ++i)
            dev.memory()[size_t(i)] = static_cast<uint8_t>(i * 7 + 3);
        state.link.target = secondary ? TargetDevice::Secondary : TargetDevice::Primary;
        state.buffer.read.fill(0xEE);
        PanelHost host(&state);

        QVERIFY(ReadBlock(state, host, uint16_t(address), uint16_t(count)).ok());

        QStringList expected{head};
        for (int k = 0; k < count; ++k) {
            const uint8_t v = dev.memory()[size_t((address + k) % 8192)];
            QCOMPARE(state.buffer.read[size_t(k)], v);
            expected << Hex2(v);
            // The master acknowledges every byte but the last, which the stop follows directly.
            expected << (k + 1 < count ? QStringLiteral("a") : QStringLiteral("P"));
        }
        // Then the device is addressed once more: it still answers, so the bytes are good.
        expected << (secondary ? QStringLiteral("S A2 a P") : QStringLiteral("S A0 a P"));
        QCOMPARE(bus(), expected.join(QLatin1Char(' ')));
        QCOMPARE(state.buffer.read[size_t(count)], uint8_t{0xEE});
        QVERIFY(host.eepWrites.isEmpty()); // progress only for whole-device reads
    }

    void readBlockProgress_data() {
        QTest::addColumn<QString>("panel");
        QTest::newRow("Pri") << "Pri";
        QTest::newRow("Sec") << "Sec";
    }
    void readBlockProgress() {
        QFETCH(QString, panel);
        const bool secondary = panel == QLatin1String("Sec");
        auto& dev = sim->device(secondary ? 1 : 0);
        dev.memory() = DemoImage();
        state.link.target = secondary ? TargetDevice::Secondary : TargetDevice::Primary;
        state.status.eepPanel = panel;
        PanelHost host(&state);

        QVERIFY(ReadBlock(state, host, 0, 8192).ok());

        QVERIFY(state.buffer.read == dev.memory());
        QCOMPARE(host.eepWrites.size(), 128); // 127 percentages, then the panel restored
        QCOMPARE(host.eepWrites.first(), QStringLiteral("1%"));
        QCOMPARE(host.eepWrites.at(63), QStringLiteral("50%")); // after byte 4096
        QCOMPARE(host.eepWrites.at(126), QStringLiteral("99%"));
        QCOMPARE(host.eepWrites.last(), panel);
        const QRegularExpression pattern(QStringLiteral("^[1-9][0-9]?%$"));
        int previous = 0;
        for (int i = 0; i < 127; ++i) {
            const QString& t = host.eepWrites.at(i);
            QVERIFY2(pattern.match(t).hasMatch(), qPrintable(t));
            const int percent = t.chopped(1).toInt();
            QVERIFY(percent >= previous);
            previous = percent;
        }
        QCOMPARE(state.status.eepPanel, panel);
        // One addressed transfer, then 8192 bytes in one sequential read, then the device
        // addressed once more.
        const QStringList tokens = DecodeI2c(sim->trace());
        QCOMPARE(tokens.count(QStringLiteral("Sr")), 1);
        QCOMPARE(tokens.count(QStringLiteral("P")), 2);
        QCOMPARE(tokens.size(), 10 + 8192 * 2 + 4);
    }

    // ---- byte write ----

    void writeByte_data() {
        QTest::addColumn<bool>("secondary");
        QTest::addColumn<int>("address");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("head");
        QTest::newRow("55 at 8191, primary") << false << 8191 << 0x55 << "S A0 a 1F a FF a 55 a P";
        QTest::newRow("A5 at 300, secondary") << true << 300 << 0xA5 << "S A2 a 01 a 2C a A5 a P";
    }
    void writeByte() {
        QFETCH(bool, secondary);
        QFETCH(int, address);
        QFETCH(int, value);
        QFETCH(QString, head);
        state.link.target = secondary ? TargetDevice::Secondary : TargetDevice::Primary;
        auto& dev = sim->device(secondary ? 1 : 0);
        auto& other = sim->device(secondary ? 0 : 1);
        const auto otherBefore = other.memory();
        FakeHost host(&state);

        QVERIFY(DriverWriteAccess::writeByte(BusSession(state.link).eeprom(), uint16_t(address),
                                             uint8_t(value))
                    .ok());

        QCOMPARE(int(dev.memory()[size_t(address)]), value);
        QCOMPARE(dev.writesCompleted, 1);
        QVERIFY(other.memory() == otherBefore);
        // After the stop, start plus control byte until the device acknowledges, and no stop
        // after the acknowledged poll.
        const QString c = secondary ? QStringLiteral("A2") : QStringLiteral("A0");
        const QString text = bus();
        QVERIFY2(text.startsWith(head + QLatin1Char(' ')), qPrintable(text));
        const QString polls = text.mid(head.size() + 1);
        const QRegularExpression pattern(QStringLiteral("^S %1 n( Sr %1 n)* Sr %1 a$").arg(c));
        QVERIFY2(pattern.match(polls).hasMatch(), qPrintable(polls));
        QVERIFY(host.fake.prompts.empty());
    }

    // A page write takes up to the end of its page in one write cycle; a request that would
    // run past it (the device would wrap onto the page's start) or holds nothing is refused
    // before the bus is touched.
    void writePage_data() {
        QTest::addColumn<int>("address");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("ok");
        QTest::newRow("whole page") << 0x1FE0 << 32 << true;
        QTest::newRow("tail of a page") << 0x93B << 5 << true;
        QTest::newRow("one past the page end") << 0x93B << 6 << false;
        QTest::newRow("33 bytes") << 0x100 << 33 << false;
        QTest::newRow("nothing") << 0x100 << 0 << false;
    }
    void writePage() {
        QFETCH(int, address);
        QFETCH(int, count);
        QFETCH(bool, ok);
        auto& dev = sim->device(0);
        dev.memory().fill(0x11);
        std::vector<uint8_t> data(static_cast<size_t>(count));
        for (int k = 0; k < count; ++k)
            data[size_t(k)] = uint8_t(0x40 + k);
        const LinkResult r =
            DriverWriteAccess::writePage(onBus().eeprom(), uint16_t(address), data);
        QCOMPARE(r.ok(), ok);
        QCOMPARE(dev.writesCompleted, ok ? 1 : 0);
        if (!ok) { // refused before the bus is touched
            QCOMPARE(r.error, LinkError::BusError);
            QCOMPARE(r.sysError, EINVAL);
            QCOMPARE(r.operation, LinkOp::Write);
            QVERIFY(sim->trace().empty());
            return;
        }
        for (int k = 0; k < count; ++k)
            QCOMPARE(dev.memory()[size_t(address + k)], data[size_t(k)]);
        QCOMPARE(int(std::count(dev.memory().begin(), dev.memory().end(), uint8_t{0x11})),
                 kEepSize - count);
    }

    // Inside a transfer the register is read once, at its start, and every line change is one
    // write from the value last written (none when the line is at that level already); outside
    // one every change reads the register again.
    void transferPortAccess() {
        FakePort* port = InstallFakePort();
        port->data = 0xF0;
        state.link.portOptionCode = kDefaultPortOptionCode;
        DecodePortOptions(state.link);
        LineDriver& lines = this->lines();
        {
            const LineDriver::Transfer transfer(lines);
            {
                const LineDriver::Transfer inner(lines); // nested: reads nothing, ends nothing
            }
            port->data = 0x00; // not heard: the register is not read again
            lines.setScl(0);
            lines.setSda(0);
            lines.setScl(1);
            lines.setScl(1); // already high: nothing to write
            lines.setSda(0);
        }
        port->data = 0x40;
        lines.setSda(1);
        // SCL's release is read back (r889).
        QCOMPARE(port->log,
                 (QStringList{"r888", "w888=F1", "w888=F3", "w888=F2", "r889", "r888", "w888=40"}));
        // A link on an I2C bus drives no port lines.
        LinkState bus = state.link;
        bus.bus = BusSelection::i2cDev(QStringLiteral("/dev/i2c-1"));
        QVERIFY(BusSession(bus).lines() == nullptr);
        {
            LineDriver none;
            none.configure(bus);
            const LineDriver::Transfer onBus(none);
            none.setScl(0);
            QCOMPARE(none.readStatus(), uint8_t{0xFF});
        }
        QCOMPARE(port->log.size(), 7);
    }

    // A write cycle of 10 ms, the most a 24C64 takes, passes; one that never ends is given up
    // after the bound.
    void writeCycleBound_data() {
        QTest::addColumn<qint64>("cycleMs");
        QTest::addColumn<bool>("ok");
        QTest::newRow("10 ms") << qint64(10) << true;
        QTest::newRow("never ends") << qint64(3600 * 1000) << false;
    }
    void writeCycleBound() {
        QFETCH(qint64, cycleMs);
        QFETCH(bool, ok);
        sim->setWriteCycle(std::chrono::milliseconds(cycleMs));
        FakeHost host(&state);
        const auto t0 = portio::Now();
        const LinkResult r =
            DriverWriteAccess::writeByte(BusSession(state.link).eeprom(), 5000, 0x42);
        const auto elapsed = portio::Now() - t0;
        QCOMPARE(r.ok(), ok);
        if (!ok) {
            QCOMPARE(r.operation, LinkOp::Write);
            QCOMPARE(r.address, 5000);
            QVERIFY(elapsed >= i2c::kAckBound);
            QVERIFY(elapsed < i2c::kAckBound + 20ms);
            QVERIFY(bus().endsWith(QLatin1String(" n P"))); // a stop releases the bus
        }
        QVERIFY(host.fake.prompts.empty()); // the caller reports
    }

    // A device that stops answering part-way: the operation ends within the bound, the bus is
    // released with a stop, and the result says which operation and address failed.
    void silentDevice_data() {
        QTest::addColumn<bool>("write");
        QTest::addColumn<int>("answeredBytes");
        for (int n = 0; n <= 4; ++n)
            QTest::addRow("write, silent after %d bytes", n) << true << n;
        // From 4 on the device answers the whole addressing and falls silent in the data
        // bytes: they read as FF, and only addressing it again at the end tells.
        for (int n : {0, 1, 2, 3, 4, 5, 4000, 8195})
            QTest::addRow("read, silent after %d bytes", n) << false << n;
    }
    void silentDevice() {
        QFETCH(bool, write);
        QFETCH(int, answeredBytes);
        auto& dev = sim->device(0);
        dev.memory().fill(0x11);
        sim->stopAnsweringAfter(0, answeredBytes);
        state.buffer.read.fill(0xEE);
        FakeHost host(&state);
        const auto t0 = portio::Now();

        const LinkResult r =
            write ? DriverWriteAccess::writeByte(BusSession(state.link).eeprom(), 4660, 0x99)
                  : ReadBlock(state, host, 4660, 8192);

        const auto elapsed = portio::Now() - t0;
        QVERIFY(!r.ok());
        QCOMPARE(r.operation, write ? LinkOp::Write : LinkOp::Read);
        QCOMPARE(r.address, 4660);
        // Given up after the bound in (simulated) time, not after a count of clocks.
        // (A read that got to its data bytes also spent their time.)
        QVERIFY(elapsed >= i2c::kAckBound);
        QVERIFY(elapsed < i2c::kAckBound + (write || answeredBytes < 4 ? 20ms : 1000ms));
        QVERIFY(bus().endsWith(QLatin1String(" P")));
        QCOMPARE(sim->trace().back().scl, true);
        QCOMPARE(sim->trace().back().sda, true);
        if (!write || answeredBytes < 4) // all four bytes taken: the write cycle may have run
            QCOMPARE(dev.memory()[4660], uint8_t{0x11});
        QCOMPARE(state.buffer.read[0], uint8_t{0xEE});
        QCOMPARE(state.status.eepPanel, QStringLiteral("Pri"));
        QVERIFY(host.fake.prompts.empty());

        // The bus is usable again once the device answers.
        sim->stopAnsweringAfter(0, -1);
        QCOMPARE(int(CheckBus(state, host, false)), 0);
    }

    void reportLinkError_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("numMode");
        QTest::addColumn<QString>("text");
        const QString tail = QStringLiteral(
            "\r\nThe operation was stopped; nothing in the memory buffer was changed.");
        // A write was sent: the set may have taken part of it.
        const QString afterWrite =
            tail + QStringLiteral("\r\nThe EEPROM may now hold a mix of its old and new contents.");
        QTest::newRow("write, decimal")
            << "Write"
            << "Decimal"
            << QStringLiteral("The EEProm did not answer while writing address 5000.") + afterWrite;
        QTest::newRow("write, hex")
            << "Write"
            << "Hex"
            << QStringLiteral("The EEProm did not answer while writing address 1388.") + afterWrite;
        QTest::newRow("read, decimal")
            << "Read"
            << "Decimal"
            << QStringLiteral("The EEProm did not answer while reading address 5000.") + tail;
    }
    void reportLinkError() {
        QFETCH(QString, operation);
        QFETCH(QString, numMode);
        QFETCH(QString, text);
        state.shell.numMode = numMode;
        sim->setDevicePresent(0, false);
        FakeHost host(&state);
        if (operation == "Write") { // the record a write session keeps of the write it sends
            state.setRecord.writes = SetRecord::Writes::Some;
            state.setRecord.stoppedAt = 5000;
        }
        const LinkResult r =
            operation == "Write"
                ? DriverWriteAccess::writeByte(BusSession(state.link).eeprom(), 5000, 1)
                : ReadBlock(state, host, 5000, 1);
        QVERIFY(!r.ok());
        ReportLinkError(state, host, r);
        QCOMPARE(host.fake.prompts.size(), size_t{1});
        const RecordedPrompt& p = host.fake.last();
        QCOMPARE(p.title, QStringLiteral("E R R O R"));
        QCOMPARE(p.text, text);
        QCOMPARE(p.buttons, MsgButtons::Ok);
        QCOMPARE(p.icon, MsgIcon::Exclamation);
    }

    // The program's port option code must match the adapter: then reads and writes come
    // through unchanged whatever the wiring, including SDA sensed on the inverted status bit 7.
    void wirings_data() {
        QTest::addColumn<QString>("code");
        QTest::newRow("Easy I2C Interface") << "11012010";
        QTest::newRow("SDA in on bit 7") << "11014010";
        QTest::newRow("SDA in on bit 7, inverted") << "11014110";
        QTest::newRow("SDA in inverted") << "11012110";
        QTest::newRow("normal outputs, other pins") << "30503040";
    }
    void wirings() {
        QFETCH(QString, code);
        sim->setAdapterWiring(code);
        state.link.portOptionCode = code;
        DecodePortOptions(state.link);
        lines().release();
        sim->setWriteCycle(1ms);
        FakeHost host(&state);
        const std::array<uint8_t, 3> values{0x5A, 0x00, 0xFF};
        for (size_t i = 0; i < values.size(); ++i)
            QVERIFY(DriverWriteAccess::writeByte(BusSession(state.link).eeprom(), uint16_t(100 + i),
                                                 values[i])
                        .ok());
        QVERIFY(ReadBlock(state, host, 100, 3).ok());
        for (size_t i = 0; i < values.size(); ++i) {
            QCOMPARE(sim->device(0).memory()[100 + i], values[i]);
            QCOMPARE(state.buffer.read[i], values[i]);
        }
    }
    // ---- the 24Cxx family through the driver ----

    void chipFamily_data() {
        QTest::addColumn<int>("chip"); // index into kChips
        for (size_t i = 0; i < kChips.size(); ++i)
            QTest::newRow(kChips[i].name.data()) << int(i);
    }
    // A whole read, a page write ending at a page's end in the chip's last select-bit block,
    // a byte at the chip's last address and a write over a page's end refused, each checked
    // in the simulated chip's storage.
    void chipFamily() {
        QFETCH(int, chip);
        const ChipInfo& info = kChips[size_t(chip)];
        portio::sim::FaultList faults;
        QString error;
        QVERIFY(portio::sim::ParseFaultList(
            "chip=" + QString::fromLatin1(info.name.data()).toLower(), &faults, &error));
        portio::sim::ApplyFaults(*sim, faults);
        sim->setWriteCycle(1ms);
        state.link.chip = &info;
        std::vector<uint8_t> image(size_t(portio::sim::Eeprom::kStorageSize));
        for (size_t a = 0; a < image.size(); ++a) // differs from the bytes 256 and 64 Ki away
            image[a] = uint8_t(a * 7 + (a >> 8) * 13 + (a >> 16) * 101 + 3);
        sim->device(0).setContents(image);
        const auto size = size_t(info.size);
        const auto page = size_t(info.pageSize);

        std::vector<uint8_t> read(size);
        QVERIFY(onBus().eeprom().read(0, read).ok());
        QVERIFY(std::equal(read.begin(), read.end(), image.begin()));

        const auto pageEnd = uint32_t(size - page); // the end of the last page but one
        const std::array<uint8_t, 3> data{0xA5, 0x5A, 0xC3};
        QVERIFY(DriverWriteAccess::writePage(onBus().eeprom(), pageEnd - 3, data).ok());
        QVERIFY(DriverWriteAccess::writeByte(onBus().eeprom(), uint32_t(size - 1), 0x3C).ok());
        const LinkResult over = DriverWriteAccess::writePage(onBus().eeprom(), pageEnd - 1, data);
        QCOMPARE(over.error, LinkError::BusError);
        QCOMPARE(over.sysError, EINVAL);
        std::vector<uint8_t> expected(image.begin(), image.begin() + std::ptrdiff_t(size));
        std::copy(data.begin(), data.end(), expected.begin() + std::ptrdiff_t(pageEnd - 3));
        expected[size - 1] = 0x3C;
        const std::vector<uint8_t> after = sim->device(0).contents();
        QVERIFY(after.size() >= size);
        for (size_t a = 0; a < size; ++a)
            if (after[a] != expected[a])
                QFAIL(qPrintable(QStringLiteral("address %1: %2, expected %3")
                                     .arg(a)
                                     .arg(after[a])
                                     .arg(expected[a])));
    }
};

QTEST_GUILESS_MAIN(TestLink)
#include "tst_link.moc"
