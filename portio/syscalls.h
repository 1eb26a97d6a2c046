#pragma once
// The system calls the hardware backends make, gathered in one table so that a test can stand
// in for the kernel: the devices' open/ioctl/close/flock (parallel port, I2C bus), ioperm
// with inb/outb, and the monotonic clock with its sleep.
// Each entry behaves as the call it replaces, including errno.
#include <cstdint>
#include <ctime>

namespace portio {

struct SysCalls {
    int (*open)(const char* path, int flags);
    int (*close)(int fd);
    int (*ioctl)(int fd, unsigned long request, void* arg);
    int (*ioperm)(unsigned long from, unsigned long count, int turnOn);
    uint8_t (*inb)(uint16_t port);
    void (*outb)(uint8_t value, uint16_t port);
    // CLOCK_MONOTONIC for the timing of the bus and of bounded waits, and the sleep of a wait.
    int (*clockGettime)(clockid_t clock, timespec* time);
    int (*nanosleep)(const timespec* duration, timespec* remaining);
    // The advisory lock of an open device file (an I2C bus held for one command).
    int (*flock)(int fd, int operation);
};

// The real calls (where the system has no port I/O they fail with ENOSYS).
const SysCalls& RealSysCalls();
// The table in use.
const SysCalls& Sys();
// Puts a table in place (tests) and returns the one it replaces.
SysCalls SetSysCalls(const SysCalls& calls);

// The one table of type T in use, starting as real(): how every system-call seam keeps its
// replaceable table.
template <typename T, const T& (*real)()> struct CallTable {
    static T& current() {
        static T table = real();
        return table;
    }
    static T replace(const T& calls) {
        const T previous = current();
        current() = calls;
        return previous;
    }
};

} // namespace portio
