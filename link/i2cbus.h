#pragma once
// The I2C bus primitives the link's operations are built from. Only the link and its tests
// use them; everything else goes through CheckBus, ReadBlock and WriteByte.
#include "link/linkstate.h"

#include <chrono>
#include <cstdint>

namespace i2c {

// How long an acknowledge may be waited for inside ReadBlock and WriteByte. A 24C64 write
// cycle takes at most 10 ms, so a device that is merely busy always answers well within it.
inline constexpr std::chrono::milliseconds kAckBound{100};

// Start and repeated start: SCL 1, SDA 1, SDA 0, SCL 0, SDA 1.
void Start(const LinkState& link);
// SDA 0, SCL 1, SDA 1.
void Stop(const LinkState& link);
// SDA 0, SCL 1, SCL 0, SDA 1.
void MasterAck(const LinkState& link);
// One acknowledge clock; true = no acknowledge.
bool ReadAck(const LinkState& link);
// Eight data clocks, most significant bit first, no acknowledge clock.
void SendByte(const LinkState& link, uint8_t value);
// Eight data clocks sampling SDA, then SDA released; the received-byte correction applied.
uint8_t ReceiveByte(const LinkState& link);
// Clocks ReadAck until the device acknowledges or kAckBound has passed; true = acknowledged.
bool WaitForAck(const LinkState& link);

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
