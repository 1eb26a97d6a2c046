#pragma once
// The line driver: SCL and SDA of the parallel-port adapter through the port's data and status
// registers, as the port option code describes, with every phase of the I2C clock held to the
// 24C64's limits for the bus speed. The timing lives here and nowhere else: the bit-banged
// master (bitbangmaster.h) only says which line goes where, in the order the protocol needs.
//
// Time is measured on the port backend's clock (wall time on hardware, simulated time on the
// simulated set), never inferred from a count of port accesses: a fast port waits, a port so
// slow that one access outlasts a phase waits for nothing. Before a line changes, the driver
// waits until the phase that change ends has lasted its minimum since the latest moment the
// change that began it can have reached the pins, and SCL changes no sooner than one clock
// period after its previous change the same way.
//
// A released line rises through its pull-up, slowly on long leads. Under a known wiring SCL is
// read back after its release and the high phase timed from the read that saw it high (which
// also waits for a device holding the clock low, up to kSclRiseBound); a phase that begins
// with SDA's rise adds the longest rise time the speed allows.
#include "link/linkstate.h"
#include "portio/i2ctiming.h"

#include <QString>
#include <chrono>
#include <cstdint>
#include <optional>
#include <utility>

class LineDriver {
public:
    using Nanos = std::chrono::nanoseconds;

    // Takes up the port address (converted from its text now), the wiring and the speed of
    // a link. A link on another bus has no port: changes do nothing and the status reads FF.
    void configure(const LinkState& link);
    // While the wiring code is only a guess (the wiring search, the bus check's line tests),
    // a line the driver means to change may be the other line on the bus, or a change may be
    // a start or stop it does not know of. Then every change waits the longest of all phases
    // after the previous one, whatever the driver thinks it is.
    class UntrustedWiring {
    public:
        explicit UntrustedWiring(LineDriver& driver)
            : driver_(driver), before_(std::exchange(driver.untrusted_, true)) {}
        ~UntrustedWiring() { driver_.untrusted_ = before_; }
        UntrustedWiring(const UntrustedWiring&) = delete;
        UntrustedWiring& operator=(const UntrustedWiring&) = delete;

    private:
        LineDriver& driver_;
        bool before_;
    };

    // Whether the wiring code is only a guess now.
    bool wiringGuessed() const { return untrusted_; }

    // Replaces the speed's limits (tests: a driver with its waits removed); nullopt restores.
    void overrideTiming(std::optional<portio::I2cTiming> timing);
    const portio::I2cTiming& timing() const;

    // The data register's address, or -1 when the link has no port.
    int64_t port() const { return port_; }
    const PortLines& lines() const { return lines_; }
    // Why no transfer can be timed (the backend's clock cannot be read); empty when it can.
    QString clockProblem() const;

    // How long SCL may take to read high after its release before the transfer is given up.
    static constexpr Nanos kSclRiseBound = std::chrono::milliseconds(10);

    // Drive a line to a logic level (0 low, anything else high). Outside a Transfer each change
    // reads the data register and writes it back with the line changed, so a value another
    // program put there is kept.
    void setScl(int level);
    void setSda(int level);
    // SCL released and, under a known wiring, read until it reads high: the status register as
    // that read saw it (0xFF without a read). With `sample` that read comes no sooner than the
    // device's output is valid, so it samples SDA too (a read of its own where none was made).
    uint8_t raiseScl(bool sample = false);
    // The last raiseScl read the status register with SCL high (its SDA is the bus's).
    bool readBack() const { return readBack_; }
    // SCL did not read high within kSclRiseBound of a release: within this Transfer every later
    // change that would pull a line low is left out (until clearSclHeld()), so the transfer
    // ends without clocking anything more.
    bool sclHeld() const { return sclHeld_; }
    void clearSclHeld() { sclHeld_ = false; }
    // One read of the status register, no sooner than the device's output is valid (tAA after
    // SCL fell, and the rise time of a line it lets go).
    uint8_t readStatus();
    // Tests: a driver that takes a line for high the moment it is released (no read-back, no
    // rise time allowed for).
    void ignoreRiseTime(bool on) { ignoreRise_ = on; }
    // SCL 1, then SDA 1.
    void release();

    // For the scope of a transfer the data register is read once and the value last written
    // is kept: a change is one write, and a line already at its level is not written at all.
    // Only while the port claim is held for the whole scope, so nothing else writes the
    // register meanwhile. Scopes nest; the outermost one counts.
    class Transfer {
    public:
        explicit Transfer(LineDriver& driver);
        ~Transfer();
        Transfer(const Transfer&) = delete;
        Transfer& operator=(const Transfer&) = delete;

    private:
        LineDriver& driver_;
        bool outermost_ = false;
    };

private:
    enum class Line { Scl, Sda };
    // Returns the status read that saw SCL high after a release, -1 when none was read.
    int drive(Line line, int level, bool sample = false);
    void waitFor(Nanos earliest);
    Nanos rise() const;
    void resetTimesOnNewBackend();

    int64_t port_ = -1;
    PortLines lines_;
    portio::BusSpeed speed_ = portio::BusSpeed::Standard;
    std::optional<portio::I2cTiming> override_;

    bool kept_ = false; // inside a Transfer: register_ holds the data register's value
    bool untrusted_ = false;
    bool ignoreRise_ = false;
    bool sclHeld_ = false;
    bool readBack_ = false;
    uint8_t register_ = 0;

    // The lines as this driver last drove them, and when each change can at the latest have
    // reached the pins (backend clock). Unknown times are long past.
    static constexpr Nanos kLongAgo = Nanos::min() / 2;
    bool sclHigh_ = true;
    bool sdaHigh_ = true;
    Nanos sclRose_ = kLongAgo;     // when SCL was last seen (or can last have become) high
    Nanos sclReleased_ = kLongAgo; // when SCL was last released (the clock period's edge)
    Nanos sclFell_ = kLongAgo;
    Nanos sdaChanged_ = kLongAgo;
    bool sdaRose_ = false;        // the last SDA change was a release
    Nanos anyChanged_ = kLongAgo; // the last change of either line
    Nanos startAt_ = kLongAgo;    // the last start condition, while it is the last condition
    Nanos stopAt_ = kLongAgo;     // the last stop condition, while it is the last condition
    uint64_t backendGeneration_ = 0;
};
