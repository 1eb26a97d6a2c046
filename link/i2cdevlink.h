#pragma once
// The EEPROM operations over a Linux I2C adapter through i2c-dev (/dev/i2c-N): USB-I2C
// bridges (MCP2221A, CP2112, FT260, i2c-tiny-usb) and a single-board computer's own pins.
// Whole transactions go to the kernel, so the line-level parts of the bus check (codes 25
// and 50) cannot be seen; a device that does not acknowledge is code 100.
//
// Reads: adapters with plain I2C get one combined transaction per chunk (the two address
// bytes written, then the bytes read, I2C_M_RD) of at most kMaxReadChunk bytes, halved while
// the adapter refuses the size. SMBus-only adapters cannot address a 24C64 in one SMBus read
// (its block read sends one command byte; the device needs two address bytes), so the
// address is set with a write of both address bytes and no data (no write cycle starts),
// then the bytes come as current-address reads, one byte per SMBus read.
// Writes: one transaction [high, low, data...]; over SMBus an I2C-block write with the high
// byte as command and the low byte first in the block, so at most 31 data bytes each. Then
// acknowledge polling with one-byte reads, bounded by i2c::kAckBound. The 24C64 side of all
// this (addresses, chunks, polling) is the EEPROM driver's (eepdriver.h); this is the master.
#include "link/i2cmaster.h"

#include <QString>
#include <QStringList>
#include <chrono>

namespace i2cdev {

// Where the kernel lists the buses and their names (i2c-N/name); tests point elsewhere.
QString SysfsRoot();
void SetSysfsRoot(const QString& root);

inline constexpr int kMaxReadChunk = 256;

// N of "/dev/i2c-N" (digits only, nothing before or after), or -1 for any other text: no
// other path is ever opened.
int BusNumber(const QString& path);
// The adapter's name from sysfs, empty when there is none.
QString AdapterName(const QString& path);
// "/dev/i2c-1: MCP2221 usb-i2c bridge" (the path alone without a name).
QString BusTitle(const QString& path);
// Opens the bus once: empty when it can be used, otherwise why not, with what to do.
QString OpenProblem(const QString& path);
// The buses sysfs lists, as /dev paths in bus-number order.
QStringList ListBuses();
// Whether a device acknowledges at the 7-bit address (a one-byte read, nothing written).
bool Answers(const QString& path, int address);

// The I2C master of an i2c-dev bus (path "/dev/i2c-N"); the bus is opened for each
// operation. A path that is not /dev/i2c-N opens nothing (EINVAL).
class Master final : public I2cMaster {
public:
    void setPath(const QString& path) { path_ = path; }
    // One transfer, or over SMBus its equivalent: [write 2][read n] as the address set by a
    // write of both address bytes and n current-address byte reads, [write 2 + k] (k up to 31)
    // as an I2C-block write. Anything else over SMBus is EOPNOTSUPP.
    BusProbe check(uint8_t address) override;
    I2cResult transfer(std::span<const I2cMessage> messages,
                       const ByteProgress& progress = {}) override;
    I2cResult poll(uint8_t address) override;
    I2cResult answers(uint8_t address) override;
    size_t maxRead() const override { return kMaxReadChunk; }
    std::chrono::nanoseconds now() const override;
    void pauseBetweenPolls() override;

    // The sleep between two acknowledge polls.
    static constexpr std::chrono::microseconds kPollPause{20};

private:
    QString path_;
};

} // namespace i2cdev
