#include "shell/portclaim.h"

#include "link/i2cbus.h"
#include "link/linedriver.h"
#include "shell/status.h"

BusClaim::BusClaim(const LinkState& link) {
    if (link.bus.kind == BusSelection::Kind::I2cDev) {
        granted_ = bus_.acquire(link.bus.path, i2cdev::kBusLockBound, &message_);
        return;
    }
    // A CH341A programmer needs no parallel port.
    const int64_t port = link.bus.isParallelPort() ? i2c::PortNumber(link) : -1;
    // An address that is no port is never touched, so there is nothing to claim.
    port_ = std::make_unique<portio::Claim>(port < 0 ? uint16_t{0} : static_cast<uint16_t>(port));
    granted_ = port_->granted();
    message_ = port_->message();
}

std::unique_ptr<BusClaim> ClaimPortQuietly(const LinkState& link) {
    return std::make_unique<BusClaim>(link);
}

namespace {

// Whether the command may go on over this bus: anything but a PC's SMBus, or one the user
// chose to use after being told what it means.
bool PcSmbusAccepted(MainState& state, Host& host) {
    const BusSelection& bus = state.link.bus;
    if (bus.kind != BusSelection::Kind::I2cDev || state.link.allowPcSmbus)
        return true;
    const QString evidence = i2cdev::PcSmbusEvidence(bus.path);
    if (evidence.isEmpty())
        return true;
    const QString text = i2cdev::PcSmbusDanger(bus.path, evidence) + kCrLf + kCrLf +
                         QStringLiteral("Nothing has been sent. Use this bus anyway, only if "
                                        "you know it carries the TV set?");
    if (host.prompts().message(QStringLiteral("W A R N I N G"), text, MsgButtons::YesNo,
                               MsgIcon::Exclamation) != MsgAnswer::Yes)
        return false;
    state.link.allowPcSmbus = true;
    return true;
}

} // namespace

std::unique_ptr<BusClaim> ClaimPortForCommand(MainState& state, Host& host) {
    std::unique_ptr<BusClaim> claim = ClaimPortQuietly(state.link);
    if (!claim->granted()) {
        host.prompts().message(QStringLiteral("E R R O R"), claim->message(), MsgButtons::Ok,
                               MsgIcon::Exclamation);
    } else if (PcSmbusAccepted(state, host)) {
        return claim;
    }
    ShowStatus(state, host, QStringLiteral("I2C Operation Aborted"), 5);
    return nullptr;
}

void ReleaseBusQuietly(const LinkState& link) {
    // On ppdev an access outside a claim reads FF and writes nothing.
    if (const auto claim = ClaimPortQuietly(link); claim->granted())
        LinesFor(link).release();
}
