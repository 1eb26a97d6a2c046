// Whole read and restore over an i2c-dev adapter, through the stand-in kernel over the
// simulated 24C64: CPU time, and the bus time a 100 kHz and a 400 kHz bus would take for the
// bytes and conditions transferred (9 clocks a byte, one a start or stop), plus the device's
// 5 ms write cycle for each page of the restore.
#include "link/eeplink.h"
#include "link/i2cdevlink.h"
#include "support/fakei2c.h"

#include <benchmark/benchmark.h>

namespace {

constexpr double kWriteCycleS = 0.005;

struct Rig {
    FakeI2c k;
    LinkState link;
    Rig() {
        k.logging = false;
        k.addBus(1);
        // Ends at once, so the polling measures one probe per page; the cycle is added below.
        k.set.setWriteCycle(std::chrono::nanoseconds(0));
        link.i2cBus = QStringLiteral("/dev/i2c-1");
    }
    uint64_t clocks() const { return 9 * k.bytes + k.starts + k.stops; }
};

void Report(benchmark::State& bs, const Rig& rig, uint64_t clocks0, uint64_t transfers0,
            double cycles) {
    const auto n = static_cast<double>(bs.iterations());
    const double clocks = static_cast<double>(rig.clocks() - clocks0) / n;
    bs.counters["transfers"] = static_cast<double>(rig.k.transfers - transfers0) / n;
    bs.counters["bus_100k_s"] = clocks / 100e3 + cycles * kWriteCycleS;
    bs.counters["bus_400k_s"] = clocks / 400e3 + cycles * kWriteCycleS;
}

void I2cWholeRead(benchmark::State& bs) {
    Rig rig;
    EepLink& link = LinkFor(rig.link);
    std::array<uint8_t, 8192> out{};
    const uint64_t c0 = rig.clocks();
    const uint64_t t0 = rig.k.transfers;
    for (auto _ : bs)
        if (link.probe(rig.link) != BusProbe::Ready || !link.read(rig.link, 0, out).ok())
            bs.SkipWithError("the read failed");
    Report(bs, rig, c0, t0, 0);
}

// Restore: the image as 256 page writes, then read back once for verification.
void I2cRestore(benchmark::State& bs) {
    Rig rig;
    EepLink& link = LinkFor(rig.link);
    std::array<uint8_t, 8192> image{};
    std::array<uint8_t, 8192> back{};
    const uint64_t c0 = rig.clocks();
    const uint64_t t0 = rig.k.transfers;
    for (auto _ : bs) {
        for (uint8_t& b : image)
            b = static_cast<uint8_t>(~b + 1);
        bool ok = link.probe(rig.link) == BusProbe::Ready;
        for (int a = 0; ok && a < 8192; a += kEepPageSize)
            ok = link.writePage(rig.link, static_cast<uint16_t>(a),
                                std::span<const uint8_t>(image).subspan(a, kEepPageSize))
                     .ok();
        if (!ok || !link.read(rig.link, 0, back).ok() || back != image)
            bs.SkipWithError("the restore failed");
    }
    Report(bs, rig, c0, t0, 8192 / kEepPageSize);
}

} // namespace

BENCHMARK(I2cWholeRead)->Unit(benchmark::kMillisecond);
BENCHMARK(I2cRestore)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
