#include "portio/sim/simfactory.h"

#include "portio/sim/devicefiles.h"
#include "portio/sim/simfaults.h"

namespace portio::sim {

std::unique_ptr<SimSet> OpenSimulatedSet(const OpenOptions& options, Selection& selection,
                                         const QString& fallbackReason) {
    auto set = std::make_unique<SimSet>();
    FaultList faults;
    QString faultError;
    const QString list = options.simFaults.value_or(qEnvironmentVariable("VEXATUN_SIM_FAULTS"));
    const bool faultsRead = ParseFaultList(list, &faults, &faultError);
    // With a bad list nothing is created on disk: the programs will not use this set.
    // The set starts with the seed image; its files, once read, replace it.
    set->device(0).memory() = SeedImage();
    // The chip is known before its files are read: a chip larger than a 24C64 has files of its
    // own size.
    if (faultsRead)
        set->setChipModel(*faults.chipModel);
    if (faultsRead && !options.simDir.isEmpty()) {
        QString error;
        bool busy = false;
        if (!set->attachStorage(options.simDir, &error, &busy)) {
            selection.storageError = error;
            selection.storageBusy = busy;
        }
    }
    if (faultsRead) {
        ApplyFaults(*set, faults);
        selection.simFaults = faults.items;
    } else {
        selection.simFaultsError = QStringLiteral("VEXATUN_SIM_FAULTS: ") + faultError;
    }
    selection.backend = set->kind();
    selection.simulated = true;
    selection.fellBack = !fallbackReason.isEmpty();
    selection.reason = fallbackReason;
    return set;
}

} // namespace portio::sim
