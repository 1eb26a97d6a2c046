#include "portio/portio.h"

// Placeholder: the backends are being built. Reads 0xFF, writes nothing.
namespace portio {
std::chrono::nanoseconds Backend::now() const {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}
bool IsParallelPortRegister(uint16_t port) {
    for (uint16_t base : {888, 632, 956})
        if (port >= base && port <= base + 2)
            return true;
    return false;
}
uint8_t ReadPort(uint16_t) { return 0xFF; }
void WritePort(uint16_t, uint8_t) {}
} // namespace portio
