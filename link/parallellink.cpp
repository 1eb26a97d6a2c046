// The EEPROM operations over the parallel-port adapter: I2C driven bit by bit through the
// line driver (link.h) and the bus primitives (i2cbus.h).
#include "link/eeplink.h"

#include "link/i2cbus.h"
#include "link/i2cdevlink.h"
#include "link/link.h"
#include "portio/portio.h"

#include <algorithm>
#include <cerrno>
#include <vector>

namespace {

LinkResult Failed(LinkOp operation, uint16_t address) {
    return {LinkError::NoAcknowledge, operation, address};
}

class ParallelPortLink final : public EepLink {
public:
    BusProbe probe(const LinkState& link) override;
    LinkResult read(const LinkState& link, uint16_t address, std::span<uint8_t> out,
                    const ReadProgress& progress) override;
    LinkResult writeByte(const LinkState& link, uint16_t address, uint8_t value) override;
    LinkResult writePage(const LinkState& link, uint16_t address,
                         std::span<const uint8_t> data) override;
};

// After a start: the control byte, an acknowledge clock and up to four more, stop. True when
// an acknowledge was heard.
bool Acknowledged(const LinkState& link, uint8_t control) {
    i2c::SendByte(link, control);
    bool noAck = i2c::ReadAck(link);
    for (int i = 0; i < 4 && noAck; ++i)
        noAck = i2c::ReadAck(link);
    i2c::Stop(link);
    return !noAck;
}

// Every line is heard through the wiring code (pin 11's inversion, the input polarities), so a
// code that does not describe the adapter shows as a line that does not follow.
BusProbe ParallelPortLink::probe(const LinkState& link) {
    const PortLines& lines = link.portLines;
    // A line an earlier command left driven (perhaps under another wiring code) is let go first.
    ReleaseBus(link);
    const uint8_t idle = ReadStatus(link);
    if (SclLevel(lines, idle) == 0 || AckLevel(lines, idle) == 0)
        return BusProbe::Busy;

    SetSda(link, 0);
    const uint8_t driven = ReadStatus(link);
    SetSda(link, 1);
    const uint8_t released = ReadStatus(link);
    if (AckLevel(lines, driven) != 0 || AckLevel(lines, released) != 1)
        return BusProbe::NoInterface;

    i2c::Start(link);
    // SCL must follow as well: low once the start condition has pulled it down.
    if (SclLevel(lines, ReadStatus(link)) != 0) {
        i2c::Stop(link);
        return BusProbe::NoInterface;
    }
    if (!Acknowledged(link, i2c::WriteControlByte(link.target)))
        return BusProbe::NoAnswer;
    // An acknowledge of an address no device may answer cannot be the device: the input hears
    // something other than SDA in the acknowledge clock.
    i2c::Start(link);
    if (Acknowledged(link, i2c::kNobodyControlByte))
        return BusProbe::NoInterface;
    return BusProbe::Ready;
}

LinkResult ParallelPortLink::read(const LinkState& link, uint16_t address, std::span<uint8_t> out,
                                  const ReadProgress& progress) {
    if (out.empty()) // nothing to read: leave the bus alone rather than open a transfer
        return {};
    const auto low = static_cast<uint8_t>(address & 0xFF);
    const auto high = static_cast<uint8_t>(((address - low) / 256) & 0xFF);
    const uint8_t control = i2c::ReadControlByte(link.target);
    const auto writeControl = static_cast<uint8_t>(control & 0xFE);

    i2c::Start(link);
    bool acked = true;
    for (uint8_t b : {writeControl, high, low}) {
        i2c::SendByte(link, b);
        if (!(acked = i2c::WaitForAck(link)))
            break;
    }
    if (acked) {
        i2c::Start(link);
        i2c::SendByte(link, control);
        acked = i2c::WaitForAck(link);
    }
    if (!acked) {
        i2c::Stop(link);
        return Failed(LinkOp::Read, address);
    }

    // The bytes reach out only once the device has vouched for them (below).
    std::vector<uint8_t> bytes(out.size());
    const size_t count = bytes.size();
    for (size_t k = 0; k < count; ++k) {
        bytes[k] = i2c::ReceiveByte(link);
        if (k + 1 == count) {
            i2c::Stop(link);
        } else {
            i2c::MasterAck(link);
            if (progress)
                progress(static_cast<int>(k + 1));
        }
    }

    // A device that fell silent part-way leaves SDA released, and its bytes read as FF like any
    // other: addressed once more, it must still acknowledge.
    i2c::Start(link);
    i2c::SendByte(link, writeControl);
    acked = i2c::WaitForAck(link);
    i2c::Stop(link);
    if (!acked)
        return Failed(LinkOp::Read, address);
    std::copy(bytes.begin(), bytes.end(), out.begin());
    return {};
}

LinkResult ParallelPortLink::writeByte(const LinkState& link, uint16_t address, uint8_t value) {
    return writePage(link, address, std::span<const uint8_t>(&value, 1));
}

LinkResult ParallelPortLink::writePage(const LinkState& link, uint16_t address,
                                       std::span<const uint8_t> data) {
    if (!FitsInPage(address, data.size()))
        return {LinkError::BusError, LinkOp::Write, address, EINVAL};
    const auto low = static_cast<uint8_t>(address & 0xFF);
    const auto high = static_cast<uint8_t>(((address - low) / 256) & 0xFF);
    const uint8_t control = i2c::WriteControlByte(link.target);

    i2c::Start(link);
    for (uint8_t b : {control, high, low}) {
        i2c::SendByte(link, b);
        if (!i2c::WaitForAck(link)) {
            i2c::Stop(link);
            return Failed(LinkOp::Write, address);
        }
    }
    for (size_t k = 0; k < data.size(); ++k) {
        i2c::SendByte(link, data[k]);
        if (!i2c::WaitForAck(link)) {
            i2c::Stop(link);
            return Failed(LinkOp::Write, static_cast<uint16_t>(address + k));
        }
    }
    i2c::Stop(link); // starts the device's internal write cycle

    // The device ignores its address until the write cycle is over.
    const auto deadline = portio::Now() + i2c::kAckBound;
    for (;;) {
        i2c::Start(link);
        i2c::SendByte(link, control);
        if (!i2c::ReadAck(link))
            return {};
        if (portio::Now() >= deadline) {
            i2c::Stop(link);
            return Failed(LinkOp::Write, address);
        }
    }
}

} // namespace

EepLink& LinkFor(const LinkState& link) {
    static ParallelPortLink parallelPort;
    if (EepLink* bus = i2cdev::LinkForBus(link.i2cBus))
        return *bus;
    return parallelPort;
}
