/*
 * Gives the base Backend a monotonic clock, a wait that sleeps for the long part and spins for the
 * rest, and a default for when a write took effect. Also names the backend kinds and matches
 * addresses against the three parallel-port bases and their next two registers. Every clock read
 * goes through the system-call table from Sys().
 */
#include "portio/backend.h"

#include "portio/syscalls.h"

#include <cerrno>
#include <cstring>
#include <ctime>

namespace portio {

namespace {

// CLOCK_MONOTONIC through the system-call table; nullopt when it cannot be read.
std::optional<std::chrono::nanoseconds> MonotonicNow() {
    timespec ts{};
    if (Sys().clockGettime(CLOCK_MONOTONIC, &ts) != 0)
        return std::nullopt;
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

// Below this a sleep would overshoot (the scheduler's wake-up latency): busy-wait instead.
constexpr std::chrono::microseconds kShortestSleep{200};

} // namespace

std::chrono::nanoseconds Backend::now() const {
    // A clock that cannot be read gives 0 rather than failing; clockProblem lets the caller find
    // out and refuse to send.
    return MonotonicNow().value_or(std::chrono::nanoseconds{0});
}

QString Backend::clockProblem() const {
    if (MonotonicNow())
        return {};
    // errno is read here right after the failed clock_gettime inside MonotonicNow.
    return QStringLiteral("the monotonic clock cannot be read (%1); the bus timing cannot be "
                          "kept, so nothing is sent")
        .arg(QString::fromLocal8Bit(std::strerror(errno)));
}

void Backend::waitUntil(std::chrono::nanoseconds time) {
    for (;;) {
        const std::optional<std::chrono::nanoseconds> t = MonotonicNow();
        // A clock that fails mid-wait ends the wait at once instead of spinning forever.
        if (!t || *t >= time)
            return;
        const std::chrono::nanoseconds left = time - *t;
        // Sleeping starts only above 400 µs. With 1 ms left, it naps 800 µs, then loops and spins
        // the last 200 µs; with 300 µs left, it only spins.
        if (left > 2 * kShortestSleep) {
            // Sleep all but the last stretch, which is spun so the wake-up cannot overshoot.
            const std::chrono::nanoseconds nap = left - kShortestSleep;
            timespec ts{static_cast<time_t>(nap.count() / 1'000'000'000),
                        static_cast<long>(nap.count() % 1'000'000'000)};
            Sys().nanosleep(&ts, nullptr);
        }
    }
}

std::chrono::nanoseconds Backend::latestEffect(std::chrono::nanoseconds,
                                               std::chrono::nanoseconds returned) const {
    // The base assumes the latest moment, the return time; `begun` is ignored.
    return returned;
}

QString BackendName(BackendKind kind) {
    switch (kind) {
    case BackendKind::Ppdev:
        return QStringLiteral("ppdev");
    case BackendKind::Direct:
        return QStringLiteral("direct");
    case BackendKind::Sim:
        return QStringLiteral("sim");
    case BackendKind::None:
        break;
    }
    return {};
}

bool IsPortBase(int64_t address) {
    for (uint16_t base : kPortBases)
        if (address == base)
            return true;
    return false;
}

uint16_t PortBaseOf(uint16_t port) {
    // For example, 890 lies in 888..890 and gives 888, while 891 gives 0.
    for (uint16_t base : kPortBases)
        if (port >= base && port <= base + 2)
            return base;
    return 0;
}

bool IsParallelPortRegister(uint16_t port) {
    return PortBaseOf(port) != 0;
}

} // namespace portio
