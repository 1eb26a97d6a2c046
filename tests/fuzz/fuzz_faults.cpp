// The simulated set's fault list, as VEXATUN_SIM_FAULTS gives it. Besides crashes and sanitizer
// reports it checks that a refused list names why and changes nothing, and that a list that is
// read reads the same again from the items it reports, and can be switched on in a set.
#include "fuzzsupport.h"
#include "portio/sim/simfaults.h"
#include "portio/sim/simset.h"

using portio::sim::FaultList;

namespace {

bool Same(const FaultList& a, const FaultList& b) {
    return a.noPrimary == b.noPrimary && a.noSecondary == b.noSecondary &&
           a.noAdapter == b.noAdapter && a.sclLow == b.sclLow && a.sdaLow == b.sdaLow &&
           a.sdaInStuck == b.sdaInStuck && a.silentAfter == b.silentAfter &&
           a.writeProtect == b.writeProtect && a.wrongBitAddress == b.wrongBitAddress &&
           a.wrongBitMask == b.wrongBitMask && a.writeCycleUs == b.writeCycleUs &&
           a.accessNs == b.accessNs && a.chipClass == b.chipClass && a.adapter == b.adapter &&
           a.items == b.items;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = InputText(data, size);
    FaultList faults;
    faults.items << QStringLiteral("untouched");
    QString error;
    if (!portio::sim::ParseFaultList(text, &faults, &error)) {
        Check(!error.isEmpty());
        Check(faults.items == QStringList{QStringLiteral("untouched")});
        return 0;
    }
    Check(error.isEmpty());
    Check(faults.items.size() <= text.count(QLatin1Char(',')) + 1);
    Check(faults.silentAfter >= -1 && faults.wrongBitAddress >= 0 &&
          faults.wrongBitAddress < portio::sim::Eeprom::kSize);
    FaultList again;
    Check(portio::sim::ParseFaultList(faults.items.join(QLatin1Char(',')), &again, &error));
    Check(Same(faults, again));

    portio::sim::SimSet set;
    portio::sim::ApplyFaults(set, faults);
    Check(set.chipClass() == faults.chipClass);
    return 0;
}
