/*
 * Holds the table of bus kinds and the lookups over it. A selection finds its kind by the kind
 * field, and setting text or an option value is offered to each kind's parse function in table
 * order, so the first kind that accepts it decides. A selection whose kind has no table entry,
 * such as Unusable, maps to a fallback kind whose master refuses every operation, so no port is
 * touched in its place.
 */
#include "link/buskinds.h"

#include "link/i2cmaster.h"

#include <cerrno>

// Each bus driver's entry, defined in its own file.
extern const BusKind kParallelPortBus;
extern const BusKind kI2cDevBus;
extern const BusKind kCh341aBus;

namespace {

// A setting that names no bus: nothing is opened and nothing is sent, and the parallel port
// is not used in its place.
class NoMaster final : public I2cMaster {
public:
    // No device is ever reported ready, and every operation fails with BusError and EINVAL before
    // anything is sent.
    BusProbe check(uint8_t) override { return BusProbe::NoAnswer; }
    I2cResult transfer(std::span<const I2cMessage>, const ByteProgress&) override {
        return {I2cStatus::BusError, EINVAL};
    }
    I2cResult poll(uint8_t) override { return {I2cStatus::BusError, EINVAL}; }
    I2cResult answers(uint8_t) override { return {I2cStatus::BusError, EINVAL}; }
    std::chrono::nanoseconds now() const override { return {}; }
};

class NoBus final : public OpenedBus {
public:
    I2cMaster& master() override { return master_; }

private:
    NoMaster master_;
};

// The fallback has no key, no lines, no own clock and no parse or list functions. Its name is the
// setting text as given, and it is kept out of kKinds so it is never listed or parsed.
const BusKind kNoBus{
    BusSelection::Kind::Unusable,
    "",
    false,
    false,
    nullptr,
    nullptr,
    nullptr,
    "",
    [](const LinkState&) -> std::unique_ptr<OpenedBus> { return std::make_unique<NoBus>(); },
    [](const LinkState& link) { return link.bus.setting; },
};

// The parallel port comes first, and parsing and lookups try the kinds in this order.
const BusKind* const kKinds[] = {&kParallelPortBus, &kI2cDevBus, &kCh341aBus};

} // namespace

std::span<const BusKind* const> BusKinds() {
    return kKinds;
}

const BusKind& KindOf(const BusSelection& bus) {
    for (const BusKind* kind : kKinds)
        if (kind->kind == bus.kind)
            return *kind;
    // Reached for Unusable, or for any kind absent from the table.
    return kNoBus;
}

bool ParseBusSelection(const QString& setting, BusSelection* bus, QString* error) {
    const QString s = setting.trimmed();
    // Blank text selects the parallel port without asking any kind.
    if (s.isEmpty()) {
        *bus = BusSelection::parallelPort();
        return true;
    }
    for (const BusKind* kind : kKinds)
        if (kind->parse && kind->parse(s, bus))
            return true;
    *error = QStringLiteral("VEXATUN_BUS must be i2c-dev:/dev/i2c-N, ch341a or ch341a:BUS.DEVICE "
                            "(decimal USB bus and device numbers, e.g. ch341a:3.7), not '%1'")
                 .arg(setting);
    return false;
}

bool ParseBusOption(const QString& value, BusSelection* bus) {
    // Kinds without an option parser are skipped; false means no kind took the value.
    for (const BusKind* kind : kKinds)
        if (kind->parseOption && kind->parseOption(value, bus))
            return true;
    return false;
}
