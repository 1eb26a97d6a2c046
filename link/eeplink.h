#pragma once
// The EEPROM's operations on the bus, whatever carries them: probe the bus, read a block,
// write a byte. They report what happened and show nothing; the commands above turn a result
// into its message box and status text. The 24Cxx driver (eepdriver.h) implements them once
// over any I2C master, bound to one bus for one command (bussession.h). A write takes a
// WriteGrant, which only a write session (shell/writesession.h: the backup is taken) makes.
#include "link/linkstate.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

// The 24C64's write page: one write cycle stores up to this many bytes of one aligned page.
inline constexpr int kEepPageSize = kDefaultChip.pageSize;

// Whether count bytes from address on make one page write of the chip: at least one byte, none
// past the end of address's page (the device's counter would wrap to the page's start) and
// none past the chip's end.
inline bool FitsInPage(const ChipInfo& chip, uint32_t address, size_t count) {
    return count > 0 && address < uint32_t(chip.size) &&
           address % uint32_t(chip.pageSize) + count <= size_t(chip.pageSize);
}

// What the bus check before a command found.
enum class BusProbe {
    Ready,       // both lines idle high, SDA follows the adapter, the device acknowledges
    Busy,        // SCL or SDA reads low after the release: something else drives the bus
    SclHeld,     // SCL reads low after the release: a device holds the clock
    SdaHeld,     // SDA stays low after the release and nine clock pulses
    NoInterface, // SDA does not follow the adapter, or a select code no device has is
                 // acknowledged: wrong port, wrong wiring code or no adapter
    NoAnswer,    // no device acknowledges its control byte
    NoClock,     // the clock the bus timing is measured on cannot be read: nothing was sent
};

enum class LinkOp { Read, Write };

enum class LinkError {
    None,
    NoAcknowledge, // the device did not acknowledge within i2c::kAckBound
    Timeout,       // the adapter gave up on the bus (ETIMEDOUT: a line held low)
    BusError,      // the adapter reported a fault (EIO and the like; sysError tells which)
    NoClock,       // the bus timing could not be measured: nothing was sent
    ClockHeld,     // SCL did not rise after its release: no pull-up, or a device holds it
    BusTaken,      // another master (the set's processor) kept using the bus
    Interrupted,   // SIGINT or SIGTERM stopped a write before this address (the ones before
                   // it are written)
    Contended,     // the read never came back the same twice from this address on: another
                   // program is using the adapter
};

// The outcome of a read or a write: ok, or which operation failed at which address and why.
struct LinkResult {
    LinkError error = LinkError::None;
    LinkOp operation = LinkOp::Read;
    int address = 0;  // EEP address the failed operation was working on
    int sysError = 0; // the system's errno behind a BusError
    bool ok() const { return error == LinkError::None; }
};

class WriteSession;
class DriverWriteAccess;

// The right to write the EEPROM. Only the shell's write session makes one, once the set is
// backed up, so a write without a backup does not compile; the driver's own tests and the
// benchmarks get one through DriverWriteAccess (tests/support/driverwriteaccess.h).
class WriteGrant {
public:
    WriteGrant(const WriteGrant&) = delete;
    WriteGrant& operator=(const WriteGrant&) = delete;

private:
    WriteGrant() = default;
    friend class WriteSession;
    friend class DriverWriteAccess;
};

// Called during a read with the number of bytes received so far.
using ReadProgress = std::function<void(int done)>;

class EepLink {
public:
    virtual ~EepLink() = default;
    virtual BusProbe probe() = 0;
    // The last probe found SDA held low by a device (SCL high) and cleared the bus with clock
    // pulses and a stop before it went on; nothing was written.
    virtual bool clearedBus() const { return false; }
    // Reads out.size() bytes from address on into out. An empty out touches nothing. The read
    // is good only when the device still answers at its end; on failure out is left as it was.
    virtual LinkResult read(uint32_t address, std::span<uint8_t> out,
                            const ReadProgress& progress = {}) = 0;
    // Writes one byte and waits (bounded) until the device finished its write cycle.
    virtual LinkResult writeByte(const WriteGrant& grant, uint32_t address, uint8_t value) = 0;
    // Writes data starting at address as one page write and waits (bounded, as writeByte)
    // until the write cycle ended. Data that does not FitsInPage is refused before the bus is
    // touched: BusError with sysError EINVAL.
    virtual LinkResult writePage(const WriteGrant& grant, uint32_t address,
                                 std::span<const uint8_t> data) = 0;
    // How many control addresses from the target's first one up acknowledge, counted until
    // one does not (at most upTo, none past 0x57): a chip that takes select bits as address
    // bits answers at each of its blocks. Only the control byte is sent; nothing is written.
    virtual int answeringAddresses(int upTo) = 0;
};

// How many times a piece of a read that is not one transaction is read again when its reads
// differ, before the read is given up as contended.
inline constexpr int kContendedReads = 4;

// An errno as adapters report it: its symbolic name (ETIMEDOUT) and its text; the text alone
// for one not listed.
QString ErrnoText(int err);
