#include "link/linedriver.h"

#include "link/i2cbus.h"
#include "link/portwiring.h"
#include "portio/portio.h"

#include <algorithm>

namespace {

// Only a parallel port's data register is ever written, its status register read (the port
// layer refuses every other address as well).
uint8_t ReadAt(int64_t port) {
    if (port < 0 || port > 0xFFFF)
        return 0xFF;
    return portio::ReadPort(static_cast<uint16_t>(port));
}

// The longest least duration of any phase: a change that waits this long after the previous
// one keeps every limit, whatever the two changes are on the bus.
std::chrono::nanoseconds LongestPhase(const portio::I2cTiming& t) {
    return std::max({t.low, t.high, t.setupStart, t.holdStart, t.setupData, t.holdData, t.setupStop,
                     t.busFree, t.outputValid});
}

} // namespace

void LineDriver::configure(const LinkState& link) {
    const int64_t port = link.bus.isParallelPort() ? i2c::PortNumber(link) : -1;
    if (kept_ && port != port_)
        register_ = ReadAt(port);
    port_ = port;
    lines_ = link.portLines;
    speed_ = link.speed;
}

void LineDriver::overrideTiming(std::optional<portio::I2cTiming> timing) {
    override_ = timing;
}

const portio::I2cTiming& LineDriver::timing() const {
    return override_ ? *override_ : portio::TimingFor(speed_);
}

QString LineDriver::clockProblem() const {
    return portio::CurrentBackend().clockProblem();
}

void LineDriver::resetTimesOnNewBackend() {
    const uint64_t generation = portio::BackendGeneration();
    if (generation == backendGeneration_)
        return;
    // Another backend has another clock: what was measured on the old one means nothing. A
    // driver new to a backend does not know what the last one did on the bus (a command
    // before this one may have ended with a stop just now): every line counts as changed
    // now, a stop included, so the first phases keep their limits whatever came before.
    backendGeneration_ = generation;
    const Nanos now = portio::CurrentBackend().now();
    sclRose_ = sclReleased_ = sclFell_ = sdaChanged_ = stopAt_ = anyChanged_ = now;
    startAt_ = kLongAgo;
    sclHigh_ = sdaHigh_ = true;
    sdaRose_ = true;
}

void LineDriver::waitFor(Nanos earliest) {
    portio::Backend& backend = portio::CurrentBackend();
    if (backend.now() < earliest)
        backend.waitUntil(earliest);
}

LineDriver::Nanos LineDriver::rise() const {
    return ignoreRise_ ? Nanos(0) : timing().rise;
}

int LineDriver::drive(Line line, int level, bool sample) {
    resetTimesOnNewBackend();
    if (port_ < 0)
        return -1;
    const bool scl = line == Line::Scl;
    const bool high = level != 0;
    // With the clock held by someone else nothing more is clocked: lines are only let go.
    if (sclHeld_ && kept_ && !high)
        return -1;
    const uint16_t mask = scl ? lines_.SclOutMask : lines_.SdaOutMask;
    const bool inverted = scl ? lines_.SclOutInverted : lines_.SdaOutInverted;
    const uint8_t data = kept_ ? register_ : ReadAt(port_);
    const auto m = static_cast<uint8_t>(mask & 0xFF);
    const bool pinHigh = high != inverted;
    const auto value = pinHigh ? static_cast<uint8_t>(data | m) : static_cast<uint8_t>(data & ~m);
    bool& current = scl ? sclHigh_ : sdaHigh_;
    if (value == data) {
        // The pin is at this level already: no edge, so no phase to keep. Within a transfer
        // nothing is written; outside one the register is written back as read.
        current = high;
        if (!kept_)
            portio::WritePort(static_cast<uint16_t>(port_), value);
        return -1;
    }

    const portio::I2cTiming& t = timing();
    // A phase that begins with SDA's release begins once SDA can have risen.
    const Nanos sdaSettled = sdaChanged_ + (sdaRose_ ? rise() : Nanos(0));
    Nanos earliest = kLongAgo;
    if (scl && high)
        earliest = std::max({sclFell_ + t.low, sdaSettled + t.setupData, sclReleased_ + t.period});
    else if (scl)
        earliest = std::max({sclRose_ + t.high, startAt_ + t.holdStart, sclFell_ + t.period});
    else if (!sclHigh_)
        earliest = sclFell_ + t.holdData;
    else if (!high) // SDA falls while SCL is high: a start
        earliest = std::max(sclRose_ + t.setupStart, stopAt_ + rise() + t.busFree);
    else // SDA rises while SCL is high: a stop
        earliest = sclRose_ + t.setupStop;
    if (untrusted_)
        earliest = std::max(earliest, anyChanged_ + rise() + LongestPhase(t));
    waitFor(earliest);

    portio::Backend& backend = portio::CurrentBackend();
    const Nanos begun = backend.now();
    portio::WritePort(static_cast<uint16_t>(port_), value);
    const Nanos edge = backend.latestEffect(begun, backend.now());
    if (kept_)
        register_ = value;
    anyChanged_ = edge;
    current = high;
    if (!scl) {
        sdaChanged_ = edge;
        sdaRose_ = high;
        if (sclHigh_)
            (high ? stopAt_ : startAt_) = edge;
        return -1;
    }
    if (!high) {
        sclFell_ = edge;
        return -1;
    }
    sclReleased_ = edge;
    // Under a guessed wiring the input may be another line: the longest rise is allowed for
    // instead (the untrusted wait above adds it to every phase).
    if (untrusted_ || ignoreRise_) {
        sclRose_ = edge + (untrusted_ ? rise() : Nanos(0));
        return -1;
    }
    // SCL counts as high from the read that sees it high. The bound is looked at before each
    // read, so a pause of this program is never taken for a held clock.
    const Nanos deadline = edge + kSclRiseBound;
    if (sample)
        waitFor(sclFell_ + t.outputValid + rise());
    for (;;) {
        const bool late = backend.now() >= deadline;
        const Nanos readBegun = backend.now();
        const uint8_t status = ReadAt(port_ + 1);
        if (SclLevel(lines_, status) != 0) {
            sclRose_ = backend.latestEffect(readBegun, backend.now());
            return status;
        }
        if (late) {
            sclHeld_ = true;
            sclRose_ = backend.now();
            return status;
        }
    }
}

void LineDriver::setScl(int level) {
    drive(Line::Scl, level);
}

void LineDriver::setSda(int level) {
    drive(Line::Sda, level);
}

uint8_t LineDriver::raiseScl(bool sample) {
    const int status = drive(Line::Scl, 1, sample);
    readBack_ = status >= 0 && !sclHeld_;
    if (status >= 0)
        return static_cast<uint8_t>(status);
    return sample ? readStatus() : uint8_t{0xFF};
}

uint8_t LineDriver::readStatus() {
    resetTimesOnNewBackend();
    if (port_ < 0)
        return 0xFF;
    // Under a guessed wiring any change may have been the clock's fall.
    waitFor((untrusted_ ? anyChanged_ : sclFell_) + timing().outputValid + rise());
    return ReadAt(port_ + 1);
}

void LineDriver::release() {
    setScl(1);
    setSda(1);
}

LineDriver::Transfer::Transfer(LineDriver& driver) : driver_(driver) {
    if (driver_.kept_)
        return;
    outermost_ = true;
    driver_.register_ = ReadAt(driver_.port_);
    driver_.kept_ = true;
    driver_.sclHeld_ = false;
}

LineDriver::Transfer::~Transfer() {
    if (outermost_)
        driver_.kept_ = false;
}
