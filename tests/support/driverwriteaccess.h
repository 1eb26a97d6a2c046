#pragma once
// The driver's own tests and the benchmarks write through the 24C64 driver directly, without
// a write session: no backup and no record, only the bus traffic they look at.
#include "link/eeplink.h"

#include <cstdint>
#include <span>

class DriverWriteAccess {
public:
    static LinkResult writeByte(EepLink& eep, const LinkState& link, uint16_t address,
                                uint8_t value) {
        return eep.writeByte(WriteGrant{}, link, address, value);
    }
    static LinkResult writePage(EepLink& eep, const LinkState& link, uint16_t address,
                                std::span<const uint8_t> data) {
        return eep.writePage(WriteGrant{}, link, address, data);
    }
    // On the driver of link's bus.
    static LinkResult writeByte(const LinkState& link, uint16_t address, uint8_t value) {
        return writeByte(LinkFor(link), link, address, value);
    }
    static LinkResult writePage(const LinkState& link, uint16_t address,
                                std::span<const uint8_t> data) {
        return writePage(LinkFor(link), link, address, data);
    }
};
