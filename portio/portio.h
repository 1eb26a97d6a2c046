#pragma once
// The port I/O library: the two operations every device access goes through, and the
// choice of the backend behind them (real parallel port or the simulated set).
#include "portio/backend.h"

#include <QString>
#include <chrono>
#include <cstdint>
#include <memory>

namespace portio {

namespace sim {
class SimSet;
}

// Opens the backend that `requested` (auto, ppdev, direct, sim; empty means auto) names,
// or the simulated set with the reason in selection when that is impossible. Never null.
// When the simulated set opens, *simulated (if given) points at it, else it is set to null:
// hand it to SetBackend with the backend so that sim::CurrentSim() finds the set.
std::unique_ptr<Backend> OpenBackend(const QString& requested, Selection& selection,
                                     const OpenOptions& options = {},
                                     sim::SimSet** simulated = nullptr);
// Folder of the program's simulated set: VEXATUN_SIM_DIR, else the user's data folder + "/sim".
QString DefaultSimDir();

// Read the byte at an I/O port. Unknown addresses read 0xFF without touching anything.
uint8_t ReadPort(uint16_t port);
// Write a byte to an I/O port. Unknown addresses are ignored.
void WritePort(uint16_t port, uint8_t value);
// The clock of the backend in use.
std::chrono::nanoseconds Now();

// The backend in use; chosen from VEXATUN_PORTIO at the first call.
Backend& CurrentBackend();
const Selection& CurrentSelection();
// Replace the backend (tests, the command-line tool). Takes ownership. A null backend makes
// the next access choose again from VEXATUN_PORTIO. `simulated` is the backend itself when
// it is the simulated set (as OpenBackend reports it); a set given without it works as a
// backend but sim::CurrentSim() does not see it.
void SetBackend(std::unique_ptr<Backend> backend, Selection selection = {},
                sim::SimSet* simulated = nullptr);
// Puts a simulated set in place as SetBackend does, reachable through sim::CurrentSim().
void SetSimulatedBackend(std::unique_ptr<sim::SimSet> set, Selection selection = {});
// Counts the backends put in place, so that a holder of a backend's pointer can tell it is gone.
uint64_t BackendGeneration();

} // namespace portio

namespace portio::sim {
// The simulated set in use, or nullptr when the backend is real hardware.
SimSet* CurrentSim();
// The simulated set in place, or nullptr; unlike CurrentSim() it never chooses a backend.
SimSet* PlacedSim();
} // namespace portio::sim
