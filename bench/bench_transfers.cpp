// Whole-device transfers through the simulated set: CPU time per transfer, with the port
// accesses and the simulated device time beside it.
#include "benchhost.h"
#include "cli/clicommands.h"
#include "link/link.h"
#include "portio/portio.h"
#include "portio/sim/simset.h"
#include "settings/demoimage.h"
#include "shell/eepcommands.h"
#include "shell/linkcommands.h"
#include "shell/pagerestore.h"
#include "support/simfixture.h"

#include <benchmark/benchmark.h>
#include <chrono>

namespace {

using portio::sim::Nanos;
using portio::sim::SimSet;

constexpr Nanos kWriteCycle = std::chrono::milliseconds(5);

struct Rig {
    SimSet* sim = &InstallFreshSim(kWriteCycle);
    MainState state;
    BenchHost host;
    Rig() { ReadyLink(state.link); }
};

double Seconds(Nanos t) {
    return std::chrono::duration<double>(t).count();
}

void WholeRead(benchmark::State& bs) {
    Rig rig;
    uint64_t accesses = 0;
    Nanos simulated{0};
    for (auto _ : bs) {
        const uint64_t a0 = rig.sim->portAccesses();
        const Nanos t0 = rig.sim->now();
        if (!cli::ReadWhole(rig.state, rig.host) || rig.host.messages != 0)
            bs.SkipWithError("the read failed");
        accesses += rig.sim->portAccesses() - a0;
        simulated += rig.sim->now() - t0;
    }
    const auto n = static_cast<double>(bs.iterations());
    bs.counters["port_accesses"] = static_cast<double>(accesses) / n;
    bs.counters["sim_s"] = Seconds(simulated) / n;
}

void WholeWriteVerify(benchmark::State& bs) {
    Rig rig;
    EepImage image = DemoImage();
    uint64_t accesses = 0;
    Nanos simulated{0};
    Nanos writing{0};
    for (auto _ : bs) {
        // A different image each time, so every write cycle really changes the cells.
        for (uint8_t& b : image)
            b = static_cast<uint8_t>(~b);
        const uint64_t a0 = rig.sim->portAccesses();
        const Nanos t0 = rig.sim->now();
        // What cli::WriteWhole does, with the simulated time noted between its two halves.
        const WholeWriteTexts texts = BufferWriteTexts();
        bool ok = CheckBus(rig.state, rig.host, false) == 0 &&
                  WriteImageToEep(rig.state, rig.host, image, texts);
        writing += rig.sim->now() - t0;
        ok = ok && VerifyImageOnEep(rig.state, rig.host, image, texts);
        if (!ok || rig.host.messages != 0)
            bs.SkipWithError("the write failed");
        accesses += rig.sim->portAccesses() - a0;
        simulated += rig.sim->now() - t0;
    }
    const auto n = static_cast<double>(bs.iterations());
    const double cycles = Seconds(kWriteCycle) * kEepSize;
    bs.counters["port_accesses"] = static_cast<double>(accesses) / n;
    bs.counters["sim_s"] = Seconds(simulated) / n;
    bs.counters["sim_write_s"] = Seconds(writing) / n;
    // Simulated time of the writes over 8192 bare write cycles (1.00 = no overhead at all).
    bs.counters["write_vs_cycles"] = Seconds(writing) / n / cycles;
}

// Simulated time and port accesses of one iteration's device work, accumulated.
struct DeviceMeter {
    SimSet* sim;
    uint64_t accesses = 0;
    Nanos simulated{0};
    template <class Work> bool measure(Work&& work) {
        const uint64_t a0 = sim->portAccesses();
        const Nanos t0 = sim->now();
        const bool ok = work();
        accesses += sim->portAccesses() - a0;
        simulated += sim->now() - t0;
        return ok;
    }
    void report(benchmark::State& bs) const {
        const auto n = static_cast<double>(bs.iterations());
        bs.counters["port_accesses"] = static_cast<double>(accesses) / n;
        bs.counters["sim_s"] = Seconds(simulated) / n;
    }
};

// The restore as vexatun-cli runs it (bus check, read, page writes, whole read-back) of an
// image that differs from the device in `changed` bytes spread over the device; 8192: every
// byte, so every page is written.
void Restore(benchmark::State& bs) {
    const auto changed = static_cast<int>(bs.range(0));
    Rig rig;
    DeviceMeter meter{rig.sim};
    EepImage image = DemoImage();
    rig.sim->device(0).memory() = image;
    for (auto _ : bs) {
        bs.PauseTiming();
        // changed 0: the image stays as the device holds it
        const int step = changed > 0 ? kEepSize / changed : 1;
        for (int k = 0; k < changed; ++k) // spread over the device, not all at page starts
            image[static_cast<size_t>(k * step + (step > 7 ? k % 7 : 0))] ^= 0xA5;
        bs.ResumeTiming();
        const bool ok = meter.measure([&] {
            return CheckBus(rig.state, rig.host, false) == 0 &&
                   RestoreImage(rig.state, rig.host, image).ok();
        });
        if (!ok || rig.host.messages != 0)
            bs.SkipWithError("the restore failed");
    }
    meter.report(bs);
}

// compare: bus check and one whole read; the comparison itself is a pass over 8192 bytes.
void Compare(benchmark::State& bs) {
    Rig rig;
    DeviceMeter meter{rig.sim};
    const EepImage image = DemoImage();
    for (auto _ : bs) {
        const bool ok = meter.measure([&] {
            return cli::ReadWhole(rig.state, rig.host) &&
                   FirstDifference(rig.state.buffer.read, image) >= -1;
        });
        if (!ok)
            bs.SkipWithError("the read failed");
    }
    meter.report(bs);
}

void ReadTwice(benchmark::State& bs) {
    Rig rig;
    DeviceMeter meter{rig.sim};
    for (auto _ : bs) {
        const bool ok = meter.measure([&] {
            return CheckBus(rig.state, rig.host, false) == 0 &&
                   ReadEepTwice(rig.state, rig.host).ok();
        });
        if (!ok)
            bs.SkipWithError("the reads failed");
    }
    meter.report(bs);
}

} // namespace

BENCHMARK(WholeRead)->Unit(benchmark::kMillisecond);
BENCHMARK(WholeWriteVerify)->Unit(benchmark::kMillisecond);
BENCHMARK(Restore)->Arg(8192)->Arg(10)->Arg(0)->ArgName("changed")->Unit(benchmark::kMillisecond);
BENCHMARK(Compare)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadTwice)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
