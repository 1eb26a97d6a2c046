// The parallel-port adapter's entry in the table of bus kinds: the bit-banged master over the
// line driver, on the port the link names, claimed for the command.
#include "base/numbers.h"
#include "link/bitbangmaster.h"
#include "link/buskinds.h"
#include "link/i2cbus.h"
#include "link/linedriver.h"
#include "portio/claim.h"

namespace {

class ParallelPortBus final : public OpenedBus {
public:
    explicit ParallelPortBus(const LinkState& link) : link_(link) {}

    I2cMaster& master() override {
        lines_.configure(link_); // the link's port, wiring and speed as they are now
        return master_;
    }
    LineDriver* lines() override {
        lines_.configure(link_);
        return &lines_;
    }
    bool claim(QString* why) override {
        // An address that is no port is never touched, so there is nothing to claim.
        const int64_t port = i2c::PortNumber(link_);
        claim_ =
            std::make_unique<portio::Claim>(port < 0 ? uint16_t{0} : static_cast<uint16_t>(port));
        if (!claim_->granted() && why)
            *why = claim_->message();
        return claim_->granted();
    }

private:
    const LinkState& link_;
    LineDriver lines_;
    BitBangMaster master_{lines_};
    std::unique_ptr<portio::Claim> claim_;
};

} // namespace

extern const BusKind kParallelPortBus;
const BusKind kParallelPortBus{
    BusSelection::Kind::ParallelPort,
    "parallel-port",
    true,
    true,
    nullptr, // the empty setting
    nullptr,
    nullptr,
    "",
    [](const LinkState& link) -> std::unique_ptr<OpenedBus> {
        return std::make_unique<ParallelPortBus>(link);
    },
    [](const LinkState& link) {
        return QStringLiteral("the parallel port at %1")
            .arg(portio::ParallelPortName(static_cast<uint16_t>(LeadingDecimal(link.portAddress))));
    },
};
