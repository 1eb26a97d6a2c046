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

std::chrono::nanoseconds RealNow() {
    return std::chrono::steady_clock::now().time_since_epoch();
}

// The device calls are the port backends' own real ones.
const SysCalls kReal{portio::RealSysCalls().open, portio::RealSysCalls().close,
                     portio::RealSysCalls().ioctl, RealNow};

QString& Root() {
    static QString root = QStringLiteral("/sys/class/i2c-dev");
    return root;
}

} // namespace

const SysCalls& RealSysCalls() {
    return kReal;
}
const SysCalls& Sys() {
    return portio::CallTable<SysCalls, RealSysCalls>::current();
}
SysCalls SetSysCalls(const SysCalls& calls) {
    return portio::CallTable<SysCalls, RealSysCalls>::replace(calls);
}

QString SysfsRoot() {
    return Root();
}
void SetSysfsRoot(const QString& root) {
    Root() = root;
}

int BusNumber(const QString& path) {
    static const QRegularExpression form(QStringLiteral("^/dev/i2c-([0-9]{1,6})$"));
    const QRegularExpressionMatch m = form.match(path);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

bool ParseBusSetting(const QString& setting, QString* path, QString* error) {
    path->clear();
    const QString s = setting.trimmed();
    if (s.isEmpty())
        return true;
    static const QString kPrefix = QStringLiteral("i2c-dev:");
    if (s.startsWith(kPrefix) && BusNumber(s.mid(kPrefix.size())) >= 0) {
        *path = s.mid(kPrefix.size());
        return true;
    }
    *error = QStringLiteral("VEXATUN_BUS must be i2c-dev:/dev/i2c-N, not '%1'").arg(setting);
    return false;
}

QString AdapterName(const QString& path) {
    const int n = BusNumber(path);
    if (n < 0)
        return {};
    QFile f(QStringLiteral("%1/i2c-%2/name").arg(SysfsRoot()).arg(n));
    if (!f.open(QIODevice::ReadOnly))
        return {};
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
        const int n = BusNumber(QStringLiteral("/dev/") + e);
        if (n >= 0)
            numbers << n;
    }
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
        if (BusNumber(path) < 0) {
            error_ = EINVAL; // outside input never chooses another file
            return;
        }
        fd_ = Sys().open(path.toLocal8Bit().constData(), O_RDWR | O_CLOEXEC);
        if (fd_ < 0) {
            error_ = errno;
            return;
        }
        unsigned long funcs = 0;
        if (Sys().ioctl(fd_, I2C_FUNCS, &funcs) < 0) {
            error_ = errno;
            return;
        }
        funcs_ = funcs;
    }
    ~Bus() {
        if (fd_ >= 0)
            Sys().close(fd_);
    }
    Bus(const Bus&) = delete;
    Bus& operator=(const Bus&) = delete;

    int error() const { return error_; }
    bool plain() const { return (funcs_ & I2C_FUNC_I2C) != 0; }
    bool has(unsigned long f) const { return (funcs_ & f) == f; }

    // One combined transaction; 0 or the errno.
    int transfer(i2c_msg* msgs, int count) {
        i2c_rdwr_ioctl_data data{msgs, static_cast<uint32_t>(count)};
        return Sys().ioctl(fd_, I2C_RDWR, &data) < 0 ? errno : 0;
    }

    // SMBus transfers go to the address chosen with I2C_SLAVE. A kernel driver that owns the
    // address (EBUSY) is left alone rather than forced aside.
    int smbus(int address, uint8_t readWrite, uint8_t command, int size, i2c_smbus_data* data) {
        if (slave_ != address) {
            if (Sys().ioctl(fd_, I2C_SLAVE, reinterpret_cast<void*>(static_cast<long>(address))) <
                0)
                return errno;
            slave_ = address;
        }
        i2c_smbus_ioctl_data args{readWrite, command, static_cast<uint32_t>(size), data};
        return Sys().ioctl(fd_, I2C_SMBUS, &args) < 0 ? errno : 0;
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

int Address7(const LinkState& link) {
    return i2c::WriteControlByte(link.target) >> 1;
}

bool NoAck(int err) {
    return err == ENXIO || err == EREMOTEIO;
}

LinkResult Failure(int err, LinkOp op, int address) {
    LinkResult r;
    r.operation = op;
    r.address = address;
    if (NoAck(err)) {
        r.error = LinkError::NoAcknowledge;
    } else if (err == ETIMEDOUT) {
        r.error = LinkError::Timeout;
    } else {
        r.error = LinkError::BusError;
        r.sysError = err;
    }
    return r;
}

// The size refusals of i2c-dev and of adapters with a transfer limit.
bool TooLong(int err) {
    return err == EOPNOTSUPP || err == EINVAL || err == EMSGSIZE;
}

class I2cDevLink final : public EepLink {
public:
    BusProbe probe(const LinkState& link) override {
        Bus bus(link.i2cBus);
        return bus.error() == 0 && bus.probe(Address7(link)) == 0 ? BusProbe::Ready
                                                                  : BusProbe::NoAnswer;
    }

    LinkResult read(const LinkState& link, uint16_t address, std::span<uint8_t> out,
                    const ReadProgress& progress) override {
        if (out.empty())
            return {};
        Bus bus(link.i2cBus);
        if (bus.error())
            return Failure(bus.error(), LinkOp::Read, address);
        const int dev = Address7(link);
        // The bytes reach out only once the device has vouched for them (below).
        std::vector<uint8_t> bytes(out.size());
        size_t done = 0;
        size_t chunk = std::min<size_t>(kMaxReadChunk, out.size());
        while (done < out.size()) {
            const auto at = static_cast<uint16_t>((address + done) & 0x1FFF);
            const size_t n = std::min(chunk, out.size() - done);
            int err = 0;
            if (bus.plain()) {
                uint8_t addr[2] = {static_cast<uint8_t>(at >> 8), static_cast<uint8_t>(at)};
                i2c_msg msgs[2] = {{static_cast<uint16_t>(dev), 0, 2, addr},
                                   {static_cast<uint16_t>(dev), I2C_M_RD, static_cast<uint16_t>(n),
                                    bytes.data() + done}};
                err = bus.transfer(msgs, 2);
                if (err && TooLong(err) && chunk > 1) {
                    chunk /= 2;
                    continue;
                }
            } else {
                err = smbusRead(bus, dev, at, std::span(bytes).subspan(done, n));
            }
            if (err)
                return Failure(err, LinkOp::Read, at);
            done += n;
            if (progress && done < out.size())
                progress(static_cast<int>(done));
        }
        // A device that fell silent during the read may have sent nothing but idle bus levels;
        // reported as the parallel link reports it, at the read's start address.
        if (const int err = bus.probe(dev))
            return Failure(err, LinkOp::Read, address);
        std::copy(bytes.begin(), bytes.end(), out.begin());
        return {};
    }

    LinkResult writeByte(const LinkState& link, uint16_t address, uint8_t value) override {
        return writePage(link, address, std::span<const uint8_t>(&value, 1));
    }

    LinkResult writePage(const LinkState& link, uint16_t address,
                         std::span<const uint8_t> data) override {
        if (!FitsInPage(address, data.size()))
            return Failure(EINVAL, LinkOp::Write, address);
        Bus bus(link.i2cBus);
        if (bus.error())
            return Failure(bus.error(), LinkOp::Write, address);
        const int dev = Address7(link);
        // Over SMBus the block holds the low address byte and at most 31 data bytes.
        const size_t piece = bus.plain() ? data.size() : I2C_SMBUS_BLOCK_MAX - 1;
        for (size_t done = 0; done < data.size(); done += piece) {
            const auto at = static_cast<uint16_t>(address + done);
            const auto part = data.subspan(done, std::min(piece, data.size() - done));
            if (const int err = writeOnce(bus, dev, at, part))
                return Failure(err, LinkOp::Write, at);
            // The device ignores its address until the write cycle is over.
            const auto deadline = Sys().now() + i2c::kAckBound;
            for (;;) {
                const int err = bus.probe(dev);
                if (err == 0)
                    break;
                if (!NoAck(err))
                    return Failure(err, LinkOp::Write, at);
                if (Sys().now() >= deadline)
                    return Failure(ENXIO, LinkOp::Write, at);
            }
        }
        return {};
    }

private:
    static int writeOnce(Bus& bus, int dev, uint16_t at, std::span<const uint8_t> data) {
        if (bus.plain()) {
            uint8_t buf[2 + kEepPageSize];
            buf[0] = static_cast<uint8_t>(at >> 8);
            buf[1] = static_cast<uint8_t>(at);
            std::copy(data.begin(), data.end(), buf + 2);
            i2c_msg msg{static_cast<uint16_t>(dev), 0, static_cast<uint16_t>(data.size() + 2), buf};
            return bus.transfer(&msg, 1);
        }
        if (!bus.has(I2C_FUNC_SMBUS_WRITE_I2C_BLOCK))
            return EOPNOTSUPP;
        i2c_smbus_data block{};
        block.block[0] = static_cast<uint8_t>(data.size() + 1);
        block.block[1] = static_cast<uint8_t>(at);
        std::copy(data.begin(), data.end(), block.block + 2);
        return bus.smbus(dev, I2C_SMBUS_WRITE, static_cast<uint8_t>(at >> 8),
                         I2C_SMBUS_I2C_BLOCK_DATA, &block);
    }

    // Sets the device's address counter (both address bytes, no data: no write cycle),
    // then reads on from it one byte at a time.
    static int smbusRead(Bus& bus, int dev, uint16_t at, std::span<uint8_t> out) {
        if (!bus.has(I2C_FUNC_SMBUS_WRITE_BYTE_DATA | I2C_FUNC_SMBUS_READ_BYTE))
            return EOPNOTSUPP;
        i2c_smbus_data data{};
        data.byte = static_cast<uint8_t>(at);
        if (const int err = bus.smbus(dev, I2C_SMBUS_WRITE, static_cast<uint8_t>(at >> 8),
                                      I2C_SMBUS_BYTE_DATA, &data))
            return err;
        for (uint8_t& b : out) {
            if (const int err = bus.smbus(dev, I2C_SMBUS_READ, 0, I2C_SMBUS_BYTE, &data))
                return err;
            b = data.byte;
        }
        return 0;
    }
};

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

EepLink* LinkForBus(const QString& path) {
    static I2cDevLink link;
    return path.isEmpty() ? nullptr : &link;
}

#else // no i2c-dev on this system

QString OpenProblem(const QString&) {
    return QStringLiteral("I2C buses through i2c-dev exist on Linux only");
}
bool Answers(const QString&, int) {
    return false;
}
EepLink* LinkForBus(const QString&) {
    return nullptr;
}

#endif

} // namespace i2cdev
