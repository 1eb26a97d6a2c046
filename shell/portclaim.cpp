#include "shell/portclaim.h"

#include "link/i2cbus.h"
#include "link/linedriver.h"
#include "shell/status.h"

std::unique_ptr<portio::Claim> ClaimPortQuietly(const LinkState& link) {
    // An I2C bus through i2c-dev or a CH341A programmer needs no parallel port.
    const int64_t port = link.bus.isParallelPort() ? i2c::PortNumber(link) : -1;
    // An address that is no port is never touched, so there is nothing to claim.
    return std::make_unique<portio::Claim>(port < 0 ? uint16_t{0} : static_cast<uint16_t>(port));
}

std::unique_ptr<portio::Claim> ClaimPortForCommand(MainState& state, Host& host) {
    std::unique_ptr<portio::Claim> claim = ClaimPortQuietly(state.link);
    if (claim->granted())
        return claim;
    host.prompts().message(QStringLiteral("E R R O R"), claim->message(), MsgButtons::Ok,
                           MsgIcon::Exclamation);
    ShowStatus(state, host, QStringLiteral("I2C Operation Aborted"), 5);
    return nullptr;
}

void ReleaseBusQuietly(const LinkState& link) {
    // On ppdev an access outside a claim reads FF and writes nothing.
    if (const auto claim = ClaimPortQuietly(link); claim->granted())
        LinesFor(link).release();
}
