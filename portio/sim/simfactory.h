#pragma once
// Where the programs' simulated set comes from: its faults read from the fault list, its
// device files attached, and the selection filled in to tell the user.
#include "portio/backend.h"
#include "portio/sim/simset.h"

#include <QString>
#include <memory>

namespace portio::sim {

// The simulated set as the programs use it: the faults of options.simFaults (unset: of
// VEXATUN_SIM_FAULTS), the primary seeded with SeedImage(), the device files in
// options.simDir (none when empty; while another program uses that folder the set runs
// without its files and selection.storageBusy says so). `fallbackReason` is why it stands in for
// the hardware asked for (empty: the set was asked for). Fills in the simulated set's part of
// `selection`; a list that cannot be read leaves every fault off, creates nothing on disk and
// says so in selection.simFaultsError. Never null.
std::unique_ptr<SimSet> OpenSimulatedSet(const OpenOptions& options, Selection& selection,
                                         const QString& fallbackReason = {});

} // namespace portio::sim
