#include "link/bitbangmaster.h"

#include "link/i2cbus.h"
#include "link/link.h"
#include "portio/portio.h"

namespace {

uint8_t WriteAddressByte(uint8_t address) {
    return static_cast<uint8_t>(address << 1);
}

} // namespace

std::chrono::nanoseconds BitBangMaster::now() const {
    return portio::Now();
}

void BitBangMaster::start() {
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
}

void BitBangMaster::masterAck() {
    lines_.setSda(0);
    lines_.setScl(1);
    lines_.setScl(0);
    lines_.setSda(1);
}

bool BitBangMaster::readAck() {
    lines_.setSda(1);
    lines_.setScl(1);
    const uint8_t status = lines_.readStatus();
    lines_.setScl(0);
    return AckLevel(lines_.lines(), status) == 1;
}

void BitBangMaster::sendByte(uint8_t value) {
    for (int mask = 128; mask >= 1; mask /= 2) {
        lines_.setSda(value & mask);
        lines_.setScl(1);
        lines_.setScl(0);
    }
}

uint8_t BitBangMaster::receiveByte() {
    int value = 0;
    int weight = 128;
    for (int i = 0; i < 8; ++i) {
        lines_.setScl(1);
        if (RawSdaBit(lines_.lines(), lines_.readStatus()))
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
        if (late)
            return false;
    }
}

bool BitBangMaster::acknowledged(uint8_t control) {
    sendByte(control);
    bool noAck = readAck();
    for (int i = 0; i < 4 && noAck; ++i)
        noAck = readAck();
    stop();
    return !noAck;
}

// Every line is heard through the wiring code (pin 11's inversion, the input polarities), so a
// code that does not describe the adapter shows as a line that does not follow.
BusProbe BitBangMaster::check(uint8_t address) {
    if (!lines_.clockProblem().isEmpty())
        return BusProbe::NoClock;
    const LineDriver::Transfer transfer(lines_);
    const PortLines& lines = lines_.lines();
    {
        // Until the lines are seen to follow, the wiring code is not known to be right.
        const LineDriver::UntrustedWiring guessing(lines_);
        // A line an earlier command left driven (perhaps under another wiring code) is let go
        // first.
        lines_.release();
        const uint8_t idle = lines_.readStatus();
        if (SclLevel(lines, idle) == 0 || AckLevel(lines, idle) == 0)
            return BusProbe::Busy;

        lines_.setSda(0);
        const uint8_t driven = lines_.readStatus();
        lines_.setSda(1);
        const uint8_t released = lines_.readStatus();
        if (AckLevel(lines, driven) != 0 || AckLevel(lines, released) != 1)
            return BusProbe::NoInterface;
    }

    start();
    // SCL must follow as well: low once the start condition has pulled it down.
    if (SclLevel(lines, lines_.readStatus()) != 0) {
        stop();
        return BusProbe::NoInterface;
    }
    if (!acknowledged(WriteAddressByte(address)))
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
    const auto noAck = [&](int message, int byte) {
        stop();
        return I2cResult{I2cStatus::NoAck, 0, message, byte};
    };
    for (size_t m = 0; m < messages.size(); ++m) {
        const I2cMessage& msg = messages[m];
        const bool last = m + 1 == messages.size();
        start(); // a repeated start from the second message on
        sendByte(static_cast<uint8_t>(WriteAddressByte(msg.address) | (msg.read ? 1 : 0)));
        if (!waitForAck())
            return noAck(int(m), -1);
        if (!msg.read) {
            for (size_t k = 0; k < msg.out.size(); ++k) {
                sendByte(msg.out[k]);
                if (!waitForAck())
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
        }
    }
    return {};
}

I2cResult BitBangMaster::poll(uint8_t address) {
    if (!lines_.clockProblem().isEmpty())
        return {I2cStatus::NoClock};
    const LineDriver::Transfer transfer(lines_);
    start();
    sendByte(WriteAddressByte(address));
    if (readAck())
        return {I2cStatus::NoAck, 0, 0, -1};
    return {};
}

void BitBangMaster::endPolls() {
    const LineDriver::Transfer transfer(lines_);
    stop();
}

I2cResult BitBangMaster::answers(uint8_t address) {
    if (!lines_.clockProblem().isEmpty())
        return {I2cStatus::NoClock};
    const LineDriver::Transfer transfer(lines_);
    start();
    sendByte(WriteAddressByte(address));
    const bool acked = waitForAck();
    stop();
    return acked ? I2cResult{} : I2cResult{I2cStatus::NoAck, 0, 0, -1};
}
