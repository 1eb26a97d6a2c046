#include "link/portwiring.h"

namespace {

// A digit above its group's range (pins 0-7 out, 0-4 in; polarity 0-1) decodes as the
// default digit of its position, so a damaged code never drives a pin outside the data register.
int PinDigit(const QString& code, int position, int highest) {
    const int d = PortOptionDigit(code, position);
    return d <= highest ? d : PortOptionDigit(kDefaultPortOptionCode, position);
}

} // namespace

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
