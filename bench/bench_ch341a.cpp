// Whole read and restore over a CH341A USB programmer, through the tests' emulated board
// over the simulated 24C64 (5 ms write cycle): the time they take on the emulated clock, which
// holds every bus phase of the chosen speed and gives each bulk transfer a full-speed USB
// frame (1 ms). With overlap the board works on a request during its OUT's frame, as USB
// schedules it; without, frame and work follow each other (device time plus 1 ms per bulk
// transfer, a pessimistic bound).
#include "benchhost.h"
#include "link/bussession.h"
#include "link/ch341a.h"
#include "link/eeplink.h"
#include "shell/linkcommands.h"
#include "shell/pagerestore.h"
#include "shell/portclaim.h"
#include "support/fakech341a.h"

#include <benchmark/benchmark.h>

namespace {

struct Rig {
    FakeCh341a board;
    LinkState link;
    explicit Rig(const benchmark::State& bs) {
        board.logging = false;
        board.overlap = bs.range(1) != 0;
        link.bus = BusSelection::ch341a();
        link.speed = bs.range(0) != 0 ? portio::BusSpeed::Fast : portio::BusSpeed::Standard;
    }
    uint64_t transfers() const { return board.bulkOuts + board.bulkIns; }
};

void Report(benchmark::State& bs, const Rig& rig, std::chrono::nanoseconds t0,
            uint64_t transfers0) {
    const auto n = static_cast<double>(bs.iterations());
    bs.counters["emulated_s"] = std::chrono::duration<double>(rig.board.set.now() - t0).count() / n;
    bs.counters["transfers"] = static_cast<double>(rig.transfers() - transfers0) / n;
    bs.counters["violations"] = static_cast<double>(rig.board.set.violations());
    bs.SetLabel(std::string(rig.link.speed == portio::BusSpeed::Fast ? "fast" : "standard") +
                (rig.board.overlap ? "" : ", serial"));
}

// The bus check and a whole read, as Read Entire EEP and vexatun-cli read do them.
void Ch341aWholeRead(benchmark::State& bs) {
    Rig rig(bs);
    BusSession session(rig.link);
    EepLink& link = session.eeprom();
    std::array<uint8_t, 8192> out{};
    if (link.probe() != BusProbe::Ready) // opened, the bus cleared: not measured
        bs.SkipWithError("no answer");
    const auto t0 = rig.board.set.now();
    const uint64_t x0 = rig.transfers();
    for (auto _ : bs)
        if (link.probe() != BusProbe::Ready || !link.read(0, out).ok() ||
            out != rig.board.set.device(0).memory())
            bs.SkipWithError("the read failed");
    Report(bs, rig, t0, x0);
}

// Restore as vexatun-cli runs it (bus check, whole read, a page write for each page that
// differs, whole read-back) of an image that differs from the device in every page.
void Ch341aRestore(benchmark::State& bs) {
    Rig rig(bs);
    MainState state;
    state.link = rig.link;
    state.backup.enabled = false; // the benchmark keeps no files
    BenchHost host;
    EepImage image{};
    const BusClaim claim(state); // the programmer opened once, as for one command
    if (CheckBus(state, host, false) != 0)
        bs.SkipWithError("no answer");
    const auto t0 = rig.board.set.now();
    const uint64_t x0 = rig.transfers();
    for (auto _ : bs)
        RestoreEveryPage(bs, state, host, image);
    Report(bs, rig, t0, x0);
}

} // namespace

// Arguments: fast (1) or standard speed, overlap (1) or serial USB.
BENCHMARK(Ch341aWholeRead)
    ->Args({1, 1})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({0, 0})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Ch341aRestore)
    ->Args({1, 1})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({0, 0})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
