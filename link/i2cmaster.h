#pragma once
// An I2C master: whatever drives the bus (the parallel-port adapter bit by bit, a Linux I2C
// adapter, a USB bridge) offers the same few operations, and the 24Cxx driver (eepdriver.h)
// is written once over them.
#include "link/eeplink.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

// One message of a transaction: the 7-bit address, then bytes out (write) or in (read).
struct I2cMessage {
    uint8_t address = 0;
    bool read = false;
    std::span<const uint8_t> out; // write: the bytes sent after the address byte
    std::span<uint8_t> in;        // read: where the received bytes go
    static I2cMessage write(uint8_t address, std::span<const uint8_t> bytes) {
        return {address, false, bytes, {}};
    }
    static I2cMessage readInto(uint8_t address, std::span<uint8_t> bytes) {
        return {address, true, {}, bytes};
    }
};

enum class I2cStatus {
    Ok,
    NoAck,     // a byte (the address byte or a written byte) was not acknowledged
    Timeout,   // the adapter gave up on the bus (ETIMEDOUT: a line held low)
    BusError,  // the adapter or the system refused or failed (sysError tells which)
    NoClock,   // the clock the bus timing is measured on cannot be read: nothing was sent
    ClockHeld, // SCL did not rise after its release: no pull-up, or a device holds the clock
    BusTaken,  // another master kept winning the bus (arbitration lost at every try)
    // A read made of many transactions came back different each time it was read again:
    // another program's transfers move the device's address counter (byte: the offset in
    // the read message where it happened)
    Contended,
};

struct I2cResult {
    I2cStatus status = I2cStatus::Ok;
    int sysError = 0; // the errno behind a BusError, or how the adapter reported a NoAck
    int message = -1; // the message that failed
    int byte = -1;    // its byte that was not acknowledged; -1: the address byte (or unknown)
    bool ok() const { return status == I2cStatus::Ok; }
};

// Called during a read message with the number of its bytes received so far.
using ByteProgress = std::function<void(size_t done)>;

class I2cMaster {
public:
    virtual ~I2cMaster() = default;
    // The bus check for a device at this address: the master's own test of its lines and
    // adapter where it can make one, then whether the device acknowledges. Nothing is written.
    virtual BusProbe check(uint8_t address) = 0;
    // The messages as one transaction: a start, a repeated start before every further message,
    // a stop at the end (or at the first byte not acknowledged). A read's last byte gets no
    // acknowledge from the master. In the bytes that reached `in` before a failure nothing
    // is vouched for.
    virtual I2cResult transfer(std::span<const I2cMessage> messages,
                               const ByteProgress& progress = {}) = 0;
    // One acknowledge poll of a device that may be in its write cycle (it does not answer
    // then): Ok when it answered, NoAck when not; nothing is written.
    virtual I2cResult poll(uint8_t address) = 0;
    // A write transaction, then the first acknowledge poll of the write cycle it starts:
    // *polled is the poll's outcome, meaningful only when the write is Ok. A master that
    // pays a round trip per request puts both in one; by default they follow each other.
    virtual I2cResult writeThenPoll(const I2cMessage& write, I2cResult* polled) {
        const I2cResult r = transfer(std::span(&write, 1));
        if (r.ok())
            *polled = poll(write.address);
        return r;
    }
    // Ends a series of polls that ended without an answer (a stop where the master's polls
    // leave the bus open).
    virtual void endPolls() {}
    // Whether the device still acknowledges its address at the end of a read; nothing written.
    virtual I2cResult answers(uint8_t address) = 0;
    // The longest read one message may ask for; a longer one is split by the caller.
    virtual size_t maxRead() const { return SIZE_MAX; }
    // The clock of bounded waits.
    virtual std::chrono::nanoseconds now() const = 0;
    // Between two polls: lets the device work without the master spinning on it.
    virtual void pauseBetweenPolls() {}
    // The last check found SDA held low with SCL high and freed it with clock pulses.
    virtual bool clearedBus() const { return false; }
};
