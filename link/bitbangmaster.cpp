#include "link/bitbangmaster.h"

#include "link/i2cbus.h"
#include "link/portwiring.h"
#include "portio/portio.h"

#include <algorithm>

namespace {

uint8_t WriteAddressByte(uint8_t address) {
    return static_cast<uint8_t>(address << 1);
}

} // namespace

std::chrono::nanoseconds BitBangMaster::now() const {
    return portio::Now();
}

void BitBangMaster::start() {
    released_ = false;
    lines_.setScl(1);
    lines_.setSda(1);
    lines_.setSda(0);
    lines_.setScl(0);
    lines_.setSda(1);
}

void BitBangMaster::stop() {
    lines_.setSda(0);
    lines_.setScl(1);
    lines_.setSda(1);
    stoppedAt_ = now();
    released_ = true;
}

bool BitBangMaster::busFreeForStart() {
    if (!released_ || lines_.wiringGuessed())
        return true;
    return waitUntilIdle();
}

void BitBangMaster::masterAck() {
    lines_.setSda(0);
    lines_.setScl(1);
    lines_.setScl(0);
    lines_.setSda(1);
}

bool BitBangMaster::readAck() {
    lines_.setSda(1);
    const uint8_t status = lines_.raiseScl(true);
    lines_.setScl(0);
    return AckLevel(lines_.lines(), status) == 1;
}

bool BitBangMaster::sendByte(uint8_t value) {
    for (int mask = 128; mask >= 1; mask /= 2) {
        const bool one = (value & mask) != 0;
        lines_.setSda(one);
        const uint8_t status = lines_.raiseScl();
        if (one && lines_.readBack() && AckLevel(lines_.lines(), status) == 0) {
            lost_ = true;
            return false;
        }
        lines_.setScl(0);
    }
    return true;
}

bool BitBangMaster::waitUntilIdle() {
    lines_.release();
    const portio::I2cTiming& t = lines_.timing();
    const Nanos quiet = t.period + t.busFree + t.rise;
    const Nanos deadline = now() + i2c::kAckBound;
    Nanos idleSince = now();
    sclNeverHigh_ = true;
    for (;;) {
        const bool late = now() >= deadline;
        const uint8_t seen = lines_.readStatus();
        const bool sclHigh = SclLevel(lines_.lines(), seen) != 0;
        sclNeverHigh_ = sclNeverHigh_ && !sclHigh;
        if (!sclHigh || AckLevel(lines_.lines(), seen) == 0)
            idleSince = now();
        else if (now() - idleSince >= quiet)
            return true;
        if (late)
            return false;
    }
}

I2cResult BitBangMaster::notIdle() const {
    return {sclNeverHigh_ ? I2cStatus::ClockHeld : I2cStatus::BusTaken};
}

uint8_t BitBangMaster::receiveByte() {
    int value = 0;
    int weight = 128;
    for (int i = 0; i < 8; ++i) {
        if (RawSdaBit(lines_.lines(), lines_.raiseScl(true)))
            value += weight;
        lines_.setScl(0);
        weight /= 2;
    }
    lines_.setSda(1);
    return CorrectReceivedByte(lines_.lines(), static_cast<uint8_t>(value));
}

bool BitBangMaster::waitForAck() {
    const auto deadline = now() + i2c::kAckBound;
    for (;;) {
        // The bound is looked at before the clock, so one more is given after it passed: a
        // pause of this program between two clocks is never taken for a silent device.
        const bool late = now() >= deadline;
        if (!readAck())
            return true;
        if (late || lines_.sclHeld())
            return false;
    }
}

bool BitBangMaster::acknowledged(uint8_t control) {
    if (!sendByte(control))
        return false;
    bool noAck = readAck();
    for (int i = 0; i < 4 && noAck; ++i)
        noAck = readAck();
    stop();
    return !noAck;
}

// Every line is heard through the wiring code (pin 11's inversion, the input polarities), so a
// code that does not describe the adapter shows as a line that does not follow.
BusProbe BitBangMaster::clearBus() {
    const PortLines& lines = lines_.lines();
    for (int pulse = 0; pulse < 9; ++pulse) {
        lines_.setScl(0);
        lines_.setScl(1);
        const uint8_t status = lines_.readStatus();
        if (SclLevel(lines, status) == 0)
            return BusProbe::SclHeld;
        if (AckLevel(lines, status) != 0) {
            // A start makes a device in a write drop the bytes it took; the stop ends it all.
            lines_.setSda(0);
            lines_.setScl(0);
            lines_.setScl(1);
            lines_.setSda(1);
            return BusProbe::Ready;
        }
    }
    return BusProbe::SdaHeld;
}

BusProbe BitBangMaster::check(uint8_t address) {
    cleared_ = false;
    lines_.clearSclHeld();
    if (!lines_.clockProblem().isEmpty())
        return BusProbe::NoClock;
    const LineDriver::Transfer transfer(lines_);
    const PortLines& lines = lines_.lines();
    // A wiring search tries codes that do not describe the adapter: their "SCL" may be any pin,
    // so no bus is cleared under them.
    const bool searching = lines_.wiringGuessed();
    {
        // Until the lines are seen to follow, the wiring code is not known to be right.
        const LineDriver::UntrustedWiring guessing(lines_);
        // A line an earlier command left driven (perhaps under another wiring code) is let go
        // first.
        lines_.release();
        const uint8_t idle = lines_.readStatus();
        if (SclLevel(lines, idle) == 0)
            return BusProbe::SclHeld;
        if (AckLevel(lines, idle) == 0) {
            if (searching)
                return BusProbe::Busy;
            // A device left in a transfer (a program killed, a cable pulled) holds SDA; with
            // the clock free it lets go within nine clock pulses.
            if (const BusProbe cleared = clearBus(); cleared != BusProbe::Ready)
                return cleared;
            cleared_ = true;
        }
        // Another master's transfer shows as a line low within one clock period.
        const auto watchedUntil = now() + lines_.timing().period + lines_.timing().rise;
        do {
            const uint8_t seen = lines_.readStatus();
            if (SclLevel(lines, seen) == 0 || AckLevel(lines, seen) == 0)
                return BusProbe::Busy;
        } while (now() < watchedUntil);

        lines_.setSda(0);
        const uint8_t driven = lines_.readStatus();
        lines_.setSda(1);
        const uint8_t released = lines_.readStatus();
        if (AckLevel(lines, driven) != 0 || AckLevel(lines, released) != 1) {
            // SDA that follows the adapter down but not up again may be another master that
            // began just now: its clock shows on SCL within a clock period.
            if (AckLevel(lines, driven) == 0) {
                const auto until = now() + lines_.timing().period + lines_.timing().rise;
                do {
                    if (SclLevel(lines, lines_.readStatus()) == 0)
                        return BusProbe::Busy;
                } while (now() < until);
            }
            return BusProbe::NoInterface;
        }
    }

    start();
    // SCL must follow as well: low once the start condition has pulled it down.
    if (SclLevel(lines, lines_.readStatus()) != 0) {
        stop();
        return BusProbe::NoInterface;
    }
    lost_ = false;
    const bool answered = acknowledged(WriteAddressByte(address));
    if (lines_.sclHeld()) {
        lines_.release();
        return BusProbe::SclHeld;
    }
    if (lost_) { // another master started at the same moment
        lines_.release();
        return BusProbe::Busy;
    }
    if (!answered)
        return BusProbe::NoAnswer;
    // An acknowledge of an address no device may answer cannot be the device: the input hears
    // something other than SDA in the acknowledge clock.
    start();
    if (acknowledged(i2c::kNobodyControlByte))
        return BusProbe::NoInterface;
    return BusProbe::Ready;
}

I2cResult BitBangMaster::transfer(std::span<const I2cMessage> messages,
                                  const ByteProgress& progress) {
    if (messages.empty())
        return {};
    if (!lines_.clockProblem().isEmpty())
        return {I2cStatus::NoClock};
    const LineDriver::Transfer transfer(lines_);
    // Another master that wins the bus leaves the bytes sent so far unfinished: the transfer
    // is made again from its start, a bounded number of times.
    constexpr int kTries = 3;
    for (int attempt = 1;; ++attempt) {
        const I2cResult r = transferOnce(messages, progress);
        if (!lost_)
            return r;
        if (attempt == kTries) {
            lines_.release();
            return {I2cStatus::BusTaken};
        }
        if (!waitUntilIdle())
            return notIdle();
    }
}

I2cResult BitBangMaster::transferOnce(std::span<const I2cMessage> messages,
                                      const ByteProgress& progress) {
    lines_.clearSclHeld();
    lost_ = false;
    if (!busFreeForStart())
        return notIdle();
    const auto noAck = [&](int message, int byte) {
        if (lines_.sclHeld())
            return clockHeld();
        if (lost_)
            return I2cResult{I2cStatus::BusTaken};
        stop();
        return I2cResult{I2cStatus::NoAck, 0, message, byte};
    };
    for (size_t m = 0; m < messages.size(); ++m) {
        const I2cMessage& msg = messages[m];
        const bool last = m + 1 == messages.size();
        start(); // a repeated start from the second message on
        if (!sendByte(static_cast<uint8_t>(WriteAddressByte(msg.address) | (msg.read ? 1 : 0))) ||
            !waitForAck())
            return noAck(int(m), -1);
        if (!msg.read) {
            for (size_t k = 0; k < msg.out.size(); ++k) {
                if (!sendByte(msg.out[k]) || !waitForAck())
                    return noAck(int(m), int(k));
            }
            if (last)
                stop();
            continue;
        }
        const size_t count = msg.in.size();
        for (size_t k = 0; k < count; ++k) {
            msg.in[k] = receiveByte();
            if (k + 1 < count) {
                masterAck();
                if (progress)
                    progress(k + 1);
            } else if (last) {
                stop(); // the stop follows the last byte's eighth bit directly
            } else {
                readAck(); // one clock with SDA released: the not-acknowledge
            }
            if (lines_.sclHeld())
                return clockHeld();
        }
    }
    if (lines_.sclHeld())
        return clockHeld();
    return {};
}

I2cResult BitBangMaster::clockHeld() {
    lines_.release();
    return {I2cStatus::ClockHeld};
}

I2cResult BitBangMaster::poll(uint8_t address) {
    if (!lines_.clockProblem().isEmpty())
        return {I2cStatus::NoClock};
    const LineDriver::Transfer transfer(lines_);
    lines_.clearSclHeld();
    lost_ = false;
    if (!busFreeForStart())
        return notIdle();
    start();
    const bool silent = !sendByte(WriteAddressByte(address)) || readAck();
    if (lines_.sclHeld())
        return clockHeld();
    if (lost_) { // not answered to this master: polled again once the other one is done
        lost_ = false;
        if (!waitUntilIdle())
            return notIdle();
        return {I2cStatus::NoAck, 0, 0, -1};
    }
    if (silent) {
        lastNoAnswer_ = now();
        return {I2cStatus::NoAck, 0, 0, -1};
    }
    // Answered: the cycle since the write's stop ran at least until the last silent poll.
    if (lastNoAnswer_ > stoppedAt_)
        busyAtLeast_ = lastNoAnswer_ - stoppedAt_;
    lastNoAnswer_ = kNotYet;
    return {};
}

void BitBangMaster::endPolls() {
    const LineDriver::Transfer transfer(lines_);
    stop();
}

void BitBangMaster::pauseBetweenPolls() {
    const Nanos t = now();
    const portio::I2cTiming& timing = lines_.timing();
    // A poll is ten clocks; as long again between two keeps the port idle half the time.
    Nanos until = t + 10 * timing.period;
    if (lastNoAnswer_ > stoppedAt_)
        until = std::max(until, stoppedAt_ + busyAtLeast_ * 7 / 8);
    portio::CurrentBackend().waitUntil(until);
}

I2cResult BitBangMaster::answers(uint8_t address) {
    if (!lines_.clockProblem().isEmpty())
        return {I2cStatus::NoClock};
    const LineDriver::Transfer transfer(lines_);
    constexpr int kTries = 3;
    for (int attempt = 1;; ++attempt) {
        lines_.clearSclHeld();
        lost_ = false;
        if (!busFreeForStart())
            return notIdle();
        start();
        const bool acked = sendByte(WriteAddressByte(address)) && waitForAck();
        if (lines_.sclHeld())
            return clockHeld();
        if (lost_) {
            if (attempt == kTries) {
                lines_.release();
                return {I2cStatus::BusTaken};
            }
            if (!waitUntilIdle())
                return notIdle();
            continue;
        }
        stop();
        return acked ? I2cResult{} : I2cResult{I2cStatus::NoAck, 0, 0, -1};
    }
}
