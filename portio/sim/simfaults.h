#pragma once
// Faults anyone can switch on in the simulated set, from a comma-separated list such as
// "no-secondary,wrong-bit=0x93B:0x10" (the programs read it from VEXATUN_SIM_FAULTS).
#include "portio/i2ctiming.h"
#include "portio/sim/eeprom24cxx.h"

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <optional>

namespace portio::sim {

class SimSet;

struct FaultList {
    bool noPrimary = false;
    bool noSecondary = false;
    bool noAdapter = false; // the port without the adapter: nothing reaches the bus
    bool sclLow = false;
    bool sdaLow = false;
    std::optional<bool> sdaInStuck;
    int silentAfter = -1; // bytes each device transfers before it falls silent; -1 never
    // The write-protect pin of each device (primary, secondary) held high: it stores nothing.
    std::array<bool, 2> writeProtect{};
    int wrongBitAddress = 0;
    uint8_t wrongBitMask = 0; // 0: every cell stores what it is given
    std::optional<int> writeCycleUs;
    std::optional<int> accessNs;          // simulated time of one port access
    int riseNs = 0;                       // how long a released line takes to rise
    bool powerCycle = false;              // the set switched off and on before use
    int otherMasterUs = 0;                // a second master's period; 0: none
    BusSpeed chipClass = BusSpeed::Fast;  // the timing limits the chips hold the bus to
    const ChipModel* chipModel = &k24c64; // what the chips are (chip=24c32 and the like)
    QString adapter;   // the adapter's wiring code; empty: the Easy I2C Interface
    QStringList items; // the items as given, blanks trimmed (for the window title)
};

// The faults a list names; an empty or blank text names none. Numbers are decimal or hex
// with 0x. Returns false with a reason naming the bad item for an unknown name, a bad or
// out-of-range value, or an item given twice.
bool ParseFaultList(const QString& text, FaultList* faults, QString* error);
// Switches the listed faults on.
void ApplyFaults(SimSet& set, const FaultList& faults);

} // namespace portio::sim
