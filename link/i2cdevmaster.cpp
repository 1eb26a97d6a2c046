#include "link/i2cdevmaster.h"

#include "link/i2cbus.h"
#include "portio/syscalls.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <map>
#include <vector>

#ifdef __linux__
#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#endif

namespace i2cdev {

namespace {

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

int BusNumber(const QString& path) {
    static const QRegularExpression form(QStringLiteral("^/dev/i2c-([0-9]{1,6})$"));
    const QRegularExpressionMatch m = form.match(path);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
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

namespace {

// The adapter names the kernel's PC SMBus controller drivers give (drivers/i2c/busses), as
// prefixes: the rest names the I/O port or the channel.
constexpr const char* kPcSmbusNames[] = {
    "SMBus I801 adapter",          // i2c-i801: Intel chipsets
    "SMBus PIIX4 adapter",         // i2c-piix4: Intel PIIX4, AMD, Hygon, ServerWorks
    "SMBus iSMT adapter",          // i2c-ismt: Intel SMBus message transport
    "SMBus CMI adapter",           // i2c-scmi: the firmware's SMBus control methods
    "SMBus nForce2 adapter",       // i2c-nforce2
    "SMBus AMD756 adapter",        // i2c-amd756, and its other chips:
    "SMBus AMD766 adapter",        //
    "SMBus AMD768 adapter",        //
    "SMBus AMD8111 adapter",       //
    "SMBus nVidia nForce adapter", //
    "SMBus2 AMD8111 adapter",      // i2c-amd8111
    "SMBus ALI1535 adapter",       // i2c-ali1535
    "SMBus ALi 1563 Adapter",      // i2c-ali1563
    "SMBus ALI15X3 adapter",       // i2c-ali15x3
    "SMBus SIS5595 adapter",       // i2c-sis5595
    "SMBus SIS630 adapter",        // i2c-sis630
    "SiS96x SMBus adapter",        // i2c-sis96x
    "SMBus Via Pro adapter",       // i2c-viapro
};

// The kernel drivers of memory modules' SPD EEPROMs.
constexpr const char* kSpdDrivers[] = {"ee1004", "spd5118", "eeprom"};

// The memory modules' EE1004 page-select addresses.
constexpr int kPageSelect[] = {0x36, 0x37};

// A kernel driver's name as sysfs gives it; anything else (it goes into a command the user
// is told to type) is not taken.
bool DriverName(const QString& name) {
    static const QRegularExpression form(QStringLiteral("^[A-Za-z0-9_.-]{1,64}$"));
    return form.match(name).hasMatch();
}

QString Hex2(int value) {
    return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0'));
}

// The adapter's folder of devices (sysfs i2c-N/device), with N.
QString DeviceFolder(const QString& path, int* bus) {
    *bus = BusNumber(path);
    return *bus < 0 ? QString() : QStringLiteral("%1/i2c-%2/device").arg(SysfsRoot()).arg(*bus);
}

} // namespace

bool IsPcSmbusName(const QString& adapterName) {
    return std::any_of(std::begin(kPcSmbusNames), std::end(kPcSmbusNames), [&](const char* n) {
        return adapterName.startsWith(QLatin1String(n), Qt::CaseInsensitive);
    });
}

QString OwningDriver(const QString& path, int address) {
    int bus = -1;
    const QString folder = DeviceFolder(path, &bus);
    if (folder.isEmpty() || address < 0 || address > 0x7F)
        return {};
    const QString link =
        QStringLiteral("%1/%2-00%3/driver").arg(folder).arg(bus).arg(Hex2(address));
    const QFileInfo driver(link);
    if (!driver.isSymLink())
        return {};
    const QString name = QFileInfo(driver.symLinkTarget()).fileName();
    return DriverName(name) ? name : QStringLiteral("unnamed");
}

QString OwnerText(const QString& path, int address) {
    const QString driver = OwningDriver(path, address);
    if (driver.isEmpty())
        return {};
    const int bus = BusNumber(path);
    return QStringLiteral("The kernel's %1 driver owns address 0x%2 on %3; VexaTun leaves it "
                          "alone and sent nothing there. To release the chip, as root: echo 0x%2 "
                          "> /sys/bus/i2c/devices/i2c-%4/delete_device (a device added by hand), "
                          "or echo %4-00%2 > /sys/bus/i2c/drivers/%1/unbind.")
        .arg(driver, Hex2(address), path)
        .arg(bus);
}

QString PcSmbusDanger(const QString& path, const QString& evidence) {
    return QStringLiteral("%1 is a PC's SMBus (%2). The memory modules' SPD EEPROMs answer at "
                          "0x50-0x57 there and take one address byte: to them the 24C64's two "
                          "address bytes are a write of the second byte at the first, so even a "
                          "read changes a module's configuration, which can leave the PC unable "
                          "to start.")
        .arg(path, evidence);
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
        path_ = path;
        // A link planted in place of the device file is not followed.
        fd_ = portio::Sys().open(path.toLocal8Bit().constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (fd_ < 0) {
            error_ = errno;
            return;
        }
        unsigned long funcs = 0;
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
    bool plain() const { return (funcs_ & I2C_FUNC_I2C) != 0; }
    bool has(unsigned long f) const { return (funcs_ & f) == f; }

    // EBUSY when a kernel driver owns the address: the kernel refuses I2C_SLAVE then, but
    // not I2C_RDWR, and neither may reach a chip a driver is using.
    int owned(int address) {
        auto it = owned_.find(address);
        if (it == owned_.end())
            it = owned_.emplace(address, !OwningDriver(path_, address).isEmpty()).first;
        return it->second ? EBUSY : 0;
    }

    // One combined transaction; 0 or the errno.
    int transfer(i2c_msg* msgs, int count) {
        for (int i = 0; i < count; ++i)
            if (const int err = owned(msgs[i].addr))
                return err;
        i2c_rdwr_ioctl_data data{msgs, static_cast<uint32_t>(count)};
        return portio::Sys().ioctl(fd_, I2C_RDWR, &data) < 0 ? errno : 0;
    }

    // SMBus transfers go to the address chosen with I2C_SLAVE. A kernel driver that owns the
    // address (EBUSY) is left alone rather than forced aside.
    int smbus(int address, uint8_t readWrite, uint8_t command, int size, i2c_smbus_data* data) {
        if (const int err = owned(address))
            return err;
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
        if (has(I2C_FUNC_SMBUS_QUICK))
            return smbus(address, I2C_SMBUS_WRITE, 0, I2C_SMBUS_QUICK, nullptr);
        return EOPNOTSUPP;
    }
    // A one-byte read, never a write of any kind (EOPNOTSUPP where the adapter cannot read).
    int readProbe(int address) {
        if (plain() || has(I2C_FUNC_SMBUS_READ_BYTE))
            return probe(address);
        return EOPNOTSUPP;
    }

private:
    QString path_;
    std::map<int, bool> owned_;
    int fd_ = -1;
    int error_ = 0;
    unsigned long funcs_ = 0;
    int slave_ = -1;
};

bool NoAck(int err) {
    return err == ENXIO || err == EREMOTEIO;
}

// SmbusRead's answer when a piece never came back the same twice.
constexpr int kUnsteady = -1;

I2cResult Outcome(int err, int message = -1, int byte = -1) {
    if (err == 0)
        return {};
    if (err == kUnsteady)
        return {I2cStatus::Contended, 0, message, byte};
    if (NoAck(err))
        return {I2cStatus::NoAck, 0, message, -1};
    if (err == ETIMEDOUT)
        return {I2cStatus::Timeout, 0, message, -1};
    return {I2cStatus::BusError, err, message, -1};
}

// Sets the device's address counter (its address bytes, no data: no write cycle), then reads
// on from it one byte at a time. A chip of one address byte takes it as a send-byte.
int ReadFrom(Bus& bus, int dev, int addressBytes, uint16_t at, std::span<uint8_t> out) {
    i2c_smbus_data data{};
    data.byte = static_cast<uint8_t>(at & 0xFF);
    const int err = addressBytes == 1
                        ? bus.smbus(dev, I2C_SMBUS_WRITE, data.byte, I2C_SMBUS_BYTE, nullptr)
                        : bus.smbus(dev, I2C_SMBUS_WRITE, static_cast<uint8_t>(at >> 8),
                                    I2C_SMBUS_BYTE_DATA, &data);
    if (err)
        return err;
    for (uint8_t& byte : out) {
        if (const int e = bus.smbus(dev, I2C_SMBUS_READ, 0, I2C_SMBUS_BYTE, &data))
            return e;
        byte = data.byte;
    }
    return 0;
}

// The read as pieces of kCheckedPiece bytes, each read twice from its address: another
// program's transfer between two of ours moves the device's counter, and the bytes after it
// would silently come from the wrong addresses. A piece whose reads differ is read again,
// kReadAttempts times at most; then kUnsteady with *failedAt the piece's offset.
int SmbusRead(Bus& bus, int dev, std::span<const uint8_t> address, std::span<uint8_t> out,
              const ByteProgress& progress, int* failedAt) {
    const int addressBytes = int(address.size());
    const unsigned setCounter =
        addressBytes == 1 ? I2C_FUNC_SMBUS_WRITE_BYTE : I2C_FUNC_SMBUS_WRITE_BYTE_DATA;
    if (!bus.has(setCounter | I2C_FUNC_SMBUS_READ_BYTE))
        return EOPNOTSUPP;
    const unsigned start =
        addressBytes == 1 ? unsigned(address[0]) : unsigned(address[0]) * 256 + address[1];
    std::array<uint8_t, kCheckedPiece> again{};
    for (size_t done = 0; done < out.size();) {
        const size_t n = std::min(kCheckedPiece, out.size() - done);
        const auto at = static_cast<uint16_t>(start + done);
        const std::span<uint8_t> piece = out.subspan(done, n);
        const std::span<uint8_t> check = std::span(again).first(n);
        bool steady = false;
        for (int attempt = 0; attempt < kReadAttempts && !steady; ++attempt) {
            if (const int err = ReadFrom(bus, dev, addressBytes, at, piece))
                return err;
            if (const int err = ReadFrom(bus, dev, addressBytes, at, check))
                return err;
            steady = std::equal(piece.begin(), piece.end(), check.begin());
        }
        if (!steady) {
            *failedAt = static_cast<int>(done);
            return kUnsteady;
        }
        done += n;
        if (progress && done < out.size())
            progress(done);
    }
    return 0;
}

// [command, first, data...] as an I2C-block write: the command byte, then the block.
int SmbusBlockWrite(Bus& bus, int dev, std::span<const uint8_t> bytes) {
    if (!bus.has(I2C_FUNC_SMBUS_WRITE_I2C_BLOCK))
        return EOPNOTSUPP;
    if (bytes.size() < 2 || bytes.size() - 1 > I2C_SMBUS_BLOCK_MAX)
        return EMSGSIZE;
    i2c_smbus_data block{};
    block.block[0] = static_cast<uint8_t>(bytes.size() - 1);
    std::copy(bytes.begin() + 1, bytes.end(), block.block + 1);
    return bus.smbus(dev, I2C_SMBUS_WRITE, bytes[0], I2C_SMBUS_I2C_BLOCK_DATA, &block);
}

I2cResult SmbusTransfer(Bus& bus, std::span<const I2cMessage> msgs, const ByteProgress& progress) {
    if (msgs.size() == 2 && !msgs[0].read && (msgs[0].out.size() == 1 || msgs[0].out.size() == 2) &&
        msgs[1].read && msgs[0].address == msgs[1].address) {
        int failedAt = -1;
        const int err =
            SmbusRead(bus, msgs[0].address, msgs[0].out, msgs[1].in, progress, &failedAt);
        return Outcome(err, err == kUnsteady ? 1 : -1, failedAt);
    }
    if (msgs.size() == 1 && !msgs[0].read)
        return Outcome(SmbusBlockWrite(bus, msgs[0].address, msgs[0].out));
    return Outcome(EOPNOTSUPP);
}

} // namespace

BusProbe Master::check(uint8_t address) {
    Bus bus(path_);
    return bus.error() == 0 && bus.probe(address) == 0 ? BusProbe::Ready : BusProbe::NoAnswer;
}

I2cResult Master::transfer(std::span<const I2cMessage> messages, const ByteProgress& progress) {
    if (messages.empty())
        return {};
    Bus bus(path_);
    if (bus.error())
        return Outcome(bus.error());
    if (!bus.plain())
        return SmbusTransfer(bus, messages, progress);
    std::vector<i2c_msg> msgs;
    for (const I2cMessage& m : messages) {
        if (m.read)
            msgs.push_back({m.address, I2C_M_RD, static_cast<uint16_t>(m.in.size()), m.in.data()});
        else // the kernel only reads from a write message's buffer
            msgs.push_back({m.address, 0, static_cast<uint16_t>(m.out.size()),
                            const_cast<uint8_t*>(m.out.data())});
    }
    return Outcome(bus.transfer(msgs.data(), int(msgs.size())));
}

I2cResult Master::poll(uint8_t address) {
    Bus bus(path_);
    if (bus.error())
        return Outcome(bus.error());
    // Adapters report a refused acknowledge in their own ways: some USB bridge drivers say
    // ETIMEDOUT or EIO. Each is a device that did not answer; the errno is kept for the
    // message at the end of a bounded wait.
    const int err = bus.probe(address);
    if (NoAck(err) || err == ETIMEDOUT || err == EIO)
        return {I2cStatus::NoAck, err, -1, -1};
    return Outcome(err);
}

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

QString PcSmbusEvidence(const QString& path) {
    if (const QString name = AdapterName(path); IsPcSmbusName(name))
        return QStringLiteral("the kernel names it \"%1\", a PC mainboard's SMBus controller")
            .arg(name);
    int bus = -1;
    const QString folder = DeviceFolder(path, &bus);
    if (folder.isEmpty())
        return {};
    static const QRegularExpression client(QStringLiteral("^[0-9]+-00([0-7][0-9a-f])$"));
    for (const QString& entry : QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QRegularExpressionMatch m = client.match(entry);
        if (!m.hasMatch() || !entry.startsWith(QString::number(bus) + QLatin1Char('-')))
            continue;
        const int address = m.captured(1).toInt(nullptr, 16);
        const QString driver = OwningDriver(path, address);
        for (const char* spd : kSpdDrivers)
            if (driver == QLatin1String(spd))
                return QStringLiteral("the kernel's %1 driver for memory modules is bound at "
                                      "0x%2")
                    .arg(driver, Hex2(address));
    }
    Bus open(path);
    if (open.error())
        return {};
    for (const int address : kPageSelect) {
        // A driver holding the page-select address (EBUSY) is the same evidence.
        if (const int err = open.readProbe(address); err == 0 || err == EBUSY)
            return QStringLiteral("the memory modules' page-select address 0x%1 answers")
                .arg(Hex2(address));
    }
    return {};
}

namespace {

struct HeldLock {
    int fd = -1;
    int count = 0;
};

// The buses this process holds, so that a lock taken inside another one of the same bus
// nests instead of waiting for itself.
std::map<QString, HeldLock>& HeldLocks() {
    static std::map<QString, HeldLock> held;
    return held;
}

std::chrono::nanoseconds Monotonic() {
    timespec ts{};
    if (portio::Sys().clockGettime(CLOCK_MONOTONIC, &ts) != 0)
        return std::chrono::nanoseconds::max(); // no clock: no waiting
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

} // namespace

bool BusLock::acquire(const QString& path, std::chrono::milliseconds bound, QString* error) {
    release();
    if (BusNumber(path) < 0) {
        if (error)
            *error = QStringLiteral("'%1' is no I2C bus; give /dev/i2c-N").arg(path);
        return false;
    }
    if (auto it = HeldLocks().find(path); it != HeldLocks().end()) {
        ++it->second.count;
        path_ = path;
        return true;
    }
    const int fd =
        portio::Sys().open(path.toLocal8Bit().constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (error)
            *error = OpenProblem(path);
        return false;
    }
    // Asked again every 10 ms: flock itself cannot wait a bounded time.
    const auto deadline = Monotonic() + bound;
    for (;;) {
        if (portio::Sys().flock(fd, LOCK_EX | LOCK_NB) == 0) {
            HeldLocks()[path] = HeldLock{fd, 1};
            path_ = path;
            return true;
        }
        const int err = errno;
        if (err == EINTR)
            continue;
        if (err != EWOULDBLOCK || Monotonic() >= deadline) {
            portio::Sys().close(fd);
            if (error)
                *error = err == EWOULDBLOCK
                             ? path + QStringLiteral(": another program is using this I2C "
                                                     "adapter; try again when it has finished")
                             : QStringLiteral("cannot lock %1: %2")
                                   .arg(path, QString::fromLocal8Bit(std::strerror(err)));
            return false;
        }
        const timespec nap{0, 10'000'000};
        portio::Sys().nanosleep(&nap, nullptr);
    }
}

void BusLock::release() {
    if (path_.isEmpty())
        return;
    if (auto it = HeldLocks().find(path_); it != HeldLocks().end() && --it->second.count == 0) {
        portio::Sys().close(it->second.fd); // lets go of the lock
        HeldLocks().erase(it);
    }
    path_.clear();
}

std::chrono::nanoseconds Master::now() const {
    timespec ts{};
    if (portio::Sys().clockGettime(CLOCK_MONOTONIC, &ts) != 0)
        return {};
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

#else // no i2c-dev on this system

QString PcSmbusEvidence(const QString&) {
    return {};
}
bool BusLock::acquire(const QString&, std::chrono::milliseconds, QString* error) {
    if (error)
        *error = OpenProblem(QString());
    return false;
}
void BusLock::release() {}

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
    return {I2cStatus::BusError, ENOSYS};
}
I2cResult Master::poll(uint8_t) {
    return {I2cStatus::BusError, ENOSYS};
}
I2cResult Master::answers(uint8_t) {
    return {I2cStatus::BusError, ENOSYS};
}
void Master::pauseBetweenPolls() {}
std::chrono::nanoseconds Master::now() const {
    return {};
}

#endif

} // namespace i2cdev

namespace {

// An i2c-dev bus for one command: opened for each operation, locked while the session holds it.
class I2cDevBus final : public OpenedBus {
public:
    explicit I2cDevBus(const LinkState& link) : path_(link.bus.path) {}

    I2cMaster& master() override {
        master_.setPath(path_);
        return master_;
    }
    bool claim(QString* why) override { return lock_.acquire(path_, i2cdev::kBusLockBound, why); }
    QString open() override { return i2cdev::OpenProblem(path_); }
    QString openTitle() const override { return i2cdev::BusTitle(path_); }
    QString failureSentence(int sysError, int address, const QString&) const override {
        // A kernel driver holds the chip: not broken hardware, and it is left alone.
        if (sysError == EBUSY && !owner(address).isEmpty())
            return ownerText(address);
        return {};
    }
    QString owner(int address) const override { return i2cdev::OwningDriver(path_, address); }
    QString ownerText(int address) const override { return i2cdev::OwnerText(path_, address); }
    QString pcSmbusEvidence() const override { return i2cdev::PcSmbusEvidence(path_); }
    QString pcSmbusDanger() const override {
        const QString evidence = pcSmbusEvidence();
        return evidence.isEmpty() ? QString() : i2cdev::PcSmbusDanger(path_, evidence);
    }

private:
    QString path_;
    i2cdev::Master master_;
    i2cdev::BusLock lock_;
};

const QString kSettingPrefix = QStringLiteral("i2c-dev:");

} // namespace

extern const BusKind kI2cDevBus;
const BusKind kI2cDevBus{
    BusSelection::Kind::I2cDev,
    "i2c-dev",
    false,
    false,
    [](const QString& setting, BusSelection* bus) {
        if (!setting.startsWith(kSettingPrefix) ||
            i2cdev::BusNumber(setting.mid(kSettingPrefix.size())) < 0)
            return false;
        *bus = BusSelection::i2cDev(setting.mid(kSettingPrefix.size()));
        return true;
    },
    [](const QString& value, BusSelection* bus) {
        if (i2cdev::BusNumber(value) < 0)
            return false;
        *bus = BusSelection::i2cDev(value);
        return true;
    },
    [](std::vector<ListedBus>* found, QString*) {
        for (const QString& path : i2cdev::ListBuses())
            found->push_back({kSettingPrefix + path, path, i2cdev::BusTitle(path), {}});
        return true;
    },
    "no I2C adapters found; load the i2c-dev module (modprobe i2c-dev)",
    [](const LinkState& link) -> std::unique_ptr<OpenedBus> {
        return std::make_unique<I2cDevBus>(link);
    },
    [](const LinkState& link) { return link.bus.path; },
};
