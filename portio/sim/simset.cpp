#include "portio/sim/simset.h"

#include "portio/sim/devicefiles.h"

#include <QDir>
#include <algorithm>
#include <limits>

namespace portio::sim {

namespace {

constexpr int64_t kNever = std::numeric_limits<int64_t>::max();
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

} // namespace

struct SimSet::Impl {
    uint16_t base = 888;
    Wiring wiring = ParseWiring(QStringLiteral("11012010"));
    bool adapter = true;
    int64_t accessTime = 1000;
    int64_t writeCycle = 5'000'000;
    int64_t now = 0;
    uint64_t accesses = 0;

    uint8_t data = 0;
    uint8_t control = 0;

    bool holdScl = false, holdSda = false;
    std::optional<bool> sdaStuck;
    bool busScl = true, busSda = true;

    std::array<Eeprom, 2> devs;
    int64_t nextDeadline = kNever;

    BusTrace trace;

    QString storage;
    int64_t lastWriteBack = 0;

    TraceEvent levelsNow() const { return {Nanos(now), busScl, busSda}; }

    bool masterSclLow() const {
        const bool pin = data & wiring.sclOut.mask;
        return adapter && pin == wiring.sclOut.inverted;
    }
    bool masterSdaLow() const {
        const bool pin = data & wiring.sdaOut.mask;
        return adapter && pin == wiring.sdaOut.inverted;
    }
    bool lineScl() const { return !(masterSclLow() || holdScl); }
    bool lineSda() const {
        bool low = masterSdaLow() || holdSda;
        for (const Eeprom& e : devs)
            low = low || e.pullsSdaLow();
        return !low;
    }

    uint8_t status() const {
        // Every input pin is pulled high unless the adapter drives it; two signals on one
        // pin meet as a wired AND.
        uint8_t pins = 0xFF;
        if (adapter) {
            const bool sdaSeen = sdaStuck.value_or(busSda);
            if (sdaSeen == wiring.sdaIn.inverted)
                pins = uint8_t(pins & ~wiring.sdaIn.mask);
            if (busScl == wiring.sclIn.inverted)
                pins = uint8_t(pins & ~wiring.sclIn.mask);
        }
        return uint8_t(pins ^ 0x80); // the port inverts bit 7
    }

    void setScl(bool v) {
        busScl = v;
        for (Eeprom& e : devs) {
            if (!e.present_)
                continue;
            if (v)
                e.sclRise(busSda);
            else
                e.sclFall();
        }
    }

    void setSda(bool v) {
        busSda = v;
        if (!busScl)
            return;
        for (Eeprom& e : devs) {
            if (!e.present_)
                continue;
            if (v) {
                if (e.onStop()) {
                    e.busyUntil_ = now + writeCycle;
                    nextDeadline = std::min(nextDeadline, e.busyUntil_);
                }
            } else {
                e.onStart();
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
            trace.record({Nanos(t), busScl, busSda});
            // The devices answer a moment after the edge that caused it.
            t = now + accessTime / 2;
        }
    }

    void completeWrites() {
        nextDeadline = kNever;
        for (Eeprom& e : devs) {
            if (!e.busy())
                continue;
            if (e.busyUntil_ > now)
                nextDeadline = std::min(nextDeadline, e.busyUntil_);
            else
                e.commitPage();
        }
    }

    // Lets every running write cycle end (at exit and when the storage changes).
    void finishWrites() {
        for (const Eeprom& e : devs)
            if (e.busy())
                now = std::max(now, e.busyUntil_);
        completeWrites();
    }

    void tick() {
        ++accesses;
        if (now >= nextDeadline)
            completeWrites();
    }
    void afterAccess() { now += accessTime; }

    bool writeBackIfDirty(QString* error = nullptr) {
        bool ok = true;
        for (int i = 0; i < 2; ++i) {
            Eeprom& e = devs[i];
            if (!e.dirty_ || storage.isEmpty())
                continue;
            lastWriteBack = now;
            QString why;
            if (!SaveDeviceFile(DeviceFilePath(storage, i), e.memory(), &why)) {
                if (ok && error)
                    *error = why;
                ok = false;
                continue;
            }
            e.dirty_ = false;
        }
        return ok;
    }
};

SimSet::SimSet() : d(std::make_unique<Impl>()) {
    for (int i = 0; i < 2; ++i) {
        d->devs[i].memory().fill(0xFF);
        d->devs[i].setSelect(i);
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

void SimSet::waitUntil(Nanos time) {
    advance(time - Nanos(d->now));
}

Nanos SimSet::latestEffect(Nanos begun, Nanos) const {
    return begun;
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
    return d->devs[select & 1];
}

void SimSet::setAdapterPresent(bool present) {
    d->adapter = present;
    d->settle();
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

void SimSet::setDevicePresent(int select, bool present) {
    device(select).present_ = present;
    d->settle();
}

void SimSet::setWrongBit(int select, int address, uint8_t xorMask) {
    Eeprom& e = device(select);
    e.wrongBitAddress_ = address & (Eeprom::kSize - 1);
    e.wrongBitMask_ = xorMask;
}

void SimSet::stopAnsweringAfter(int select, int bytes) {
    Eeprom& e = device(select);
    e.stopAfter_ = bytes;
    e.bytesSinceFault_ = 0;
}

void SimSet::setTraceEnabled(bool on) {
    d->trace.setEnabled(on, d->levelsNow());
}

const std::vector<TraceEvent>& SimSet::trace() const {
    return d->trace.events();
}

const TraceEvent& SimSet::traceStart() const {
    return d->trace.start();
}

void SimSet::clearTrace() {
    d->trace.clear(d->levelsNow());
}

void SimSet::setTraceLimit(size_t events) {
    d->trace.setLimit(events);
}

bool SimSet::traceTruncated() const {
    return d->trace.truncated();
}

QByteArray SimSet::vcd() const {
    return d->trace.vcd(Nanos(d->now));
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
    const Eeprom& e = d->devs[select & 1];
    return e.busy() && e.busyUntil_ > d->now;
}

bool SimSet::scl() const {
    return d->busScl;
}
bool SimSet::sda() const {
    return d->busSda;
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
    std::array<std::optional<Eeprom::Memory>, 2> loaded;
    QString why;
    if (!LoadDeviceFiles(dir, &loaded, &why))
        return fail(why);

    // Finish what runs before the contents are replaced.
    d->finishWrites();
    const QString previous = d->storage;
    d->storage = dir;
    for (int i = 0; i < 2; ++i) {
        Eeprom& e = d->devs[i];
        if (loaded[i]) {
            e.memory() = *loaded[i];
            e.dirty_ = false;
        } else {
            if (i == 0)
                e.memory() = SeedImage();
            else
                e.memory().fill(0xFF);
            e.dirty_ = true; // create the file now
        }
    }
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

} // namespace portio::sim
