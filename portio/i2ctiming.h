#pragma once
// The 24C64's bus timing from its data sheets (Microchip 24LC64 DS21189, CAT24C64): the least
// time each phase of the I2C clock must last, and the longest the device takes to put a data
// bit on SDA after SCL fell. Two classes: the 400 kHz parts at 2.5-5.5 V, and the 100 kHz
// limits every 24C64 meets at any supply from 1.8 V (and long clip leads tolerate).
// The line driver holds every phase and the clock period to these; the simulated chip checks
// them. A released line rises through its pull-up: the data sheets count each phase from the
// moment a line has reached its level, and allow it up to `rise` to get there.
#include <QString>
#include <chrono>
#include <optional>

namespace portio {

using std::chrono::nanoseconds;

enum class BusSpeed { Standard, Fast };

struct I2cTiming {
    nanoseconds low;         // tLOW: SCL low
    nanoseconds high;        // tHIGH: SCL high
    nanoseconds setupStart;  // tSU:STA: SCL high before a (repeated) start
    nanoseconds holdStart;   // tHD:STA: start before SCL falls
    nanoseconds setupData;   // tSU:DAT: SDA settled before SCL rises
    nanoseconds holdData;    // tHD:DAT: SDA kept after SCL fell
    nanoseconds setupStop;   // tSU:STO: SCL high before a stop
    nanoseconds busFree;     // tBUF: bus free between a stop and the next start
    nanoseconds outputValid; // tAA: the device's data valid on SDA after SCL fell (a maximum)
    nanoseconds period;      // 1/fSCL: from one SCL rise (or fall) to the next
    nanoseconds rise;        // tR: the longest a released line may take to rise (a maximum)
};

inline constexpr I2cTiming kFastTiming{nanoseconds(1300), nanoseconds(600),  nanoseconds(600),
                                       nanoseconds(600),  nanoseconds(100),  nanoseconds(0),
                                       nanoseconds(600),  nanoseconds(1300), nanoseconds(900),
                                       nanoseconds(2500), nanoseconds(300)};
inline constexpr I2cTiming kStandardTiming{nanoseconds(4700),  nanoseconds(4000), nanoseconds(4700),
                                           nanoseconds(4000),  nanoseconds(250),  nanoseconds(0),
                                           nanoseconds(4000),  nanoseconds(4700), nanoseconds(3500),
                                           nanoseconds(10000), nanoseconds(1000)};

inline const I2cTiming& TimingFor(BusSpeed speed) {
    return speed == BusSpeed::Fast ? kFastTiming : kStandardTiming;
}

// "standard" or "fast", as the CLI takes them and the configuration stores them.
inline QString BusSpeedName(BusSpeed speed) {
    return speed == BusSpeed::Fast ? QStringLiteral("fast") : QStringLiteral("standard");
}

// The speed a text names (exactly "standard" or "fast", case and blanks ignored); nullopt
// for anything else.
inline std::optional<BusSpeed> ParseBusSpeed(const QString& text) {
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("standard"))
        return BusSpeed::Standard;
    if (t == QLatin1String("fast"))
        return BusSpeed::Fast;
    return std::nullopt;
}

} // namespace portio
