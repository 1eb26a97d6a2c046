/*
 * Fills the SysCalls table with the real calls and gives every lookup and replacement through one
 * CallTable, so a test can swap the whole table at once. On Linux the device-file calls go
 * straight to the kernel; elsewhere they set ENOSYS and return -1. Port I/O exists only on Linux
 * x86, and otherwise ioperm fails with ENOSYS, inb returns 0xFF and outb does nothing.
 */
#include "portio/syscalls.h"

#include <cerrno>

#ifdef __linux__
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif
#if defined(__linux__) && (defined(__x86_64__) || defined(__i386__))
// Set only where sys/io.h supplies ioperm, inb and outb.
#define VEXA_HAVE_IOPERM 1
#include <sys/io.h>
#endif

namespace portio {

namespace {

#ifdef __linux__
int RealOpen(const char* path, int flags) {
    return ::open(path, flags);
}
int RealClose(int fd) {
    return ::close(fd);
}
int RealIoctl(int fd, unsigned long request, void* arg) {
    return ::ioctl(fd, request, arg);
}
int RealFlock(int fd, int operation) {
    return ::flock(fd, operation);
}
#else
int RealOpen(const char*, int) {
    errno = ENOSYS;
    return -1;
}
int RealClose(int) {
    errno = ENOSYS;
    return -1;
}
int RealIoctl(int, unsigned long, void*) {
    errno = ENOSYS;
    return -1;
}
int RealFlock(int, int) {
    errno = ENOSYS;
    return -1;
}
#endif

#ifdef VEXA_HAVE_IOPERM
int RealIoperm(unsigned long from, unsigned long count, int turnOn) {
    return ::ioperm(from, count, turnOn);
}
uint8_t RealInb(uint16_t port) {
    return ::inb(port);
}
// The value comes before the port, as in the C library's outb, and the table keeps that order.
void RealOutb(uint8_t value, uint16_t port) {
    ::outb(value, port);
}
#else
int RealIoperm(unsigned long, unsigned long, int) {
    errno = ENOSYS;
    return -1;
}
uint8_t RealInb(uint16_t) {
    return 0xFF;
}
void RealOutb(uint8_t, uint16_t) {}
#endif

// The clock and sleep have no fallback and are called on every platform.
int RealClockGettime(clockid_t clock, timespec* time) {
    return ::clock_gettime(clock, time);
}
int RealNanosleep(const timespec* duration, timespec* remaining) {
    return ::nanosleep(duration, remaining);
}

// The initializers must follow the member order of SysCalls, since the table is filled by
// position.
constexpr SysCalls kReal{RealOpen, RealClose,        RealIoctl,     RealIoperm, RealInb,
                         RealOutb, RealClockGettime, RealNanosleep, RealFlock};

} // namespace

const SysCalls& RealSysCalls() {
    return kReal;
}

// The first call copies RealSysCalls() into the static table, and later calls return whatever
// SetSysCalls last put there.
const SysCalls& Sys() {
    return CallTable<SysCalls, RealSysCalls>::current();
}

SysCalls SetSysCalls(const SysCalls& calls) {
    return CallTable<SysCalls, RealSysCalls>::replace(calls);
}

} // namespace portio
