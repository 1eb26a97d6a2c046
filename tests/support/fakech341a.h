#pragma once
// A stand-in for CH341A USB programmers behind the master's libusb table (link/ch341a.h).
// Each 32-byte segment of a bulk OUT is parsed on its own, as the board does: 0xAA first, END
// ends it, 0x80 and one byte sends the byte and answers one status byte (bit 7: not
// acknowledged), 0x80|n sends n bytes and answers nothing, 0xC0|n (n up to 32) reads n bytes
// with the master's acknowledge, 0xC0 one without, 0x60|s sets the clock, 0x4d/0x5d wait.
// Every condition and bit reaches a simulated set's bus through its port registers at the
// chosen clock's phase times (100 kHz: 5 us low, 5 us high; 400 kHz: 1.4 us low, 1.1 us high;
// the board starts at 20 kHz), so the 24C64 model acknowledges, runs its write cycle and
// checks its timing as on the parallel port.
// A read that goes on to anything but another read after an acknowledged byte loses the
// board: from then on it ignores its requests and answers zeros ("acknowledged") until it
// is opened again. Anything the board would not understand is counted in protocolErrors.
// USB: every bulk transfer takes usbTime (a full-speed frame) of the set's simulated time;
// the board works on a request while the frame of its OUT passes (overlap), or after it.
// The answers go back in packets of at most 32 bytes, packed as `packing` says; a bulk IN
// collects packets until it has the length asked for or a short packet (under 32 bytes) ends
// it, as USB bulk transfers do. A packet that does not fit the room left is an overflow.
#include "link/ch341a.h"
#include "portio/sim/simset.h"
#include "portio/syscalls.h"

#include <QString>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <vector>

struct FakeUsbDevice {
    int bus = 3;
    int address = 7;
    uint16_t vendor = ch341a::kVendor;
    uint16_t product = ch341a::kProductI2c;
    bool hasSet = true;        // the simulated set hangs on its clips; else nothing answers
    int openError = 0;         // libusb_open fails so (LIBUSB_ERROR_ACCESS: no permission)
    bool otherProgram = false; // another program has claimed interface 0
    bool kernelDriver = false; // the serial driver ch341 holds interface 0
    bool plugged = true;
};

class FakeCh341a {
public:
    using Device = FakeUsbDevice;
    // How the board packs a request's answers into packets: all of them in full packets (the
    // last one short), each segment's answers in packets of their own, or in packets of the
    // sizes in packetSizes, taken in turn (an answer split at any byte).
    enum class Packing { Full, PerSegment, Split };
    Packing packing = Packing::Full;
    std::vector<int> packetSizes{1, 31, 7, 32, 2, 17, 32, 5}; // each 1..32
    // The next so many bulk INs end at once with nothing (a zero-length packet) before any
    // answer.
    int emptyIns = 0;
    portio::sim::SimSet set;
    QStringList log; // "OUT AA 62 74 80 A0 75 00 | AA ...", "IN 35", "open 3.7", ...
    bool logging = true;

    // How long a bulk transfer takes, and whether the board's work overlaps an OUT's frame.
    std::chrono::nanoseconds usbTime{1'000'000};
    bool overlap = true;
    int initError = 0; // libusb_init fails so
    // After this many more bulk transfers the next one fails with failError (once);
    // LIBUSB_ERROR_NO_DEVICE also unplugs the board, LIBUSB_ERROR_TIMEOUT takes the timeout.
    int failAfter = -1;
    int failError = 0;

    uint64_t bulkOuts = 0;
    uint64_t bulkIns = 0;
    uint64_t inBytes = 0; // answer bytes the INs brought
    uint64_t segments = 0;
    int opens = 0;
    int protocolErrors = 0;
    unsigned lastTimeoutMs = 0;

    FakeCh341a() {
        current = this;
        previousUsb_ = ch341a::SetUsbCalls({&Init, &Exit, &GetDeviceList, &FreeDeviceList,
                                            &GetDeviceDescriptor, &GetBusNumber, &GetDeviceAddress,
                                            &Open, &Close, &SetAutoDetach, &ClaimInterface,
                                            &ReleaseInterface, &BulkTransfer});
        portio::SysCalls calls = portio::Sys(); // only the clock is the board's
        calls.clockGettime = &ClockGettime;     // bounded waits in the set's simulated time
        calls.nanosleep = &Nanosleep;
        previousSys_ = portio::SetSysCalls(calls);
        set.setWriteCycle(std::chrono::milliseconds(5));
        // The board drives its pins itself: the phases below are all the time there is.
        set.setAccessTime(std::chrono::nanoseconds(0));
        set.write(888, Lines(true, true));
        addDevice(Device());
    }
    ~FakeCh341a() {
        ch341a::SetUsbCalls(previousUsb_);
        portio::SetSysCalls(previousSys_);
        current = nullptr;
    }
    FakeCh341a(const FakeCh341a&) = delete;
    FakeCh341a& operator=(const FakeCh341a&) = delete;

    Device& addDevice(const Device& d) {
        devices_.push_back({d, {}, 0});
        return devices_.back().config;
    }
    Device& device(int n = 0) { return devices_[size_t(n)].config; }
    // Plugged in again (which takes a second): the kernel gives it the next device number,
    // and the handles of before answer NO_DEVICE.
    void replug(int n = 0) {
        set.advance(std::chrono::seconds(1));
        device(n).plugged = true;
        ++device(n).address;
        ++devices_[size_t(n)].generation;
    }
    // The board lost by a read left open; cleared when it is opened again.
    bool stuck(int n = 0) const { return devices_[size_t(n)].board.stuck; }
    int openHandles() const { return int(handles_.size()); }
    int contexts() const { return contexts_; }
    bool claimed(int n = 0) const {
        for (const auto& [id, h] : handles_)
            if (h.device == n && h.claimed)
                return true;
        return false;
    }
    int count(const QString& start) const {
        int n = 0;
        for (const QString& line : log)
            n += line.startsWith(start) ? 1 : 0;
        return n;
    }

private:
    struct Board {
        int speed = 0; // 20 kHz until told otherwise
        bool readOpen = false;
        bool stuck = false;
        std::deque<uint8_t> answers;
        std::deque<size_t> packets; // the sizes of the packets the answers go in, in order
        size_t packed = 0;          // answers already in packets
    };
    struct Entry {
        Device config;
        Board board;
        int generation = 0; // plugged in this often
    };
    struct Handle {
        int device = 0;
        int generation = 0;
        bool autoDetach = false;
        bool claimed = false;
        bool detached = false; // the kernel driver was detached for this claim
    };
    // The master's phases in ns: SDA set in low1, high, low2; a start's full low, setup and
    // hold; a stop's setup; the bus free after it.
    struct Phases {
        int64_t low1, high, low2, low, suSta, hdSta, suSto, buf;
    };
    static constexpr Phases kPhases[4] = {
        {12500, 25000, 12500, 25000, 25000, 25000, 25000, 25000}, // 20 kHz
        {2500, 5000, 2500, 5000, 5000, 5000, 5000, 5000},         // 100 kHz
        {700, 1100, 700, 1400, 700, 700, 700, 1400},              // 400 kHz
        {333, 667, 333, 667, 400, 400, 400, 700},                 // 750 kHz
    };
    static constexpr uint16_t kHub = 1000; // a device of another maker on the same bus

    static inline FakeCh341a* current = nullptr;
    size_t nextSize_ = 0; // the packetSizes entry the next split packet takes
    ch341a::UsbCalls previousUsb_{};
    portio::SysCalls previousSys_{};
    std::vector<Entry> devices_;
    std::map<uintptr_t, Handle> handles_;
    uintptr_t nextHandle_ = 0x10000;
    int contexts_ = 0;
    bool hasSet_ = true; // of the board working now

    void note(const QString& line) {
        if (logging)
            log << line;
    }
    void error(const QString& what) {
        ++protocolErrors;
        log << QStringLiteral("protocol error: ") + what;
    }

    // The board's lines through the set's data register (wiring 11012010: SDA out on bit 1,
    // SCL out on bit 0, both inverted).
    static uint8_t Lines(bool scl, bool sda) { return uint8_t((scl ? 0 : 1) | (sda ? 0 : 2)); }
    void put(bool scl, bool sda, int64_t ns) {
        if (hasSet_)
            set.write(888, Lines(scl, sda));
        set.advance(std::chrono::nanoseconds(ns));
    }
    bool sdaHigh() const { return hasSet_ ? set.sda() : true; }

    void start(const Phases& p) {
        put(false, true, p.low);
        put(true, true, p.suSta);
        put(true, false, p.hdSta);
        put(false, false, p.low2);
    }
    void stop(const Phases& p) {
        put(false, false, p.low1);
        put(true, false, p.suSto);
        put(true, true, p.buf);
    }
    bool send(const Phases& p, uint8_t b) { // true: acknowledged
        for (int m = 0x80; m; m >>= 1) {
            put(false, b & m, p.low1);
            put(true, b & m, p.high);
            put(false, b & m, p.low2);
        }
        put(false, true, p.low1);
        put(true, true, p.high);
        const bool ack = !sdaHigh();
        put(false, true, p.low2);
        return ack;
    }
    uint8_t receive(const Phases& p, bool ack) {
        int v = 0;
        for (int i = 0; i < 8; ++i) {
            put(false, true, p.low1);
            put(true, true, p.high);
            v = (v << 1) | (sdaHigh() ? 1 : 0);
            put(false, true, p.low2);
        }
        put(false, !ack, p.low1);
        put(true, !ack, p.high);
        put(false, !ack, p.low2);
        return uint8_t(v);
    }
    // Anything but another read after an acknowledged one loses the board.
    bool readLeftOpen(Board& b) {
        if (b.readOpen) {
            b.stuck = true;
            note(QStringLiteral("lost: a read went on without its not-acknowledged byte"));
        }
        return b.stuck;
    }

    // Runs one segment; returns how many of its bytes the board read (up to its END).
    size_t segment(Board& b, const uint8_t* s, size_t n) {
        ++segments;
        if (s[0] != ch341a::kStream) {
            error(QStringLiteral("segment without 0xAA"));
            return n;
        }
        size_t i = 1;
        while (i < n && !b.stuck) {
            const uint8_t c = s[i++];
            const Phases& p = kPhases[b.speed];
            if (c == ch341a::kEnd)
                return i;
            if (c == ch341a::kStart || c == ch341a::kStop) {
                if (!readLeftOpen(b))
                    c == ch341a::kStart ? start(p) : stop(p);
            } else if (c >= 0x40 && c <= 0x4F) {
                set.advance(std::chrono::microseconds(c & 0x0F));
            } else if (c >= 0x50 && c <= 0x5F) {
                set.advance(std::chrono::milliseconds(c & 0x0F));
            } else if (c >= 0x60 && c <= 0x63) {
                b.speed = c & 3;
            } else if (c == ch341a::kOut) {
                if (i >= n) {
                    error(QStringLiteral("0x80 without its byte at the segment's end"));
                    return n;
                }
                if (!readLeftOpen(b))
                    b.answers.push_back(send(p, s[i]) ? 0x01 : 0x81); // bits 0-6 mean nothing
                ++i;
            } else if (c > 0x80 && c <= 0x9F) {
                const size_t k = c & 0x1F;
                if (i + k > n) {
                    error(QStringLiteral("0x%1 runs past the segment").arg(c, 0, 16));
                    return n;
                }
                if (!readLeftOpen(b))
                    for (size_t j = 0; j < k; ++j)
                        send(p, s[i + j]);
                i += k;
            } else if (c == ch341a::kIn) {
                b.answers.push_back(receive(p, false));
                b.readOpen = false;
            } else if (c > 0xC0 && c <= 0xE0) {
                for (int j = 0; j < (c & 0x3F); ++j)
                    b.answers.push_back(receive(p, true));
                b.readOpen = true;
            } else {
                error(QStringLiteral("command 0x%1 refused").arg(c, 2, 16, QChar('0')));
                return n;
            }
        }
        return n;
    }

    // The answers not yet in packets go into packets, as `packing` cuts them.
    void pack(Board& b) {
        while (b.packed < b.answers.size()) {
            size_t n = size_t(ch341a::kSegmentSize);
            if (packing == Packing::Split && !packetSizes.empty())
                n = size_t(std::clamp(packetSizes[nextSize_++ % packetSizes.size()], 1,
                                      ch341a::kSegmentSize));
            n = std::min(n, b.answers.size() - b.packed);
            b.packets.push_back(n);
            b.packed += n;
        }
    }

    void out(Entry& e, const uint8_t* data, int length) {
        Board& b = e.board;
        if (!b.answers.empty() && !b.stuck)
            error(QStringLiteral("%1 answers left unread").arg(b.answers.size()));
        hasSet_ = e.config.hasSet;
        QStringList shown;
        for (int at = 0; at < length; at += ch341a::kSegmentSize) {
            const size_t n = size_t(std::min(ch341a::kSegmentSize, length - at));
            const size_t used = b.stuck ? n : segment(b, data + at, n);
            if (packing == Packing::PerSegment)
                pack(b);
            if (logging) // the padding after END is left out
                shown << QString::fromLatin1(
                    QByteArray(reinterpret_cast<const char*>(data + at), qsizetype(used))
                        .toHex(' ')
                        .toUpper());
        }
        pack(b);
        note(QStringLiteral("OUT ") + shown.join(QStringLiteral(" | ")));
    }

    int in(Board& b, uint8_t* data, int length, int* transferred) {
        note(QStringLiteral("IN %1").arg(length));
        if (b.stuck) { // what a lost board sends
            std::fill(data, data + length, uint8_t{0});
            *transferred = length;
            return 0;
        }
        if (emptyIns > 0) {
            --emptyIns;
            *transferred = 0;
            return 0;
        }
        // Packets until the room is full or a short one ends the transfer.
        size_t got = 0;
        bool ended = false;
        while (got < size_t(length) && !b.packets.empty() && !ended) {
            const size_t n = b.packets.front();
            if (got + n > size_t(length)) { // the host has no room for the packet
                error(QStringLiteral("IN of %1 bytes overflowed by a packet of %2")
                          .arg(length)
                          .arg(n));
                *transferred = int(got);
                return LIBUSB_ERROR_OVERFLOW;
            }
            std::copy_n(b.answers.begin(), n, data + got);
            b.answers.erase(b.answers.begin(), b.answers.begin() + std::ptrdiff_t(n));
            b.packets.pop_front();
            b.packed -= n;
            got += n;
            ended = n < size_t(ch341a::kSegmentSize);
        }
        *transferred = int(got);
        inBytes += got;
        if (got < size_t(length) && !ended) {
            // The board has nothing more to send: the transfer waits it out.
            error(QStringLiteral("IN of %1 bytes, only %2 answered").arg(length).arg(got));
            set.advance(std::chrono::milliseconds(lastTimeoutMs));
            return LIBUSB_ERROR_TIMEOUT;
        }
        return 0;
    }

    // The libusb stand-ins.
    static libusb_device* DevicePointer(size_t n) {
        return reinterpret_cast<libusb_device*>(uintptr_t(0x20000 + n));
    }
    static size_t DeviceIndex(libusb_device* d) {
        return size_t(reinterpret_cast<uintptr_t>(d) - 0x20000);
    }
    Handle* handle(libusb_device_handle* h) {
        auto it = handles_.find(reinterpret_cast<uintptr_t>(h));
        return it == handles_.end() ? nullptr : &it->second;
    }

    static int Init(libusb_context** context) {
        FakeCh341a& f = *current;
        if (f.initError)
            return f.initError;
        ++f.contexts_;
        *context = reinterpret_cast<libusb_context*>(uintptr_t(0x30000 + f.contexts_));
        return 0;
    }
    static void Exit(libusb_context*) { --current->contexts_; }
    static ssize_t GetDeviceList(libusb_context*, libusb_device*** list) {
        FakeCh341a& f = *current;
        std::vector<libusb_device*> found{DevicePointer(kHub)};
        for (size_t n = 0; n < f.devices_.size(); ++n)
            if (f.devices_[n].config.plugged)
                found.push_back(DevicePointer(n));
        auto* array = new libusb_device*[found.size() + 1];
        std::copy(found.begin(), found.end(), array);
        array[found.size()] = nullptr;
        *list = array;
        return ssize_t(found.size());
    }
    static void FreeDeviceList(libusb_device** list, int) { delete[] list; }
    static int GetDeviceDescriptor(libusb_device* d, libusb_device_descriptor* out) {
        *out = {};
        out->bLength = LIBUSB_DT_DEVICE_SIZE;
        out->bDescriptorType = LIBUSB_DT_DEVICE;
        out->bcdUSB = 0x0110;
        out->bMaxPacketSize0 = 8;
        out->bNumConfigurations = 1;
        const size_t n = DeviceIndex(d);
        if (n == kHub) {
            out->idVendor = 0x1d6b;
            out->idProduct = 0x0002;
            out->bDeviceClass = LIBUSB_CLASS_HUB;
            return 0;
        }
        out->idVendor = current->devices_[n].config.vendor;
        out->idProduct = current->devices_[n].config.product;
        out->bDeviceClass = LIBUSB_CLASS_VENDOR_SPEC;
        return 0;
    }
    static uint8_t GetBusNumber(libusb_device* d) {
        const size_t n = DeviceIndex(d);
        return uint8_t(n == kHub ? 3 : current->devices_[n].config.bus);
    }
    static uint8_t GetDeviceAddress(libusb_device* d) {
        const size_t n = DeviceIndex(d);
        return uint8_t(n == kHub ? 1 : current->devices_[n].config.address);
    }
    static int Open(libusb_device* d, libusb_device_handle** out) {
        FakeCh341a& f = *current;
        const size_t n = DeviceIndex(d);
        if (n == kHub)
            return LIBUSB_ERROR_ACCESS; // not ours to open
        Entry& e = f.devices_[n];
        f.note(QStringLiteral("open %1.%2").arg(e.config.bus).arg(e.config.address));
        if (!e.config.plugged)
            return LIBUSB_ERROR_NO_DEVICE;
        if (e.config.openError)
            return e.config.openError;
        ++f.opens;
        e.board = Board(); // opened again, the board starts afresh
        const uintptr_t id = f.nextHandle_++;
        f.handles_[id] = Handle{int(n), e.generation};
        *out = reinterpret_cast<libusb_device_handle*>(id);
        return 0;
    }
    static void Close(libusb_device_handle* h) {
        FakeCh341a& f = *current;
        if (Handle* handle = f.handle(h)) {
            if (handle->claimed) // the kernel lets go of a claim at close
                ReleaseInterface(h, ch341a::kInterface);
            f.handles_.erase(reinterpret_cast<uintptr_t>(h));
            f.note(QStringLiteral("close"));
        }
    }
    static int SetAutoDetach(libusb_device_handle* h, int enable) {
        if (Handle* handle = current->handle(h)) {
            handle->autoDetach = enable != 0;
            return 0;
        }
        return LIBUSB_ERROR_INVALID_PARAM;
    }
    static int ClaimInterface(libusb_device_handle* h, int interface) {
        FakeCh341a& f = *current;
        Handle* handle = f.handle(h);
        if (!handle || interface != ch341a::kInterface)
            return LIBUSB_ERROR_NOT_FOUND;
        Device& d = f.device(handle->device);
        if (!d.plugged || handle->generation != f.devices_[size_t(handle->device)].generation)
            return LIBUSB_ERROR_NO_DEVICE;
        if (d.otherProgram)
            return LIBUSB_ERROR_BUSY;
        for (const auto& [id, other] : f.handles_)
            if (other.device == handle->device && other.claimed && &other != handle)
                return LIBUSB_ERROR_BUSY;
        if (d.kernelDriver) {
            if (!handle->autoDetach)
                return LIBUSB_ERROR_BUSY;
            d.kernelDriver = false;
            handle->detached = true;
            f.note(QStringLiteral("kernel driver detached"));
        }
        handle->claimed = true;
        return 0;
    }
    static int ReleaseInterface(libusb_device_handle* h, int) {
        FakeCh341a& f = *current;
        Handle* handle = f.handle(h);
        if (!handle || !handle->claimed)
            return LIBUSB_ERROR_NOT_FOUND;
        handle->claimed = false;
        if (std::exchange(handle->detached, false)) {
            f.device(handle->device).kernelDriver = true;
            f.note(QStringLiteral("kernel driver attached again"));
        }
        return 0;
    }
    static int BulkTransfer(libusb_device_handle* h, unsigned char endpoint, unsigned char* data,
                            int length, int* transferred, unsigned int timeoutMs) {
        FakeCh341a& f = *current;
        *transferred = 0;
        f.lastTimeoutMs = timeoutMs;
        Handle* handle = f.handle(h);
        if (!handle)
            return LIBUSB_ERROR_INVALID_PARAM;
        Entry& e = f.devices_[size_t(handle->device)];
        if (!e.config.plugged || handle->generation != e.generation)
            return LIBUSB_ERROR_NO_DEVICE;
        if (!handle->claimed) {
            f.error(QStringLiteral("transfer on an interface not claimed"));
            return LIBUSB_ERROR_IO;
        }
        if (timeoutMs == 0)
            f.error(QStringLiteral("a transfer without a timeout"));
        if (f.failAfter == 0) {
            f.failAfter = -1;
            f.note(QStringLiteral("fail %1").arg(f.failError));
            if (f.failError == LIBUSB_ERROR_NO_DEVICE)
                e.config.plugged = false;
            f.set.advance(f.failError == LIBUSB_ERROR_TIMEOUT ? std::chrono::milliseconds(timeoutMs)
                                                              : f.usbTime);
            return f.failError;
        }
        if (f.failAfter > 0)
            --f.failAfter;
        const auto t0 = f.set.now();
        int r = 0;
        if (endpoint == ch341a::kEndpointOut) {
            ++f.bulkOuts;
            f.out(e, data, length);
            *transferred = length;
        } else if (endpoint == ch341a::kEndpointIn) {
            ++f.bulkIns;
            r = f.in(e.board, data, length, transferred);
        } else {
            f.error(QStringLiteral("endpoint 0x%1").arg(endpoint, 2, 16, QChar('0')));
            return LIBUSB_ERROR_PIPE;
        }
        if (!f.overlap || endpoint == ch341a::kEndpointIn)
            f.set.advance(f.usbTime);
        else if (f.set.now() < t0 + f.usbTime)
            f.set.advance(t0 + f.usbTime - f.set.now());
        return r;
    }
    static int ClockGettime(clockid_t, timespec* ts) {
        const auto t = current->set.now().count();
        ts->tv_sec = static_cast<time_t>(t / 1'000'000'000);
        ts->tv_nsec = static_cast<long>(t % 1'000'000'000);
        return 0;
    }
    static int Nanosleep(const timespec* d, timespec*) {
        current->set.advance(std::chrono::seconds(d->tv_sec) +
                             std::chrono::nanoseconds(d->tv_nsec));
        return 0;
    }
};
