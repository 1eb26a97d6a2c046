#pragma once
// The 24C64's control bytes, the bound of acknowledge waits, and the port address a link
// names. Only the link and its tests use them; everything else goes through CheckBus,
// ReadBlock and a write session's writes.
#include "link/linkstate.h"

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace i2c {

// How long an acknowledge may be waited for inside a read or a write. A 24C64 write
// cycle takes at most 10 ms, so a device that is merely busy always answers well within it.
// A wait polls once more after the bound has passed, so a pause of the program (a loaded
// machine, a slow USB bridge) is never taken for a silent device.
inline constexpr std::chrono::milliseconds kAckBound{100};

// The acknowledge bound for a chip: kAckBound for a 5 ms write cycle, twice it for the parts
// whose data sheets allow 10 ms.
constexpr std::chrono::milliseconds AckBound(const ChipInfo& chip) {
    return kAckBound * std::max<long long>(1, chip.writeCycle / kDefaultChip.writeCycle);
}

// Control bytes of the target device.
uint8_t WriteControlByte(TargetDevice target);
uint8_t ReadControlByte(TargetDevice target);
// A write to the I2C address 0000011, reserved: no device may acknowledge it, so the bus check
// makes sure nothing is heard doing so.
inline constexpr uint8_t kNobodyControlByte = 0x06;

// The port address text as a number: its leading decimal digits; -1 (no port) unless that is
// one of the data registers 888, 632 or 956.
int64_t PortNumber(const LinkState& link);

} // namespace i2c
