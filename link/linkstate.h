#pragma once
// What the EEPROM link reads from the main window's state.
#include "link/busselection.h"
#include "link/chips.h"
#include "portio/i2ctiming.h"

#include <QString>
#include <cstdint>

// The decoded port option code (see DecodePortOptions).
struct PortLines {
    uint16_t SdaOutMask = 2;
    bool SdaOutInverted = true;
    uint16_t SclOutMask = 1;
    bool SclOutInverted = true;
    uint16_t SdaInMask = 32;
    bool SdaInInverted = false;
    uint16_t SclInMask = 16;
    bool SclInInverted = false;
};

enum class TargetDevice { Primary, Secondary };

// The port option code of the adapter the program is made for, the Easy I2C Interface. A
// damaged code's pin digit out of range falls back to this code's digit at the same position.
inline const QString kDefaultPortOptionCode = QStringLiteral("11012010");
// LPT1's data register, the port of a first run.
inline const QString kDefaultPortAddress = QStringLiteral("888");

struct LinkState {
    QString portAddress = kDefaultPortAddress;       // decimal text, converted at every access
    QString portOptionCode = kDefaultPortOptionCode; // eight digits
    PortLines portLines;
    TargetDevice target = TargetDevice::Primary;
    // The bus that carries the EEPROM operations.
    BusSelection bus;
    // How fast the bus is clocked: standard (100 kHz class, every 24C64, long leads) unless
    // fast (400 kHz class) is chosen.
    portio::BusSpeed speed = portio::BusSpeed::Standard;
    // The user chose to use the i2c-dev bus although it is a PC's SMBus (--allow-pc-smbus,
    // or Yes to the window's question for the bus chosen).
    bool allowPcSmbus = false;
    // The EEPROM on the set: its size, addressing and page. Never null.
    const ChipInfo* chip = &kDefaultChip;
};
