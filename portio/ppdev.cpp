#include "portio/backends.h"

#include "portio/claim.h"
#include "portio/syscalls.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <array>

#include <cerrno>
#include <cstring>

#ifdef __linux__
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace portio {

QList<ParportEntry> ScanParports(const QString& procRoot, const QString& devRoot) {
    QList<ParportEntry> out;
    const QDir root(procRoot);
    const QStringList names = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) {
        QFile f(root.filePath(name) + QStringLiteral("/base-addr"));
        if (!f.open(QIODevice::ReadOnly))
            continue; // e.g. the "default" folder, which holds no port
        // "888\t1912": the base address, then the extended-mode base.
        const QByteArray text = f.read(64).simplified();
        const QByteArray first = text.split(' ').value(0);
        bool ok = false;
        const uint value = first.toUInt(&ok);
        if (!ok || value > 0xFFFF)
            continue;
        out.push_back({devRoot + QLatin1Char('/') + name, uint16_t(value)});
    }
    return out;
}

QString FindParport(uint16_t base, const QString& procRoot, const QString& devRoot) {
    for (const ParportEntry& e : ScanParports(procRoot, devRoot))
        if (e.base == base)
            return e.device;
    return {};
}

QString PpdevOpenError(const QString& device, int err) {
    QString text = device + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(err));
    if (err == EACCES || err == EPERM)
        text += QStringLiteral(" - add the user to group lp");
    else if (err == ENOENT || err == ENODEV || err == ENXIO)
        text += QStringLiteral(" - load the ppdev module (modprobe ppdev)");
    return text;
}

#ifdef __linux__
namespace {

// A signal with a handler that does nothing and no SA_RESTART: it only ends a waiting system
// call with EINTR. The first real-time signal nobody else handles; -1 when there is none.
int AlarmSignal() {
    static const int signal = [] {
        for (int sig = SIGRTMIN + 2; sig <= SIGRTMAX; ++sig) {
            struct sigaction old {};
            if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL ||
                (old.sa_flags & SA_SIGINFO) != 0)
                continue;
            struct sigaction sa {};
            sa.sa_handler = [](int) {};
            sigemptyset(&sa.sa_mask);
            sa.sa_flags = 0;
            if (::sigaction(sig, &sa, nullptr) == 0)
                return sig;
        }
        return -1;
    }();
    return signal;
}

timespec ToTimespec(std::chrono::nanoseconds d) {
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(d);
    return timespec{static_cast<time_t>(s.count()), static_cast<long>((d - s).count())};
}

// Interrupts a system call of this thread still waiting when `after` has passed, and again
// every 20 ms from then on until destroyed: a signal that came just before the call went to
// sleep would otherwise be lost.
class ThreadAlarm {
public:
    explicit ThreadAlarm(std::chrono::milliseconds after) {
        const int sig = AlarmSignal();
        if (sig < 0)
            return;
        sigevent ev{};
        ev.sigev_notify = SIGEV_THREAD_ID;
        ev.sigev_signo = sig;
        ev._sigev_un._tid = static_cast<pid_t>(::gettid());
        if (::timer_create(CLOCK_MONOTONIC, &ev, &timer_) != 0)
            return;
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, sig);
        ::pthread_sigmask(SIG_UNBLOCK, &set, &oldMask_);
        itimerspec timing{};
        timing.it_value = ToTimespec(std::max(after, std::chrono::milliseconds(1)));
        timing.it_interval = ToTimespec(std::chrono::milliseconds(20));
        armed_ = ::timer_settime(timer_, 0, &timing, nullptr) == 0;
        if (!armed_) {
            ::timer_delete(timer_);
            ::pthread_sigmask(SIG_SETMASK, &oldMask_, nullptr);
        }
    }
    ~ThreadAlarm() {
        if (!armed_)
            return;
        ::timer_delete(timer_);
        ::pthread_sigmask(SIG_SETMASK, &oldMask_, nullptr);
    }
    ThreadAlarm(const ThreadAlarm&) = delete;
    ThreadAlarm& operator=(const ThreadAlarm&) = delete;
    bool armed() const { return armed_; }

private:
    timer_t timer_{};
    sigset_t oldMask_{};
    bool armed_ = false;
};

class PpdevBackend : public Backend {
public:
    PpdevBackend(QString procRoot, QString devRoot)
        : procRoot_(std::move(procRoot)), devRoot_(std::move(devRoot)) {}
    ~PpdevBackend() override {
        for (Port& p : ports_) {
            if (p.fd >= 0) {
                if (p.claims > 0)
                    Sys().ioctl(p.fd, PPRELEASE, nullptr);
                Sys().close(p.fd);
            }
        }
    }

    // Opens the device file of the port at `base` (claiming nothing); false with the reason
    // when the kernel lists no port there or the file is no parallel-port device.
    bool open(uint16_t base, QString* reason) {
        Port* p = port(base);
        if (!p)
            return false;
        if (p->fd < 0)
            openPort(*p);
        if (reason)
            *reason = p->error;
        return p->fd >= 0;
    }

    ClaimResult claim(uint16_t base, std::chrono::milliseconds bound) override {
        Port* p = port(base);
        if (!p)
            return {}; // no port: nothing is ever touched there
        if (p->claims > 0) {
            ++p->claims;
            return {};
        }
        if (p->fd < 0 && !openPort(*p))
            return {p->openOutcome, p->error};
        const QString device = p->device;
        const int err = claimWithin(p->fd, bound);
        if (err != 0) {
            // Closed, so that the kernel forgets the waiting claim: it would be granted to
            // this file later, unasked.
            Sys().close(p->fd);
            p->fd = -1;
            if (err == EINTR)
                return {ClaimOutcome::Held,
                        device + QStringLiteral(": another program holds the parallel port at "
                                                "%1; try again when it has finished")
                                     .arg(ParallelPortName(base))};
            const QString why = err < 0 ? QStringLiteral("no timer to bound the wait")
                                        : QString::fromLocal8Bit(std::strerror(err));
            return {ClaimOutcome::Failed,
                    device + QStringLiteral(": cannot claim the port (") + why + QLatin1Char(')')};
        }
        int forward = 0; // data lines as outputs
        Sys().ioctl(p->fd, PPDATADIR, &forward);
        p->claims = 1;
        return {};
    }

    void release(uint16_t base) override {
        Port* p = port(base);
        if (!p || p->claims == 0)
            return;
        if (--p->claims == 0 && p->fd >= 0)
            Sys().ioctl(p->fd, PPRELEASE, nullptr);
    }

    uint8_t read(uint16_t port) override {
        const int fd = claimedFd(port);
        unsigned char v = 0xFF;
        if (fd < 0)
            return v;
        switch (port - PortBaseOf(port)) {
        case 0:
            Sys().ioctl(fd, PPRDATA, &v);
            break;
        case 1:
            Sys().ioctl(fd, PPRSTATUS, &v);
            break;
        default:
            Sys().ioctl(fd, PPRCONTROL, &v);
            break;
        }
        return v;
    }

    void write(uint16_t port, uint8_t value) override {
        const int fd = claimedFd(port);
        if (fd < 0)
            return;
        unsigned char v = value;
        switch (port - PortBaseOf(port)) {
        case 0:
            Sys().ioctl(fd, PPWDATA, &v);
            break;
        case 1:
            break; // the status register is read-only
        default:
            Sys().ioctl(fd, PPWCONTROL, &v);
            break;
        }
    }

    BackendKind kind() const override { return BackendKind::Ppdev; }

private:
    struct Port {
        uint16_t base;
        int fd = -1;
        int claims = 0;
        QString device;                                  // the device file, once found
        QString error;                                   // why the port did not open
        ClaimOutcome openOutcome = ClaimOutcome::NoPort; // and what that means for a claim
    };
    std::array<Port, kPortBases.size()> ports_ = [] {
        std::array<Port, kPortBases.size()> ports{};
        for (size_t i = 0; i < ports.size(); ++i)
            ports[i].base = kPortBases[i];
        return ports;
    }();
    QString procRoot_, devRoot_;
    Port* port(uint16_t base) {
        for (Port& p : ports_)
            if (p.base == base)
                return &p;
        return nullptr;
    }
    // The kernel refuses every access to a port this program has not claimed.
    int claimedFd(uint16_t address) {
        Port* p = port(PortBaseOf(address));
        return p && p->claims > 0 ? p->fd : -1;
    }

    bool openPort(Port& p) {
        p.device = FindParport(p.base, procRoot_, devRoot_);
        p.openOutcome = ClaimOutcome::NoPort;
        if (p.device.isEmpty()) {
            p.error = QStringLiteral("no parallel port at %1").arg(ParallelPortName(p.base));
            return false;
        }
        const QByteArray path = QFile::encodeName(p.device);
        const int fd = Sys().open(path.constData(), O_RDWR | O_CLOEXEC);
        if (fd < 0) {
            const int err = errno;
            p.error = PpdevOpenError(p.device, err);
            // A missing device file or driver is no port; a refused open (permission, busy) is
            // a port this program may not use.
            if (err != ENOENT && err != ENODEV && err != ENXIO)
                p.openOutcome = ClaimOutcome::Failed;
            return false;
        }
        // Asking the mode needs no claim, so it cannot wait; a file that is no parallel-port
        // device refuses it.
        int mode = 0;
        if (Sys().ioctl(fd, PPGETMODE, &mode) != 0) {
            const int err = errno;
            Sys().close(fd);
            p.error = p.device + QStringLiteral(": not a parallel-port device (") +
                      QString::fromLocal8Bit(std::strerror(err)) + QLatin1Char(')');
            return false;
        }
        p.fd = fd;
        p.error.clear();
        return true;
    }

    // PPCLAIM sleeps in the kernel (interruptibly) while another program holds the port; the
    // alarm ends that sleep with EINTR once the bound has passed. 0 when granted, EINTR when
    // the port stayed held, -1 when the wait cannot be bounded, else the errno of the refusal.
    static int claimWithin(int fd, std::chrono::milliseconds bound) {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        const ThreadAlarm alarm(bound);
        if (!alarm.armed())
            return -1; // an unbounded wait is never started
        for (;;) {
            if (Sys().ioctl(fd, PPCLAIM, nullptr) == 0)
                return 0;
            const int err = errno;
            if (err != EINTR)
                return err;
            if (std::chrono::steady_clock::now() >= deadline)
                return EINTR;
        }
    }
};

} // namespace

std::unique_ptr<Backend> OpenPpdev(const OpenOptions& options, QString* reason) {
    auto backend = std::make_unique<PpdevBackend>(options.procRoot, options.devRoot);
    QString why;
    if (backend->open(options.preferredBase, &why))
        return backend;
    QString first;
    if (!FindParport(options.preferredBase, options.procRoot, options.devRoot).isEmpty())
        first = why;
    // A port at another base will do: the program may be switched to it.
    for (const ParportEntry& e : ScanParports(options.procRoot, options.devRoot)) {
        if (e.base == options.preferredBase || !IsPortBase(e.base))
            continue;
        if (backend->open(e.base, &why))
            return backend;
        if (first.isEmpty())
            first = why;
    }
    if (reason) {
        *reason = !first.isEmpty()
                      ? first
                      : QStringLiteral("ppdev: no parallel port at 888, 632 or 956 in %1 - "
                                       "load the parport_pc and ppdev modules")
                            .arg(options.procRoot);
    }
    return nullptr;
}

#else

std::unique_ptr<Backend> OpenPpdev(const OpenOptions&, QString* reason) {
    if (reason)
        *reason = QStringLiteral("ppdev: not available on this system");
    return nullptr;
}

#endif

} // namespace portio
