#pragma once
// A fresh simulated set for a test: the one way every test program puts its devices behind
// the port operations.
#include "link/linkstate.h"
#include "portio/portio.h"
#include "portio/sim/simset.h"

#include <chrono>
#include <optional>

// Installs a new simulated set (both devices blank, default wiring) as the port backend and
// returns it; the backend it replaces is destroyed. A short write cycle keeps whole-device
// writes quick in tests; the protocol is the same. No write cycle: the set's own.
portio::sim::SimSet& InstallFreshSim(std::optional<std::chrono::nanoseconds> writeCycle = {},
                                     const portio::Selection& selection = {});
// What start-up does before the first transfer: decode the port option code, release the bus.
void ReadyLink(LinkState& link);
