#pragma once
// The stand-in for the kernel behind the one system-call table: parallel-port device files
// (open, the ppdev ioctls, close) whose registers reach a simulated set, a port that another
// program holds, ioperm/inb/outb with their errors, and the clock. Every call is logged.
// FakeI2c (fakei2c.h) is this kernel with I2C adapters (/dev/i2c-N) as well.
#include "portio/portio.h"
#include "portio/sim/simset.h"
#include "portio/syscalls.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QSet>
#include <QStringList>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <linux/ppdev.h>
#include <map>
#include <sys/ioctl.h>
#include <utility>

// The kernel's list of parallel ports (ROOT/proc, one folder with base-addr per port) and its
// device folder (ROOT/dev, left empty: the fake kernel opens the files), for OpenOptions.
inline portio::OpenOptions FakeParportTree(const QString& root, const QMap<QString, int>& ports) {
    portio::OpenOptions o;
    o.procRoot = root + QStringLiteral("/proc");
    o.devRoot = root + QStringLiteral("/dev");
    QDir().mkpath(o.procRoot);
    QDir().mkpath(o.devRoot);
    for (auto it = ports.begin(); it != ports.end(); ++it) {
        QDir().mkpath(o.procRoot + QLatin1Char('/') + it.key());
        QFile f(o.procRoot + QLatin1Char('/') + it.key() + QStringLiteral("/base-addr"));
        if (f.open(QIODevice::WriteOnly))
            f.write(QByteArray::number(it.value()) + "\t-1\n");
    }
    return o;
}

class FakeKernel {
public:
    // Device files that open; the rest answer ENOENT. A device's registers reach `set` (when
    // given) at the base the device is listed with.
    QMap<QString, uint16_t> devices;
    portio::sim::SimSet* set = nullptr;
    QSet<QString> notParport;       // open, but refuse the ppdev ioctls (ENOTTY)
    QMap<QString, int> openRefused; // device files whose open fails with this errno
    // Another program holds the port of this device: PPCLAIM sleeps (interruptibly) until
    // heldUntil; "forever" is an hour.
    QString heldDevice;
    std::chrono::steady_clock::time_point heldUntil;
    // ioperm's answer (0 or an errno) and the I/O registers behind inb/outb.
    int iopermErrno = 0;
    std::map<uint16_t, uint8_t> io;
    QStringList log;
    // The program pauses this long right after it first heard a device refuse a poll during
    // its write cycle (a loaded machine): the clock jumps, the device finishes meanwhile.
    std::chrono::nanoseconds stallAtFirstRefusedPoll{0};

    FakeKernel() {
        current = this;
        portio::SysCalls calls = portio::RealSysCalls();
        calls.open = &Open;
        calls.close = &Close;
        calls.ioctl = &Ioctl;
        calls.ioperm = &Ioperm;
        calls.inb = &Inb;
        calls.outb = &Outb;
        // With a set behind the device, the clock is the set's: the bus timing the program
        // keeps is what the simulated chip measures.
        calls.clockGettime = &ClockGettime;
        calls.nanosleep = &Nanosleep;
        previous_ = portio::SetSysCalls(calls);
    }
    virtual ~FakeKernel() {
        portio::SetBackend(nullptr); // a backend left in place would close our descriptors
        portio::SetSysCalls(previous_);
        current = nullptr;
    }
    FakeKernel(const FakeKernel&) = delete;
    FakeKernel& operator=(const FakeKernel&) = delete;

    void holdFor(const QString& device, std::chrono::milliseconds time) {
        heldDevice = device;
        heldUntil = std::chrono::steady_clock::now() + time;
    }
    void holdForever(const QString& device) { holdFor(device, std::chrono::hours(1)); }
    // The device files this program has claimed at the moment.
    QStringList claimed() const {
        QStringList out;
        for (const auto& [fd, f] : files_)
            if (f.claimed)
                out << f.path;
        return out;
    }
    int openFiles() const { return int(files_.size()); }
    // Log lines starting with this text.
    int count(const QString& start) const {
        int n = 0;
        for (const QString& line : log)
            n += line.startsWith(start) ? 1 : 0;
        return n;
    }

protected:
    // The device calls, for a kernel that has more devices (FakeI2c adds /dev/i2c-N): each
    // takes what is its own and hands the rest to these.
    virtual int open(const char* path, int flags) { return OpenParport(path, flags); }
    virtual int close(int fd) { return CloseParport(fd); }
    virtual int ioctl(int fd, unsigned long request, void* arg) {
        return IoctlParport(fd, request, arg);
    }
    static int Fail(int err) {
        errno = err;
        return -1;
    }

private:
    struct File {
        QString path;
        bool claimed = false;
    };
    static inline FakeKernel* current = nullptr;
    portio::SysCalls previous_{};
    std::map<int, File> files_;
    int nextFd_ = 100;

    static int Open(const char* path, int flags) { return current->open(path, flags); }
    static int Close(int fd) { return current->close(fd); }
    static int Ioctl(int fd, unsigned long request, void* arg) {
        return current->ioctl(fd, request, arg);
    }
    // Reading a clock takes a little time, so a busy wait on it ends.
    static constexpr std::chrono::nanoseconds kClockRead{25};
    static int ClockGettime(clockid_t clock, timespec* ts) {
        FakeKernel& k = *current;
        if (!k.set)
            return portio::RealSysCalls().clockGettime(clock, ts);
        k.set->advance(kClockRead);
        const auto t = k.set->now().count();
        ts->tv_sec = static_cast<time_t>(t / 1'000'000'000);
        ts->tv_nsec = static_cast<long>(t % 1'000'000'000);
        return 0;
    }
    static int Nanosleep(const timespec* d, timespec* rest) {
        FakeKernel& k = *current;
        if (!k.set)
            return portio::RealSysCalls().nanosleep(d, rest);
        k.set->advance(std::chrono::seconds(d->tv_sec) + std::chrono::nanoseconds(d->tv_nsec));
        return 0;
    }
    static int OpenParport(const char* path, int) {
        FakeKernel& k = *current;
        const QString p = QString::fromLocal8Bit(path);
        k.log << "open " + p;
        if (k.openRefused.contains(p))
            return Fail(k.openRefused.value(p));
        if (!k.devices.contains(p))
            return Fail(ENOENT);
        const int fd = k.nextFd_++;
        k.files_[fd] = File{p, false};
        return fd;
    }
    static int CloseParport(int fd) {
        FakeKernel& k = *current;
        k.log << "close " + k.files_[fd].path;
        k.files_.erase(fd);
        return 0;
    }
    static int IoctlParport(int fd, unsigned long request, void* arg) {
        FakeKernel& k = *current;
        auto it = k.files_.find(fd);
        if (it == k.files_.end())
            return Fail(EBADF);
        File& f = it->second;
        if (k.notParport.contains(f.path))
            return Fail(ENOTTY);
        auto* byte = static_cast<unsigned char*>(arg);
        const uint16_t base = k.devices.value(f.path);
        switch (request) {
        case PPGETMODE:
            *static_cast<int*>(arg) = 0;
            k.log << "PPGETMODE " + f.path;
            return 0;
        case PPCLAIM: {
            k.log << "PPCLAIM " + f.path;
            if (f.path == k.heldDevice) {
                // As parport_claim_or_block: an interruptible sleep until the holder lets go.
                const auto left = k.heldUntil - std::chrono::steady_clock::now();
                if (left > std::chrono::nanoseconds(0)) {
                    const auto s = std::chrono::duration_cast<std::chrono::seconds>(left);
                    timespec ts{time_t(s.count()), long((left - s).count())};
                    if (nanosleep(&ts, nullptr) != 0)
                        return Fail(EINTR);
                }
                k.heldDevice.clear();
            }
            f.claimed = true;
            return 0;
        }
        case PPRELEASE:
            k.log << "PPRELEASE " + f.path;
            if (!f.claimed)
                return Fail(EINVAL);
            f.claimed = false;
            return 0;
        default:
            break;
        }
        if (!f.claimed) { // "claim the port first"
            k.log << "unclaimed access " + f.path;
            return Fail(EINVAL);
        }
        switch (request) {
        case PPDATADIR:
            k.log << QStringLiteral("PPDATADIR %1 %2").arg(f.path).arg(*static_cast<int*>(arg));
            return 0;
        case PPRDATA:
            *byte = k.set ? k.set->read(base) : 0xFF;
            return 0;
        case PPRSTATUS:
            *byte = k.set ? k.set->read(uint16_t(base + 1)) : 0xFF;
            if (k.set && k.stallAtFirstRefusedPoll.count() > 0 &&
                (k.set->writeCycleRunning(0) || k.set->writeCycleRunning(1))) {
                k.set->advance(std::exchange(k.stallAtFirstRefusedPoll, {}));
                k.log << "stall";
            }
            return 0;
        case PPRCONTROL:
            *byte = k.set ? k.set->read(uint16_t(base + 2)) : 0xFF;
            return 0;
        case PPWDATA:
            if (k.set)
                k.set->write(base, *byte);
            return 0;
        case PPWCONTROL:
            if (k.set)
                k.set->write(uint16_t(base + 2), *byte);
            return 0;
        default:
            return Fail(ENOTTY);
        }
    }
    static int Ioperm(unsigned long from, unsigned long count, int on) {
        FakeKernel& k = *current;
        k.log << QStringLiteral("ioperm %1 %2 %3").arg(from).arg(count).arg(on);
        return k.iopermErrno == 0 || on == 0 ? 0 : Fail(k.iopermErrno);
    }
    static uint8_t Inb(uint16_t port) {
        FakeKernel& k = *current;
        const auto it = k.io.find(port);
        return it == k.io.end() ? uint8_t{0xFF} : it->second;
    }
    static void Outb(uint8_t value, uint16_t port) {
        FakeKernel& k = *current;
        k.log << QStringLiteral("outb %1 %2").arg(value, 2, 16, QLatin1Char('0')).arg(port);
        k.io[port] = value;
    }
};
