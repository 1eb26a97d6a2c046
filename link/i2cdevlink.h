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
// acknowledge polling with one-byte reads, bounded by i2c::kAckBound.
#include "link/eeplink.h"

#include <QString>
#include <QStringList>
#include <chrono>

namespace i2cdev {

// The system calls of the i2c-dev link, replaceable by a test's stand-in for the kernel.
// Each behaves as the call it replaces, errno included; now is the clock of bounded waits.
struct SysCalls {
    int (*open)(const char* path, int flags);
    int (*close)(int fd);
    int (*ioctl)(int fd, unsigned long request, void* arg);
    std::chrono::nanoseconds (*now)();
};
const SysCalls& RealSysCalls();
const SysCalls& Sys();
// Puts a table in place (tests) and returns the one it replaces.
SysCalls SetSysCalls(const SysCalls& calls);

// Where the kernel lists the buses and their names (i2c-N/name); tests point elsewhere.
QString SysfsRoot();
void SetSysfsRoot(const QString& root);

inline constexpr int kMaxReadChunk = 256;

// N of "/dev/i2c-N" (digits only, nothing before or after), or -1 for any other text: no
// other path is ever opened.
int BusNumber(const QString& path);
// The bus the setting names: VEXATUN_BUS is empty (the parallel port, returns true with an
// empty *path) or "i2c-dev:/dev/i2c-N". False with a reason for anything else.
bool ParseBusSetting(const QString& setting, QString* path, QString* error);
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

// The link for a bus path, or nullptr for an empty path (the parallel port) and on systems
// without i2c-dev. A path that is not /dev/i2c-N gives a link that opens nothing.
EepLink* LinkForBus(const QString& path);

} // namespace i2cdev
