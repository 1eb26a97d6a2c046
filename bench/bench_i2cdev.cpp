// Whole read and restore over an i2c-dev adapter, through the stand-in kernel over the
// simulated 24C64: CPU time, and the bus time a 100 kHz and a 400 kHz bus would take for the
// bytes and conditions transferred (9 clocks a byte, one a start or stop), plus the device's
// 5 ms write cycle for each page the restore writes.
#include "benchhost.h"
#include "link/bussession.h"
#include "link/eeplink.h"
#include "link/i2cdevmaster.h"
#include "shell/linkcommands.h"
#include "shell/pagerestore.h"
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
        link.bus = BusSelection::i2cDev(QStringLiteral("/dev/i2c-1"));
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
    BusSession session(rig.link);
    EepLink& link = session.eeprom();
    std::array<uint8_t, 8192> out{};
    const uint64_t c0 = rig.clocks();
    const uint64_t t0 = rig.k.transfers;
    for (auto _ : bs)
        if (link.probe() != BusProbe::Ready || !link.read(0, out).ok())
            bs.SkipWithError("the read failed");
    Report(bs, rig, c0, t0, 0);
}

// Restore as vexatun-cli runs it over the bus (bus check, read, a page write for each page
// that differs, whole read-back) of an image that differs from the device in every page.
void I2cRestore(benchmark::State& bs) {
    Rig rig;
    MainState state;
    state.link = rig.link;
    state.backup.enabled = false; // the benchmark keeps no files
    BenchHost host;
    EepImage image{};
    const uint64_t c0 = rig.clocks();
    const uint64_t t0 = rig.k.transfers;
    for (auto _ : bs)
        RestoreEveryPage(bs, state, host, image);
    Report(bs, rig, c0, t0, 8192 / kEepPageSize);
}

} // namespace

BENCHMARK(I2cWholeRead)->Unit(benchmark::kMillisecond);
BENCHMARK(I2cRestore)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
