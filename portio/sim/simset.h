#pragma once
// The simulated set: a parallel-port adapter with an open-drain I2C bus and two serial
// EEPROMs of the 24Cxx family (24C64s unless told otherwise), modelled bit by bit behind the two
// port operations, on a simulated clock. The chips hold the bus to the limits of their class
// (portio/i2ctiming.h) as a real part would: every phase is measured on the bus, and a phase cut
// short is counted and answered the way the part may answer it (a start or stop not seen, a byte
// ignored, a read falling silent).
#include "portio/backend.h"
#include "portio/i2ctiming.h"
#include "portio/sim/bustrace.h"
#include "portio/sim/eeprom24cxx.h"

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace portio::sim {

// A bus event that broke one of the chips' timing limits.
struct TimingViolation {
    QString parameter; // tSCL (the clock period), tLOW, tHIGH, tSU:STA, tHD:STA, tSU:DAT,
                       // tSU:STO, tBUF or tAA
    Nanos time;        // simulated time of the event
    Nanos measured;    // how long the phase lasted
    Nanos required;    // the least it must last
    // "tLOW violated at 12.345 us: 1.000 us, needs 1.300 us", the time counted from `origin`.
    QString text(Nanos origin = Nanos(0)) const;
};

class SimSet : public Backend {
public:
    SimSet();
    ~SimSet() override;

    uint8_t read(uint16_t port) override;
    void write(uint16_t port, uint8_t value) override;
    Nanos now() const override;
    // The simulated clock can always be read.
    QString clockProblem() const override { return {}; }
    // Simulated time passes up to `time` (nothing happens on the port meanwhile).
    void waitUntil(Nanos time) override;
    // A write changes the lines at the start of its access.
    Nanos latestEffect(Nanos begun, Nanos returned) const override;
    BackendKind kind() const override { return BackendKind::Sim; }

    // Where the adapter sits (data register address; status at +1). Default 888.
    void setPortAddress(uint16_t base);
    // How the adapter is wired, as an eight-digit port option code. Default "11012010",
    // the Easy I2C Interface. Independent of what the program is configured with.
    void setAdapterWiring(const QString& code);
    // Simulated time per port access (default 1 us) and write-cycle length (default 5 ms).
    void setAccessTime(Nanos t);
    void setWriteCycle(Nanos t);
    // How long a released line takes to reach its high level through the pull-ups (default 0):
    // the chips and the adapter's inputs see it high only then.
    void setRiseTime(Nanos t);
    // The timing limits both chips hold the bus to (default Fast: kFastTiming).
    void setChipClass(BusSpeed chipClass);
    BusSpeed chipClass() const;

    // Timing violations the chips saw, each bus event and parameter once however many chips
    // took part: the count, and the first kViolationLogSize of them. With the trace on each
    // is also a comment in the VCD at its time.
    static constexpr size_t kViolationLogSize = 256;
    uint64_t violations() const;
    const std::vector<TimingViolation>& violationLog() const;
    void clearViolations();

    // select 0 = primary (A0/A1), 1 = secondary (A2/A3).
    Eeprom& device(int select);

    // Faults, each set here and nowhere else.
    // No adapter plugged into the port: the port's registers still work, every status
    // input floats high and nothing reaches the bus.
    void setAdapterPresent(bool present);
    void holdSclLow(bool on);
    void holdSdaLow(bool on);
    // The SDA input of the adapter reads this level whatever the bus does (nullopt: sane).
    void setSdaInputStuck(std::optional<bool> level);
    // A second master on the bus, as a set's processor: every `period` (0: none) it reads the
    // primary's byte 0 once the bus is free, backing off when it loses the bus. The counts
    // of transfers it began and of those it lost.
    void setOtherMaster(Nanos period);
    uint64_t otherMasterTransfers() const;
    uint64_t otherMasterLost() const;
    // The device is not on the bus at all.
    void setDevicePresent(int select, bool present);
    // Both devices are chips of this model (default the 24C64). A model that answers at the
    // secondary's control addresses too (the select bits of a 24C04 to 24C16 or a 24C1024 are
    // address bits) leaves no room for a second chip: the secondary is taken off the bus. The
    // write cycle becomes the model's unless setWriteCycle gave one. A model larger than the
    // 24C64 has device files of its own size: set it before attachStorage. False, with nothing
    // changed, for a model larger than the storage.
    bool setChipModel(const ChipModel& model);
    // The device stores the byte written at `address` XOR `xorMask` (a cell that stores a
    // wrong bit); mask 0 stores every byte as given.
    void setWrongBit(int select, int address, uint8_t xorMask);
    // The device stops acknowledging (and driving SDA) for good once this many bytes have
    // been transferred from now on, its control bytes included: with 3 it acknowledges
    // control byte and address bytes of a write, then falls silent. -1 answers again.
    void stopAnsweringAfter(int select, int bytes);
    // The device's write-protect pin held high: it acknowledges control, address and data
    // bytes as usual and runs its write cycle, but stores nothing.
    void setWriteProtect(int select, bool on);

    // Trace of every SCL/SDA change on the bus.
    void setTraceEnabled(bool on);
    const std::vector<TraceEvent>& trace() const;
    // The time and levels at which the trace begins (when it was enabled or cleared).
    const TraceEvent& traceStart() const;
    void clearTrace();
    // At most this many trace events are kept (default 4 million); later changes are dropped
    // and traceTruncated() tells so.
    void setTraceLimit(size_t events);
    bool traceTruncated() const;
    // The trace in Value Change Dump form.
    QByteArray vcd() const;

    // Counters for tests and benchmarks.
    uint64_t portAccesses() const;

    // Let simulated time pass without any port access (a running write cycle may end, a
    // chip's output change comes due).
    void advance(Nanos t);
    // True while the device's internal write cycle runs (it acknowledges nothing then).
    bool writeCycleRunning(int select) const;
    // The bus levels as every device sees them (true = high).
    bool scl() const;
    bool sda() const;

    // The set switched off and on: both chips idle with SDA let go (a page not yet stored is
    // lost); their contents stay.
    void powerCycle();

    // Keep each device's contents in DIR/primary.bin and DIR/secondary.bin: loaded now
    // (created when missing: primary from SeedImage(), secondary all FF) and written back
    // after write cycles: lazily, at a stop condition once a second of simulated time has
    // passed since the last write-back, and always by flush(), detachStorage() and on
    // destruction. The chips' place in a transfer is kept in DIR/bus.state at every change (see
    // keptbus.h), so the set keeps it across programs, as a powered chip does, until
    // powerCycle(). The folder is this set's alone until then (see FolderLock): while another
    // program or set holds it, the call waits up to kFolderLockBound and then fails with
    // *busy set. Returns false with a reason on failure; then nothing is attached, the
    // contents in memory stay as they were, and a folder attached before stays attached.
    bool attachStorage(const QString& dir, QString* error = nullptr, bool* busy = nullptr);
    // Writes every changed device file now. True when nothing failed.
    bool flush(QString* error = nullptr);
    // Lets running write cycles end, writes every changed file and lets go of the folder; the
    // contents stay in memory. True when nothing failed.
    bool detachStorage(QString* error = nullptr);
    QString storageDir() const; // empty when no storage is attached

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace portio::sim
