#pragma once
// A stand-in for the kernel behind the i2c-dev link's system-call table: /dev/i2c-N device
// files whose I2C_FUNCS, I2C_RDWR, I2C_SLAVE and I2C_SMBUS ioctls become start, byte, ack
// and stop conditions on a simulated set's bus (driven through its port registers), so the
// same 24C64 model, its write cycle in simulated time and its faults answer. As the kernel:
// ENXIO when an address byte is not acknowledged, EREMOTEIO for a data byte, EOPNOTSUPP for
// a message longer than the adapter takes, EINVAL for more than 42 messages or 8192 bytes.
// The sysfs folder (i2c-N/name, i2c-N/device/N-00AA/driver) lives in a temporary folder the
// fake points the link to. A bus may carry a PC's memory modules instead of the set: SPD
// EEPROMs of 256 bytes with one address byte, and the EE1004 page-select addresses; or a
// 24C16 may hang on the clips in place of the set's 24C64. flock on
// a bus is the kernel's advisory lock, held elsewhere where the adapter says so, and every
// transfer made while this program does not hold its bus's lock is logged "unlocked".
#include "link/i2cdevmaster.h"
#include "portio/sim/simset.h"
#include "portio/syscalls.h"
#include "support/fakekernel.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <map>
#include <optional>
#include <sys/file.h>
#include <utility>
#include <vector>

// A memory module's SPD EEPROM (a 24C02 as on DDR3 modules): 256 bytes, one address byte. A
// write message's first byte sets the counter, the rest are written from it on (within a
// 16-byte page); a read message reads on from the counter.
struct FakeSpd {
    std::array<uint8_t, 256> memory{};
    uint8_t counter = 0;
    int messages = 0;     // messages addressed to it
    int bytesWritten = 0; // bytes stored in it
};

// A 24C16 on the set's clips: 2048 bytes, one address byte, answering at 0x50-0x57 with the
// 256-byte block in the control byte. A write message's first byte sets the counter, the
// next are latched into the 16-byte page and stored only at the stop; a repeated start drops
// them (the counter stays advanced). A read reads on from the counter.
struct Fake24C16 {
    std::array<uint8_t, 2048> memory{};
    unsigned counter = 0;
    int bytesWritten = 0; // bytes stored in it
};

struct FakeI2cAdapter {
    QString name = QStringLiteral("MCP2221 usb-i2c bridge");
    unsigned long funcs = I2C_FUNC_I2C | I2C_FUNC_SMBUS_EMUL;
    int maxTransfer = 0x7FFF;    // bytes per message the adapter takes
    int limitErrno = EOPNOTSUPP; // how it refuses a longer one (a CH341 driver: EIO)
    int openErrno = 0;           // open fails with this (EACCES: no permission)
    int transferErrno = 0;       // every transfer fails with this (ETIMEDOUT, EIO)
    bool hasSet = true;          // the set hangs on this bus
    // How the adapter reports an address byte not acknowledged: ENXIO as i2c-dev's own
    // drivers; some USB bridge drivers say EREMOTEIO, ETIMEDOUT or EIO.
    int noAckErrno = ENXIO;
    std::map<int, FakeSpd> spds;        // 7-bit address -> memory module EEPROM on this bus
    std::optional<Fake24C16> chip24c16; // answers at 0x50-0x57 in place of the set
    QMap<int, QString> drivers;         // 7-bit address -> kernel driver bound (bindDriver)
    bool pageSelect = false;            // the EE1004 page-select address 0x36 answers reads
    bool lockedElsewhere = false;       // another program holds the bus's advisory lock
    // Another program reads one byte at the set's primary address after every this many
    // transfers (0: never), this many times at most (-1: without end).
    int otherReaderEvery = 0;
    int otherReads = -1;
};

// The fake kernel with I2C adapters: /dev/i2c-N are its own, every other device file is the
// parallel-port kernel's (FakeKernel), and the clock is its set's.
class FakeI2c : public FakeKernel {
public:
    using Adapter = FakeI2cAdapter;
    QMap<int, Adapter> adapters; // bus number -> adapter
    portio::sim::SimSet set;     // the set on every adapter's bus (the kernel's clock too)

    // Traffic, for the benchmark's bus time: bytes on the bus (address bytes included),
    // start and stop conditions, transfers.
    uint64_t bytes = 0;
    uint64_t starts = 0;
    uint64_t stops = 0;
    uint64_t transfers = 0;
    bool logging = true;
    // The program pauses this long right after the first poll the device refused during its
    // write cycle (a loaded machine): the clock jumps, the device finishes meanwhile.
    std::chrono::nanoseconds stallAtFirstRefusedPoll{0};

    FakeI2c() {
        FakeKernel::set = &set; // bounded waits in the set's simulated time
        previousRoot_ = i2cdev::SysfsRoot();
        i2cdev::SetSysfsRoot(sysfs_.path());
        set.setWriteCycle(std::chrono::milliseconds(5));
        put(lines(true, true));
        currentI2c_ = this;
        portio::SysCalls calls = portio::Sys();
        calls.flock = &Flock; // the table FakeKernel put in place; it puts the old one back
        portio::SetSysCalls(calls);
    }
    ~FakeI2c() override {
        currentI2c_ = nullptr;
        i2cdev::SetSysfsRoot(previousRoot_);
    }
    FakeI2c(const FakeI2c&) = delete;
    FakeI2c& operator=(const FakeI2c&) = delete;

    // Adds bus N with its sysfs entry.
    Adapter& addBus(int n, const Adapter& a = Adapter()) {
        adapters[n] = a;
        const QString dir = QStringLiteral("%1/i2c-%2").arg(sysfs_.path()).arg(n);
        QDir().mkpath(dir);
        QFile f(dir + QStringLiteral("/name"));
        if (f.open(QIODevice::WriteOnly))
            f.write(a.name.toUtf8() + '\n');
        return adapters[n];
    }
    // The I2C device files open now.
    int openFiles() const { return int(files_.size()); }
    // The kernel driver bound to a device at the address on bus n (sysfs N-00AA/driver);
    // I2C_SLAVE to that address is EBUSY, as in the kernel.
    void bindDriver(int n, int address, const QString& driver) {
        const QString dir = QStringLiteral("%1/i2c-%2/device/%2-00%3")
                                .arg(sysfs_.path())
                                .arg(n)
                                .arg(address, 2, 16, QLatin1Char('0'));
        const QString target = sysfs_.path() + QStringLiteral("/drivers/") + driver;
        QDir().mkpath(dir);
        QDir().mkpath(target);
        QFile::link(target, dir + QStringLiteral("/driver"));
        adapters[n].drivers[address] = driver;
    }

private:
    struct File {
        int bus = 0;
        int slave = -1;
        bool locked = false; // holds the bus's advisory lock
    };
    static inline FakeI2c* currentI2c_ = nullptr;
    QString previousRoot_;
    QTemporaryDir sysfs_;
    std::map<int, File> files_;
    int nextFd_ = 200;

    void note(const QString& line) {
        if (logging)
            log << line;
    }

    // The adapter's lines through the set's data register (wiring 11012010: SDA out on
    // bit 1, SCL out on bit 0, both inverted).
    static uint8_t lines(bool scl, bool sda) { return uint8_t((scl ? 0 : 1) | (sda ? 0 : 2)); }
    // The adapter clocks at 100 kHz: every phase lasts 5 us, within the 24C64's limits at
    // either speed class.
    static constexpr std::chrono::nanoseconds kPhase{5000};
    void put(uint8_t data) {
        set.write(888, data);
        set.advance(kPhase);
    }
    void start() {
        put(lines(false, true));
        put(lines(true, true));
        put(lines(true, false));
        put(lines(false, false));
        ++starts;
    }
    void stop() {
        put(lines(false, false));
        put(lines(true, false));
        put(lines(true, true));
        ++stops;
    }
    bool sendByte(uint8_t b) { // true: acknowledged
        for (int m = 0x80; m; m >>= 1) {
            put(lines(false, b & m));
            put(lines(true, b & m));
            put(lines(false, b & m));
        }
        put(lines(false, true));
        put(lines(true, true));
        const bool ack = !set.sda();
        put(lines(false, true));
        ++bytes;
        return ack;
    }
    uint8_t receiveByte(bool ack) {
        int v = 0;
        for (int i = 0; i < 8; ++i) {
            put(lines(true, true));
            v = (v << 1) | (set.sda() ? 1 : 0);
            put(lines(false, true));
        }
        put(lines(false, !ack));
        put(lines(true, !ack));
        put(lines(false, !ack));
        put(lines(false, true));
        ++bytes;
        return uint8_t(v);
    }

    // The adapter's algorithm: each message after a (repeated) start, one stop at the end
    // or at the first byte without acknowledge.
    int run(Adapter& a, i2c_msg* msgs, int n) {
        const int err = transact(a, msgs, n);
        // Another program's one-byte read of the set between two of our transfers: it moves
        // the 24C64's address counter on.
        if (a.otherReaderEvery > 0 && a.otherReads != 0 && transfers % a.otherReaderEvery == 0) {
            if (a.otherReads > 0)
                --a.otherReads;
            note(QStringLiteral("other reader"));
            start();
            if (sendByte(0xA1))
                receiveByte(false);
            stop();
        }
        return err;
    }

    // The memory modules' part of a transaction, message by message; false when none of its
    // messages is theirs.
    bool memoryModules(Adapter& a, i2c_msg* msgs, int n, int* err) {
        for (int i = 0; i < n; ++i)
            if (!a.spds.count(msgs[i].addr) && !(a.pageSelect && msgs[i].addr == 0x36))
                return false;
        for (int i = 0; i < n; ++i) {
            const i2c_msg& m = msgs[i];
            const bool rd = m.flags & I2C_M_RD;
            if (m.addr == 0x36) { // reads answer (page 0); a write would select the page
                note(QStringLiteral("page select %1").arg(rd ? "read" : "write"));
                continue;
            }
            FakeSpd& spd = a.spds[m.addr];
            ++spd.messages;
            note(QStringLiteral("SPD %1 %2:%3")
                     .arg(m.addr, 2, 16, QLatin1Char('0'))
                     .arg(rd ? "R" : "W")
                     .arg(m.len));
            for (int k = 0; k < m.len; ++k) {
                if (rd) {
                    m.buf[k] = spd.memory[spd.counter++];
                } else if (k == 0) {
                    spd.counter = m.buf[0];
                } else {
                    spd.memory[spd.counter] = m.buf[k];
                    spd.counter = uint8_t((spd.counter & 0xF0) | ((spd.counter + 1) & 0x0F));
                    ++spd.bytesWritten;
                }
            }
        }
        *err = 0;
        return true;
    }

    // A transaction with the 24C16; false when one of its messages is for another address.
    bool smallChip(Adapter& a, i2c_msg* msgs, int n) {
        if (!a.chip24c16 ||
            std::any_of(msgs, msgs + n, [](const i2c_msg& m) { return (m.addr & ~7) != 0x50; }))
            return false;
        Fake24C16& chip = *a.chip24c16;
        std::vector<std::pair<unsigned, uint8_t>> latched;
        for (int i = 0; i < n; ++i) {
            const i2c_msg& m = msgs[i];
            const unsigned block = (m.addr & 7u) * 256;
            latched.clear(); // a (repeated) start aborts what was latched
            for (int k = 0; k < m.len; ++k) {
                if (m.flags & I2C_M_RD) {
                    m.buf[k] = chip.memory[chip.counter];
                    chip.counter = (chip.counter + 1) % 2048;
                } else if (k == 0) {
                    chip.counter = block + m.buf[0];
                } else {
                    latched.emplace_back(chip.counter, m.buf[k]);
                    chip.counter = (chip.counter & ~15u) | ((chip.counter + 1) & 15u);
                }
            }
        }
        for (const auto& [at, byte] : latched) { // the stop starts the write cycle
            chip.memory[at] = byte;
            ++chip.bytesWritten;
        }
        return true;
    }

    int transact(Adapter& a, i2c_msg* msgs, int n) {
        ++transfers;
        if (a.transferErrno)
            return a.transferErrno;
        if (smallChip(a, msgs, n))
            return 0;
        if (int err = 0; memoryModules(a, msgs, n, &err))
            return err;
        if (!a.hasSet)
            return a.noAckErrno;
        for (int i = 0; i < n; ++i) {
            const i2c_msg& m = msgs[i];
            const bool rd = m.flags & I2C_M_RD;
            start();
            if (!sendByte(uint8_t((m.addr << 1) | (rd ? 1 : 0)))) {
                stop();
                if (stallAtFirstRefusedPoll.count() > 0 &&
                    (set.writeCycleRunning(0) || set.writeCycleRunning(1))) {
                    set.advance(std::exchange(stallAtFirstRefusedPoll, {}));
                    note(QStringLiteral("stall"));
                }
                return a.noAckErrno;
            }
            for (int k = 0; k < m.len; ++k) {
                if (rd) {
                    m.buf[k] = receiveByte(k + 1 < m.len);
                } else if (!sendByte(m.buf[k])) {
                    stop();
                    return EREMOTEIO;
                }
            }
        }
        stop();
        return 0;
    }

    int rdwr(Adapter& a, i2c_rdwr_ioctl_data* d) {
        if (d->nmsgs > I2C_RDWR_IOCTL_MAX_MSGS)
            return EINVAL;
        QStringList parts;
        for (uint32_t i = 0; i < d->nmsgs; ++i) {
            const i2c_msg& m = d->msgs[i];
            if (m.len > 8192)
                return EINVAL;
            if (m.len > a.maxTransfer)
                return a.limitErrno; // the adapter's quirks
            parts << QStringLiteral("%1%2:%3")
                         .arg(m.flags & I2C_M_RD ? "R" : "W")
                         .arg(m.addr, 2, 16, QLatin1Char('0'))
                         .arg(m.len);
        }
        note(QStringLiteral("I2C_RDWR ") + parts.join(' '));
        return run(a, d->msgs, int(d->nmsgs));
    }

    int smbus(Adapter& a, const File& f, i2c_smbus_ioctl_data* d) {
        if (f.slave < 0)
            return EINVAL;
        const auto addr = uint16_t(f.slave);
        uint8_t cmd = d->command;
        note(QStringLiteral("I2C_SMBUS %1 size %2 at %3")
                 .arg(d->read_write ? "read" : "write")
                 .arg(d->size)
                 .arg(addr, 2, 16, QLatin1Char('0')));
        switch (d->size) {
        case I2C_SMBUS_QUICK: {
            i2c_msg m{addr, uint16_t(d->read_write ? I2C_M_RD : 0), 0, nullptr};
            return run(a, &m, 1);
        }
        case I2C_SMBUS_BYTE: {
            if (d->read_write == I2C_SMBUS_WRITE) {
                i2c_msg m{addr, 0, 1, &cmd};
                return run(a, &m, 1);
            }
            i2c_msg m{addr, I2C_M_RD, 1, &d->data->byte};
            return run(a, &m, 1);
        }
        case I2C_SMBUS_BYTE_DATA: {
            if (d->read_write == I2C_SMBUS_WRITE) {
                uint8_t buf[2] = {cmd, d->data->byte};
                i2c_msg m{addr, 0, 2, buf};
                return run(a, &m, 1);
            }
            i2c_msg m[2] = {{addr, 0, 1, &cmd}, {addr, I2C_M_RD, 1, &d->data->byte}};
            return run(a, m, 2);
        }
        case I2C_SMBUS_I2C_BLOCK_DATA: {
            const int len = d->data->block[0];
            if (len < 1 || len > I2C_SMBUS_BLOCK_MAX)
                return EINVAL;
            if (d->read_write == I2C_SMBUS_WRITE) {
                uint8_t buf[1 + I2C_SMBUS_BLOCK_MAX];
                buf[0] = cmd;
                std::copy(d->data->block + 1, d->data->block + 1 + len, buf + 1);
                i2c_msg m{addr, 0, uint16_t(len + 1), buf};
                return run(a, &m, 1);
            }
            i2c_msg m[2] = {{addr, 0, 1, &cmd},
                            {addr, I2C_M_RD, uint16_t(len), d->data->block + 1}};
            return run(a, m, 2);
        }
        default:
            return EOPNOTSUPP;
        }
    }

    int open(const char* path, int flags) override {
        FakeI2c& k = *this;
        const QString p = QString::fromLocal8Bit(path);
        const int n = i2cdev::BusNumber(p);
        if (n < 0)
            return FakeKernel::open(path, flags);
        k.note("open " + p);
        if (!(flags & O_NOFOLLOW))
            k.note(QStringLiteral("open following links"));
        if (!k.adapters.contains(n))
            return Fail(ENOENT);
        if (k.adapters[n].openErrno)
            return Fail(k.adapters[n].openErrno);
        const int fd = k.nextFd_++;
        k.files_[fd] = File{n, -1};
        return fd;
    }
    static int Flock(int fd, int operation) {
        FakeI2c& k = *currentI2c_;
        auto it = k.files_.find(fd);
        if (it == k.files_.end())
            return Fail(EBADF);
        File& f = it->second;
        k.note(QStringLiteral("flock %1").arg(operation));
        if (operation & LOCK_UN) {
            f.locked = false;
            return 0;
        }
        if (k.adapters[f.bus].lockedElsewhere)
            return Fail(EWOULDBLOCK);
        f.locked = true;
        return 0;
    }
    int close(int fd) override {
        FakeI2c& k = *this;
        if (!k.files_.erase(fd))
            return FakeKernel::close(fd);
        k.note("close");
        return 0;
    }
    int ioctl(int fd, unsigned long request, void* arg) override {
        FakeI2c& k = *this;
        auto it = k.files_.find(fd);
        if (it == k.files_.end())
            return FakeKernel::ioctl(fd, request, arg);
        File& f = it->second;
        Adapter& a = k.adapters[f.bus];
        int err = 0;
        if (request == I2C_RDWR || request == I2C_SMBUS) {
            const bool held = std::any_of(k.files_.begin(), k.files_.end(), [&](const auto& e) {
                return e.second.bus == f.bus && e.second.locked;
            });
            if (!held)
                k.note(QStringLiteral("unlocked"));
        }
        switch (request) {
        case I2C_FUNCS:
            *static_cast<unsigned long*>(arg) = a.funcs;
            return 0;
        case I2C_SLAVE: {
            const auto addr = reinterpret_cast<long>(arg);
            if (addr < 0 || addr > 0x7F)
                return Fail(EINVAL);
            if (a.drivers.contains(int(addr)))
                return Fail(EBUSY);
            f.slave = int(addr);
            return 0;
        }
        case I2C_RDWR:
            if (!(a.funcs & I2C_FUNC_I2C))
                return Fail(EOPNOTSUPP);
            err = k.rdwr(a, static_cast<i2c_rdwr_ioctl_data*>(arg));
            break;
        case I2C_SMBUS:
            err = k.smbus(a, f, static_cast<i2c_smbus_ioctl_data*>(arg));
            break;
        default:
            return Fail(ENOTTY);
        }
        return err ? Fail(err) : 0;
    }
};
