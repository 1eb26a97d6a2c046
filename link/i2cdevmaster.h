#pragma once
// The I2C master of a Linux I2C adapter through i2c-dev (/dev/i2c-N), and the bus's entry in
// the table of bus kinds (buskinds.h): USB-I2C bridges (MCP2221A, CP2112, FT260,
// i2c-tiny-usb) and a single-board computer's own pins.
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
// acknowledge polling with one-byte reads, bounded by i2c::kAckBound; every way an adapter
// reports a refused acknowledge (ENXIO, EREMOTEIO, ETIMEDOUT, EIO) is a poll not answered.
// An address a kernel driver owns (sysfs lists its driver) is left alone: EBUSY, nothing sent. The
// 24C64 side of all this (addresses, chunks, polling) is the EEPROM driver's (eepdriver.h); this is
// the master.
#include "link/buskinds.h"
#include "link/i2cmaster.h"

#include <QString>
#include <QStringList>
#include <chrono>
#include <cstddef>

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

// The kernel's names of a PC mainboard's SMBus controllers, as their drivers register the
// adapters (i2c-i801, i2c-piix4, i2c-ismt, ...): such a bus carries the memory modules.
bool IsPcSmbusName(const QString& adapterName);
// Why the bus is a PC's SMBus, empty when nothing says so: the adapter's name, a kernel
// driver for memory modules' SPD EEPROMs bound on it (ee1004, spd5118, eeprom), or the
// EE1004 page-select addresses 0x36/0x37 acknowledging a one-byte read (only reads are sent
// there: any write selects a page).
QString PcSmbusEvidence(const QString& path);
// What a 24C64 command does to a PC's SMBus, for the refusal and the window's question.
QString PcSmbusDanger(const QString& path, const QString& evidence);
using ::kPcSmbusLine;

// The kernel driver bound to the 7-bit address on the bus (sysfs N-00AA/driver), empty when
// none is.
QString OwningDriver(const QString& path, int address);
// "The kernel's at24 driver owns address 0x50 on /dev/i2c-1; ..." with the command that
// releases it; empty when no driver owns the address.
QString OwnerText(const QString& path, int address);

using ::ErrnoText;

using ::kClockSetByDriver;

// How long a command waits while another program holds the bus (as the simulated set's
// folder).
inline constexpr std::chrono::milliseconds kBusLockBound{1000};
// How many times a piece of an SMBus read is read again when its two reads differ.
inline constexpr int kReadAttempts = kContendedReads;
// The bytes of one checked piece of an SMBus read.
inline constexpr size_t kCheckedPiece = 32;

// The advisory lock (flock) on /dev/i2c-N for one command, so that two commands of this
// program never share the bus: held from acquire() until release() or destruction. Locks
// of one path nest within this process. The device file is opened without following a link.
class BusLock {
public:
    BusLock() = default;
    ~BusLock() { release(); }
    BusLock(const BusLock&) = delete;
    BusLock& operator=(const BusLock&) = delete;

    // False with a reason naming the bus ("/dev/i2c-1: another program is using this I2C
    // adapter; try again when it has finished") when it could not be taken within `bound`.
    bool acquire(const QString& path, std::chrono::milliseconds bound, QString* error);
    void release();
    bool held() const { return !path_.isEmpty(); }

private:
    QString path_;
};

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
