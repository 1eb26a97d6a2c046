// Whole-device transfers through the simulated set: CPU time per transfer, with the port
// accesses and the simulated device time beside it.
#include "cli/clicommands.h"
#include "link/link.h"
#include "portio/portio.h"
#include "portio/sim/simset.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>

namespace {

using portio::sim::Nanos;
using portio::sim::SimSet;

constexpr Nanos kWriteCycle = std::chrono::milliseconds(5);

// Answers nothing and shows nothing; notes the simulated time at which the verification of a
// whole write starts, to tell the write from the read-back.
class BenchHost : public Host, public Prompts {
public:
    BenchHost(MainState& state, SimSet& sim) : state_(state), sim_(sim) {}
    Prompts& prompts() override { return *this; }
    void refresh(View view) override {
        if (view == View::Panels && state_.status.messagePanel != lastMessage_) {
            lastMessage_ = state_.status.messagePanel;
            if (lastMessage_.contains(QLatin1String("Verifing")))
                verifyStart = sim_.now();
        }
    }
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

    Nanos verifyStart{0};
    int messages = 0;

private:
    MainState& state_;
    SimSet& sim_;
    QString lastMessage_;
};

struct Rig {
    SimSet* sim = nullptr;
    MainState state;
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
    BenchHost host(rig.state, *rig.sim);
    uint64_t accesses = 0;
    Nanos simulated{0};
    for (auto _ : bs) {
        const uint64_t a0 = rig.sim->portAccesses();
        const Nanos t0 = rig.sim->now();
        if (!cli::ReadWhole(rig.state, host) || host.messages != 0)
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
    BenchHost host(rig.state, *rig.sim);
    EepImage image = SimSet::DemoImage();
    uint64_t accesses = 0;
    Nanos simulated{0};
    Nanos writing{0};
    for (auto _ : bs) {
        // A different image each time, so every write cycle really changes the cells.
        for (uint8_t& b : image)
            b = static_cast<uint8_t>(~b);
        const uint64_t a0 = rig.sim->portAccesses();
        const Nanos t0 = rig.sim->now();
        if (!cli::WriteWhole(rig.state, host, image) || host.messages != 0)
            bs.SkipWithError("the write failed");
        accesses += rig.sim->portAccesses() - a0;
        simulated += rig.sim->now() - t0;
        writing += host.verifyStart - t0;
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
