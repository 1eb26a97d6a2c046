#include "portio/sim/simset.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <limits>
#include <numeric>

namespace portio::sim {

namespace {

constexpr int64_t kNever = std::numeric_limits<int64_t>::max();
constexpr int kAddressMask = Eeprom::kSize - 1;
constexpr int kPageSize = 32;
// Changed device contents are written back at a stop condition at most this often.
constexpr int64_t kWriteBackInterval = 1'000'000'000; // 1 s of simulated time

// One line of the adapter as the eight-digit wiring code describes it.
struct AdapterLine {
    uint8_t mask = 1;      // register bit
    bool inverted = false; // the adapter inverts the signal
};

struct Wiring {
    AdapterLine sdaOut, sclOut, sdaIn, sclIn;
};

int Digit(const QString& code, int n) {
    if (n >= code.size())
        return 0;
    const QChar c = code.at(n);
    // ASCII digits only, as the program's line driver reads the code.
    return c >= QLatin1Char('0') && c <= QLatin1Char('9') ? c.unicode() - '0' : 0;
}

Wiring ParseWiring(const QString& code) {
    Wiring w;
    // Output pins are data bits 0..7, input pins status bits 3..7; out-of-range digits are
    // clamped so that a strange code still gives a wiring rather than no adapter at all.
    w.sdaOut = {uint8_t(1u << std::min(Digit(code, 0), 7)), Digit(code, 1) != 0};
    w.sclOut = {uint8_t(1u << std::min(Digit(code, 2), 7)), Digit(code, 3) != 0};
    w.sdaIn = {uint8_t(1u << (std::min(Digit(code, 4), 4) + 3)), Digit(code, 5) != 0};
    w.sclIn = {uint8_t(1u << (std::min(Digit(code, 6), 4) + 3)), Digit(code, 7) != 0};
    return w;
}

// The protocol side of one 24C64.
struct Device {
    enum class St : uint8_t { Idle, Control, AddrHi, AddrLo, WriteData, ReadData, Ignore };

    Eeprom* e = nullptr;
    uint8_t controlWrite = 0xA0;

    St st = St::Idle;
    St next = St::Idle; // state after the acknowledge clock of a received byte
    uint8_t shift = 0;
    int bit = 0;        // rising SCL edges seen in the current nine-clock frame
    bool ack = false;   // acknowledge the byte just received
    bool drive = false; // pulls SDA low
    bool masterAck = false;
    uint16_t ptr = 0; // internal address counter
    uint8_t addrHi = 0;

    std::array<uint8_t, kPageSize> page{};
    uint32_t pageMask = 0;
    uint16_t pageBase = 0;

    int64_t busyUntil = kNever; // end of the running write cycle
    bool dirty = false;

    int seenStopAfter = -1;
    int bytesSinceFault = 0;

    bool busy() const { return busyUntil != kNever; }

    // Counts one transferred byte; false once the device has stopped answering.
    bool answers() {
        if (e->stopAfterBytes != seenStopAfter) {
            seenStopAfter = e->stopAfterBytes;
            bytesSinceFault = 0;
        }
        if (seenStopAfter < 0)
            return true;
        if (bytesSinceFault >= seenStopAfter)
            return false;
        ++bytesSinceFault;
        return true;
    }

    void reset(St s) {
        st = s;
        bit = 0;
        shift = 0;
        drive = false;
    }

    void onStart() {
        // A device in its write cycle ignores the bus; otherwise a new start drops a page
        // that was not ended by a stop.
        if (busy()) {
            reset(St::Ignore);
            return;
        }
        pageMask = 0;
        reset(St::Control);
    }

    // Returns true when a write cycle starts.
    bool onStop() {
        if (busy()) {
            reset(St::Idle);
            return false;
        }
        // Only whole bytes are written; a stop inside a byte aborts the write. The stop's
        // own clock is the one bit a proper stop leaves behind.
        const bool write = st == St::WriteData && pageMask != 0 && (bit <= 1 || bit >= 8);
        reset(St::Idle);
        if (!write)
            pageMask = 0;
        return write;
    }

    void loadByte() {
        if (!answers()) {
            reset(St::Ignore);
            return;
        }
        shift = e->memory()[ptr];
        ptr = uint16_t((ptr + 1) & kAddressMask);
        bit = 0;
        drive = !(shift & 0x80);
    }

    void byteReceived() {
        const uint8_t b = shift;
        ack = false;
        next = St::Ignore;
        switch (st) {
        case St::Control:
            if ((b & 0xFE) != controlWrite || !answers())
                return;
            ack = true;
            next = (b & 1) ? St::ReadData : St::AddrHi;
            return;
        case St::AddrHi:
            if (!answers())
                return;
            addrHi = b & 0x1F; // the upper three bits are not used by an 8 KiB device
            ack = true;
            next = St::AddrLo;
            return;
        case St::AddrLo:
            if (!answers())
                return;
            ptr = uint16_t((addrHi << 8) | b);
            pageBase = uint16_t(ptr & ~(kPageSize - 1));
            pageMask = 0;
            ack = true;
            next = St::WriteData;
            return;
        case St::WriteData: {
            if (!answers())
                return;
            const int slot = ptr & (kPageSize - 1);
            page[slot] = b;
            pageMask |= 1u << slot;
            // The counter rolls over inside the page.
            ptr = uint16_t(pageBase | ((slot + 1) & (kPageSize - 1)));
            ack = true;
            next = St::WriteData;
            return;
        }
        default:
            return;
        }
    }

    void sclRise(bool sda) {
        switch (st) {
        case St::Control:
        case St::AddrHi:
        case St::AddrLo:
        case St::WriteData:
            if (bit < 8) {
                shift = uint8_t((shift << 1) | (sda ? 1 : 0));
                if (++bit == 8)
                    byteReceived();
            } else {
                bit = 9;
            }
            return;
        case St::ReadData:
            if (bit < 8) {
                ++bit;
            } else if (bit == 8) {
                bit = 9;
                masterAck = !sda;
            }
            return;
        default:
            return;
        }
    }

    void sclFall() {
        switch (st) {
        case St::Control:
        case St::AddrHi:
        case St::AddrLo:
        case St::WriteData:
            if (bit == 8) {
                drive = ack;
            } else if (bit == 9) {
                drive = false;
                bit = 0;
                shift = 0;
                st = ack ? next : St::Ignore;
                if (st == St::ReadData)
                    loadByte();
            }
            return;
        case St::ReadData:
            if (bit >= 1 && bit <= 7) {
                drive = !(shift & (0x80 >> bit));
            } else if (bit == 8) {
                drive = false; // the master acknowledges
            } else if (bit == 9) {
                if (masterAck)
                    loadByte();
                else
                    reset(St::Ignore);
            }
            return;
        default:
            return;
        }
    }
};

int64_t Gcd(int64_t a, int64_t b) {
    return std::gcd(a, b);
}

} // namespace

struct SimSet::Impl {
    uint16_t base = 888;
    Wiring wiring = ParseWiring(QStringLiteral("11012010"));
    int64_t accessTime = 1000;
    int64_t writeCycle = 5'000'000;
    int64_t now = 0;
    uint64_t accesses = 0;

    uint8_t data = 0;
    uint8_t control = 0;

    bool holdScl = false, holdSda = false;
    std::optional<bool> sdaStuck;
    bool busScl = true, busSda = true;

    std::array<Eeprom, 2> eeproms;
    std::array<Device, 2> devs;
    int64_t nextDeadline = kNever;

    bool tracing = false;
    bool truncated = false;
    size_t traceLimit = 4'000'000;
    std::vector<TraceEvent> trace;
    TraceEvent traceStart{Nanos(0), true, true};

    QString storage;
    int64_t lastWriteBack = 0;

    bool masterSclLow() const {
        const bool pin = data & wiring.sclOut.mask;
        return pin == wiring.sclOut.inverted;
    }
    bool masterSdaLow() const {
        const bool pin = data & wiring.sdaOut.mask;
        return pin == wiring.sdaOut.inverted;
    }
    bool lineScl() const { return !(masterSclLow() || holdScl); }
    bool lineSda() const {
        bool low = masterSdaLow() || holdSda;
        for (const Device& d : devs)
            low = low || (d.drive && d.e->present);
        return !low;
    }

    uint8_t status() const {
        // Every input pin is pulled high unless the adapter drives it; two signals on one
        // pin meet as a wired AND.
        uint8_t pins = 0xFF;
        const bool sdaSeen = sdaStuck.value_or(busSda);
        if (sdaSeen == wiring.sdaIn.inverted)
            pins = uint8_t(pins & ~wiring.sdaIn.mask);
        if (busScl == wiring.sclIn.inverted)
            pins = uint8_t(pins & ~wiring.sclIn.mask);
        return uint8_t(pins ^ 0x80); // the port inverts bit 7
    }

    void record(int64_t t) {
        if (!tracing)
            return;
        if (trace.size() >= traceLimit) {
            truncated = true;
            return;
        }
        trace.push_back({Nanos(t), busScl, busSda});
    }

    void setScl(bool v) {
        busScl = v;
        for (Device& d : devs) {
            if (!d.e->present)
                continue;
            if (v)
                d.sclRise(busSda);
            else
                d.sclFall();
        }
    }

    void setSda(bool v) {
        busSda = v;
        if (!busScl)
            return;
        for (Device& d : devs) {
            if (!d.e->present)
                continue;
            if (v) {
                if (d.onStop()) {
                    d.busyUntil = now + writeCycle;
                    nextDeadline = std::min(nextDeadline, d.busyUntil);
                }
            } else {
                d.onStart();
            }
        }
        if (v && !storage.isEmpty() && now - lastWriteBack >= kWriteBackInterval)
            writeBackIfDirty();
    }

    // Brings the bus to the levels its drivers give, feeding every edge to the devices.
    void settle() {
        int64_t t = now;
        for (int guard = 0; guard < 8; ++guard) {
            const bool scl = lineScl();
            const bool sda = lineSda();
            if (scl == busScl && sda == busSda)
                return;
            if (scl != busScl && sda != busSda) {
                // Both at once: take the data change while the clock is low.
                if (busScl) {
                    setScl(scl);
                    setSda(sda);
                } else {
                    setSda(sda);
                    setScl(scl);
                }
            } else if (scl != busScl) {
                setScl(scl);
            } else {
                setSda(sda);
            }
            record(t);
            // The devices answer a moment after the edge that caused it.
            t = now + accessTime / 2;
        }
    }

    void completeWrites() {
        nextDeadline = kNever;
        for (Device& d : devs) {
            if (!d.busy())
                continue;
            if (d.busyUntil > now) {
                nextDeadline = std::min(nextDeadline, d.busyUntil);
                continue;
            }
            d.busyUntil = kNever;
            Eeprom& e = *d.e;
            for (int slot = 0; slot < kPageSize; ++slot) {
                if (!(d.pageMask & (1u << slot)))
                    continue;
                const int addr = d.pageBase + slot;
                uint8_t v = d.page[slot];
                if (e.wrongBit && e.wrongBit->first == addr)
                    v ^= e.wrongBit->second;
                e.memory()[addr] = v;
                e.writtenAddresses.push_back(addr);
            }
            d.pageMask = 0;
            ++e.writesCompleted;
            d.dirty = true;
        }
    }

    // Lets every running write cycle end (at exit and when the storage changes).
    void finishWrites() {
        for (const Device& d : devs)
            if (d.busy())
                now = std::max(now, d.busyUntil);
        completeWrites();
    }

    void tick() {
        ++accesses;
        if (now >= nextDeadline)
            completeWrites();
    }
    void afterAccess() { now += accessTime; }

    bool writeBackIfDirty(QString* error = nullptr);
};

namespace {
const char* const kFileNames[2] = {"primary.bin", "secondary.bin"};
}

bool SimSet::Impl::writeBackIfDirty(QString* error) {
    bool ok = true;
    for (int i = 0; i < 2; ++i) {
        Device& d = devs[i];
        if (!d.dirty || storage.isEmpty())
            continue;
        lastWriteBack = now;
        const QString path = storage + QLatin1Char('/') + QLatin1String(kFileNames[i]);
        QSaveFile f(path);
        const auto& mem = eeproms[i].memory();
        if (!f.open(QIODevice::WriteOnly) ||
            f.write(reinterpret_cast<const char*>(mem.data()), qint64(mem.size())) !=
                qint64(mem.size()) ||
            !f.commit()) {
            if (ok && error)
                *error = path + QStringLiteral(": ") + f.errorString();
            ok = false;
            continue;
        }
        d.dirty = false;
    }
    return ok;
}

SimSet::SimSet() : d(std::make_unique<Impl>()) {
    for (int i = 0; i < 2; ++i) {
        d->eeproms[i].memory().fill(0xFF);
        d->devs[i].e = &d->eeproms[i];
        d->devs[i].controlWrite = uint8_t(0xA0 | (i << 1));
    }
}

SimSet::~SimSet() {
    // Data written by a finished or running write cycle is never lost on a normal exit.
    d->finishWrites();
    d->writeBackIfDirty();
}

uint8_t SimSet::read(uint16_t port) {
    d->tick();
    uint8_t v = 0xFF;
    if (port == d->base)
        v = d->data;
    else if (port == d->base + 1)
        v = d->status();
    else if (port == d->base + 2)
        v = d->control;
    d->afterAccess();
    return v;
}

void SimSet::write(uint16_t port, uint8_t value) {
    d->tick();
    if (port == d->base) {
        d->data = value;
        d->settle();
    } else if (port == d->base + 2) {
        d->control = value;
    }
    d->afterAccess();
}

Nanos SimSet::now() const {
    return Nanos(d->now);
}

void SimSet::setPortAddress(uint16_t base) {
    d->base = base;
}

void SimSet::setAdapterWiring(const QString& code) {
    d->wiring = ParseWiring(code);
    d->settle();
}

void SimSet::setAccessTime(Nanos t) {
    d->accessTime = std::max<int64_t>(0, t.count());
}
void SimSet::setWriteCycle(Nanos t) {
    d->writeCycle = std::max<int64_t>(0, t.count());
}

Eeprom& SimSet::device(int select) {
    return d->eeproms[select & 1];
}

void SimSet::holdSclLow(bool on) {
    d->holdScl = on;
    d->settle();
}

void SimSet::holdSdaLow(bool on) {
    d->holdSda = on;
    d->settle();
}

void SimSet::setSdaInputStuck(std::optional<bool> level) {
    d->sdaStuck = level;
}

void SimSet::setTraceEnabled(bool on) {
    if (on && !d->tracing) {
        d->trace.reserve(std::min<size_t>(d->traceLimit, 1u << 16));
        if (d->trace.empty())
            d->traceStart = {Nanos(d->now), d->busScl, d->busSda};
    }
    d->tracing = on;
}

const std::vector<TraceEvent>& SimSet::trace() const {
    return d->trace;
}

const TraceEvent& SimSet::traceStart() const {
    return d->traceStart;
}

void SimSet::clearTrace() {
    d->trace.clear();
    d->truncated = false;
    d->traceStart = {Nanos(d->now), d->busScl, d->busSda};
}

void SimSet::setTraceLimit(size_t events) {
    d->traceLimit = events;
}
bool SimSet::traceTruncated() const {
    return d->truncated;
}

QByteArray SimSet::vcd() const {
    const int64_t t0 = d->traceStart.time.count();
    int64_t g = 0;
    for (const TraceEvent& e : d->trace)
        g = Gcd(g, e.time.count() - t0);
    // The coarsest unit that still places every change exactly keeps sample counts small
    // for viewers that resample the dump.
    struct Unit {
        int64_t ns;
        const char* text;
    };
    static const Unit units[] = {{1'000'000'000, "1 s"}, {100'000'000, "100 ms"},
                                 {10'000'000, "10 ms"},  {1'000'000, "1 ms"},
                                 {100'000, "100 us"},    {10'000, "10 us"},
                                 {1'000, "1 us"},        {100, "100 ns"},
                                 {10, "10 ns"},          {1, "1 ns"}};
    const Unit* unit = &units[6];
    if (g != 0) {
        for (const Unit& u : units) {
            if (g % u.ns == 0) {
                unit = &u;
                break;
            }
        }
    }

    QByteArray out;
    out.reserve(qsizetype(d->trace.size() * 12 + 512));
    out += "$comment VexaTun simulated set: I2C bus of the adapter $end\n";
    out += "$timescale ";
    out += unit->text;
    out += " $end\n";
    out += "$scope module i2c $end\n";
    out += "$var wire 1 ! scl $end\n";
    out += "$var wire 1 \" sda $end\n";
    out += "$upscope $end\n";
    out += "$enddefinitions $end\n";
    if (d->truncated)
        out += "$comment trace truncated: the event limit was reached $end\n";
    out += "#0\n$dumpvars\n";
    bool scl = d->traceStart.scl, sda = d->traceStart.sda;
    out += scl ? "1!\n" : "0!\n";
    out += sda ? "1\"\n" : "0\"\n";
    out += "$end\n";
    int64_t last = 0;
    for (const TraceEvent& e : d->trace) {
        const int64_t t = (e.time.count() - t0) / unit->ns;
        if (e.scl == scl && e.sda == sda)
            continue;
        if (t != last) {
            out += '#';
            out += QByteArray::number(qlonglong(t));
            out += '\n';
            last = t;
        }
        if (e.scl != scl)
            out += e.scl ? "1!\n" : "0!\n";
        if (e.sda != sda)
            out += e.sda ? "1\"\n" : "0\"\n";
        scl = e.scl;
        sda = e.sda;
    }
    // A final time stamp lets viewers show the last level for a while.
    const int64_t end = (std::max(d->now, t0) - t0) / unit->ns;
    if (end > last) {
        out += '#';
        out += QByteArray::number(qlonglong(end));
        out += '\n';
    }
    return out;
}

bool SimSet::writeVcd(const QString& path) const {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    const QByteArray text = vcd();
    if (f.write(text) != text.size())
        return false;
    return f.commit();
}

uint64_t SimSet::portAccesses() const {
    return d->accesses;
}

void SimSet::advance(Nanos t) {
    if (t.count() > 0)
        d->now += t.count();
    if (d->now >= d->nextDeadline)
        d->completeWrites();
}

bool SimSet::writeCycleRunning(int select) const {
    const Device& dev = d->devs[select & 1];
    return dev.busy() && dev.busyUntil > d->now;
}

bool SimSet::scl() const {
    return d->busScl;
}
bool SimSet::sda() const {
    return d->busSda;
}

void SimSet::setWrongBit(int select, int address, uint8_t xorMask) {
    device(select).wrongBit = std::make_pair(address & kAddressMask, xorMask);
}

void SimSet::stopAnsweringAfter(int select, int bytes) {
    device(select).stopAfterBytes = bytes;
    d->devs[select & 1].seenStopAfter = bytes;
    d->devs[select & 1].bytesSinceFault = 0;
}

bool SimSet::attachStorage(const QString& dir, QString* error) {
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (dir.isEmpty())
        return fail(QStringLiteral("no folder given for the simulated set"));
    if (!QDir().mkpath(dir))
        return fail(dir + QStringLiteral(": cannot create the folder"));

    std::array<std::optional<std::array<uint8_t, Eeprom::kSize>>, 2> loaded;
    for (int i = 0; i < 2; ++i) {
        const QString path = dir + QLatin1Char('/') + QLatin1String(kFileNames[i]);
        QFile f(path);
        if (!f.exists())
            continue;
        if (!f.open(QIODevice::ReadOnly))
            return fail(path + QStringLiteral(": ") + f.errorString());
        const QByteArray bytes = f.read(Eeprom::kSize + 1);
        if (bytes.size() != Eeprom::kSize)
            return fail(path + QStringLiteral(": %1 bytes, a device file holds %2 bytes")
                                   .arg(QFileInfo(path).size())
                                   .arg(Eeprom::kSize));
        std::array<uint8_t, Eeprom::kSize> mem;
        std::copy(bytes.begin(), bytes.end(), mem.begin());
        loaded[i] = mem;
    }

    // Finish what runs before the contents are replaced.
    d->finishWrites();
    QString previous = d->storage;
    d->storage = dir;
    for (int i = 0; i < 2; ++i) {
        if (loaded[i]) {
            d->eeproms[i].memory() = *loaded[i];
            d->devs[i].dirty = false;
        } else {
            if (i == 0)
                d->eeproms[i].memory() = DemoImage();
            else
                d->eeproms[i].memory().fill(0xFF);
            d->devs[i].dirty = true; // create the file now
        }
    }
    QString why;
    if (!d->writeBackIfDirty(&why)) {
        d->storage = previous;
        return fail(why);
    }
    return true;
}

bool SimSet::flush(QString* error) {
    d->completeWrites();
    return d->writeBackIfDirty(error);
}

QString SimSet::storageDir() const {
    return d->storage;
}

std::array<uint8_t, Eeprom::kSize> SimSet::DemoImage() {
    std::array<uint8_t, Eeprom::kSize> img;
    img.fill(0xFF);
    // A plausible-looking set: a header, some tables of the set's other functions, and the
    // picture settings at their fixed places.
    uint32_t x = 0x2468ACE1u;
    auto next = [&x] {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    };
    for (int a = 0; a < 0x800; ++a)
        img[a] = uint8_t(next() >> 24);
    for (int a = 0x800; a < 0xA00; ++a)
        img[a] = uint8_t(0x40 + (next() >> 28));
    const uint8_t header[] = {'V', 'X', 'T', 0x02, 0x00, 0x01, 0x20, 0x00};
    std::copy(std::begin(header), std::end(header), img.begin());

    // Per format (480i, 480p, 1080i, VGA): chroma block, then edge and picture controls.
    const uint8_t chroma[4][6] = {{0x80, 0x7C, 0x08, 0x07, 0x06, 0x09},
                                  {0x82, 0x7E, 0x08, 0x08, 0x07, 0x08},
                                  {0x84, 0x80, 0x09, 0x07, 0x07, 0x08},
                                  {0x80, 0x80, 0x08, 0x08, 0x08, 0x08}};
    const uint8_t edges[4][9] = {{0x40, 0x01, 0x02, 0x01, 0x02, 0x01, 0x01, 0x02, 0x01},
                                 {0x48, 0x01, 0x01, 0x02, 0x02, 0x01, 0x02, 0x02, 0x01},
                                 {0x38, 0x02, 0x01, 0x01, 0x01, 0x00, 0x01, 0x01, 0x02},
                                 {0x30, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00}};
    for (int f = 0; f < 4; ++f) {
        for (int j = 0; j < 6; ++j)
            img[0x93B + 0x24 * f + j] = chroma[f][j];
        for (int j = 0; j < 9; ++j)
            img[0x92C + 0x24 * f + j] = edges[f][j];
    }
    const uint8_t iris[8] = {0x30, 0xC8, 0x18, 0x20, 0x28, 0x1C, 0x20, 0x24};
    for (int j = 0; j < 8; ++j)
        img[0x918 + j] = iris[j];
    img[0x825] = uint8_t((0x20 << 2) | (img[0x825] & 0x03)); // main tint, centred
    img[0x8B4] = uint8_t((0x08 << 4) | (img[0x8B4] & 0x0F)); // main sharpness
    img[0x9CB] = 0x07;                                       // 480i clamp pulse phase
    img[0x9F5] = 0x09;                                       // 1080i clamp pulse phase
    return img;
}

} // namespace portio::sim
