#include "link/eepdriver.h"

#include "link/i2cbus.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// The 7-bit device address that reaches address: the target's, with the address bits above
// the address bytes in the select bits of a chip that takes them there.
uint8_t DeviceAddress(const LinkState& link, uint32_t address = 0) {
    const auto base = static_cast<uint8_t>(i2c::WriteControlByte(link.target) >> 1);
    const ChipInfo& chip = *link.chip;
    if (chip.selectAddressBits == 0)
        return base;
    const unsigned mask = (1u << chip.selectAddressBits) - 1;
    const unsigned block = (address >> (8 * chip.addressBytes)) & mask;
    return static_cast<uint8_t>((base & ~mask) | block);
}

// The bytes the address bytes reach under one control byte: a select-bit block, or at least
// the whole chip (whose counter wraps at its end within a read, as the device's does).
uint32_t BlockSize(const ChipInfo& chip) {
    return 1u << (8 * chip.addressBytes);
}

// The chip's address bytes of an address, high byte first: both of the buffer's, or its last.
struct AddressBytes {
    std::array<uint8_t, 2> bytes{};
    int count = 2;
    AddressBytes(const ChipInfo& chip, uint32_t address) : count(chip.addressBytes) {
        bytes = {static_cast<uint8_t>((address >> 8) & 0xFF), static_cast<uint8_t>(address & 0xFF)};
    }
    std::span<const uint8_t> span() const { return std::span(bytes).last(size_t(count)); }
};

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

// Polls until the device answers after its write cycle, bounded by the chip's i2c::AckBound;
// `first` is the outcome of the poll made with the write. The bound is looked at before each poll,
// so one more poll is made after it passed: a pause of this program is never taken for a silent
// device.
I2cResult AwaitWriteCycle(I2cMaster& master, uint8_t device, I2cResult first,
                          std::chrono::milliseconds bound) {
    const auto deadline = master.now() + bound;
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

// The largest page of the family, the buffer of one page write.
constexpr int kLargestPage = [] {
    int largest = 0;
    for (const ChipInfo& c : kChips)
        largest = std::max(largest, c.pageSize);
    return largest;
}();

} // namespace

BusProbe EepDriver::probe() {
    I2cMaster& master = masterFor_();
    const BusProbe result = master.check(DeviceAddress(link_));
    cleared_ = master.clearedBus();
    return result;
}

LinkResult EepDriver::read(uint32_t address, std::span<uint8_t> out, const ReadProgress& progress) {
    if (out.empty()) // nothing to read: leave the bus alone rather than open a transfer
        return {};
    const ChipInfo& chip = *link_.chip;
    I2cMaster& master = masterFor_();
    const uint32_t blockSize = BlockSize(chip);
    uint8_t device = DeviceAddress(link_, address);
    // The bytes reach out only once the device has vouched for them (below).
    std::vector<uint8_t> bytes(out.size());
    size_t done = 0;
    size_t chunk = std::min(master.maxRead(), out.size());
    while (done < out.size()) {
        const auto at = static_cast<uint32_t>(address + done);
        const size_t n = std::min({chunk, out.size() - done, size_t(blockSize - at % blockSize)});
        device = DeviceAddress(link_, at);
        const AddressBytes where(chip, at);
        const std::array<I2cMessage, 2> messages{
            I2cMessage::write(device, where.span()),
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
            return Failure(
                r, LinkOp::Read,
                int(r.status == I2cStatus::Contended ? at : at + std::min(received, n - 1)));
        done += n;
        if (progress && done < out.size())
            progress(static_cast<int>(done));
    }
    // A device that fell silent part-way leaves SDA released, and its bytes read as FF like any
    // other: addressed once more (at the last block read), it must still acknowledge.
    if (const I2cResult r = master.answers(device); !r.ok())
        return Failure(r, LinkOp::Read, int(address));
    std::copy(bytes.begin(), bytes.end(), out.begin());
    return {};
}

LinkResult EepDriver::writeByte(const WriteGrant& grant, uint32_t address, uint8_t value) {
    return writePage(grant, address, std::span<const uint8_t>(&value, 1));
}

LinkResult EepDriver::writePage(const WriteGrant&, uint32_t address,
                                std::span<const uint8_t> data) {
    const ChipInfo& chip = *link_.chip;
    if (!FitsInPage(chip, address, data.size()))
        return {LinkError::BusError, LinkOp::Write, int(address), EINVAL};
    I2cMaster& master = masterFor_();
    // A page never spans two select-bit blocks: one control byte for the whole write.
    const uint8_t device = DeviceAddress(link_, address);
    size_t piece = data.size();
    size_t done = 0;
    while (done < data.size()) {
        const auto at = static_cast<uint32_t>(address + done);
        const size_t n = std::min(piece, data.size() - done);
        std::array<uint8_t, 2 + kLargestPage> buffer{};
        const AddressBytes where(chip, at);
        const auto head = static_cast<size_t>(where.count);
        std::copy(where.span().begin(), where.span().end(), buffer.begin());
        std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(done), n,
                    buffer.begin() + static_cast<std::ptrdiff_t>(head));
        const I2cMessage message = I2cMessage::write(device, std::span(buffer).first(head + n));
        I2cResult polled;
        const I2cResult r = master.writeThenPoll(message, &polled);
        if (!r.ok() && SizeRefused(r) && n > 1) {
            piece = (n + 1) / 2;
            continue;
        }
        if (!r.ok())
            return Failure(r, LinkOp::Write, int(at) + std::max(0, r.byte - int(head)));
        // The device ignores its address until the write cycle is over.
        if (const I2cResult cycle = AwaitWriteCycle(master, device, polled, i2c::AckBound(chip));
            !cycle.ok())
            return Failure(cycle, LinkOp::Write, int(at));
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

int EepDriver::answeringAddresses(int upTo) {
    I2cMaster& master = masterFor_();
    const uint8_t first = DeviceAddress(link_, 0);
    int n = 0;
    // 0x50 to 0x57 are the 24Cxx family's own: nothing else is addressed. A poll is one
    // control byte, told at its acknowledge clock (not waited on as a busy device would be).
    while (n < upTo && first + n <= 0x57 && master.poll(uint8_t(first + n)).ok())
        ++n;
    master.endPolls();
    return n;
}
