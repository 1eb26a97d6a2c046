// The texts the configuration store hands back, read as the program reads them: window
// positions, the bus speed, the port option code and address, and numbers in either number
// mode (the stored NumMode may be any text). The store is a file someone may have edited, so
// every text can be anything. Besides crashes and sanitizer reports it checks that each value
// stays in its range and that what the program writes back reads the same again.
#include "base/numbers.h"
#include "fuzzsupport.h"
#include "link/i2cbus.h"
#include "link/portwiring.h"
#include "portio/i2ctiming.h"
#include "shell/configuration.h"

namespace {

bool IsPowerOfTwoIn(uint16_t mask, uint16_t lowest, uint16_t highest) {
    return mask >= lowest && mask <= highest && (mask & (mask - 1)) == 0;
}

void Positions(const QString& text) {
    const int64_t twips = LeadingPosition(text);
    constexpr int64_t kLimit = int64_t{1} << 40;
    Check(twips >= -kLimit && twips <= kLimit);
    Check(LeadingPosition(PositionText(twips)) == twips);
    const int pixels = TwipsToPixels(twips);
    Check(pixels >= -100000 && pixels <= 100000);
}

void BusSpeed(const QString& text) {
    const std::optional<portio::BusSpeed> speed = portio::ParseBusSpeed(text);
    if (!speed)
        return;
    Check(portio::BusSpeedName(*speed) == text.trimmed().toLower());
    Check(portio::ParseBusSpeed(portio::BusSpeedName(*speed)) == speed);
}

void Port(const QString& text) {
    // Whatever the code, every pin is one the port has: data bits 0-7 out, status bits 3-7 in.
    const PortLines lines = DecodePortOptionCode(text);
    Check(IsPowerOfTwoIn(lines.SdaOutMask, 1, 128) && IsPowerOfTwoIn(lines.SclOutMask, 1, 128));
    Check(IsPowerOfTwoIn(lines.SdaInMask, 8, 128) && IsPowerOfTwoIn(lines.SclInMask, 8, 128));
    LinkState link;
    link.portAddress = text;
    const int64_t port = i2c::PortNumber(link);
    Check(port == -1 || port == 888 || port == 632 || port == 956);
}

void Numbers(const QString& numMode, const QString& text) {
    const int64_t value = ParseNumber(numMode, text);
    Check(value >= 0);
    Check(ParseNumber(numMode, FormatNumber(numMode, value)) == value);
    bool overflow = false;
    const int32_t hex = HexToNumber(text, &overflow);
    Check(hex >= 0 && (!overflow || hex == 0));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = InputText(data, size);
    Positions(text);
    BusSpeed(text);
    Port(text);
    static const QString kDecimal = QStringLiteral("Decimal");
    static const QString kHex = QStringLiteral("Hex");
    Numbers(kDecimal, text);
    Numbers(kHex, text);
    Numbers(text, text); // a stored NumMode that is neither reads as Decimal
    return 0;
}
