/*
 * Holds the one backend that every port access goes through, together with a typed pointer to it
 * when it is the simulated set, and a counter of placements. The backend is chosen lazily from
 * VEXATUN_PORTIO on first use, or put in place by SetBackend. OpenBackend tries the hardware
 * backend named (ppdev for auto) and falls back to the simulated set, recording why in the
 * selection. At application shutdown a post routine writes the simulated set's files back;
 * replacing a set also destroys the old one first.
 */
#include "portio/portio.h"

#include "portio/backends.h"
#include "portio/sim/simfactory.h"
#include "portio/sim/simset.h"

#include <QCoreApplication>
#include <QStandardPaths>

namespace portio {

namespace {

// The state every function here shares; `simulated`, when set, points at the object owned by
// `backend` and is cleared together with it.
struct Current {
    std::unique_ptr<Backend> backend;
    sim::SimSet* simulated = nullptr; // the backend, when it is the simulated set
    Selection selection;
    uint64_t generation = 0;
};

Current& Cur() {
    // Destroyed at exit, which lets the simulated set write its device files back.
    static Current c;
    return c;
}

// Written back while the application still stands; the simulated set's destructor at
// process exit would find nothing left to do.
void FlushSimulatedSet() {
    if (sim::SimSet* s = Cur().simulated)
        s->flush();
}

// Only reached when no backend is in place. The post routine is registered once, and only when an
// application exists; without one, a later call tries again.
void Choose() {
    Current& c = Cur();
    Selection sel;
    OpenOptions options;
    options.simDir = DefaultSimDir();
    // OpenBackend writes c.simulated itself, so the typed pointer and the backend it owns are set
    // together.
    c.backend = OpenBackend(qEnvironmentVariable("VEXATUN_PORTIO"), sel, options, &c.simulated);
    c.selection = sel;
    ++c.generation;
    static bool flushRegistered = false;
    if (!flushRegistered && QCoreApplication::instance()) {
        qAddPostRoutine(FlushSimulatedSet);
        flushRegistered = true;
    }
}

} // namespace

QString DefaultSimDir() {
    const QString env = qEnvironmentVariable("VEXATUN_SIM_DIR");
    if (!env.isEmpty())
        return env;
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return data.isEmpty() ? QString() : data + QStringLiteral("/sim");
}

std::unique_ptr<Backend> OpenBackend(const QString& requested, Selection& selection,
                                     const OpenOptions& options, sim::SimSet** simulated) {
    // For example, " Sim " becomes "sim", and an empty or blank text becomes "auto".
    QString req = requested.trimmed().toLower();
    if (req.isEmpty())
        req = QStringLiteral("auto");
    // The caller's selection is reset so that fields from an earlier open do not survive into this
    // one.
    selection = Selection{};
    selection.requested = req;
    if (simulated)
        *simulated = nullptr;

    // `reason` is empty when the simulated set was asked for by name; otherwise it says why the
    // hardware did not open.
    auto openSim = [&](const QString& reason) -> std::unique_ptr<Backend> {
        std::unique_ptr<sim::SimSet> set = sim::OpenSimulatedSet(options, selection, reason);
        if (simulated)
            *simulated = set.get();
        return set;
    };

    if (req == QLatin1String("sim"))
        return openSim({});

    QString reason;
    std::unique_ptr<Backend> hw;
    // "auto" tries only ppdev, never direct access.
    if (req == QLatin1String("auto") || req == QLatin1String("ppdev"))
        hw = OpenPpdev(options, &reason);
    else if (req == QLatin1String("direct"))
        hw = OpenDirect(&reason);
    else
        reason = QStringLiteral("VEXATUN_PORTIO=%1 is not one of auto, ppdev, direct, sim")
                     .arg(requested.trimmed());
    // An unknown name also ends here, with the untrimmed-case text in the reason.
    if (!hw)
        return openSim(reason);
    selection.backend = hw->kind();
    return hw;
}

Backend& CurrentBackend() {
    Current& c = Cur();
    if (!c.backend)
        Choose();
    return *c.backend;
}

const Selection& CurrentSelection() {
    // Called for its side effect: it makes sure a backend, and so a selection, exists.
    CurrentBackend();
    return Cur().selection;
}

// Missing selection fields are filled from the backend itself, so a caller may pass an empty
// selection.
void SetBackend(std::unique_ptr<Backend> backend, Selection selection, sim::SimSet* simulated) {
    Current& c = Cur();
    if (backend) {
        if (selection.backend == BackendKind::None)
            selection.backend = backend->kind();
        if (selection.requested.isEmpty())
            selection.requested = BackendName(selection.backend);
        if (selection.backend == BackendKind::Sim)
            selection.simulated = true;
    }
    // Cleared before the old backend is destroyed, so PlacedSim() never returns the object while
    // its destructor writes files back.
    c.simulated = nullptr;
    c.backend.reset(); // the old one first: a simulated set writes its files back
    c.backend = std::move(backend);
    c.simulated = c.backend ? simulated : nullptr;
    // A null backend leaves an empty selection, and the next access chooses again.
    c.selection = c.backend ? selection : Selection{};
    ++c.generation;
}

void SetSimulatedBackend(std::unique_ptr<sim::SimSet> set, Selection selection) {
    sim::SimSet* typed = set.get();
    SetBackend(std::move(set), std::move(selection), typed);
}

uint64_t BackendGeneration() {
    return Cur().generation;
}

// An address outside the parallel-port registers never causes a backend to be chosen.
uint8_t ReadPort(uint16_t port) {
    if (!IsParallelPortRegister(port))
        return 0xFF;
    return CurrentBackend().read(port);
}

void WritePort(uint16_t port, uint8_t value) {
    if (!IsParallelPortRegister(port))
        return;
    CurrentBackend().write(port, value);
}

std::chrono::nanoseconds Now() {
    return CurrentBackend().now();
}

} // namespace portio

namespace portio::sim {
// Unlike PlacedSim, this may choose a backend first, so it can open the simulated set as a side
// effect.
SimSet* CurrentSim() {
    CurrentBackend();
    return Cur().simulated;
}
SimSet* PlacedSim() {
    return Cur().simulated;
}
} // namespace portio::sim
