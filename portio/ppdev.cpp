#include "portio/backends.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <array>

#include <cerrno>
#include <cstring>

#ifdef __linux__
#include <fcntl.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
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

class PpdevBackend : public Backend {
public:
    PpdevBackend(QString procRoot, QString devRoot)
        : procRoot_(std::move(procRoot)), devRoot_(std::move(devRoot)) {}
    ~PpdevBackend() override {
        for (Port& p : ports_) {
            if (p.fd >= 0) {
                ::ioctl(p.fd, PPRELEASE);
                ::close(p.fd);
            }
        }
    }

    // Opens the port at `base`; false with the reason when there is none or it fails.
    bool open(uint16_t base, QString* reason) {
        Port* p = port(base);
        if (!p)
            return false;
        if (p->tried) {
            if (reason)
                *reason = p->error;
            return p->fd >= 0;
        }
        p->tried = true;
        const QString device = FindParport(base, procRoot_, devRoot_);
        if (device.isEmpty()) {
            p->error = QStringLiteral("no parallel port at %1 in %2").arg(base).arg(procRoot_);
        } else {
            const QByteArray path = QFile::encodeName(device);
            const int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC);
            if (fd < 0) {
                p->error = PpdevOpenError(device, errno);
            } else if (::ioctl(fd, PPCLAIM) != 0) {
                const int err = errno;
                ::close(fd);
                p->error = device + QStringLiteral(": cannot claim the port (") +
                           QString::fromLocal8Bit(std::strerror(err)) +
                           QStringLiteral(") - is another program using it?");
            } else {
                int forward = 0; // data lines as outputs
                ::ioctl(fd, PPDATADIR, &forward);
                p->fd = fd;
            }
        }
        if (reason)
            *reason = p->error;
        return p->fd >= 0;
    }

    uint8_t read(uint16_t port) override {
        const int fd = fdFor(port);
        unsigned char v = 0xFF;
        if (fd < 0)
            return v;
        switch (port - baseOf(port)) {
        case 0:
            ::ioctl(fd, PPRDATA, &v);
            break;
        case 1:
            ::ioctl(fd, PPRSTATUS, &v);
            break;
        default:
            ::ioctl(fd, PPRCONTROL, &v);
            break;
        }
        return v;
    }

    void write(uint16_t port, uint8_t value) override {
        const int fd = fdFor(port);
        if (fd < 0)
            return;
        unsigned char v = value;
        switch (port - baseOf(port)) {
        case 0:
            ::ioctl(fd, PPWDATA, &v);
            break;
        case 1:
            break; // the status register is read-only
        default:
            ::ioctl(fd, PPWCONTROL, &v);
            break;
        }
    }

    QString name() const override { return QStringLiteral("ppdev"); }

private:
    struct Port {
        uint16_t base;
        int fd = -1;
        bool tried = false;
        QString error;
    };
    std::array<Port, 3> ports_{{{888, -1, false, {}}, {632, -1, false, {}}, {956, -1, false, {}}}};
    QString procRoot_, devRoot_;

    static uint16_t baseOf(uint16_t port) {
        for (uint16_t b : kPortBases)
            if (port >= b && port <= b + 2)
                return b;
        return 0;
    }
    Port* port(uint16_t base) {
        for (Port& p : ports_)
            if (p.base == base)
                return &p;
        return nullptr;
    }
    int fdFor(uint16_t address) {
        Port* p = port(baseOf(address));
        if (!p)
            return -1;
        if (!p->tried)
            open(p->base, nullptr);
        return p->fd;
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
