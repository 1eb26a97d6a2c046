#include "link/i2cbus.h"

#include "base/numbers.h"
#include "portio/portio.h"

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

} // namespace i2c
