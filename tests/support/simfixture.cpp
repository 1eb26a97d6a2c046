/*
 * Creates a simulated set, applies the requested write cycle, installs it as the port backend and
 * returns a reference to it; separately readies a link's port options and bus lines.
 */
#include "support/simfixture.h"

#include "link/bussession.h"
#include "link/linedriver.h"
#include "link/portwiring.h"

portio::sim::SimSet& InstallFreshSim(std::optional<std::chrono::nanoseconds> writeCycle,
                                     const portio::Selection& selection) {
    auto set = std::make_unique<portio::sim::SimSet>();
    // The reference is taken before the move, since the unique_ptr is empty afterwards.
    portio::sim::SimSet& sim = *set;
    if (writeCycle)
        sim.setWriteCycle(*writeCycle);
    portio::SetSimulatedBackend(std::move(set), selection);
    return sim;
}

void ReadyLink(LinkState& link) {
    DecodePortOptions(link);
    BusSession(link).lines()->release();
}
