#include "link/eepdriver.h"

#include "link/i2cbus.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

namespace {

uint8_t DeviceAddress(const LinkState& link) {
    return static_cast<uint8_t>(i2c::WriteControlByte(link.target) >> 1);
}

// The two address bytes, high byte first.
std::array<uint8_t, 2> AddressBytes(uint16_t address) {
    const auto low = static_cast<uint8_t>(address & 0xFF);
    const auto high = static_cast<uint8_t>(((address - low) / 256) & 0xFF);
    return {high, low};
}

LinkResult Failure(const I2cResult& r, LinkOp operation, int address) {
    LinkResult result;
    result.operation = operation;
    result.address = address;
    switch (r.status) {
    case I2cStatus::Ok:
    case I2cStatus::NoAck:
        result.error = LinkError::NoAcknowledge;
        result.sysError = r.sysError;
        break;
    case I2cStatus::Contended:
        result.error = LinkError::Contended;
        result.address = address + std::max(0, r.byte);
        break;
    case I2cStatus::Timeout:
        result.error = LinkError::Timeout;
        break;
    case I2cStatus::BusError:
        result.error = LinkError::BusError;
        result.sysError = r.sysError;
        break;
    case I2cStatus::NoClock:
        result.error = LinkError::NoClock;
        break;
    case I2cStatus::ClockHeld:
        result.error = LinkError::ClockHeld;
        break;
    case I2cStatus::BusTaken:
        result.error = LinkError::BusTaken;
        break;
    }
    return result;
}

// How i2c-dev and adapters with a message limit refuse a size. Some drivers say EIO (a
// common CH341 driver refuses anything over 26 bytes so); a real EIO fails again at a
// single byte, so halving costs a few tries and hides nothing.
bool SizeRefused(const I2cResult& r) {
    return r.status == I2cStatus::BusError && (r.sysError == EOPNOTSUPP || r.sysError == EINVAL ||
                                               r.sysError == EMSGSIZE || r.sysError == EIO);
}

// Polls until the device answers after its write cycle, bounded by i2c::kAckBound; `first` is
// the outcome of the poll made with the write. The bound is looked at before each poll, so
// one more poll is made after it passed: a pause of this program is never taken for a silent
// device.
I2cResult AwaitWriteCycle(I2cMaster& master, uint8_t device, I2cResult first) {
    const auto deadline = master.now() + i2c::kAckBound;
    for (I2cResult r = first;;) {
        if (r.ok())
            return r;
        if (r.status != I2cStatus::NoAck) {
            master.endPolls();
            return r;
        }
        master.pauseBetweenPolls();
        const bool late = master.now() >= deadline;
        r = master.poll(device);
        if (!r.ok() && late) {
            master.endPolls();
            return r;
        }
    }
}

} // namespace

BusProbe EepDriver::probe() {
    I2cMaster& master = masterFor_();
    const BusProbe result = master.check(DeviceAddress(link_));
    cleared_ = master.clearedBus();
    return result;
}

LinkResult EepDriver::read(uint16_t address, std::span<uint8_t> out, const ReadProgress& progress) {
    if (out.empty()) // nothing to read: leave the bus alone rather than open a transfer
        return {};
    I2cMaster& master = masterFor_();
    const uint8_t device = DeviceAddress(link_);
    // The bytes reach out only once the device has vouched for them (below).
    std::vector<uint8_t> bytes(out.size());
    size_t done = 0;
    size_t chunk = std::min(master.maxRead(), out.size());
    while (done < out.size()) {
        const auto at = static_cast<uint16_t>(address + done);
        const size_t n = std::min(chunk, out.size() - done);
        const std::array<uint8_t, 2> where = AddressBytes(at);
        const std::array<I2cMessage, 2> messages{
            I2cMessage::write(device, where),
            I2cMessage::readInto(device, std::span(bytes).subspan(done, n))};
        // The bytes of the chunk that came in: a failure names the address it reached, not
        // the chunk's start (a USB programmer reads the whole device as one chunk).
        size_t received = 0;
        const ByteProgress inChunk = [&](size_t k) {
            received = k;
            if (progress)
                progress(static_cast<int>(done + k));
        };
        const I2cResult r = master.transfer(messages, inChunk);
        if (!r.ok() && SizeRefused(r) && chunk > 1) {
            chunk /= 2;
            continue;
        }
        if (!r.ok())
            return Failure(r, LinkOp::Read,
                           r.status == I2cStatus::Contended ? at
                                                            : at + int(std::min(received, n - 1)));
        done += n;
        if (progress && done < out.size())
            progress(static_cast<int>(done));
    }
    // A device that fell silent part-way leaves SDA released, and its bytes read as FF like any
    // other: addressed once more, it must still acknowledge.
    if (const I2cResult r = master.answers(device); !r.ok())
        return Failure(r, LinkOp::Read, address);
    std::copy(bytes.begin(), bytes.end(), out.begin());
    return {};
}

LinkResult EepDriver::writeByte(const WriteGrant& grant, uint16_t address,
                                uint8_t value) {
    return writePage(grant, address, std::span<const uint8_t>(&value, 1));
}

LinkResult EepDriver::writePage(const WriteGrant&, uint16_t address,
                                std::span<const uint8_t> data) {
    if (!FitsInPage(address, data.size()))
        return {LinkError::BusError, LinkOp::Write, address, EINVAL};
    I2cMaster& master = masterFor_();
    const uint8_t device = DeviceAddress(link_);
    size_t piece = data.size();
    size_t done = 0;
    while (done < data.size()) {
        const auto at = static_cast<uint16_t>(address + done);
        const size_t n = std::min(piece, data.size() - done);
        std::array<uint8_t, 2 + kEepPageSize> buffer{};
        const std::array<uint8_t, 2> where = AddressBytes(at);
        std::copy(where.begin(), where.end(), buffer.begin());
        std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(done), n, buffer.begin() + 2);
        const I2cMessage message = I2cMessage::write(device, std::span(buffer).first(2 + n));
        I2cResult polled;
        const I2cResult r = master.writeThenPoll(message, &polled);
        if (!r.ok() && SizeRefused(r) && n > 1) {
            piece = (n + 1) / 2;
            continue;
        }
        if (!r.ok())
            return Failure(r, LinkOp::Write, at + std::max(0, r.byte - 2));
        // The device ignores its address until the write cycle is over.
        if (const I2cResult cycle = AwaitWriteCycle(master, device, polled); !cycle.ok())
            return Failure(cycle, LinkOp::Write, at);
        done += n;
    }
    return {};
}

QString ErrnoText(int err) {
    static const std::pair<int, const char*> names[] = {
        {ENXIO, "ENXIO"}, {EREMOTEIO, "EREMOTEIO"}, {ETIMEDOUT, "ETIMEDOUT"},
        {EIO, "EIO"},     {EBUSY, "EBUSY"},         {EAGAIN, "EAGAIN"}};
    const QString text = QString::fromLocal8Bit(std::strerror(err));
    for (const auto& [number, name] : names)
        if (number == err)
            return QLatin1String(name) + QStringLiteral(", ") + text;
    return text;
}
