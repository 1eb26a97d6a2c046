// Whole-device transfers through the simulated set: CPU time per transfer, with the port
// accesses, the simulated device time and the simulated chip's timing violations beside it.
// Arguments: the port's access time in ns and the bus speed (0 standard, 1 fast); the chip is
// of the speed's class, so a violation count other than 0 is a fault, whatever the time says.
// Every iteration starts from the same device contents, so the device time does not depend on
// how many iterations run.
#include "benchhost.h"
#include "cli/clicommands.h"
#include "link/portwiring.h"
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

using portio::BusSpeed;
using portio::sim::Nanos;
using portio::sim::SimSet;

constexpr Nanos kWriteCycle = std::chrono::milliseconds(5);

struct Rig {
    SimSet* sim = &InstallFreshSim(kWriteCycle);
    MainState state;
    BenchHost host;
    explicit Rig(const benchmark::State& bs) {
        sim->setAccessTime(Nanos(bs.range(0)));
        const auto speed = bs.range(1) != 0 ? BusSpeed::Fast : BusSpeed::Standard;
        sim->setChipClass(speed);
        state.link.speed = speed;
        // The benchmark keeps no files: restore's backup reuses its own read, so the device
        // time is the same with it.
        state.backup.enabled = false;
        sim->device(0).memory() = DemoImage();
        ReadyLink(state.link);
        sim->clearViolations();
    }
};

double Seconds(Nanos t) {
    return std::chrono::duration<double>(t).count();
}

// Simulated time, port accesses and violations of one iteration's device work, accumulated.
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
        bs.counters["violations"] = static_cast<double>(sim->violations());
    }
};

void WholeRead(benchmark::State& bs) {
    Rig rig(bs);
    DeviceMeter meter{rig.sim};
    for (auto _ : bs) {
        const bool ok = meter.measure([&] { return cli::ReadWhole(rig.state, rig.host); });
        if (!ok || rig.host.messages != 0)
            bs.SkipWithError("the read failed");
    }
    meter.report(bs);
}

// Write Entire EEP as the window runs it: 8192 byte writes, each polled to the end of its
// write cycle, then the verifying read.
void WholeWriteVerify(benchmark::State& bs) {
    Rig rig(bs);
    DeviceMeter meter{rig.sim};
    EepImage image = DemoImage();
    for (uint8_t& b : image) // every byte differs from the device's, every iteration
        b = static_cast<uint8_t>(~b);
    Nanos writing{0};
    // Opened once, outside the measured writes (backups are off: it only checks the size).
    WriteCommand command(rig.state);
    std::optional<WriteSession> session = WriteSession::Open(command, rig.host);
    if (!session) {
        bs.SkipWithError("the write session did not open");
        return;
    }
    for (auto _ : bs) {
        bs.PauseTiming();
        rig.sim->device(0).memory() = DemoImage();
        bs.ResumeTiming();
        const WholeWriteTexts texts = BufferWriteTexts();
        const bool ok = meter.measure([&] {
            const Nanos t0 = rig.sim->now();
            const bool written = CheckBus(rig.state, rig.host, false) == 0 &&
                                 WriteImageToEep(*session, rig.host, image, texts);
            writing += rig.sim->now() - t0;
            return written && VerifyImageOnEep(*session, rig.host, image, texts);
        });
        if (!ok || rig.host.messages != 0)
            bs.SkipWithError("the write failed");
    }
    meter.report(bs);
    const auto n = static_cast<double>(bs.iterations());
    // Simulated time of the writes over 8192 bare write cycles (1.00 = no overhead at all).
    bs.counters["write_vs_cycles"] = Seconds(writing) / n / (Seconds(kWriteCycle) * kEepSize);
}

// The restore as vexatun-cli runs it (bus check, read, page writes, whole read-back) of an
// image that differs from the device in `changed` bytes spread over the device; 8192: every
// byte, so every page is written.
void Restore(benchmark::State& bs) {
    Rig rig(bs);
    DeviceMeter meter{rig.sim};
    const auto changed = static_cast<int>(bs.range(2));
    EepImage image = DemoImage();
    const int step = changed > 0 ? kEepSize / changed : 1;
    for (int k = 0; k < changed; ++k) // spread over the device, not all at page starts
        image[static_cast<size_t>(k * step + (step > 7 ? k % 7 : 0))] ^= 0xA5;
    for (auto _ : bs) {
        bs.PauseTiming();
        rig.sim->device(0).memory() = DemoImage();
        bs.ResumeTiming();
        const bool ok = meter.measure([&] {
            WriteCommand command(rig.state);
            return CheckBus(rig.state, rig.host, false) == 0 &&
                   RestoreImage(command, rig.host, image).ok();
        });
        if (!ok || rig.host.messages != 0)
            bs.SkipWithError("the restore failed");
    }
    meter.report(bs);
}

// compare: bus check and one whole read; the comparison itself is a pass over 8192 bytes.
void Compare(benchmark::State& bs) {
    Rig rig(bs);
    DeviceMeter meter{rig.sim};
    const EepImage image = DemoImage();
    for (auto _ : bs) {
        const bool ok = meter.measure([&] {
            return cli::ReadWhole(rig.state, rig.host) &&
                   FirstDifference(rig.state.buffer.read, image) == -1;
        });
        if (!ok)
            bs.SkipWithError("the read failed");
    }
    meter.report(bs);
}

void ReadTwice(benchmark::State& bs) {
    Rig rig(bs);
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

// {access ns, fast}
BENCHMARK(WholeRead)
    ->Args({1000, 1})
    ->Args({1000, 0})
    ->Args({300, 1})
    ->ArgNames({"access_ns", "fast"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(WholeWriteVerify)
    ->Args({1000, 1})
    ->ArgNames({"access_ns", "fast"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
// {access ns, fast, changed bytes}
BENCHMARK(Restore)
    ->Args({1000, 1, 8192})
    ->Args({1000, 0, 8192})
    ->Args({300, 1, 8192})
    ->Args({1000, 1, 10})
    ->Args({1000, 1, 0})
    ->ArgNames({"access_ns", "fast", "changed"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Compare)->Args({1000, 1})->ArgNames({"access_ns", "fast"})->Unit(benchmark::kMillisecond);
BENCHMARK(ReadTwice)
    ->Args({1000, 1})
    ->ArgNames({"access_ns", "fast"})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
