/*
 * Carries the EEPROM driver's I2C messages through Linux's i2c-dev. It finds /dev/i2c-N buses and
 * their adapter names in sysfs. Each Master operation that touches the bus opens it anew, reads
 * the adapter's function bits and closes it on return. An adapter that speaks plain I2C gets the
 * messages as one combined I2C_RDWR transaction; an SMBus-only adapter gets the driver's two
 * message shapes mapped to SMBus calls, and any other shape is refused with EOPNOTSUPP. Outcome
 * turns kernel errnos into I2cResult statuses in one place, and off Linux every operation fails or
 * finds no answer.
 */
#include "link/i2cdevlink.h"

#include "link/i2cbus.h"
#include "portio/syscalls.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#ifdef __linux__
#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <sys/ioctl.h>
#endif

namespace i2cdev {

namespace {

// A function-local static, so the root exists before its first use; SetSysfsRoot replaces it for
// every later lookup.
QString& Root() {
    static QString root = QStringLiteral("/sys/class/i2c-dev");
    return root;
}

} // namespace

QString SysfsRoot() {
    return Root();
}
void SetSysfsRoot(const QString& root) {
    Root() = root;
}

// Only "/dev/i2c-" followed by one to six digits matches, so the number always fits an int:
// "/dev/i2c-3" gives 3, while "/dev/i2c-3x" or "i2c-3" gives -1.
int BusNumber(const QString& path) {
    static const QRegularExpression form(QStringLiteral("^/dev/i2c-([0-9]{1,6})$"));
    const QRegularExpressionMatch m = form.match(path);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

QString AdapterName(const QString& path) {
    const int n = BusNumber(path);
    if (n < 0)
        return {};
    // sysfs keeps the adapter's name in i2c-N/name; an unreadable file gives an empty name, which
    // BusTitle shows as the bare path.
    QFile f(QStringLiteral("%1/i2c-%2/name").arg(SysfsRoot()).arg(n));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // Reads at most 256 bytes; trimmed() drops surrounding whitespace such as a trailing newline.
    return QString::fromUtf8(f.read(256)).trimmed();
}

QString BusTitle(const QString& path) {
    const QString name = AdapterName(path);
    return name.isEmpty() ? path : path + QStringLiteral(": ") + name;
}

QStringList ListBuses() {
    QList<int> numbers;
    const QStringList entries = QDir(SysfsRoot()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& e : entries) {
        // Each sysfs entry (i2c-3) goes through BusNumber as its device path, so entries of any
        // other form are skipped.
        const int n = BusNumber(QStringLiteral("/dev/") + e);
        if (n >= 0)
            numbers << n;
    }
    // Sorted as numbers, so i2c-10 comes after i2c-2, where sorting the names would put it first.
    std::sort(numbers.begin(), numbers.end());
    QStringList out;
    for (int n : numbers)
        out << QStringLiteral("/dev/i2c-%1").arg(n);
    return out;
}

#ifdef __linux__

namespace {

// One open bus for the length of one operation.
class Bus {
public:
    explicit Bus(const QString& path) {
        // A path not of the /dev/i2c-N form is never opened; callers look at error() before using
        // the Bus.
        if (BusNumber(path) < 0) {
            error_ = EINVAL; // outside input never chooses another file
            return;
        }
        fd_ = portio::Sys().open(path.toLocal8Bit().constData(), O_RDWR | O_CLOEXEC);
        if (fd_ < 0) {
            error_ = errno;
            return;
        }
        unsigned long funcs = 0;
        // If this fails, fd_ stays open with error_ set, and the destructor still closes it.
        if (portio::Sys().ioctl(fd_, I2C_FUNCS, &funcs) < 0) {
            error_ = errno;
            return;
        }
        funcs_ = funcs;
    }
    ~Bus() {
        if (fd_ >= 0)
            portio::Sys().close(fd_);
    }
    Bus(const Bus&) = delete;
    Bus& operator=(const Bus&) = delete;

    int error() const { return error_; }
    // With plain I2C the adapter takes any message sequence through I2C_RDWR; without it, only
    // SMBus calls are made.
    bool plain() const { return (funcs_ & I2C_FUNC_I2C) != 0; }
    // Every bit of f must be present, so SmbusRead can ask for two functions at once.
    bool has(unsigned long f) const { return (funcs_ & f) == f; }

    // One combined transaction; 0 or the errno.
    int transfer(i2c_msg* msgs, int count) {
        i2c_rdwr_ioctl_data data{msgs, static_cast<uint32_t>(count)};
        return portio::Sys().ioctl(fd_, I2C_RDWR, &data) < 0 ? errno : 0;
    }

    // SMBus transfers go to the address chosen with I2C_SLAVE. A kernel driver that owns the
    // address (EBUSY) is left alone rather than forced aside.
    int smbus(int address, uint8_t readWrite, uint8_t command, int size, i2c_smbus_data* data) {
        // slave_ remembers the I2C_SLAVE address, so repeated SMBus calls to one device set it
        // once per Bus, that is, once per operation.
        if (slave_ != address) {
            if (portio::Sys().ioctl(fd_, I2C_SLAVE,
                                    reinterpret_cast<void*>(static_cast<long>(address))) < 0)
                return errno;
            slave_ = address;
        }
        i2c_smbus_ioctl_data args{readWrite, command, static_cast<uint32_t>(size), data};
        return portio::Sys().ioctl(fd_, I2C_SMBUS, &args) < 0 ? errno : 0;
    }

    // Whether the device acknowledges its address: a one-byte read where the adapter can,
    // else a zero-length write. Reads never change an EEPROM.
    int probe(int address) {
        if (plain()) {
            uint8_t byte = 0;
            i2c_msg msg{static_cast<uint16_t>(address), I2C_M_RD, 1, &byte};
            return transfer(&msg, 1);
        }
        if (has(I2C_FUNC_SMBUS_READ_BYTE)) {
            i2c_smbus_data data{};
            return smbus(address, I2C_SMBUS_READ, 0, I2C_SMBUS_BYTE, &data);
        }
        // A quick command carries only the address and the write bit, no byte, so nothing is
        // stored.
        if (has(I2C_FUNC_SMBUS_QUICK))
            return smbus(address, I2C_SMBUS_WRITE, 0, I2C_SMBUS_QUICK, nullptr);
        return EOPNOTSUPP;
    }

private:
    int fd_ = -1;
    int error_ = 0;
    unsigned long funcs_ = 0;
    int slave_ = -1;
};

// ENXIO and EREMOTEIO are the errnos kernel adapter drivers give for a missing acknowledge.
bool NoAck(int err) {
    return err == ENXIO || err == EREMOTEIO;
}

// 0 is success; a missing acknowledge and ETIMEDOUT get their own statuses without an errno, and
// every other errno becomes BusError with the errno kept for ErrnoText and SizeRefused.
I2cResult Outcome(int err, int message = -1) {
    if (err == 0)
        return {};
    if (NoAck(err))
        return {I2cStatus::NoAck, 0, message, -1};
    if (err == ETIMEDOUT)
        return {I2cStatus::Timeout, 0, message, -1};
    return {I2cStatus::BusError, err, message, -1};
}

// Sets the device's address counter (both address bytes, no data: no write cycle), then reads
// on from it one byte at a time.
int SmbusRead(Bus& bus, int dev, std::span<const uint8_t> address, std::span<uint8_t> out,
              const ByteProgress& progress) {
    if (!bus.has(I2C_FUNC_SMBUS_WRITE_BYTE_DATA | I2C_FUNC_SMBUS_READ_BYTE))
        return EOPNOTSUPP;
    i2c_smbus_data data{};
    // A write-byte-data call sends the control byte, address[0] as command and address[1] as data:
    // the two address bytes and nothing after them. The counter is set and no write cycle starts;
    // each byte read that follows takes the byte at the counter, which then advances by one.
    data.byte = address[1];
    if (const int err = bus.smbus(dev, I2C_SMBUS_WRITE, address[0], I2C_SMBUS_BYTE_DATA, &data))
        return err;
    for (size_t k = 0; k < out.size(); ++k) {
        if (const int err = bus.smbus(dev, I2C_SMBUS_READ, 0, I2C_SMBUS_BYTE, &data))
            return err;
        out[k] = data.byte;
        // The last byte is not reported here; the driver reports the finished chunk itself.
        if (progress && k + 1 < out.size())
            progress(k + 1);
    }
    return 0;
}

// [command, first, data...] as an I2C-block write: the command byte, then the block.
int SmbusBlockWrite(Bus& bus, int dev, std::span<const uint8_t> bytes) {
    if (!bus.has(I2C_FUNC_SMBUS_WRITE_I2C_BLOCK))
        return EOPNOTSUPP;
    // Example: a 24C64 page of 32 bytes plus two address bytes is 34 bytes, a block of 33 over
    // I2C_SMBUS_BLOCK_MAX (32). EMSGSIZE follows, which the driver's SizeRefused takes as a size
    // refusal, so it retries with 16 bytes (a block of 17).
    if (bytes.size() < 2 || bytes.size() - 1 > I2C_SMBUS_BLOCK_MAX)
        return EMSGSIZE;
    i2c_smbus_data block{};
    // The first byte goes as the SMBus command; block[0] holds the count of the bytes after it, as
    // I2C_SMBUS_I2C_BLOCK_DATA expects.
    block.block[0] = static_cast<uint8_t>(bytes.size() - 1);
    std::copy(bytes.begin() + 1, bytes.end(), block.block + 1);
    return bus.smbus(dev, I2C_SMBUS_WRITE, bytes[0], I2C_SMBUS_I2C_BLOCK_DATA, &block);
}

int SmbusTransfer(Bus& bus, std::span<const I2cMessage> msgs, const ByteProgress& progress) {
    // Matches the driver's read: a two-byte address write, then a read from the same device. A
    // read with one address byte does not match and gets EOPNOTSUPP.
    if (msgs.size() == 2 && !msgs[0].read && msgs[0].out.size() == 2 && msgs[1].read &&
        msgs[0].address == msgs[1].address)
        return SmbusRead(bus, msgs[0].address, msgs[0].out, msgs[1].in, progress);
    if (msgs.size() == 1 && !msgs[0].read)
        return SmbusBlockWrite(bus, msgs[0].address, msgs[0].out);
    return EOPNOTSUPP;
}

} // namespace

BusProbe Master::check(uint8_t address) {
    Bus bus(path_);
    // A bus that cannot be opened also reads as NoAnswer; OpenProblem tells the reason.
    return bus.error() == 0 && bus.probe(address) == 0 ? BusProbe::Ready : BusProbe::NoAnswer;
}

I2cResult Master::transfer(std::span<const I2cMessage> messages, const ByteProgress& progress) {
    // No messages, so the bus is not opened at all.
    if (messages.empty())
        return {};
    Bus bus(path_);
    if (bus.error())
        return Outcome(bus.error());
    if (!bus.plain())
        return Outcome(SmbusTransfer(bus, messages, progress));
    std::vector<i2c_msg> msgs;
    for (const I2cMessage& m : messages) {
        if (m.read)
            msgs.push_back({m.address, I2C_M_RD, static_cast<uint16_t>(m.in.size()), m.in.data()});
        else // the kernel only reads from a write message's buffer
            msgs.push_back({m.address, 0, static_cast<uint16_t>(m.out.size()),
                            const_cast<uint8_t*>(m.out.data())});
    }
    // One ioctl for all messages, so they are joined by repeated starts with a single stop at the
    // end.
    return Outcome(bus.transfer(msgs.data(), int(msgs.size())));
}

I2cResult Master::poll(uint8_t address) {
    Bus bus(path_);
    return Outcome(bus.error() ? bus.error() : bus.probe(address));
}

// The closing check after a read is the same one-byte probe as a poll.
I2cResult Master::answers(uint8_t address) {
    return poll(address);
}

void Master::pauseBetweenPolls() {
    // A poll through the kernel returns at once; a write cycle lasts milliseconds. A short
    // sleep keeps the polls to a few hundred per write cycle instead of tens of thousands.
    const timespec nap{0, static_cast<long>(std::chrono::nanoseconds(kPollPause).count())};
    portio::Sys().nanosleep(&nap, nullptr);
}

namespace {

// Adds a remedy to the open error for the causes a user can act on; other errnos get the system's
// text only.
QString OpenAdvice(int err) {
    switch (err) {
    case EACCES:
    case EPERM:
        return QStringLiteral("add the user to group i2c (or give the device a udev rule), then "
                              "log in again");
    case ENOENT:
    case ENODEV:
        return QStringLiteral("load the i2c-dev module (modprobe i2c-dev) and check that the "
                              "adapter is plugged in");
    default:
        return {};
    }
}

} // namespace

QString OpenProblem(const QString& path) {
    if (BusNumber(path) < 0)
        return QStringLiteral("'%1' is no I2C bus; give /dev/i2c-N").arg(path);
    Bus bus(path);
    if (bus.error() == 0)
        return {};
    QString text = QStringLiteral("cannot open %1: %2")
                       .arg(path, QString::fromLocal8Bit(std::strerror(bus.error())));
    if (const QString advice = OpenAdvice(bus.error()); !advice.isEmpty())
        text += QStringLiteral("; ") + advice;
    return text;
}

bool Answers(const QString& path, int address) {
    Bus bus(path);
    return bus.error() == 0 && bus.probe(address) == 0;
}

// The monotonic clock keeps wall-clock changes from moving a write-cycle deadline; a failed call
// gives zero.
std::chrono::nanoseconds Master::now() const {
    timespec ts{};
    if (portio::Sys().clockGettime(CLOCK_MONOTONIC, &ts) != 0)
        return {};
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

#else // no i2c-dev on this system

QString OpenProblem(const QString&) {
    return QStringLiteral("I2C buses through i2c-dev exist on Linux only");
}
bool Answers(const QString&, int) {
    return false;
}
BusProbe Master::check(uint8_t) {
    return BusProbe::NoAnswer;
}
I2cResult Master::transfer(std::span<const I2cMessage>, const ByteProgress&) {
    // ENOSYS is not among the errnos SizeRefused accepts, so the driver fails at once instead of
    // halving.
    return {I2cStatus::BusError, ENOSYS};
}
I2cResult Master::poll(uint8_t) {
    return {I2cStatus::BusError, ENOSYS};
}
I2cResult Master::answers(uint8_t) {
    return {I2cStatus::BusError, ENOSYS};
}
// No bus is polled here, so there is nothing to pause for.
void Master::pauseBetweenPolls() {}
std::chrono::nanoseconds Master::now() const {
    return {};
}

#endif

} // namespace i2cdev
