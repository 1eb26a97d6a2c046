// Whole-device transfers through the simulated set: CPU time per transfer, with the port
// accesses and the simulated device time beside it.
#include "cli/clicommands.h"
#include "link/link.h"
#include "portio/portio.h"
#include "portio/sim/simset.h"
#include "settings/demoimage.h"
#include "shell/eepcommands.h"
#include "shell/linkcommands.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>

namespace {

using portio::sim::Nanos;
using portio::sim::SimSet;

constexpr Nanos kWriteCycle = std::chrono::milliseconds(5);

// Answers nothing and shows nothing.
class BenchHost : public Host, public Prompts {
public:
    Prompts& prompts() override { return *this; }
    void refresh(View) override {}
    MsgAnswer message(const QString&, const QString&, MsgButtons, MsgIcon, MsgDefault) override {
        ++messages;
        return MsgAnswer::Ok;
    }
    std::optional<QString> input(const QString&, const QString&, const QString&) override {
        return std::nullopt;
    }
    QString openFile(const FileDialogRequest&) override { return {}; }
    QString saveFile(const FileDialogRequest&) override { return {}; }
    void beep() override {}

    int messages = 0;
};

struct Rig {
    SimSet* sim = nullptr;
    MainState state;
    BenchHost host;
    Rig() {
        auto set = std::make_unique<SimSet>();
        sim = set.get();
        sim->setWriteCycle(kWriteCycle);
        portio::SetBackend(std::move(set));
        DecodePortOptions(state.link);
        ReleaseBus(state.link);
    }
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

} // namespace

BENCHMARK(WholeRead)->Unit(benchmark::kMillisecond);
BENCHMARK(WholeWriteVerify)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
