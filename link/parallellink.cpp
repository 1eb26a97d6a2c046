// The EEPROM operations over the parallel-port adapter: I2C driven bit by bit through the
// line driver (link.h) and the bus primitives (i2cbus.h).
#include "link/eeplink.h"

#include "link/i2cbus.h"
#include "link/i2cdevlink.h"
#include "link/link.h"
#include "portio/portio.h"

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
                         std::span<const uint8_t> data) override {
        // Byte by byte until the adapter's own page write is in place.
        for (size_t k = 0; k < data.size(); ++k)
            if (LinkResult r = writeByte(link, static_cast<uint16_t>(address + k), data[k]);
                !r.ok())
                return r;
        return {};
    }
};

BusProbe ParallelPortLink::probe(const LinkState& link) {
    const PortLines& lines = link.portLines;
    const uint8_t idle = ReadStatus(link);
    if (!RawSclBit(lines, idle) || !RawSdaBit(lines, idle))
        return BusProbe::Busy;

    SetSda(link, 0);
    const uint8_t driven = ReadStatus(link);
    SetSda(link, 1);
    if (RawSdaBit(lines, driven))
        return BusProbe::NoInterface;

    i2c::Start(link);
    i2c::SendByte(link, i2c::WriteControlByte(link.target));
    bool noAck = i2c::ReadAck(link);
    for (int i = 0; i < 4 && noAck; ++i)
        noAck = i2c::ReadAck(link);
    i2c::Stop(link);
    return noAck ? BusProbe::NoAnswer : BusProbe::Ready;
}

LinkResult ParallelPortLink::read(const LinkState& link, uint16_t address, std::span<uint8_t> out,
                                  const ReadProgress& progress) {
    if (out.empty()) // nothing to read: leave the bus alone rather than open a transfer
        return {};
    const auto low = static_cast<uint8_t>(address & 0xFF);
    const auto high = static_cast<uint8_t>(((address - low) / 256) & 0xFF);
    const uint8_t control = i2c::ReadControlByte(link.target);

    i2c::Start(link);
    bool acked = true;
    for (uint8_t b : {static_cast<uint8_t>(control & 0xFE), high, low}) {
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

    const size_t count = out.size();
    for (size_t k = 0; k < count; ++k) {
        out[k] = i2c::ReceiveByte(link);
        if (k + 1 == count) {
            i2c::Stop(link);
        } else {
            i2c::MasterAck(link);
            if (progress)
                progress(static_cast<int>(k + 1));
        }
    }
    return {};
}

LinkResult ParallelPortLink::writeByte(const LinkState& link, uint16_t address, uint8_t value) {
    const auto low = static_cast<uint8_t>(address & 0xFF);
    const auto high = static_cast<uint8_t>(((address - low) / 256) & 0xFF);
    const uint8_t control = i2c::WriteControlByte(link.target);

    i2c::Start(link);
    for (uint8_t b : {control, high, low, value}) {
        i2c::SendByte(link, b);
        if (!i2c::WaitForAck(link)) {
            i2c::Stop(link);
            return Failed(LinkOp::Write, address);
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
