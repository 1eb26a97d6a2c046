#include "link/link.h"

#include "base/numbers.h"
#include "link/i2cbus.h"
#include "portio/portio.h"

namespace {

// A digit above its group's range (pins 0-7 out, 0-4 in; polarity 0-1) decodes as the
// default digit of its position, so a damaged code never drives a pin outside the data register.
int PinDigit(const QString& code, int position, int highest) {
    const int d = PortOptionDigit(code, position);
    return d <= highest ? d : PortOptionDigit(kDefaultPortOptionCode, position);
}

// Addresses beyond 16 bits are no port at all: they read 0xFF and take no writes, like any
// other address that is not a parallel port.
uint8_t ReadAt(int64_t port) {
    if (port < 0 || port > 0xFFFF)
        return 0xFF;
    return portio::ReadPort(static_cast<uint16_t>(port));
}

void WriteAt(int64_t port, uint8_t value) {
    if (port < 0 || port > 0xFFFF)
        return;
    portio::WritePort(static_cast<uint16_t>(port), value);
}

// The data register's value as a KeptDataRegister scope keeps it; port -1: none kept.
struct KeptRegister {
    bool active = false;
    int64_t port = -1;
    uint8_t value = 0;
};

KeptRegister& Kept() {
    static KeptRegister kept;
    return kept;
}

void DriveLine(const LinkState& link, uint16_t mask, bool inverted, int level) {
    if (!link.i2cBus.isEmpty()) // a link on an I2C bus has no port lines to drive
        return;
    const int64_t port = i2c::PortNumber(link);
    KeptRegister& kept = Kept();
    const bool keep = kept.active && port >= 0 && port == kept.port;
    const uint8_t data = keep ? kept.value : ReadAt(port);
    const bool pinHigh = (level != 0) != inverted;
    const auto m = static_cast<uint8_t>(mask & 0xFF);
    const auto value = pinHigh ? static_cast<uint8_t>(data | m) : static_cast<uint8_t>(data & ~m);
    if (keep) {
        // The line is known to be at this level already: writing it again changes nothing.
        if (value == kept.value)
            return;
        kept.value = value;
    }
    WriteAt(port, value);
}

} // namespace

// ---- line driver ----

KeptDataRegister::KeptDataRegister(const LinkState& link) {
    KeptRegister& kept = Kept();
    if (kept.active)
        return;
    outermost_ = true;
    kept.active = true;
    kept.port = link.i2cBus.isEmpty() ? i2c::PortNumber(link) : -1;
    if (kept.port >= 0)
        kept.value = ReadAt(kept.port);
}

KeptDataRegister::~KeptDataRegister() {
    if (outermost_)
        Kept() = KeptRegister{};
}

bool KeptDataRegister::active() {
    return Kept().active && Kept().port >= 0;
}

int PortOptionDigit(const QString& code, int position) {
    if (position < 0 || position >= code.size())
        return 0;
    const QChar c = code.at(position);
    if (c < QLatin1Char('0') || c > QLatin1Char('9'))
        return 0;
    return c.unicode() - '0';
}

PortLines DecodePortOptionCode(const QString& code) {
    PortLines l;
    l.SdaOutMask = static_cast<uint16_t>(1u << PinDigit(code, 0, 7));
    l.SdaOutInverted = PinDigit(code, 1, 1) != 0;
    l.SclOutMask = static_cast<uint16_t>(1u << PinDigit(code, 2, 7));
    l.SclOutInverted = PinDigit(code, 3, 1) != 0;
    l.SdaInMask = static_cast<uint16_t>(1u << (PinDigit(code, 4, 4) + 3));
    l.SdaInInverted = PinDigit(code, 5, 1) != 0;
    l.SclInMask = static_cast<uint16_t>(1u << (PinDigit(code, 6, 4) + 3));
    l.SclInInverted = PinDigit(code, 7, 1) != 0;
    return l;
}

void DecodePortOptions(LinkState& link) {
    link.portLines = DecodePortOptionCode(link.portOptionCode);
}

void SetScl(const LinkState& link, int level) {
    DriveLine(link, link.portLines.SclOutMask, link.portLines.SclOutInverted, level);
}

void SetSda(const LinkState& link, int level) {
    DriveLine(link, link.portLines.SdaOutMask, link.portLines.SdaOutInverted, level);
}

uint8_t ReadStatus(const LinkState& link) {
    const int64_t port = link.i2cBus.isEmpty() ? i2c::PortNumber(link) : -1;
    return port < 0 ? uint8_t{0xFF} : ReadAt(port + 1);
}

void ReleaseBus(const LinkState& link) {
    SetScl(link, 1);
    SetSda(link, 1);
}

bool RawSclBit(const PortLines& lines, uint8_t status) {
    return (status & lines.SclInMask) != 0;
}

bool RawSdaBit(const PortLines& lines, uint8_t status) {
    return (status & lines.SdaInMask) != 0;
}

namespace {

// A line's level on the bus from its raw input bit: status bit 7 reads inverted in the port
// hardware, and the adapter may invert the signal too.
int HeardLevel(bool raw, uint16_t mask, bool inverted) {
    bool level = raw;
    if (mask == 128)
        level = !level;
    if (inverted)
        level = !level;
    return level ? 1 : 0;
}

} // namespace

// The SDA level the device put on the bus. Status bit 7 reads inverted in the port hardware;
// the acknowledge has to be corrected for that just like the received bytes, or a device on
// pin 11 would be heard acknowledging when it is silent and the transfer would slip a bit.
int AckLevel(const PortLines& lines, uint8_t status) {
    return HeardLevel(RawSdaBit(lines, status), lines.SdaInMask, lines.SdaInInverted);
}

int SclLevel(const PortLines& lines, uint8_t status) {
    return HeardLevel(RawSclBit(lines, status), lines.SclInMask, lines.SclInInverted);
}

uint8_t CorrectReceivedByte(const PortLines& lines, uint8_t raw) {
    uint8_t v = raw;
    if (lines.SdaInMask == 128) // status bit 7 reads inverted in the port hardware
        v = static_cast<uint8_t>(v ^ 0xFF);
    if (lines.SdaInInverted)
        v = static_cast<uint8_t>(v ^ 0xFF);
    return v;
}

// ---- bus primitives ----

namespace i2c {

int64_t PortNumber(const LinkState& link) {
    // Only the three data-register addresses lead to the port. Any other number (889, 890:
    // the status and control registers of LPT1) would have the line driver write the wrong
    // register, so it counts as no port at all.
    const int64_t port = LeadingDecimal(link.portAddress);
    return portio::IsPortBase(port) ? port : -1;
}

uint8_t WriteControlByte(TargetDevice target) {
    return target == TargetDevice::Secondary ? 0xA2 : 0xA0;
}

uint8_t ReadControlByte(TargetDevice target) {
    return target == TargetDevice::Secondary ? 0xA3 : 0xA1;
}

void Start(const LinkState& link) {
    SetScl(link, 1);
    SetSda(link, 1);
    SetSda(link, 0);
    SetScl(link, 0);
    SetSda(link, 1);
}

void Stop(const LinkState& link) {
    SetSda(link, 0);
    SetScl(link, 1);
    SetSda(link, 1);
}

void MasterAck(const LinkState& link) {
    SetSda(link, 0);
    SetScl(link, 1);
    SetScl(link, 0);
    SetSda(link, 1);
}

bool ReadAck(const LinkState& link) {
    SetSda(link, 1);
    SetScl(link, 1);
    const uint8_t status = ReadStatus(link);
    SetScl(link, 0);
    return AckLevel(link.portLines, status) == 1;
}

void SendByte(const LinkState& link, uint8_t value) {
    for (int mask = 128; mask >= 1; mask /= 2) {
        SetSda(link, value & mask);
        SetScl(link, 1);
        SetScl(link, 0);
    }
}

uint8_t ReceiveByte(const LinkState& link) {
    int value = 0;
    int weight = 128;
    for (int i = 0; i < 8; ++i) {
        SetScl(link, 1);
        if (RawSdaBit(link.portLines, ReadStatus(link)))
            value += weight;
        SetScl(link, 0);
        weight /= 2;
    }
    SetSda(link, 1);
    return CorrectReceivedByte(link.portLines, static_cast<uint8_t>(value));
}

bool WaitForAck(const LinkState& link) {
    const auto deadline = portio::Now() + kAckBound;
    while (ReadAck(link)) {
        if (portio::Now() >= deadline)
            return false;
    }
    return true;
}

} // namespace i2c
