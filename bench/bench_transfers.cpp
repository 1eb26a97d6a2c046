// Whole-device transfers through the simulated set: CPU time per transfer, with the port
// accesses, the simulated device time and the simulated chip's timing violations beside it.
// Arguments: the port's access time in ns and the bus speed (0 standard, 1 fast); the chip is
// of the speed's class, so a violation count other than 0 is a fault, whatever the time says.
// Every iteration starts from the same device contents, so the device time does not depend on
// how many iterations run. The 24C64 is the set's chip but in the Chip... benchmarks, which run
// the whole read and the restore for chips across the family, each with its own write cycle.
#include "benchhost.h"
#include "cli/clicommands.h"
#include "link/chips.h"
#include "link/portwiring.h"
#include "portio/portio.h"
#include "portio/sim/simset.h"
#include "settings/demoimage.h"
#include "shell/eepcommands.h"
#include "shell/linkcommands.h"
#include "shell/pagerestore.h"
#include "support/simfixture.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cctype>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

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

// The chips of the per-chip benchmarks: two of one address byte (the 24C16's address bits
// 8-10 in the select bits), two of two, and the 24C1024 with its select bit.
constexpr const char* kBenchChips[] = {"24C02", "24C16", "24C64", "24C256", "24C1024"};

// A whole chip's contents that no half of repeats, so the chip-size check sees a chip of the
// chosen size (a repeating half reads as a smaller chip's wrap).
EepImage ChipPattern(int size) {
    EepImage image(size);
    for (int a = 0; a < size; ++a)
        image[static_cast<size_t>(a)] =
            static_cast<uint8_t>(a * 13 + (a >> 8) * 7 + (a >> 16) * 101 + 5);
    return image;
}

// The simulated set as one chip of the family, with its own write cycle (the data sheet's
// longest), and the state's chip chosen to match, as --chip does.
struct ChipRig {
    SimSet* sim = &InstallFreshSim();
    MainState state;
    BenchHost host;
    EepImage contents;
    bool ready = false;
    ChipRig(const benchmark::State& bs, const char* name) {
        const ChipInfo* chip = FindChip(name);
        std::string simName(name); // the simulated set names its models in lower case
        for (char& c : simName)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const portio::sim::ChipModel* model = portio::sim::FindChipModel(simName);
        if (chip == nullptr || model == nullptr || !sim->setChipModel(*model))
            return;
        sim->setAccessTime(Nanos(bs.range(0)));
        const auto speed = bs.range(1) != 0 ? BusSpeed::Fast : BusSpeed::Standard;
        sim->setChipClass(speed);
        SetChip(state, *chip);
        state.link.speed = speed;
        state.backup.enabled = false; // as in Rig: the device time is the same with it
        contents = ChipPattern(chip->size);
        sim->device(0).setContents(contents);
        ReadyLink(state.link);
        sim->clearViolations();
        ready = true;
    }
};

// Whole read of the chosen chip as vexatun-cli read runs it: bus check, then the read.
void ChipWholeRead(benchmark::State& bs, const char* name) {
    ChipRig rig(bs, name);
    if (!rig.ready) {
        bs.SkipWithError("the simulated set does not model this chip");
        return;
    }
    DeviceMeter meter{rig.sim};
    for (auto _ : bs) {
        const bool ok = meter.measure([&] { return cli::ReadWhole(rig.state, rig.host); });
        if (!ok || rig.host.messages != 0 || rig.state.buffer.read != rig.contents)
            bs.SkipWithError("the read failed");
    }
    meter.report(bs);
}

// Restore of the chosen chip as vexatun-cli restore runs it (bus check, read, a page write of
// each page that differs, read-back), every iteration from contents that differ from the image
// in every byte, so every page is written.
void ChipRestore(benchmark::State& bs, const char* name) {
    ChipRig rig(bs, name);
    if (!rig.ready) {
        bs.SkipWithError("the simulated set does not model this chip");
        return;
    }
    DeviceMeter meter{rig.sim};
    EepImage image = rig.contents;
    for (uint8_t& b : image)
        b ^= 0xA5;
    size_t pages = 0;
    for (auto _ : bs) {
        bs.PauseTiming();
        rig.sim->device(0).setContents(rig.contents);
        bs.ResumeTiming();
        RestoreResult result;
        const bool ok = meter.measure([&] {
            WriteCommand command(rig.state);
            if (CheckBus(rig.state, rig.host, false) != 0)
                return false;
            result = RestoreImage(command, rig.host, image);
            return result.ok();
        });
        pages = result.pagesWritten.size();
        // The device's storage starts with the chip's bytes (a small chip's in a 24C64's room).
        const std::vector<uint8_t> stored = rig.sim->device(0).contents();
        if (!ok || rig.host.messages != 0 || stored.size() < image.size() ||
            !std::equal(image.begin(), image.end(), stored.begin()))
            bs.SkipWithError("the restore failed");
    }
    meter.report(bs);
    bs.counters["pages"] = static_cast<double>(pages);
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

// Per chip, {access ns, fast}: a whole read and a restore of every page at both speeds.
const bool kChipBenchmarks = [] {
    for (const char* chip : kBenchChips) {
        for (auto [kind, run] : {std::pair{"ChipWholeRead/", &ChipWholeRead},
                                 std::pair{"ChipRestore/", &ChipRestore}}) {
            benchmark::RegisterBenchmark((std::string(kind) + chip).c_str(), run, chip)
                ->Args({1000, 1})
                ->Args({1000, 0})
                ->ArgNames({"access_ns", "fast"})
                ->Unit(benchmark::kMillisecond);
        }
    }
    return true;
}();

BENCHMARK_MAIN();
