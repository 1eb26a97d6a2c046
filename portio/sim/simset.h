#pragma once
// The simulated set: a parallel-port adapter with an I2C bus and two 24C64 EEPROMs,
// modelled bit by bit behind the two port operations.
#include "portio/portio.h"

#include <QString>
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace portio::sim {

using Nanos = std::chrono::nanoseconds;

// One 24C64 on the bus.
class Eeprom {
public:
    static constexpr int kSize = 8192;
    std::array<uint8_t, kSize>& memory() { return mem_; }
    const std::array<uint8_t, kSize>& memory() const { return mem_; }

    // Faults.
    bool present = true;
    // XOR applied to every byte stored at this address (a cell that stores a wrong bit).
    std::optional<std::pair<int, uint8_t>> wrongBit;
    // Stops acknowledging (and driving SDA) for good once this many bytes have been
    // transferred (sent or received) since the fault was set; -1 = never.
    int stopAfterBytes = -1;

    // Counters for tests.
    int writesCompleted = 0; // internal write cycles finished
    std::vector<int> writtenAddresses;

private:
    friend class SimSet;
    std::array<uint8_t, kSize> mem_{};
    // protocol state lives in SimSet's private device model
};

struct TraceEvent {
    Nanos time;
    bool scl;
    bool sda;
};

class SimSet : public Backend {
public:
    SimSet();
    ~SimSet() override;

    uint8_t read(uint16_t port) override;
    void write(uint16_t port, uint8_t value) override;
    Nanos now() const override;
    QString name() const override { return QStringLiteral("sim"); }

    // Where the adapter sits (data register address; status at +1). Default 888.
    void setPortAddress(uint16_t base);
    // How the adapter is wired, as an eight-digit port option code. Default "11012010",
    // the Easy I2C Interface. Independent of what the program is configured with.
    void setAdapterWiring(const QString& code);
    // Simulated time per port access (default 1 us) and write-cycle length (default 5 ms).
    void setAccessTime(Nanos t);
    void setWriteCycle(Nanos t);

    // select 0 = primary (A0/A1), 1 = secondary (A2/A3).
    Eeprom& device(int select);

    // Bus and adapter faults.
    void holdSclLow(bool on);
    void holdSdaLow(bool on);
    // The SDA input of the adapter reads this level whatever the bus does (nullopt: sane).
    void setSdaInputStuck(std::optional<bool> level);

    // Trace of every SCL/SDA change on the bus.
    void setTraceEnabled(bool on);
    const std::vector<TraceEvent>& trace() const;
    void clearTrace();
    bool writeVcd(const QString& path) const;

    // Counters for tests and benchmarks.
    uint64_t portAccesses() const;

    // Keep each device's contents in DIR/primary.bin and DIR/secondary.bin: loaded now
    // (created when missing: primary from the demo image, secondary all FF) and written
    // back whenever a write cycle completes. Returns false with a reason on failure.
    bool attachStorage(const QString& dir, QString* error = nullptr);

    // The built-in demo image with plausible picture settings.
    static std::array<uint8_t, Eeprom::kSize> DemoImage();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The simulated set in use, or nullptr when the backend is real hardware.
SimSet* CurrentSim();

} // namespace portio::sim
