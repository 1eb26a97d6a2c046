#include "portio/backends.h"
#include "portio/syscalls.h"

#include <cerrno>
#include <cstring>

namespace portio {

namespace {

// Bit 5 of the control register: set, the data lines are inputs.
constexpr uint8_t kDirectionInput = 0x20;

class DirectBackend : public Backend {
public:
    ~DirectBackend() override {
        for (uint16_t b : kPortBases)
            Sys().ioperm(b, 3, 0);
    }
    ClaimResult claim(uint16_t base, std::chrono::milliseconds) override {
        // Nothing to share with: the first use of a port turns its data lines to outputs, a
        // bidirectional port may have been left reading. The other control bits stay.
        for (size_t i = 0; i < kPortBases.size(); ++i) {
            if (kPortBases[i] == base && !opened_[i]) {
                const auto control = static_cast<uint16_t>(base + 2);
                const uint8_t v = Sys().inb(control);
                if (v & kDirectionInput)
                    Sys().outb(static_cast<uint8_t>(v & ~kDirectionInput), control);
                opened_[i] = true;
            }
        }
        return {};
    }
    uint8_t read(uint16_t port) override {
        // Checked here as well: this backend must never reach any other address.
        if (!IsParallelPortRegister(port))
            return 0xFF;
        return Sys().inb(port);
    }
    void write(uint16_t port, uint8_t value) override {
        if (!IsParallelPortRegister(port))
            return;
        Sys().outb(value, port);
    }
    BackendKind kind() const override { return BackendKind::Direct; }

private:
    std::array<bool, kPortBases.size()> opened_{};
};

} // namespace

std::unique_ptr<Backend> OpenDirect(QString* reason) {
    for (uint16_t b : kPortBases) {
        if (Sys().ioperm(b, 3, 1) == 0)
            continue;
        const int err = errno;
        for (uint16_t u : kPortBases)
            Sys().ioperm(u, 3, 0);
        if (reason) {
            *reason = QStringLiteral("direct: ioperm %1: %2")
                          .arg(b)
                          .arg(QString::fromLocal8Bit(std::strerror(err)));
            if (err == EPERM || err == EACCES)
                *reason += QStringLiteral(" - needs root (CAP_SYS_RAWIO) and a kernel that is "
                                          "not locked down; ppdev works for a user in group lp");
            else if (err == ENOSYS)
                *reason += QStringLiteral(" - port access by ioperm is not available on this "
                                          "kernel or system; use ppdev");
        }
        return nullptr;
    }
    return std::make_unique<DirectBackend>();
}

} // namespace portio
