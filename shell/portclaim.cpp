#include "shell/portclaim.h"

#include "link/linedriver.h"
#include "shell/status.h"

BusClaim::BusClaim(const LinkState& link) : session_(link) {
    granted_ = session_.claim(&message_);
}

BusClaim::BusClaim(MainState& state) : BusClaim(state.link) {
    if (!granted_)
        return;
    state_ = &state;
    before_ = state.bus;
    state.bus = &session_;
    // An adapter opened once for the command is opened now; why it cannot be is the bus
    // check's to say.
    if (session_.bus().closesOnFailure())
        session_.open();
}

BusClaim::~BusClaim() {
    if (state_)
        state_->bus = before_;
}

std::unique_ptr<BusClaim> ClaimPortQuietly(const LinkState& link) {
    return std::make_unique<BusClaim>(link);
}

namespace {

// Whether the command may go on over this bus: anything but a PC's SMBus, or one the user
// chose to use after being told what it means.
bool PcSmbusAccepted(MainState& state, Host& host, BusSession& bus) {
    if (state.link.allowPcSmbus)
        return true;
    const QString danger = bus.bus().pcSmbusDanger();
    if (danger.isEmpty())
        return true;
    const QString text = danger + kCrLf + kCrLf +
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
    auto claim = std::make_unique<BusClaim>(state);
    if (!claim->granted()) {
        host.prompts().message(QStringLiteral("E R R O R"), claim->message(), MsgButtons::Ok,
                               MsgIcon::Exclamation);
    } else if (PcSmbusAccepted(state, host, claim->session())) {
        return claim;
    }
    ShowStatus(state, host, QStringLiteral("I2C Operation Aborted"), 5);
    return nullptr;
}

void ReleaseBusQuietly(const LinkState& link) {
    // On ppdev an access outside a claim reads FF and writes nothing.
    if (const auto claim = ClaimPortQuietly(link); claim->granted())
        if (LineDriver* lines = claim->session().lines())
            lines->release();
}
