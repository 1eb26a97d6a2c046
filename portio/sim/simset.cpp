#include "portio/sim/simset.h"

#include "portio/sim/devicefiles.h"
#include "portio/sim/keptbus.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <limits>

namespace portio::sim {

namespace {

constexpr int64_t kNever = std::numeric_limits<int64_t>::max();
// Before anything happened on the bus: far enough back that every phase since has lasted,
// near enough that a difference cannot overflow.
constexpr int64_t kLongAgo = std::numeric_limits<int64_t>::min() / 4;
// Changed device contents are written back at a stop condition at most this often.
constexpr int64_t kWriteBackInterval = 1'000'000'000; // 1 s of simulated time

// A new part's storage: every byte FF.
const std::vector<uint8_t>& Blank() {
    static const std::vector<uint8_t> blank(size_t(Eeprom::kStorageSize), 0xFF);
    return blank;
}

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

// "12.345 us": simulated nanoseconds as microseconds to the nanosecond.
QString Micros(int64_t ns) {
    const int64_t whole = ns / 1000;
    const int64_t frac = ns % 1000;
    return QStringLiteral("%1%2.%3 us")
        .arg(ns < 0 ? QStringLiteral("-") : QString())
        .arg(qlonglong(whole < 0 ? -whole : whole))
        .arg(qlonglong(frac < 0 ? -frac : frac), 3, 10, QLatin1Char('0'));
}

} // namespace

QString TimingViolation::text(Nanos origin) const {
    return QStringLiteral("%1 violated at %2: %3, needs %4")
        .arg(parameter, Micros((time - origin).count()), Micros(measured.count()),
             Micros(required.count()));
}

struct SimSet::Impl {
    uint16_t base = 888;
    Wiring wiring = ParseWiring(QStringLiteral("11012010"));
    bool adapter = true;
    int64_t accessTime = 1000;
    int64_t writeCycle = 5'000'000;
    bool writeCycleSet = false; // set by setWriteCycle: the chip model's cycle does not apply
    int64_t now = 0;
    uint64_t accesses = 0;

    uint8_t data = 0;
    uint8_t control = 0;

    bool holdScl = false, holdSda = false;
    int64_t riseNs = 0;

    // A second master on the bus (the set's own processor): every `period` it reads the
    // primary's byte 0 (a random read), at a 10 us clock, once the bus is free. It lets go and
    // tries again at its next period when it loses the bus to another master.
    struct OtherMaster {
        struct Step {
            bool scl, sda;  // its pins let go (true) or pulled low
            bool arbitrate; // a bit it sends as 1: SDA must read high while SCL is high
        };
        int64_t period = 0; // 0: no other master
        int64_t next = kNever;
        int64_t nextTransfer = 0;
        bool sclLow = false, sdaLow = false;
        int pos = -1; // the next step of the script; -1 between transfers
        std::vector<Step> script;
        uint64_t transfers = 0, lost = 0;
    } other;
    static constexpr int64_t kOtherHalfClock = 5000;
    bool busBusy = false; // a start seen on the bus and no stop since
    // A released line reaches its high level at this time (kNever: no rise under way).
    int64_t sclRiseAt = kNever, sdaRiseAt = kNever;
    std::optional<bool> sdaStuck;
    bool busScl = true, busSda = true;

    std::array<Eeprom, 2> devs;
    int64_t nextDeadline = kNever;

    const I2cTiming* timing = &kFastTiming;
    // The bus as the chips' timing checks remember it, in simulated ns.
    int64_t at = 0; // the time of the bus event being handled
    int64_t sclRose = kLongAgo, sclFell = kLongAgo;
    int64_t sdaChangedLow = kLongAgo; // last SDA change while SCL was low
    enum class Condition { None, Start, Stop } lastCondition = Condition::None;
    int64_t conditionAt = kLongAgo;
    bool startHeld = false; // a start the chips took, and SCL has not fallen since
    bool violated = false;  // the event being handled broke a limit
    uint64_t violationCount = 0;
    std::vector<TimingViolation> violationLog;

    BusTrace trace;

    QString storage;
    FolderLock lock;     // held while storage is attached
    KeptBusFile keptBus; // mapped while storage is attached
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
    bool lineScl() const { return !(masterSclLow() || holdScl || other.sclLow); }
    bool lineSda() const {
        bool low = masterSdaLow() || holdSda || other.sdaLow;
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

    bool anyPresent() const {
        return std::any_of(devs.begin(), devs.end(), [](const Eeprom& e) { return e.present_; });
    }
    bool anyTakesPart() const {
        return std::any_of(devs.begin(), devs.end(), [](const Eeprom& e) { return e.takesPart(); });
    }

    // Counts a violation when `measured` falls short of `required`.
    void check(const char* parameter, int64_t measured, Nanos required) {
        if (measured >= required.count())
            return;
        violated = true;
        ++violationCount;
        const TimingViolation v{QLatin1String(parameter), Nanos(at), Nanos(measured), required};
        if (violationLog.size() < kViolationLogSize)
            violationLog.push_back(v);
        if (trace.enabled())
            trace.comment(v.time, v.text(trace.start().time));
    }

    // Every device in a transfer drops it (see Eeprom::abandon).
    void abandonTransfers() {
        for (Eeprom& e : devs)
            if (e.takesPart())
                e.abandon(busScl, at + timing->outputValid.count());
    }

    void setScl(bool v) {
        busScl = v;
        violated = false;
        const bool checked = anyTakesPart();
        if (v) {
            if (checked) {
                check("tSCL", at - sclRose, timing->period);
                check("tLOW", at - sclFell, timing->low);
                if (std::any_of(devs.begin(), devs.end(),
                                [](const Eeprom& e) { return e.receivesBit(); }))
                    check("tSU:DAT", at - sdaChangedLow, timing->setupData);
                // The master clocks a bit before the chip has put it on SDA.
                if (std::any_of(devs.begin(), devs.end(),
                                [](const Eeprom& e) { return e.takesPart() && e.outputPending(); }))
                    check("tAA", at - sclFell, timing->outputValid);
            }
            sclRose = at;
        } else {
            if (checked)
                check("tHIGH", at - sclRose, timing->high);
            if (startHeld)
                check("tHD:STA", at - conditionAt, timing->holdStart);
            startHeld = false;
            sclFell = at;
        }
        if (violated)
            abandonTransfers();
        for (Eeprom& e : devs) {
            if (!e.present_)
                continue;
            if (v) {
                // An output not yet valid never changes SDA while SCL is high: a device
                // still in the transfer was just caught by tAA, one that left it lets go at
                // the next fall.
                e.cancelOutput();
                e.sclRise(busSda);
            } else {
                e.sclFall(at + timing->outputValid.count());
            }
        }
    }

    void setSda(bool v) {
        busSda = v;
        violated = false;
        if (!busScl) {
            sdaChangedLow = at;
            return;
        }
        busBusy = !v;
        if (!anyPresent())
            return;
        if (v) {
            check("tSU:STO", at - sclRose, timing->setupStop);
        } else {
            check("tSU:STA", at - sclRose, timing->setupStart);
            if (lastCondition == Condition::Stop)
                check("tBUF", at - conditionAt, timing->busFree);
        }
        if (violated) {
            // Not seen as a start or stop: a transfer under way is dropped with its page.
            abandonTransfers();
            return;
        }
        lastCondition = v ? Condition::Stop : Condition::Start;
        conditionAt = at;
        startHeld = !v;
        for (Eeprom& e : devs) {
            if (!e.present_)
                continue;
            if (v) {
                if (e.onStop()) {
                    e.busyUntil_ = at + writeCycle;
                    nextDeadline = std::min(nextDeadline, e.busyUntil_);
                }
            } else {
                e.onStart();
            }
        }
        if (v && !storage.isEmpty() && at - lastWriteBack >= kWriteBackInterval)
            writeBackIfDirty();
    }

    // Brings the bus to the levels its drivers give at time t, feeding every edge to the
    // devices. Their answers come later (applyOutputs).
    // The level of a line at time t: it falls at once when pulled low, and rises riseNs after
    // the last pull let go.
    bool level(bool released, bool bus, int64_t& riseAt, int64_t t) const {
        if (!released || bus) {
            riseAt = kNever;
            return released;
        }
        if (riseAt == kNever)
            riseAt = t + riseNs;
        return riseAt <= t;
    }

    void settle(int64_t t) {
        at = t;
        for (int guard = 0; guard < 4; ++guard) {
            const bool scl = level(lineScl(), busScl, sclRiseAt, t);
            const bool sda = level(lineSda(), busSda, sdaRiseAt, t);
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
            trace.record({Nanos(at), busScl, busSda});
        }
    }

    // Puts on SDA, in time order, every device output that is valid by `upTo`, and lets every
    // line rise that has reached its high level by then.
    void applyOutputs(int64_t upTo) {
        for (;;) {
            Eeprom* next = nullptr;
            for (Eeprom& e : devs)
                if (e.outputPending() && e.outputDue() <= upTo &&
                    (!next || e.outputDue() < next->outputDue()))
                    next = &e;
            const int64_t rise = std::min(sclRiseAt, sdaRiseAt);
            const int64_t firstDue = next ? next->outputDue() : kNever;
            if (rise <= upTo && rise <= firstDue) {
                settle(rise);
                continue;
            }
            if (other.next <= upTo && other.next < std::min(rise, firstDue)) {
                otherMasterStep(other.next);
                continue;
            }
            if (!next)
                return;
            const int64_t due = next->outputDue();
            next->applyOutput();
            settle(due);
        }
    }

    void otherMasterStep(int64_t t) {
        OtherMaster& o = other;
        o.next = t + kOtherHalfClock;
        if (o.pos < 0) {
            if (t < o.nextTransfer) {
                o.next = o.nextTransfer;
                return;
            }
            // Free: both lines high, no transfer under way, the bus free time since a stop.
            const bool stopLongAgo =
                lastCondition != Condition::Stop || t - conditionAt >= timing->busFree.count();
            if (!busScl || !busSda || busBusy || !stopLongAgo)
                return;
            o.pos = 0;
            o.nextTransfer = t + o.period;
            ++o.transfers;
        } else {
            const OtherMaster::Step& last = o.script[size_t(o.pos - 1)];
            if (last.scl && !busScl) { // another master holds the clock low: wait for it
                o.next = t + 250;
                return;
            }
            if (last.scl && t < sclRose + kOtherHalfClock) { // a whole high phase from the rise
                o.next = sclRose + kOtherHalfClock;
                return;
            }
            if (last.arbitrate && !busSda) {
                ++o.lost;
                o.sclLow = o.sdaLow = false;
                o.pos = -1;
                o.next = o.nextTransfer;
                settle(t);
                return;
            }
        }
        const OtherMaster::Step& step = o.script[size_t(o.pos++)];
        o.sclLow = !step.scl;
        o.sdaLow = !step.sda;
        settle(t);
        if (o.pos == int(o.script.size())) {
            o.pos = -1;
            o.next = o.nextTransfer;
        }
    }

    // Lets what is due by now happen: device outputs and the end of write cycles.
    void catchUp() {
        applyOutputs(now);
        if (now >= nextDeadline)
            completeWrites();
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
        catchUp();
    }
    void afterAccess() {
        now += accessTime;
        keepBus();
    }

    // The chips' bus state into the folder's mapped file, as it is now.
    void keepBus() {
        KeptBus* kept = keptBus.bus();
        if (!kept)
            return;
        kept->scl = busScl;
        kept->sda = busSda;
        for (size_t i = 0; i < devs.size(); ++i)
            kept->chips[i] = devs[i].busState();
    }
    // Takes up the kept state: the chips where they were, the bus as they last saw it; then
    // the lines as they are now (every program lets go of them) reach the chips.
    void takeUpKeptBus(bool fresh) {
        const KeptBus* kept = keptBus.bus();
        const bool taken = !fresh && kept->scl <= 1 && kept->sda <= 1 &&
                           devs[0].validBusState(kept->chips[0]) &&
                           devs[1].validBusState(kept->chips[1]);
        if (taken) {
            for (size_t i = 0; i < devs.size(); ++i)
                devs[i].restoreBusState(kept->chips[i]);
            busScl = kept->scl;
            busSda = kept->sda;
            sclFell = sclRose = sdaChangedLow = conditionAt = kLongAgo;
            startHeld = false;
            lastCondition = Condition::None;
        }
        keptBus.stamp();
        settle(now);
        keepBus();
    }

    bool writeBackIfDirty(QString* error = nullptr) {
        bool ok = true;
        for (int i = 0; i < 2; ++i) {
            Eeprom& e = devs[i];
            if (!e.dirty_ || storage.isEmpty())
                continue;
            lastWriteBack = now;
            QString why;
            if (!SaveDeviceFile(DeviceFilePath(storage, i), e.contents(), &why)) {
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
        d->devs[i].setContents(Blank());
        d->devs[i].setSelect(i);
    }
}

SimSet::~SimSet() {
    // Data written by a finished or running write cycle is never lost on a normal exit.
    d->finishWrites();
    d->writeBackIfDirty();
    d->keepBus();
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
        d->settle(d->now); // the lines change as the access begins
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
    d->catchUp();
    d->settle(d->now);
}

void SimSet::setAccessTime(Nanos t) {
    d->accessTime = std::max<int64_t>(0, t.count());
}
void SimSet::setWriteCycle(Nanos t) {
    d->writeCycle = std::max<int64_t>(0, t.count());
    d->writeCycleSet = true;
}

void SimSet::setOtherMaster(Nanos period) {
    using Step = Impl::OtherMaster::Step;
    Impl::OtherMaster& o = d->other;
    o = {};
    o.period = std::max<int64_t>(0, period.count());
    d->settle(d->now); // whatever it pulled low is let go
    if (o.period == 0)
        return;
    std::vector<Step>& s = o.script;
    const auto send = [&](uint8_t byte) {
        for (int i = 7; i >= 0; --i) {
            const bool b = byte >> i & 1;
            s.insert(s.end(), {{false, b, false}, {true, b, b}, {false, b, false}});
        }
        s.insert(s.end(), {{false, true, false}, {true, true, false}, {false, true, false}});
    };
    s.insert(s.end(), {{true, false, false}, {false, false, false}}); // start
    send(0xA0);
    send(0x00);
    send(0x00);
    s.insert(s.end(), {{false, true, false},
                       {true, true, false},
                       {true, false, false},
                       {false, false, false}}); // repeated start
    send(0xA1);
    for (int i = 0; i < 9; ++i) // the byte, then the master's not-acknowledge
        s.insert(s.end(), {{false, true, false}, {true, true, false}, {false, true, false}});
    s.insert(s.end(), {{false, false, false}, {true, false, false}, {true, true, false}});
    o.nextTransfer = d->now + o.period;
    o.next = o.nextTransfer;
}

uint64_t SimSet::otherMasterTransfers() const {
    return d->other.transfers;
}

uint64_t SimSet::otherMasterLost() const {
    return d->other.lost;
}

void SimSet::setRiseTime(Nanos t) {
    d->riseNs = std::max<int64_t>(0, t.count());
}

void SimSet::setChipClass(BusSpeed chipClass) {
    d->timing = &TimingFor(chipClass);
}

BusSpeed SimSet::chipClass() const {
    return d->timing == &kStandardTiming ? BusSpeed::Standard : BusSpeed::Fast;
}

uint64_t SimSet::violations() const {
    return d->violationCount;
}

const std::vector<TimingViolation>& SimSet::violationLog() const {
    return d->violationLog;
}

void SimSet::clearViolations() {
    d->violationCount = 0;
    d->violationLog.clear();
}

Eeprom& SimSet::device(int select) {
    return d->devs[select & 1];
}

void SimSet::setAdapterPresent(bool present) {
    d->adapter = present;
    d->catchUp();
    d->settle(d->now);
}

void SimSet::holdSclLow(bool on) {
    d->holdScl = on;
    d->catchUp();
    d->settle(d->now);
}

void SimSet::holdSdaLow(bool on) {
    d->holdSda = on;
    d->catchUp();
    d->settle(d->now);
}

void SimSet::setSdaInputStuck(std::optional<bool> level) {
    d->sdaStuck = level;
}

void SimSet::setDevicePresent(int select, bool present) {
    device(select).present_ = present;
    d->catchUp();
    d->settle(d->now);
}

bool SimSet::setChipModel(const ChipModel& model) {
    if (model.size > Eeprom::kStorageSize || model.pageSize > Eeprom::kMaxPageSize)
        return false;
    for (Eeprom& e : d->devs)
        e.setModel(model);
    if (!d->writeCycleSet)
        d->writeCycle = std::chrono::duration_cast<Nanos>(model.writeCycle).count();
    if (model.selectAddressBits > 0)
        setDevicePresent(1, false);
    return true;
}

void SimSet::setWrongBit(int select, int address, uint8_t xorMask) {
    Eeprom& e = device(select);
    e.wrongBitAddress_ = address & (Eeprom::kStorageSize - 1);
    e.wrongBitMask_ = xorMask;
}

void SimSet::stopAnsweringAfter(int select, int bytes) {
    Eeprom& e = device(select);
    e.stopAfter_ = bytes;
    e.bytesSinceFault_ = 0;
}

void SimSet::setWriteProtect(int select, bool on) {
    device(select).writeProtected_ = on;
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
    d->catchUp();
    d->keepBus();
}

void SimSet::powerCycle() {
    for (Eeprom& e : d->devs)
        e.powerOn();
    d->nextDeadline = kNever;
    d->settle(d->now);
    d->keepBus();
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

bool SimSet::attachStorage(const QString& dir, QString* error, bool* busy) {
    if (busy)
        *busy = false;
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (dir.isEmpty())
        return fail(QStringLiteral("no folder given for the simulated set"));
    if (!QDir().mkpath(dir))
        return fail(dir + QStringLiteral(": cannot create the folder"));
    // The folder attached now is locked already; another one is taken before anything of it
    // is read.
    const bool same = !d->storage.isEmpty() && QFileInfo(d->storage).canonicalFilePath() ==
                                                   QFileInfo(dir).canonicalFilePath();
    FolderLock lock;
    QString why;
    if (!same && !lock.acquire(dir, kFolderLockBound, &why, busy))
        return fail(why);
    // What runs is finished and kept in the folder attached before (perhaps this one) ahead of
    // the files being read.
    d->finishWrites();
    d->writeBackIfDirty();
    std::array<std::optional<std::vector<uint8_t>>, 2> loaded;
    if (!LoadDeviceFiles(dir, d->devs[0].storedSize(), &loaded, &why))
        return fail(why);

    KeptBusFile keptBus;
    bool freshBus = true;
    if (!same && !keptBus.open(dir, &freshBus, &why))
        return fail(why);

    const QString previous = d->storage;
    d->storage = dir;
    for (int i = 0; i < 2; ++i) {
        Eeprom& e = d->devs[i];
        if (loaded[i]) {
            e.setContents(*loaded[i]);
            e.dirty_ = false;
        } else {
            e.setContents(Blank());
            if (i == 0)
                e.memory() = SeedImage();
            e.dirty_ = true; // create the file now
        }
    }
    if (!d->writeBackIfDirty(&why)) {
        d->storage = previous;
        return fail(why);
    }
    if (!same) {
        d->lock.swap(lock); // the folder before is let go with `lock`
        d->keptBus.swap(keptBus);
        d->takeUpKeptBus(freshBus);
        // A write cycle the kept state was in has stored its page.
        d->writeBackIfDirty();
    }
    return true;
}

bool SimSet::flush(QString* error) {
    d->completeWrites();
    return d->writeBackIfDirty(error);
}

bool SimSet::detachStorage(QString* error) {
    d->finishWrites();
    const bool ok = d->writeBackIfDirty(error);
    d->keepBus();
    d->keptBus.close();
    d->storage.clear();
    d->lock.release();
    return ok;
}

QString SimSet::storageDir() const {
    return d->storage;
}

} // namespace portio::sim
