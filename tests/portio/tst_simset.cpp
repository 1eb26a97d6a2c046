// The simulated set on its own: a plain I2C master, written here against the port bytes,
// talks to the 24C64 models through the adapter wiring.
#include "portio/i2ctiming.h"
#include "portio/sim/devicefiles.h"
#include "portio/sim/simfaults.h"
#include "portio/sim/simset.h"
#include "support/filetraps.h"
#include "support/i2ctrace.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <thread>

using portio::BusSpeed;
using portio::I2cTiming;
using portio::sim::Nanos;
using portio::sim::SimSet;
using namespace std::chrono_literals;

namespace {

constexpr Nanos kLongAgo = Nanos(-1'000'000'000'000);

// Bit-banging master for the Easy I2C wiring: SDA out data bit 1 and SCL out data bit 0,
// both through inverting stages; SDA in status bit 5, SCL in status bit 4. It holds every
// phase of its timing, measured from its own port writes (a write moves the lines when it
// begins, as latestEffect tells), except one phase it may be told to cut short: `cut` names
// the parameter, the step (the label a start, stop, send or receive is given) and the bit
// of that step (1 to 9 in a byte, 0 in a start or stop). Cut short, the phase lasts as
// long as the port accesses in it take.
class Master {
public:
    struct Cut {
        QString parameter; // empty: every phase held
        QString step;
        int bit = 0;
    };

    explicit Master(SimSet& sim, uint16_t base = 888, const I2cTiming& timing = portio::kFastTiming)
        : s(sim), port(base), t(timing) {
        s.write(port, data); // both lines let go
    }

    // Lets SCL rise or fall, after the phases before the edge have lasted.
    void scl(bool high) {
        if (high == sclHigh())
            return;
        Nanos due;
        if (high) {
            due = sclFell + held("tLOW", t.low);
            if (!cutting("tLOW"))
                due = std::max(due, sclRose + held("tSCL", t.period));
            if (!cutting("tSU:DAT"))
                due = std::max(due, sdaChanged + t.setupData);
        } else {
            due = sclRose + held("tHIGH", t.high);
            if (startHeld)
                due = std::max(due, started + held("tHD:STA", t.holdStart));
            startHeld = false;
        }
        const Nanos edge = put(0x01, high, due);
        (high ? sclRose : sclFell) = edge;
    }
    // Changes SDA: while SCL is low a data bit; while it is high a start or a stop.
    void sda(bool high) {
        if (high == sdaHigh())
            return;
        Nanos due;
        if (!sclHigh()) {
            due = sclFell + t.holdData;
            // Data put on as late as the low phase allows, to cut its setup short.
            if (cutting("tSU:DAT"))
                due = std::max(sclFell + t.low, sclRose + t.period);
        } else if (!high) {
            due = std::max(sclRose + held("tSU:STA", t.setupStart),
                           stopped + held("tBUF", t.busFree));
        } else {
            due = sclRose + held("tSU:STO", t.setupStop);
        }
        const Nanos edge = put(0x02, high, due);
        if (!sclHigh())
            sdaChanged = edge;
        else if (!high)
            started = edge, startHeld = true;
        else
            stopped = edge;
    }
    uint8_t status() { return s.read(uint16_t(port + 1)); }
    bool sdaIn() { return status() & 0x20; }
    bool sclIn() { return status() & 0x10; }

    // Start, or repeated start when SCL is low.
    void start(const QString& label = "start") {
        at(label, 0);
        sda(true);
        scl(true);
        sda(false);
        scl(false);
    }
    void stop(const QString& label = "stop") {
        at(label, 0);
        sda(false);
        scl(true);
        sda(true);
    }
    // Sends a byte and clocks the acknowledge; true when the device acknowledged.
    bool send(uint8_t b, const QString& label = "send") {
        for (int i = 7; i >= 0; --i) {
            at(label, 8 - i);
            sda(b & (1 << i));
            scl(true);
            scl(false);
        }
        at(label, 9);
        sda(true);
        scl(true);
        const bool ack = !sdaIn();
        scl(false);
        return ack;
    }
    uint8_t receive(bool ack, const QString& label = "receive") {
        at(label, 1);
        sda(true);
        uint8_t v = 0;
        for (int i = 1; i <= 8; ++i) {
            at(label, i);
            scl(true);
            v = uint8_t((v << 1) | (sdaIn() ? 1 : 0));
            scl(false);
        }
        at(label, 9);
        sda(!ack);
        scl(true);
        scl(false);
        sda(true);
        return v;
    }

    bool address(uint8_t control, int addr, const QString& startLabel = "start") {
        start(startLabel);
        return send(control) && send(uint8_t(addr >> 8)) && send(uint8_t(addr));
    }
    bool write(uint8_t control, int addr, std::initializer_list<uint8_t> bytes) {
        if (!address(control, addr))
            return false;
        for (uint8_t b : bytes)
            if (!send(b))
                return false;
        stop();
        return true;
    }
    // Acknowledge polling as a careful master does it; returns the number of polls.
    int waitReady(uint8_t control, int limit = 100000) {
        for (int n = 1; n <= limit; ++n) {
            start("poll start");
            const bool ack = send(control, "poll");
            stop("poll stop");
            if (ack)
                return n;
        }
        return -1;
    }
    // A random read; stops at the first byte not acknowledged and returns what it got.
    QByteArray read(uint8_t control, int addr, int count) {
        QByteArray out;
        if (!address(control, addr, "read start")) {
            stop();
            return out;
        }
        start("repeated start");
        if (!send(uint8_t(control | 1), "read control")) {
            stop();
            return out;
        }
        for (int i = 0; i < count; ++i)
            out.append(char(receive(i + 1 < count, i == 0 ? "first data byte" : "data byte")));
        stop();
        return out;
    }

    SimSet& s;
    uint16_t port;
    I2cTiming t;
    Cut cut;
    uint8_t data = 0;

private:
    bool sclHigh() const { return !(data & 0x01); }
    bool sdaHigh() const { return !(data & 0x02); }
    void at(const QString& label, int bit) {
        step = label;
        stepBit = bit;
    }
    bool cutting(const char* parameter) const {
        return cut.parameter == QLatin1String(parameter) && cut.step == step && cut.bit == stepBit;
    }
    Nanos held(const char* parameter, Nanos limit) const {
        return cutting(parameter) ? Nanos(0) : limit;
    }
    // Writes the line's new level once `due` has come; returns when the lines moved.
    Nanos put(uint8_t mask, bool high, Nanos due) {
        s.waitUntil(due);
        // Inverting outputs: a set bit pulls the line low.
        data = high ? uint8_t(data & ~mask) : uint8_t(data | mask);
        const Nanos begun = s.now();
        s.write(port, data);
        return s.latestEffect(begun, s.now());
    }

    QString step;
    int stepBit = 0;
    Nanos sclRose = kLongAgo, sclFell = kLongAgo, sdaChanged = kLongAgo;
    Nanos started = kLongAgo, stopped = kLongAgo;
    bool startHeld = false;
};

// A seed image the program could install, unlike anything else in these tests.
portio::sim::Eeprom::Memory Seed() {
    portio::sim::Eeprom::Memory m;
    for (int a = 0; a < portio::sim::Eeprom::kSize; ++a)
        m[a] = uint8_t(a ^ (a >> 8) ^ 0x3C);
    return m;
}

QByteArray Bytes(std::initializer_list<int> v) {
    QByteArray out;
    for (int b : v)
        out.append(char(b));
    return out;
}

} // namespace

class TestSimSet : public QObject {
    Q_OBJECT
private slots:
    void registersAndIdleBus() {
        SimSet s;
        s.write(888, 0x5C);
        QCOMPARE(s.read(888), uint8_t(0x5C)); // the data register reads back
        s.write(888, 0x00);
        // Idle: SCL and SDA high, unused inputs pulled up, bit 7 inverted by the port.
        QCOMPARE(s.read(889), uint8_t(0x7F));
        s.write(888, 0x03); // both inverted outputs set: both lines low
        QCOMPARE(s.read(889) & 0x30, 0x00);
        QVERIFY(!s.scl() && !s.sda());
        QCOMPARE(s.read(632), uint8_t(0xFF)); // the adapter sits at 888 only
        s.write(632, 0x00);
        QVERIFY(!s.scl());
        QCOMPARE(s.portAccesses(), uint64_t(8));
        QCOMPARE(s.now(), Nanos(8us));
        s.setAccessTime(250ns);
        s.read(889);
        s.advance(1ms);
        QCOMPARE(s.now(), Nanos(8us + 250ns + 1ms));
    }

    void otherPortAddress() {
        SimSet s;
        s.setPortAddress(632);
        Master m(s, 632);
        QCOMPARE(s.read(889), uint8_t(0xFF));
        QVERIFY(m.write(0xA0, 10, {0x42}));
        QVERIFY(m.waitReady(0xA0) > 1);
        QCOMPARE(m.read(0xA0, 10, 1), Bytes({0x42}));
    }

    void statusBitSevenInverted() {
        SimSet s;
        s.setAdapterWiring("11014020"); // SDA in on status bit 7 (pin 11)
        s.write(888, 0x00);
        QCOMPARE(s.read(889) & 0x80, 0x00); // SDA high reads 0
        s.write(888, 0x02);
        QCOMPARE(s.read(889) & 0x80, 0x80); // SDA low reads 1
        s.setAdapterWiring("11014120");     // adapter inverts as well: the two cancel
        QCOMPARE(s.read(889) & 0x80, 0x00);
    }

    // A released line rises through its pull-up: the adapter's input and the chips see it high
    // only the rise time after the release; a pull goes through at once.
    void releasedLineRisesSlowly() {
        SimSet s;
        s.setRiseTime(1000ns);
        s.setAccessTime(300ns);
        s.setTraceEnabled(true);
        s.write(888, 0x01); // SCL low
        QVERIFY(!s.scl());
        const Nanos released = s.now();
        s.write(888, 0x00);
        int lowReads = 0;
        while (!(s.read(889) & 0x10))
            ++lowReads;
        QCOMPARE(lowReads, 3); // read at 0.3, 0.6 and 0.9 us after the release
        QVERIFY(s.scl());
        QCOMPARE(s.trace().back().time, released + 1000ns); // when the chips saw it
        s.write(888, 0x01);
        QVERIFY(!s.scl()); // a fall is not slowed
    }

    void byteWriteAndRandomRead() {
        SimSet s;
        Master m(s);
        QVERIFY(m.write(0xA0, 0x1234, {0x55}));
        QVERIFY(s.writeCycleRunning(0));
        QCOMPARE(s.device(0).memory()[0x1234], uint8_t(0xFF)); // not yet stored
        const int polls = m.waitReady(0xA0);
        // 5 ms at 1 us per access, each poll being some 30 accesses.
        QVERIFY2(polls > 100 && polls < 300, qPrintable(QString::number(polls)));
        QCOMPARE(s.device(0).memory()[0x1234], uint8_t(0x55));
        QCOMPARE(s.device(0).writesCompleted, 1);
        QCOMPARE(s.device(0).writtenAddresses, std::vector<int>{0x1234});
        QCOMPARE(m.read(0xA0, 0x1234, 1), Bytes({0x55}));
        QCOMPARE(s.device(1).writesCompleted, 0);
    }

    void noAcknowledgeDuringWriteCycle() {
        SimSet s;
        s.setWriteCycle(2ms);
        Master m(s);
        QVERIFY(m.write(0xA0, 7, {0x11}));
        // Neither a read nor a write control byte is acknowledged, nor the other device's
        // address interpreted by the busy one.
        m.start();
        QVERIFY(!m.send(0xA1));
        m.start();
        QVERIFY(!m.send(0xA0));
        m.stop();
        QVERIFY(m.read(0xA0, 7, 1).isEmpty());
        QVERIFY(s.writeCycleRunning(0));
        s.advance(2ms);
        QVERIFY(!s.writeCycleRunning(0));
        QCOMPARE(m.read(0xA0, 7, 1), Bytes({0x11}));
        QCOMPARE(s.violations(), uint64_t(0));
    }

    void pageWriteRollsOverInsideThePage() {
        SimSet s;
        Master m(s);
        // 0x5E is slot 30 of the page 0x40..0x5F.
        QVERIFY(m.write(0xA0, 0x5E, {1, 2, 3, 4}));
        s.advance(5ms);
        const auto& mem = s.device(0).memory();
        QCOMPARE(mem[0x5E], uint8_t(1));
        QCOMPARE(mem[0x5F], uint8_t(2));
        QCOMPARE(mem[0x40], uint8_t(3));
        QCOMPARE(mem[0x41], uint8_t(4));
        QCOMPARE(mem[0x60], uint8_t(0xFF));
        QCOMPARE(s.device(0).writesCompleted, 1);

        // More than a page: the later bytes replace the earlier ones.
        m.address(0xA0, 0x100);
        for (int i = 0; i < 34; ++i)
            QVERIFY(m.send(uint8_t(0x80 + i)));
        m.stop();
        s.advance(5ms);
        QCOMPARE(mem[0x100], uint8_t(0x80 + 32));
        QCOMPARE(mem[0x101], uint8_t(0x80 + 33));
        QCOMPARE(mem[0x102], uint8_t(0x82));
        QCOMPARE(mem[0x11F], uint8_t(0x80 + 31));
        QCOMPARE(mem[0x120], uint8_t(0xFF));
    }

    // Page writes as the part does them, seen on the bus and in the cells: the address
    // counter wraps inside the 32-byte page, the one write cycle after the stop stores every
    // byte of the page, and no acknowledge comes while it runs.
    void pageWriteOnTheBus_data() {
        QTest::addColumn<int>("address");
        QTest::addColumn<int>("count");
        QTest::newRow("one byte") << 0x0123 << 1;
        QTest::newRow("inside the page") << 0x0044 << 4;
        QTest::newRow("a whole page") << 0x0100 << 32;
        QTest::newRow("past the page end wraps") << 0x005E << 4;
        QTest::newRow("more than a page: last 32 kept") << 0x010A << 40;
        QTest::newRow("last page of the device") << 0x1FFC << 8;
        QTest::newRow("address only: no write cycle") << 0x0200 << 0;
    }
    void pageWriteOnTheBus() {
        QFETCH(int, address);
        QFETCH(int, count);
        SimSet s;
        auto& mem = s.device(0).memory();
        for (int a = 0; a < 8192; ++a)
            mem[a] = uint8_t(a * 13 + 7);
        auto expected = mem;
        const int page = address & ~31;
        QStringList tokens = {"S", "A0",
                              "a", QString::asprintf("%02X", address >> 8),
                              "a", QString::asprintf("%02X", address & 0xFF),
                              "a"};
        for (int i = 0; i < count; ++i) {
            const uint8_t b = uint8_t(0x80 + i);
            expected[page + ((address + i) & 31)] = b;
            tokens << QString::asprintf("%02X", b) << "a";
        }
        tokens << "P";

        Master m(s);
        s.setTraceEnabled(true);
        QVERIFY(m.address(0xA0, address));
        for (int i = 0; i < count; ++i)
            QVERIFY(m.send(uint8_t(0x80 + i)));
        m.stop();
        const Nanos stopped = s.now();
        const int polls = m.waitReady(0xA0);
        const Nanos waited = s.now() - stopped;

        const QString bus = DecodeI2cText(s.trace(), s.traceStart().scl, s.traceStart().sda);
        const QString write = tokens.join(' ');
        QVERIFY2(bus.startsWith(write + " S A0 "), qPrintable(bus));
        QVERIFY2(bus.endsWith(" S A0 a P"), qPrintable(bus));
        const int busyPolls = int(bus.count(QStringLiteral("S A0 n P")));
        QCOMPARE(busyPolls, polls - 1);
        if (count == 0) {
            QCOMPARE(polls, 1); // answers at once
            QCOMPARE(s.device(0).writesCompleted, 0);
        } else {
            // One write cycle of 5 ms for the whole page, however many bytes it got.
            QVERIFY(polls > 1);
            QVERIFY(waited >= 5ms && waited < 6ms);
            QCOMPARE(s.device(0).writesCompleted, 1);
            QCOMPARE(int(s.device(0).writtenAddresses.size()), std::min(count, 32));
        }
        QCOMPARE(mem, expected);
        // Read back across the page: the counter of a read runs on past the page end.
        QCOMPARE(m.read(0xA0, page, 32),
                 QByteArray(reinterpret_cast<const char*>(&expected[page]), 32));
        QCOMPARE(s.violations(), uint64_t(0)); // the master held every limit
    }

    void writeNeedsStopAndWholeBytes() {
        SimSet s;
        Master m(s);
        // A repeated start instead of the stop: nothing written.
        m.address(0xA0, 0x20);
        QVERIFY(m.send(0x99));
        m.start();
        m.stop();
        QVERIFY(!s.writeCycleRunning(0));
        // A stop in the middle of a byte aborts it.
        m.address(0xA0, 0x21);
        QVERIFY(m.send(0x98));
        for (int i = 0; i < 3; ++i) {
            m.sda(false);
            m.scl(true);
            m.scl(false);
        }
        m.stop();
        QVERIFY(!s.writeCycleRunning(0));
        s.advance(10ms);
        QCOMPARE(s.device(0).memory()[0x20], uint8_t(0xFF));
        QCOMPARE(s.device(0).memory()[0x21], uint8_t(0xFF));
        QCOMPARE(s.device(0).writesCompleted, 0);
        QCOMPARE(s.violations(), uint64_t(0)); // refused for what was sent, not how
    }

    void upperAddressBitsIgnored() {
        SimSet s;
        Master m(s);
        QVERIFY(m.write(0xA0, 0xE000 | 0x0ABC, {0x3C}));
        s.advance(5ms);
        QCOMPARE(s.device(0).memory()[0x0ABC], uint8_t(0x3C));
        QCOMPARE(m.read(0xA0, 0xEABC, 1), Bytes({0x3C}));
    }

    void sequentialAndCurrentAddressReads() {
        SimSet s;
        auto& mem = s.device(0).memory();
        for (int i = 0; i < 8192; ++i)
            mem[i] = uint8_t(i * 7 + 3);
        Master m(s);
        // Rolls over from the last address to the first.
        QCOMPARE(m.read(0xA0, 8190, 4), Bytes({mem[8190], mem[8191], mem[0], mem[1]}));
        // The counter stands after the last byte read.
        m.start();
        QVERIFY(m.send(0xA1));
        QCOMPARE(m.receive(false), mem[2]);
        m.stop();
        // After a write it stands after the byte written.
        QVERIFY(m.write(0xA0, 0x300, {0x77}));
        s.advance(5ms);
        m.start();
        QVERIFY(m.send(0xA1));
        QCOMPARE(m.receive(false), mem[0x301]);
        m.stop();

        const QByteArray all = m.read(0xA0, 0, 8192);
        QCOMPARE(all.size(), 8192);
        QVERIFY(std::equal(all.begin(), all.end(), mem.begin(),
                           [](char a, uint8_t b) { return uint8_t(a) == b; }));
        QCOMPARE(s.violations(), uint64_t(0));
    }

    void secondaryDevice() {
        SimSet s;
        Master m(s);
        QVERIFY(m.write(0xA2, 5, {0xAB}));
        QVERIFY(m.waitReady(0xA2) > 1);
        QCOMPARE(s.device(1).memory()[5], uint8_t(0xAB));
        QCOMPARE(s.device(0).memory()[5], uint8_t(0xFF));
        QCOMPARE(m.read(0xA2, 5, 1), Bytes({0xAB}));
        m.start();
        QVERIFY(!m.send(0xA4)); // nothing at select bits 010
        m.stop();
        // The primary is not busy while the secondary writes.
        QVERIFY(m.write(0xA2, 6, {0x01}));
        QCOMPARE(m.read(0xA0, 5, 1), Bytes({0xFF}));
    }

    // The chips hold the bus to their data sheet: a master keeping every limit of the chip
    // class gets a byte write, its acknowledge polling and a random read through without a
    // violation, at either class and access time; a master cutting one phase short is
    // caught there and meets the chip's answer to it. The one transaction: byte write of 5A
    // at 0123 (which holds 11, the next cell 22), polls until the write cycle is over, then
    // a random read of two bytes.
    void timingOnTheBus_data() {
        QTest::addColumn<QString>("chip");
        QTest::addColumn<int>("accessNs");
        QTest::addColumn<QString>("cutParameter"); // the phase cut short, empty: none
        QTest::addColumn<QString>("cutStep");
        QTest::addColumn<int>("cutBit");
        QTest::addColumn<int>("writeAcks"); // bytes of the write acknowledged, of 4
        QTest::addColumn<bool>("written");
        QTest::addColumn<QByteArray>("read");
        QTest::addColumn<QStringList>("violations");
        const QByteArray stored = Bytes({0x5A, 0x22}), before = Bytes({0x11, 0x22});
        for (const char* chip : {"fast", "standard"})
            for (int ns : {1000, 300})
                QTest::addRow("%s chip, %d ns accesses, every limit held", chip, ns)
                    << chip << ns << ""
                    << "" << 0 << 4 << true << stored << QStringList();
        // Cut short by so little that one access (50 ns) is all the phase lasts. A bit
        // inside a byte the chip receives: it ignores the byte (no acknowledge), and with it
        // the write. A low phase that short makes the clock period short as well.
        QTest::newRow("tLOW: SCL low too short in an address byte")
            << "fast" << 50 << "tLOW"
            << "address high" << 3 << 1 << false << before << QStringList{"tSCL", "tLOW"};
        // Every phase held, only the clock's period too short: 1.9 us of 2.5 us.
        QTest::newRow("tSCL: clock period too short in the data byte")
            << "fast" << 50 << "tSCL"
            << "data" << 4 << 3 << false << before << QStringList{"tSCL"};
        QTest::newRow("tHIGH: SCL high too short in the data byte")
            << "fast" << 50 << "tHIGH"
            << "data" << 5 << 3 << false << before << QStringList{"tHIGH"};
        QTest::newRow("tSU:DAT: data put on just before SCL rises")
            << "fast" << 50 << "tSU:DAT"
            << "data" << 2 << 3 << false << before << QStringList{"tSU:DAT"};
        // The start is taken, its hold broken at the first fall: no acknowledge.
        QTest::newRow("tHD:STA: SCL falls too soon after the start")
            << "fast" << 50 << "tHD:STA"
            << "write start" << 0 << 0 << false << before << QStringList{"tHD:STA"};
        // No stop: no write cycle, the page dropped, the chip answers the first poll.
        QTest::newRow("tSU:STO: stop too soon after SCL rose")
            << "fast" << 50 << "tSU:STO"
            << "write stop" << 0 << 4 << false << before << QStringList{"tSU:STO"};
        // An unseen start: the chip acknowledges nothing until the next proper one.
        QTest::newRow("tBUF: start too soon after the last poll's stop")
            << "fast" << 50 << "tBUF"
            << "read start" << 0 << 4 << true << QByteArray() << QStringList{"tBUF"};
        QTest::newRow("tSU:STA: repeated start too soon after SCL rose")
            << "fast" << 50 << "tSU:STA"
            << "repeated start" << 0 << 4 << true << QByteArray() << QStringList{"tSU:STA"};
        // SCL raised again before the chip's next bit is valid (which also breaks tLOW, the
        // longer of the two, and the clock period): the chip lets go of SDA and sends no more.
        QTest::newRow("tAA: bit clocked before the chip put it on SDA")
            << "fast" << 50 << "tLOW"
            << "data byte" << 1 << 4 << true << Bytes({0x5A, 0xFF})
            << QStringList{"tSCL", "tLOW", "tAA"};
    }
    void timingOnTheBus() {
        QFETCH(QString, chip);
        QFETCH(int, accessNs);
        QFETCH(QString, cutParameter);
        QFETCH(QString, cutStep);
        QFETCH(int, cutBit);
        QFETCH(int, writeAcks);
        QFETCH(bool, written);
        QFETCH(QByteArray, read);
        QFETCH(QStringList, violations);
        const BusSpeed speed = *portio::ParseBusSpeed(chip);
        SimSet s;
        s.setChipClass(speed);
        s.setAccessTime(Nanos(accessNs));
        auto& mem = s.device(0).memory();
        mem[0x0123] = 0x11;
        mem[0x0124] = 0x22;
        Master m(s, 888, portio::TimingFor(speed));
        m.cut = {cutParameter, cutStep, cutBit};
        s.setTraceEnabled(true);
        s.advance(10us);

        int acks = 0;
        m.start("write start");
        for (const auto& [byte, step] : {std::pair{0xA0, "control"},
                                         {0x01, "address high"},
                                         {0x23, "address low"},
                                         {0x5A, "data"}}) {
            if (!m.send(uint8_t(byte), step))
                break;
            ++acks;
        }
        m.stop("write stop");
        QCOMPARE(acks, writeAcks);
        const int polls = m.waitReady(0xA0, 1000);
        QCOMPARE(polls > 1, written); // busy only after a write cycle began
        QCOMPARE(s.device(0).writesCompleted, written ? 1 : 0);
        QCOMPARE(mem[0x0123], uint8_t(written ? 0x5A : 0x11));
        QCOMPARE(m.read(0xA0, 0x0123, 2), read);

        QStringList seen;
        for (const portio::sim::TimingViolation& v : s.violationLog())
            seen << v.parameter;
        QCOMPARE(seen, violations);
        QCOMPARE(s.violations(), uint64_t(violations.size()));
        const QByteArray vcd = s.vcd();
        for (const portio::sim::TimingViolation& v : s.violationLog()) {
            QVERIFY(v.measured < v.required);
            const QString text = v.text(s.traceStart().time);
            QVERIFY2(text.startsWith(v.parameter + " violated at "), qPrintable(text));
            QVERIFY2(vcd.contains("\n$comment " + text.toUtf8() + " $end\n"), vcd.constData());
        }
        // Comments or not, the dump's time stamps strictly increase.
        qint64 last = -1;
        for (const QByteArray& l : vcd.split('\n')) {
            if (l.startsWith('#')) {
                QVERIFY(l.mid(1).toLongLong() > last);
                last = l.mid(1).toLongLong();
            }
        }
        // Whatever the chip did with the broken phase, the next proper start finds it well.
        m.cut = {};
        QCOMPARE(m.read(0xA0, 0x0123, 1), read.isEmpty() ? Bytes({0x5A}) : read.left(1));
        QCOMPARE(s.violations(), uint64_t(violations.size()));
    }

    // A chip of the 100 kHz class driven at 400 kHz timing, and then at its own.
    void standardChipCatchesFastTiming() {
        SimSet s;
        s.setChipClass(BusSpeed::Standard);
        Master fast(s);
        QVERIFY(!fast.write(0xA0, 0x40, {0x33}));
        fast.stop();
        QVERIFY(s.violations() > 0);
        QCOMPARE(s.violationLog().front().parameter, QString("tHD:STA")); // 600 ns of 4 us
        s.advance(10ms);
        QCOMPARE(s.device(0).writesCompleted, 0);

        s.clearViolations();
        QCOMPARE(s.violations(), uint64_t(0));
        QVERIFY(s.violationLog().empty());
        Master standard(s, 888, portio::kStandardTiming);
        QVERIFY(standard.write(0xA0, 0x40, {0x33}));
        QVERIFY(standard.waitReady(0xA0) > 1);
        QCOMPARE(standard.read(0xA0, 0x40, 1), Bytes({0x33}));
        QCOMPARE(s.violations(), uint64_t(0));
    }

    // Starts and stops are checked whether a chip is addressed or not; the log keeps the
    // first violations, the count goes on.
    void violationsPastTheLogAreCounted() {
        SimSet s;
        for (int i = 0; i < 300; ++i) {
            s.write(888, 0x02); // SDA falls while SCL is high: a start, 1 us after the stop
            s.write(888, 0x00); // and a stop, 1 us after it
        }
        QCOMPARE(s.violations(), uint64_t(299)); // every start but the first breaks tBUF
        QCOMPARE(s.violationLog().size(), SimSet::kViolationLogSize);
        QCOMPARE(s.violationLog().back().parameter, QString("tBUF"));
        QCOMPARE(s.violationLog().back().measured, Nanos(1us));
        QCOMPARE(s.violationLog().back().required, portio::kFastTiming.busFree);
    }

    // Each fault as a technician switches it on (VEXATUN_SIM_FAULTS), seen by a master.
    void faults_data() {
        QTest::addColumn<QString>("list");
        QTest::addColumn<bool>("sclHigh"); // SCL reads high while released
        QTest::addColumn<bool>("sdaLow");  // SDA reads low while driven low
        QTest::addColumn<bool>("primaryAck");
        QTest::addColumn<bool>("secondaryAck");
        QTest::newRow("none") << "" << true << true << true << true;
        QTest::newRow("SCL held low") << "scl-low" << false << true << false << false;
        // A held-low SDA reads as an acknowledge; the bus check catches it before.
        QTest::newRow("SDA held low") << "sda-low" << true << true << true << true;
        QTest::newRow("SDA input stuck high")
            << "sda-in-stuck=1" << true << false << false << false;
        QTest::newRow("SDA input stuck low") << "sda-in-stuck=0" << true << true << true << true;
        QTest::newRow("no device") << "no-devices" << true << true << false << false;
        QTest::newRow("no primary") << "no-primary" << true << true << false << true;
        QTest::newRow("no secondary") << "no-secondary" << true << true << true << false;
        // Nothing plugged in: the inputs float high, the outputs reach no bus.
        QTest::newRow("no adapter") << "no-adapter" << true << false << false << false;
        // Adapter wiring other than the master's: SDA sensed on another pin (the master
        // then reads the pulled-up unused pin), or outputs without inversion (the master's
        // released lines are driven low, which reads as an acknowledge).
        QTest::newRow("SDA in on another pin")
            << "adapter=11013010" << true << false << false << false;
        QTest::newRow("outputs not inverting")
            << "adapter=10002010" << false << false << true << true;
        QTest::newRow("silent from the start")
            << "silent-after=0" << true << true << false << false;
    }
    void faults() {
        QFETCH(QString, list);
        QFETCH(bool, sclHigh);
        QFETCH(bool, sdaLow);
        QFETCH(bool, primaryAck);
        QFETCH(bool, secondaryAck);
        SimSet s;
        portio::sim::FaultList faults;
        QString error;
        QVERIFY2(portio::sim::ParseFaultList(list, &faults, &error), qPrintable(error));
        portio::sim::ApplyFaults(s, faults);
        Master m(s);
        QCOMPARE(m.sclIn(), sclHigh);
        m.sda(false);
        QCOMPARE(!m.sdaIn(), sdaLow);
        m.sda(true);
        // A "stuck low" SDA input reads a permanent acknowledge, so it looks like a device.
        for (int select = 0; select < 2; ++select) {
            m.start();
            const bool ack = m.send(uint8_t(0xA0 | (select << 1)));
            m.stop();
            QCOMPARE(ack, select == 0 ? primaryAck : secondaryAck);
        }
    }

    void faultList_data() {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("parsed"); // the faults read, or the error
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("blank") << "  "
                               << "";
        QTest::newRow("all flags") << "no-primary,no-secondary,no-adapter,scl-low,sda-low"
                                   << "primary- secondary- adapter- scl-low sda-low";
        QTest::newRow("no-devices, blanks around items") << " no-devices , sda-in-stuck=1 "
                                                         << "primary- secondary- stuck=1";
        QTest::newRow("numbers decimal and hex")
            << "silent-after=450,wrong-bit=0x93B:0x10,write-cycle-us=0"
            << "silent=450 wrong=2363:16 cycle=0";
        QTest::newRow("limits")
            << "silent-after=1000000000,wrong-bit=8191:255,write-cycle-us=0xF4240"
            << "silent=1000000000 wrong=8191:255 cycle=1000000";
        QTest::newRow("access time and chip class") << "access-ns=300,chip=standard"
                                                    << "access=300 chip=standard";
        QTest::newRow("shortest access, fast chip (the default)") << "chip=fast,access-ns=1"
                                                                  << "access=1";
        QTest::newRow("longest access, in hex") << "access-ns=0xF4240"
                                                << "access=1000000";
        QTest::newRow("adapter") << "adapter=71404131"
                                 << "adapter=71404131";
        QTest::newRow("rise time") << "rise-ns=1000"
                                   << "rise=1000";
        QTest::newRow("rise time too long") << "rise-ns=100001"
                                            << "'rise-ns=100001': N is a time in nanoseconds";
        QTest::newRow("unknown") << "no-primary,no-tv"
                                 << "'no-tv': unknown fault (known: no-primary, no-secondary,";
        QTest::newRow("case counts") << "No-Primary"
                                     << "'No-Primary': unknown fault";
        QTest::newRow("empty item") << "no-primary,,scl-low"
                                    << "an empty item in 'no-primary,,scl-low'";
        QTest::newRow("trailing comma") << "no-primary,"
                                        << "an empty item in";
        QTest::newRow("given twice") << "sda-in-stuck=0,sda-in-stuck=1"
                                     << "'sda-in-stuck=1': given twice";
        QTest::newRow("flag with a value") << "no-adapter=1"
                                           << "'no-adapter=1': takes no value";
        QTest::newRow("stuck level") << "sda-in-stuck=2"
                                     << "'sda-in-stuck=2': the level is 0 or 1";
        QTest::newRow("stuck without level") << "sda-in-stuck"
                                             << "'sda-in-stuck': the level";
        QTest::newRow("negative") << "silent-after=-1"
                                  << "'silent-after=-1': N is a number";
        QTest::newRow("too many bytes") << "silent-after=1000000001"
                                        << "'silent-after=1000000001': N";
        QTest::newRow("not a number") << "silent-after=12k"
                                      << "'silent-after=12k': N";
        QTest::newRow("hex without 0x") << "write-cycle-us=FF"
                                        << "'write-cycle-us=FF': N is a time";
        QTest::newRow("cycle too long") << "write-cycle-us=1000001"
                                        << "'write-cycle-us=1000001': N";
        QTest::newRow("address past the end")
            << "wrong-bit=8192:1"
            << "'wrong-bit=8192:1': ADDR:MASK is an address from 0 to 8191";
        QTest::newRow("mask zero") << "wrong-bit=5:0"
                                   << "'wrong-bit=5:0': ADDR:MASK";
        QTest::newRow("mask too big") << "wrong-bit=5:0x100"
                                      << "'wrong-bit=5:0x100': ADDR:MASK";
        QTest::newRow("no mask") << "wrong-bit=5"
                                 << "'wrong-bit=5': ADDR:MASK";
        QTest::newRow("adapter short") << "adapter=1101201"
                                       << "'adapter=1101201': CODE is";
        QTest::newRow("adapter pin 8") << "adapter=81012010"
                                       << "'adapter=81012010': CODE";
        QTest::newRow("adapter input pin 5") << "adapter=11015010"
                                             << "'adapter=11015010': CODE";
        QTest::newRow("adapter polarity 2") << "adapter=12012010"
                                            << "'adapter=12012010': CODE";
        QTest::newRow("two outputs on one pin") << "adapter=11112010"
                                                << "'adapter=11112010': CODE";
        QTest::newRow("two inputs on one pin") << "adapter=11012020"
                                               << "'adapter=11012020': CODE";
        QTest::newRow("access time zero")
            << "access-ns=0"
            << "'access-ns=0': N is a time in nanoseconds from 1 to 1000000";
        QTest::newRow("access time too long") << "access-ns=1000001"
                                              << "'access-ns=1000001': N is a time";
        QTest::newRow("access time with a unit") << "access-ns=300ns"
                                                 << "'access-ns=300ns': N is a time";
        QTest::newRow("access time without a value") << "access-ns"
                                                     << "'access-ns': N is a time";
        QTest::newRow("access time twice") << "access-ns=300,access-ns=300"
                                           << "'access-ns=300': given twice";
        QTest::newRow("chip class unknown") << "chip=slow"
                                            << "'chip=slow': the chip class is fast or standard";
        QTest::newRow("chip class case counts") << "chip=Standard"
                                                << "'chip=Standard': the chip class";
        QTest::newRow("chip without a class") << "chip"
                                              << "'chip': the chip class";
        QTest::newRow("chip twice") << "chip=fast,chip=standard"
                                    << "'chip=standard': given twice";
        QTest::newRow("chip models") << "chip=24c32"
                                     << "chip=24c32";
        QTest::newRow("chip model 24c16") << "chip=24c16,no-primary"
                                          << "primary- chip=24c16";
        QTest::newRow("chip model case counts")
            << "chip=24C16"
            << "'chip=24C16': the chip class is fast or standard, or the chip is one of 24c01, "
               "24c02, 24c04, 24c08, 24c16, 24c32, 24c64, 24c128, 24c256, 24c512, 24c1024";
        QTest::newRow("chip model unknown") << "chip=24c2048"
                                            << "'chip=24c2048': the chip class";
        QTest::newRow("write protect") << "wp"
                                       << "wp=both";
        QTest::newRow("write protect primary, with others") << "no-secondary,wp=primary"
                                                            << "secondary- wp=primary";
        QTest::newRow("write protect secondary") << "wp=secondary"
                                                 << "wp=secondary";
        QTest::newRow("write protect both") << "wp=both"
                                            << "wp=both";
        QTest::newRow("write protect of no device")
            << "wp=tertiary"
            << "'wp=tertiary': the device is primary, secondary or both";
        QTest::newRow("write protect empty value") << "wp="
                                                   << "'wp=': the device is";
        QTest::newRow("write protect twice") << "wp,wp=primary"
                                             << "'wp=primary': given twice";
    }
    void faultList() {
        QFETCH(QString, list);
        QFETCH(QString, parsed);
        portio::sim::FaultList f;
        f.noPrimary = true; // left alone on error
        QString error;
        if (!portio::sim::ParseFaultList(list, &f, &error)) {
            QVERIFY2(error.startsWith(parsed), qPrintable(error));
            QVERIFY(!parsed.isEmpty() && f.noPrimary && f.items.isEmpty());
            return;
        }
        QStringList seen;
        if (f.noPrimary)
            seen << "primary-";
        if (f.noSecondary)
            seen << "secondary-";
        if (f.noAdapter)
            seen << "adapter-";
        if (f.sclLow)
            seen << "scl-low";
        if (f.sdaLow)
            seen << "sda-low";
        if (f.sdaInStuck)
            seen << QString("stuck=%1").arg(*f.sdaInStuck ? 1 : 0);
        if (f.silentAfter >= 0)
            seen << QString("silent=%1").arg(f.silentAfter);
        if (f.wrongBitMask)
            seen << QString("wrong=%1:%2").arg(f.wrongBitAddress).arg(f.wrongBitMask);
        if (f.writeCycleUs)
            seen << QString("cycle=%1").arg(*f.writeCycleUs);
        if (f.accessNs)
            seen << QString("access=%1").arg(*f.accessNs);
        if (f.riseNs)
            seen << QString("rise=%1").arg(f.riseNs);
        if (f.chipClass != BusSpeed::Fast)
            seen << "chip=" + portio::BusSpeedName(f.chipClass);
        if (f.chipModel != &portio::sim::k24c64)
            seen << "chip=" + QString::fromLatin1(f.chipModel->name.data(),
                                                  qsizetype(f.chipModel->name.size()));
        if (!f.adapter.isEmpty())
            seen << "adapter=" + f.adapter;
        if (f.writeProtect[0] || f.writeProtect[1])
            seen << QString("wp=%1").arg(f.writeProtect[0] && f.writeProtect[1] ? "both"
                                         : f.writeProtect[0]                    ? "primary"
                                                                                : "secondary");
        QCOMPARE(seen.join(' '), parsed);
        QStringList items;
        for (const QString& item : list.split(',', Qt::SkipEmptyParts))
            if (!item.trimmed().isEmpty())
                items << item.trimmed();
        QCOMPARE(f.items, items);
    }

    void faultsFromTheListTakeEffect() {
        SimSet s;
        portio::sim::FaultList f;
        QString error;
        QVERIFY(portio::sim::ParseFaultList(
            "wrong-bit=0x222:0x10,write-cycle-us=100,access-ns=250,chip=standard", &f, &error));
        portio::sim::ApplyFaults(s, f);
        QCOMPARE(s.chipClass(), BusSpeed::Standard);
        const Nanos before = s.now();
        s.read(889);
        QCOMPARE(s.now() - before, Nanos(250ns));
        Master m(s, 888, portio::kStandardTiming);
        for (uint8_t control : {uint8_t(0xA0), uint8_t(0xA2)}) {
            QVERIFY(m.write(control, 0x221, {0x00, 0x00, 0x00}));
            const Nanos t0 = s.now();
            m.waitReady(control);
            QVERIFY(s.now() - t0 < 1ms); // not the 5 ms of the set's own write cycle
            QCOMPARE(m.read(control, 0x221, 3), Bytes({0x00, 0x10, 0x00}));
        }
        QVERIFY(portio::sim::ParseFaultList("silent-after=6", &f, &error));
        portio::sim::ApplyFaults(s, f); // replaces the faults before
        QCOMPARE(s.chipClass(), BusSpeed::Fast);
        s.device(0).memory()[0x0F] = 0x41;
        s.device(0).memory()[0x10] = 0x42;
        // Control, two address bytes, control again, two data bytes: the third is not driven.
        QCOMPARE(m.read(0xA0, 0x0F, 3), Bytes({0x41, 0x42, 0xFF}));
        QVERIFY(m.write(0xA2, 0x222, {0x00}));
        s.advance(5ms);
        QCOMPARE(s.device(1).memory()[0x222], uint8_t(0x00));
        QCOMPARE(s.violations(), uint64_t(0));
    }

    // Every chip of the family as its data sheet has it: a page write wraps within its page, a
    // read wraps at the chip's end, the address bits above the address bytes go in the control
    // byte's select bits (the chip then answers at each of those control addresses and leaves
    // no room for a secondary), the write cycle lasts the data sheet's bound, and the device
    // file holds 8192 bytes or the chip's size if larger.
    void chipFamily_data() {
        QTest::addColumn<QString>("chip");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("addressBytes");
        QTest::addColumn<int>("selectBits");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("cycleUs");
        QTest::addColumn<int>("answering"); // bit n: control byte 0xA0 | n << 1 is acknowledged
        QTest::newRow("24c01") << "24c01" << 128 << 1 << 0 << 8 << 10000 << 0x03;
        QTest::newRow("24c02") << "24c02" << 256 << 1 << 0 << 8 << 10000 << 0x03;
        QTest::newRow("24c04") << "24c04" << 512 << 1 << 1 << 16 << 5000 << 0x03;
        QTest::newRow("24c08") << "24c08" << 1024 << 1 << 2 << 16 << 5000 << 0x0F;
        QTest::newRow("24c16") << "24c16" << 2048 << 1 << 3 << 16 << 5000 << 0xFF;
        QTest::newRow("24c32") << "24c32" << 4096 << 2 << 0 << 32 << 5000 << 0x03;
        QTest::newRow("24c64") << "24c64" << 8192 << 2 << 0 << 32 << 5000 << 0x03;
        QTest::newRow("24c128") << "24c128" << 16384 << 2 << 0 << 64 << 5000 << 0x03;
        QTest::newRow("24c256") << "24c256" << 32768 << 2 << 0 << 64 << 5000 << 0x03;
        QTest::newRow("24c512") << "24c512" << 65536 << 2 << 0 << 128 << 5000 << 0x03;
        QTest::newRow("24c1024") << "24c1024" << 131072 << 2 << 1 << 256 << 5000 << 0x03;
    }
    void chipFamily() {
        QFETCH(QString, chip);
        QFETCH(int, size);
        QFETCH(int, addressBytes);
        QFETCH(int, selectBits);
        QFETCH(int, page);
        QFETCH(int, cycleUs);
        QFETCH(int, answering);
        QTemporaryDir dir;
        SimSet s;
        portio::sim::FaultList f;
        QString error;
        QVERIFY(portio::sim::ParseFaultList("chip=" + chip, &f, &error));
        portio::sim::ApplyFaults(s, f);
        QVERIFY2(s.attachStorage(dir.path(), &error), qPrintable(error));
        // No byte equal to its neighbours or to the byte 256 or 65536 away.
        std::vector<uint8_t> before(size_t(portio::sim::Eeprom::kStorageSize));
        for (size_t a = 0; a < before.size(); ++a)
            before[a] = uint8_t(a * 7 + (a >> 8) * 13 + (a >> 16) * 101 + 3);
        s.device(0).setContents(before);
        Master m(s);
        // The control byte (for writing) of an address, and its address bytes after a start.
        const auto control = [&](int addr) {
            const int high = (addr >> (8 * addressBytes)) & ((1 << selectBits) - 1);
            return uint8_t(0xA0 | high << 1);
        };
        const auto addressed = [&](int addr) {
            m.start();
            bool ok = m.send(control(addr));
            for (int n = addressBytes - 1; n >= 0; --n)
                ok = ok && m.send(uint8_t(addr >> (8 * n)));
            return ok;
        };

        // Two bytes before the end of the chip's last page but one, four bytes: the last two
        // wrap to the page's start.
        const int pageBase = size - 2 * page;
        QVERIFY(addressed(pageBase + page - 2));
        for (uint8_t b : std::initializer_list<uint8_t>{0x11, 0x22, 0x33, 0x44})
            QVERIFY(m.send(b));
        m.stop();
        QVERIFY(s.writeCycleRunning(0));
        s.advance(std::chrono::microseconds(cycleUs) - 50us);
        QVERIFY(s.writeCycleRunning(0));
        s.advance(100us);
        QVERIFY(!s.writeCycleRunning(0));
        std::vector<uint8_t> expected = before;
        expected[size_t(pageBase + page - 2)] = 0x11;
        expected[size_t(pageBase + page - 1)] = 0x22;
        expected[size_t(pageBase)] = 0x33;
        expected[size_t(pageBase + 1)] = 0x44;
        QVERIFY(s.device(0).contents() ==
                std::vector<uint8_t>(expected.begin(), expected.begin() + std::max(size, 8192)));

        // A read across the chip's end goes on at its address 0.
        QVERIFY(addressed(size - 2));
        m.start();
        QVERIFY(m.send(uint8_t(control(size - 2) | 1)));
        QByteArray got;
        for (int i = 0; i < 4; ++i)
            got.append(char(m.receive(i < 3)));
        m.stop();
        QByteArray wrapped;
        for (int a : {size - 2, size - 1, 0, 1})
            wrapped.append(char(expected[size_t(a)]));
        QCOMPARE(got, wrapped);

        // The control addresses that answer.
        int answered = 0;
        for (int select = 0; select < 8; ++select)
            if (m.waitReady(uint8_t(0xA0 | select << 1), 1) == 1)
                answered |= 1 << select;
        QCOMPARE(answered, answering);

        QVERIFY2(s.flush(&error), qPrintable(error));
        QFile file(portio::sim::DeviceFilePath(dir.path(), 0));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray stored = file.readAll();
        QCOMPARE(stored.size(), std::max(size, 8192));
        QVERIFY(std::equal(stored.begin(), stored.end(), expected.begin(),
                           [](char a, uint8_t b) { return uint8_t(a) == b; }));
    }

    // Storage beyond the first 8 KiB given as one repeated byte: a 24C1024 reads that byte
    // there, and a byte written there changes that byte alone; contents given again replace
    // it all.
    void storageOfOneRepeatedByte() {
        SimSet s;
        portio::sim::FaultList f;
        QString error;
        QVERIFY(portio::sim::ParseFaultList("chip=24c1024", &f, &error));
        portio::sim::ApplyFaults(s, f);
        std::vector<uint8_t> image(size_t(portio::sim::Eeprom::kStorageSize), 0x5A);
        image[0] = 0x01;
        s.device(0).setContents(image);
        QVERIFY(s.device(0).contents() == image);

        Master m(s);
        const int at = 0x1FFFF; // the last byte: select bit 1, address bytes FF FF
        m.start();
        QVERIFY(m.send(0xA2) && m.send(0xFF) && m.send(0xFF) && m.send(0x77));
        m.stop();
        s.advance(10ms);
        QVERIFY(!s.writeCycleRunning(0));
        image[size_t(at)] = 0x77;
        QVERIFY(s.device(0).contents() == image);

        std::vector<uint8_t> blank(image.size(), 0xFF);
        s.device(0).setContents(blank);
        QVERIFY(s.device(0).contents() == blank);
        s.device(0).setContents(image);
        QVERIFY(s.device(0).contents() == image);
    }

    // The smaller chips: a 24C32 takes two address bytes and wraps at 4096; a 24C16 takes
    // one, with address bits 8-10 in the control byte's select bits (so it answers at all
    // eight control addresses and leaves no room for a secondary), and has 16-byte pages.
    void chipModels() {
        SimSet s;
        portio::sim::FaultList f;
        QString error;
        QVERIFY(portio::sim::ParseFaultList("chip=24c32", &f, &error));
        portio::sim::ApplyFaults(s, f);
        for (int a = 0; a < 8192; ++a)
            s.device(0).memory()[size_t(a)] = uint8_t(a);
        Master m(s);
        QVERIFY(m.write(0xA0, 0x1005, {0x11, 0x22}));
        m.waitReady(0xA0);
        QCOMPARE(s.device(0).memory()[0x005], uint8_t(0x11));
        QCOMPARE(s.device(0).memory()[0x006], uint8_t(0x22));
        QCOMPARE(s.device(0).memory()[0x1005], uint8_t(0x05)); // past the chip: never touched
        QCOMPARE(m.read(0xA0, 0x0FFE, 4), Bytes({0xFE, 0xFF, 0x00, 0x01}));
        QCOMPARE(m.read(0xA0, 0x1FFF, 2), Bytes({0xFF, 0x00}));
        QVERIFY(m.write(0xA2, 0x1000, {0x33})); // the secondary keeps its own select
        m.waitReady(0xA2);
        QCOMPARE(s.device(1).memory()[0], uint8_t(0x33));

        QVERIFY(portio::sim::ParseFaultList("chip=24c16", &f, &error));
        portio::sim::ApplyFaults(s, f);
        for (int select = 0; select < 8; ++select) {
            const auto control = uint8_t(0xA0 | (select << 1));
            QCOMPARE(m.waitReady(control, 1), 1);
        }
        // Its own addressing: block 3, word 0x2F; the page of 16 rolls over at 0x330.
        m.start();
        QVERIFY(m.send(0xA6) && m.send(0x2F) && m.send(0x44) && m.send(0x55) && m.send(0x66));
        m.stop();
        m.waitReady(0xA0);
        QCOMPARE(s.device(0).memory()[0x32F], uint8_t(0x44));
        QCOMPARE(s.device(0).memory()[0x320], uint8_t(0x55));
        QCOMPARE(s.device(0).memory()[0x321], uint8_t(0x66));
        // A 24C64's write to 0x0140: the high address byte is its word address, the low one
        // its first data byte.
        QVERIFY(m.write(0xA0, 0x0140, {0x99}));
        m.waitReady(0xA0);
        QCOMPARE(s.device(0).memory()[0x001], uint8_t(0x40));
        QCOMPARE(s.device(0).memory()[0x002], uint8_t(0x99));
        QCOMPARE(s.device(0).memory()[0x140], uint8_t(0x40)); // as it was
        // The secondary's control byte reaches the same chip, block 1; the secondary is gone.
        QVERIFY(m.write(0xA2, 0x0700, {}));
        m.waitReady(0xA0);
        m.start();
        QVERIFY(m.send(0xA1));
        const uint8_t current = m.receive(false); // the counter: block 1, word 7, plus one
        m.stop();
        QCOMPARE(current, s.device(0).memory()[0x108]);
        QCOMPARE(s.device(1).memory()[0x700], uint8_t(0xFF));
        // Reads wrap at 2048.
        m.start();
        QVERIFY(m.send(0xAE) && m.send(0xFF));
        m.start();
        QVERIFY(m.send(0xA1));
        const uint8_t last = m.receive(true);
        const uint8_t first = m.receive(false);
        m.stop();
        QCOMPARE(last, s.device(0).memory()[0x7FF]);
        QCOMPARE(first, s.device(0).memory()[0x000]);
        QCOMPARE(s.violations(), uint64_t(0));
    }

    // The write-protect pin held high: the device acknowledges the whole write, is busy for its
    // write cycle (polled to its end), and keeps its old contents; the other device stores as
    // usual. With the fault off again it stores.
    void writeProtect_data() {
        QTest::addColumn<QString>("list");
        QTest::addColumn<bool>("primaryProtected");
        QTest::addColumn<bool>("secondaryProtected");
        QTest::newRow("both, no value") << "wp" << true << true;
        QTest::newRow("primary") << "wp=primary" << true << false;
        QTest::newRow("secondary") << "wp=secondary" << false << true;
    }
    void writeProtect() {
        QFETCH(QString, list);
        QFETCH(bool, primaryProtected);
        QFETCH(bool, secondaryProtected);
        SimSet s;
        portio::sim::FaultList f;
        QString error;
        QVERIFY2(portio::sim::ParseFaultList(list, &f, &error), qPrintable(error));
        portio::sim::ApplyFaults(s, f);
        Master m(s);
        for (int select = 0; select < 2; ++select) {
            const bool locked = select == 0 ? primaryProtected : secondaryProtected;
            const auto control = uint8_t(0xA0 | (select << 1));
            s.device(select).memory()[0x40] = 0x12;
            // Control, both address bytes and every data byte are acknowledged.
            QVERIFY(m.write(control, 0x40, {0x34, 0x56}));
            QVERIFY(s.writeCycleRunning(select));
            const int polls = m.waitReady(control);
            QVERIFY2(polls > 100, qPrintable(QString::number(polls))); // the whole 5 ms
            QCOMPARE(s.device(select).writesCompleted, 1);
            QCOMPARE(m.read(control, 0x40, 2), locked ? Bytes({0x12, 0xFF}) : Bytes({0x34, 0x56}));
        }
        QVERIFY(portio::sim::ParseFaultList("", &f, &error));
        portio::sim::ApplyFaults(s, f);
        QVERIFY(m.write(0xA0, 0x40, {0x78}));
        m.waitReady(0xA0);
        QCOMPARE(m.read(0xA0, 0x40, 1), Bytes({0x78}));
        QCOMPARE(s.violations(), uint64_t(0));
    }

    void wrongBitStored() {
        SimSet s;
        s.setWrongBit(0, 0x222, 0x10);
        Master m(s);
        QVERIFY(m.write(0xA0, 0x221, {0x00, 0x00, 0x00}));
        s.advance(5ms);
        QCOMPARE(m.read(0xA0, 0x221, 3), Bytes({0x00, 0x10, 0x00}));
    }

    void stopsAnsweringAfterBytes() {
        SimSet s;
        for (int i = 0; i < 16; ++i)
            s.device(0).memory()[i] = uint8_t(i);
        s.stopAnsweringAfter(0, 6);
        Master m(s);
        // Control, two address bytes, control again, then two data bytes: six. The third
        // data byte is never driven (reads FF).
        QCOMPARE(m.read(0xA0, 0, 3), Bytes({0, 1, 0xFF}));
        m.start();
        QVERIFY(!m.send(0xA0)); // silent for good
        m.stop();
        s.stopAnsweringAfter(0, -1); // cleared: answers again
        QCOMPARE(m.read(0xA0, 4, 1), Bytes({4}));
    }

    void traceAndVcd() {
        SimSet s;
        Master m(s);
        s.setTraceEnabled(true);
        const Nanos t0 = s.now();
        s.advance(2us);
        m.start();
        QVERIFY(m.send(0xA0));
        m.stop();
        const auto& tr = s.trace();
        QVERIFY(tr.size() > 20);
        QCOMPARE(s.traceStart().time, t0);
        QVERIFY(s.traceStart().scl && s.traceStart().sda);
        // Start condition: SDA falls while SCL is high, at once on a bus idle that long.
        QCOMPARE(tr[0].scl, true);
        QCOMPARE(tr[0].sda, false);
        QCOMPARE(tr[0].time, t0 + 2us);
        for (size_t i = 1; i < tr.size(); ++i)
            QVERIFY(tr[i].time >= tr[i - 1].time);
        // The device's only change of its own: releasing SDA after the acknowledge clock,
        // tAA after the falling edge that made it (the master's changes come with its
        // accesses, a whole access after a fall at the soonest).
        std::vector<size_t> device;
        Nanos fell{-1};
        for (size_t i = 1; i < tr.size(); ++i) {
            if (tr[i - 1].scl && !tr[i].scl)
                fell = tr[i].time;
            else if (tr[i].time == fell + portio::kFastTiming.outputValid)
                device.push_back(i);
        }
        QCOMPARE(device.size(), size_t(1));
        const size_t r = device[0];
        QVERIFY(!tr[r].scl && tr[r].sda);
        QVERIFY(!tr[r - 1].scl && tr[r - 2].scl); // right after the acknowledge clock
        QCOMPARE(tr[r].time - tr[r - 1].time, Nanos(900ns));
        QCOMPARE(tr.back().scl, true);
        QCOMPARE(tr.back().sda, true); // ends with the stop
        QCOMPARE(s.violations(), uint64_t(0));

        const QByteArray vcd = s.vcd();
        const QList<QByteArray> lines = vcd.split('\n');
        QVERIFY(lines.contains("$timescale 100 ns $end"));
        QVERIFY(lines.contains("$scope module i2c $end"));
        QVERIFY(lines.contains("$var wire 1 ! scl $end"));
        QVERIFY(lines.contains("$var wire 1 \" sda $end"));
        QVERIFY(lines.contains("$enddefinitions $end"));
        QVERIFY(lines.contains("#20"));
        const int defs = int(lines.indexOf("$enddefinitions $end"));
        QCOMPARE(lines.value(defs + 1), QByteArray("#0"));
        QCOMPARE(lines.value(defs + 2), QByteArray("$dumpvars"));
        QCOMPARE(lines.value(defs + 3), QByteArray("1!"));
        QCOMPARE(lines.value(defs + 4), QByteArray("1\""));
        // Time stamps strictly increase.
        qint64 last = -1;
        for (const QByteArray& l : lines) {
            if (!l.startsWith('#'))
                continue;
            const qint64 t = l.mid(1).toLongLong();
            QVERIFY(t > last);
            last = t;
        }

        s.clearTrace();
        QVERIFY(s.trace().empty());
        s.setTraceLimit(3);
        m.start();
        m.stop();
        QCOMPARE(s.trace().size(), size_t(3));
        QVERIFY(s.traceTruncated());
    }

    void vcdDecodesInSigrok() {
        const QString tool = QStandardPaths::findExecutable("sigrok-cli");
        if (tool.isEmpty())
            QFAIL("sigrok-cli is not installed (scripts/deps.sh installs it)");
        SimSet s;
        s.device(0).memory()[0x0123] = 0xC6;
        Master m(s);
        s.setTraceEnabled(true);
        s.advance(10us); // idle first: an edge at the dump's time 0 would be no edge
        QVERIFY(m.write(0xA0, 0x0123, {0x5A}));
        m.waitReady(0xA0);
        QCOMPARE(m.read(0xA0, 0x0123, 1), Bytes({0x5A}));
        QTemporaryDir dir;
        const QString path = dir.filePath("bus.vcd");
        QFile vcd(path);
        QVERIFY(vcd.open(QIODevice::WriteOnly) && vcd.write(s.vcd()) > 0 && vcd.flush());
        vcd.close();
        QProcess p;
        p.start(tool, {"-i", path, "-P", "i2c:scl=scl:sda=sda", "-A",
                       "i2c=start:repeat-start:stop:address-read:address-write:data-read:"
                       "data-write:ack:nack"});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split('\n');
        for (QString& l : lines)
            l = l.section(": ", 1);
        lines.removeAll("Write"); // the decoder's direction notes
        lines.removeAll("Read");
        // The byte write, then polls until the write cycle ends, then the random read.
        const QStringList write = {"Start", "Address write: 50",
                                   "ACK",   "Data write: 01",
                                   "ACK",   "Data write: 23",
                                   "ACK",   "Data write: 5A",
                                   "ACK",   "Stop",
                                   "Start", "Address write: 50",
                                   "NACK",  "Stop"};
        QCOMPARE(lines.mid(0, write.size()), write);
        const QStringList read = {
            "Start repeat", "Address read: 50", "ACK", "Data read: 5A", "NACK", "Stop"};
        lines.removeAll(QString());
        QCOMPARE(lines.mid(lines.size() - read.size()), read);
    }

    void persistence() {
        QTemporaryDir dir;
        const QString sim = dir.filePath("sim");
        {
            // Without a seed image installed a new primary is blank.
            SimSet blank;
            QVERIFY(blank.attachStorage(dir.filePath("blank")));
            QCOMPARE(blank.device(0).memory(), portio::sim::SeedImage());
            QCOMPARE(blank.device(0).memory()[0], uint8_t(0xFF));
        }
        portio::sim::SetSeedImageProvider(&Seed);
        {
            SimSet s;
            QString error;
            const bool attached = s.attachStorage(sim, &error);
            portio::sim::SetSeedImageProvider(nullptr);
            QVERIFY2(attached, qPrintable(error));
            QCOMPARE(s.storageDir(), sim);
            QVERIFY(QFile::exists(sim + "/primary.bin"));
            QVERIFY(QFile::exists(sim + "/secondary.bin"));
            QCOMPARE(s.device(0).memory(), Seed());
            QCOMPARE(s.device(1).memory()[0], uint8_t(0xFF));
            Master m(s);
            QVERIFY(m.write(0xA0, 0x10, {0xC3}));
            QVERIFY(m.write(0xA2, 0x20, {0x3C})); // primary is busy; secondary is not
            // Destruction ends the running write cycles and writes the files.
        }
        {
            SimSet s;
            QVERIFY(s.attachStorage(sim));
            QCOMPARE(s.device(0).memory()[0x10], uint8_t(0xC3));
            QCOMPARE(s.device(1).memory()[0x20], uint8_t(0x3C));
            Master m(s);
            QVERIFY(m.write(0xA0, 0x11, {0x5A}));
            s.advance(5ms);
            QVERIFY(s.flush());
            QFile f(sim + "/primary.bin");
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(uint8_t(f.readAll().at(0x11)), uint8_t(0x5A));
        }
    }

    void storageWriteBackIsLazy() {
        QTemporaryDir dir;
        SimSet s;
        QVERIFY(s.attachStorage(dir.path()));
        const QString path = dir.filePath("primary.bin");
        auto fileByte = [&](int addr) {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? uint8_t(f.readAll().at(addr)) : uint8_t(0);
        };
        const uint8_t before = fileByte(0x30);
        Master m(s);
        s.advance(2s);
        QVERIFY(m.write(0xA0, 0x30, {uint8_t(~before)}));
        m.waitReady(0xA0); // its stop comes after the write cycle: written back now
        QCOMPARE(fileByte(0x30), uint8_t(~before));
        QVERIFY(m.write(0xA0, 0x30, {before}));
        m.waitReady(0xA0); // less than a second later: still only in memory
        QCOMPARE(fileByte(0x30), uint8_t(~before));
        QVERIFY(s.flush());
        QCOMPARE(fileByte(0x30), before);
    }

    void badStorageLeavesFilesAlone_data() {
        QTest::addColumn<int>("size");
        QTest::newRow("short") << 100;
        QTest::newRow("long") << 9000;
        QTest::newRow("empty") << 0;
    }
    void badStorageLeavesFilesAlone() {
        QFETCH(int, size);
        QTemporaryDir dir;
        const QByteArray content(size, 'x');
        {
            QFile f(dir.filePath("secondary.bin"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        SimSet s;
        s.device(0).memory()[0] = 0x12;
        QString error;
        QVERIFY(!s.attachStorage(dir.path(), &error));
        QVERIFY2(error.contains("secondary.bin") && error.contains("8192"), qPrintable(error));
        QVERIFY(s.storageDir().isEmpty());
        QCOMPARE(s.device(0).memory()[0], uint8_t(0x12));
        QVERIFY(!QFile::exists(dir.filePath("primary.bin")));
        QFile f(dir.filePath("secondary.bin"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), content);
    }

    // A folder is one set: while one set holds it, another waits about a second and is refused
    // with the folder named, keeping its own contents; the holder may attach it again; the
    // lock goes with the holder's destruction or detachment, so the next set gets it.
    void oneSetPerFolder() {
        QTemporaryDir dir;
        const QString folder = dir.filePath("set");
        const QString busyText =
            folder +
            ": another program is using this simulated set; try again when it has finished";
        auto first = std::make_unique<SimSet>();
        QVERIFY(first->attachStorage(folder));
        // Read and written by its user alone (the user, group and other bits: 0600).
        QCOMPARE(QFile(folder + "/.lock").permissions() & 0x0FFF,
                 QFile::ReadUser | QFile::WriteUser);
        {
            Master m(*first);
            QVERIFY(m.write(0xA0, 0, {0x11})); // still in its write cycle
        }
        // Its own lock does not stand in its way, and what it wrote is kept.
        QVERIFY(first->attachStorage(folder));
        QCOMPARE(first->device(0).memory()[0], uint8_t(0x11));

        SimSet second;
        second.device(0).memory()[0] = 0x22;
        QString error;
        bool busy = false;
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!second.attachStorage(folder, &error, &busy));
        const qint64 waited = timer.elapsed();
        QVERIFY2(waited >= 950 && waited < 5000, qPrintable(QString::number(waited)));
        QCOMPARE(error, busyText);
        QVERIFY(busy);
        QVERIFY(second.storageDir().isEmpty());
        QCOMPARE(second.device(0).memory()[0], uint8_t(0x22));

        first.reset(); // writes its files back and lets go
        SimSet third;
        timer.restart();
        QVERIFY(third.attachStorage(folder, &error, &busy));
        QVERIFY(!busy);
        QVERIFY2(timer.elapsed() < 500, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(third.device(0).memory()[0], uint8_t(0x11));

        // Moving to another folder lets go of this one; so does detaching.
        QVERIFY(third.attachStorage(dir.filePath("other")));
        QVERIFY(second.attachStorage(folder));
        QVERIFY(second.detachStorage());
        QVERIFY(second.storageDir().isEmpty());
        QVERIFY(third.attachStorage(folder));
    }

    // A set let go within the bound is waited for.
    void folderLetGoInTimeIsWaitedFor() {
        QTemporaryDir dir;
        auto holder = std::make_unique<SimSet>();
        QVERIFY(holder->attachStorage(dir.path()));
        std::thread finisher([&holder] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            holder.reset();
        });
        SimSet waiting;
        QElapsedTimer timer;
        timer.start();
        QString error;
        const bool attached = waiting.attachStorage(dir.path(), &error);
        const qint64 waited = timer.elapsed();
        finisher.join();
        QVERIFY2(attached, qPrintable(error));
        QVERIFY2(waited >= 250, qPrintable(QString::number(waited)));
    }

    // The lock file is the folder's own: a link planted in its place is not followed.
    void lockFileIsNoLink() {
        QTemporaryDir dir;
        const QString elsewhere = dir.filePath("elsewhere");
        QVERIFY(QFile(elsewhere).open(QIODevice::WriteOnly));
        QVERIFY(QDir().mkpath(dir.filePath("set")));
        QVERIFY(QFile::link(elsewhere, dir.filePath("set/.lock")));
        SimSet s;
        QString error;
        bool busy = true;
        QVERIFY(!s.attachStorage(dir.filePath("set"), &error, &busy));
        QVERIFY2(error.startsWith(dir.filePath("set/.lock") + ": "), qPrintable(error));
        QVERIFY(!busy);
        QVERIFY(!QFile::exists(dir.filePath("set/primary.bin")));
    }

    // The kept bus state is no link either (the programs may run as root), and a state file
    // that is not one this program wrote (damaged, or of another size) counts as a chip just
    // switched on.
    void keptBusStateIsChecked() {
        QTemporaryDir dir;
        const QString elsewhere = dir.filePath("elsewhere");
        {
            QFile f(elsewhere);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("keep");
        }
        QVERIFY(QDir().mkpath(dir.filePath("set")));
        QVERIFY(QFile::link(elsewhere, dir.filePath("set/bus.state")));
        {
            SimSet s;
            QString error;
            QVERIFY(!s.attachStorage(dir.filePath("set"), &error));
            QVERIFY2(error.startsWith(dir.filePath("set/bus.state") + ": "), qPrintable(error));
        }
        {
            QFile f(elsewhere);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), QByteArray("keep"));
        }

        QFile::remove(dir.filePath("set/bus.state"));
        {
            QFile f(dir.filePath("set/bus.state"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(200, '\x7F')); // no state a device can be in
        }
        SimSet s;
        QVERIFY(s.attachStorage(dir.filePath("set")));
        QVERIFY(s.scl() && s.sda());
        Master m(s);
        QVERIFY(m.write(0xA0, 0x10, {0x42}));
        QVERIFY(m.waitReady(0xA0) > 1);
        QCOMPARE(m.read(0xA0, 0x10, 1), Bytes({0x42}));
    }

    // A device file is replaced whole or not at all: a write that fails (a full disk) leaves
    // the old file and no temporary one; a save keeps the file's permissions.
    void deviceFileSavedWholeOrNotAtAll() {
        QTemporaryDir dir;
        const QString path = dir.filePath("primary.bin");
        portio::sim::Eeprom::Memory old;
        old.fill(0xA5);
        QString error;
        QVERIFY2(portio::sim::SaveDeviceFile(path, old, &error), qPrintable(error));
        // 0640, as the owner reads it.
        const QFileDevice::Permissions mode = QFile::ReadOwner | QFile::WriteOwner |
                                              QFile::ReadUser | QFile::WriteUser | QFile::ReadGroup;
        QVERIFY(QFile::setPermissions(path, mode));
        const portio::sim::Eeprom::Memory fresh = Seed();
        {
            const FileSizeLimit limit(4096);
            QVERIFY(!portio::sim::SaveDeviceFile(path, fresh, &error));
        }
        QVERIFY2(error.startsWith(path + ": ") && error.contains("File too large"),
                 qPrintable(error));
        const QStringList onlyTheFile{"primary.bin"};
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), onlyTheFile);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray(portio::sim::Eeprom::kSize, '\xA5'));
        f.close();

        QVERIFY2(portio::sim::SaveDeviceFile(path, fresh, &error), qPrintable(error));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), onlyTheFile);
        QCOMPARE(QFile::permissions(path), mode);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray(reinterpret_cast<const char*>(fresh.data()),
                                         portio::sim::Eeprom::kSize));
    }
};

QTEST_GUILESS_MAIN(TestSimSet)
#include "tst_simset.moc"
