#include "portio/backends.h"

#if defined(__linux__) && (defined(__x86_64__) || defined(__i386__))
#define VEXA_HAVE_IOPERM 1
#include <cerrno>
#include <cstring>
#include <sys/io.h>
#endif

namespace portio {

#ifdef VEXA_HAVE_IOPERM
namespace {

class DirectBackend : public Backend {
public:
    ~DirectBackend() override {
        for (uint16_t b : kPortBases)
            ::ioperm(b, 3, 0);
    }
    uint8_t read(uint16_t port) override {
        // Checked here as well: this backend must never reach any other address.
        if (!IsParallelPortRegister(port))
            return 0xFF;
        return ::inb(port);
    }
    void write(uint16_t port, uint8_t value) override {
        if (!IsParallelPortRegister(port))
            return;
        ::outb(value, port);
    }
    QString name() const override { return QStringLiteral("direct"); }
};

} // namespace

std::unique_ptr<Backend> OpenDirect(QString* reason) {
    for (uint16_t b : kPortBases) {
        if (::ioperm(b, 3, 1) != 0) {
            const int err = errno;
            for (uint16_t u : kPortBases)
                ::ioperm(u, 3, 0);
            if (reason) {
                *reason = QStringLiteral("direct: ioperm %1: %2")
                              .arg(b)
                              .arg(QString::fromLocal8Bit(std::strerror(err)));
                if (err == EPERM || err == EACCES)
                    *reason += QStringLiteral(" - needs root (CAP_SYS_RAWIO); ppdev works for "
                                              "a user in group lp");
            }
            return nullptr;
        }
    }
    return std::make_unique<DirectBackend>();
}

#else

std::unique_ptr<Backend> OpenDirect(QString* reason) {
    if (reason)
        *reason = QStringLiteral("direct: port access by ioperm is not available on this system");
    return nullptr;
}

#endif

} // namespace portio
