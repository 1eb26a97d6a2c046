#pragma once
// The driver's own tests and the benchmarks write through the 24Cxx driver directly, without
// a write session: no backup and no record, only the bus traffic they look at.
#include "link/eeplink.h"

#include <cstdint>
#include <span>

class DriverWriteAccess {
public:
    static LinkResult writeByte(EepLink& eep, uint32_t address, uint8_t value) {
        return eep.writeByte(WriteGrant{}, address, value);
    }
    static LinkResult writePage(EepLink& eep, uint32_t address, std::span<const uint8_t> data) {
        return eep.writePage(WriteGrant{}, address, data);
    }
};
