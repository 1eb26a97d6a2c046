#pragma once
// The simulated chips' bus state in their folder (DIR/bus.state), mapped into memory while the
// set has the folder: every change is in the file the moment it is made, so a program killed
// in the middle of a transfer leaves the next one the bus a powered chip would leave it.
#include "portio/sim/eeprom24cxx.h"

#include <QString>
#include <array>
#include <cstdint>
#include <utility>

namespace portio::sim {

struct KeptBus {
    std::array<char, 8> magic;
    uint8_t scl, sda; // the bus as the chips last saw it
    std::array<uint8_t, 6> reserved;
    std::array<Eeprom::BusState, 2> chips;
};

class KeptBusFile {
public:
    KeptBusFile() = default;
    ~KeptBusFile() { close(); }
    KeptBusFile(const KeptBusFile&) = delete;
    KeptBusFile& operator=(const KeptBusFile&) = delete;

    // Opens (creating it when missing) and maps DIR/bus.state; never follows a link, and takes
    // only a regular file of this user. *fresh is set when the file held no kept state (new,
    // or not one this program wrote); the caller then writes one. False with a reason naming
    // the file.
    bool open(const QString& dir, bool* fresh, QString* error);
    void close();
    KeptBus* bus() const { return bus_; }
    // Marks the mapped state as one this program wrote.
    void stamp();
    void swap(KeptBusFile& other) noexcept {
        std::swap(fd_, other.fd_);
        std::swap(bus_, other.bus_);
    }

private:
    int fd_ = -1;
    KeptBus* bus_ = nullptr;
};

} // namespace portio::sim
