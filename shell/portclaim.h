#pragma once
// What one device command holds for its whole length (see portio/claim.h): the parallel port
// claimed, or the I2C bus (/dev/i2c-N) locked. Taken before the bus check and let go when the
// command ends, so other programs can use the port or bus in between and one held elsewhere
// never makes a command wait more than about a second.
#include "link/i2cdevlink.h"
#include "portio/claim.h"
#include "shell/host.h"
#include "shell/mainstate.h"

#include <memory>

// The port or bus of a link, held while this object lives.
class BusClaim {
public:
    explicit BusClaim(const LinkState& link);
    bool granted() const { return granted_; }
    explicit operator bool() const { return granted(); }
    // Why it was not granted, naming the port or the bus.
    const QString& message() const { return message_; }

private:
    std::unique_ptr<portio::Claim> port_;
    i2cdev::BusLock bus_;
    bool granted_ = false;
    QString message_;
};

// The port or bus of state.link held for a command. When it is not granted (another program
// holds it, or there is no port at the address) the "E R R O R" box says why, the status
// shows "I2C Operation Aborted", and the result is null: the command ends with nothing
// changed. On a PC's SMBus (i2cdev::PcSmbusEvidence) the "W A R N I N G" question names the
// danger first; unless it is answered Yes (once per bus chosen) the command ends the same way
// before anything is sent.
std::unique_ptr<BusClaim> ClaimPortForCommand(MainState& state, Host& host);

// The port or bus of this link held without a word; the result tells whether it was granted.
std::unique_ptr<BusClaim> ClaimPortQuietly(const LinkState& link);

// Lets both lines go through this link's wiring code, under a quiet claim: at start-up and
// whenever the code changes, so a line that another code left driven is free at once. Does
// nothing when the port is not granted (the next command's bus check releases it too).
void ReleaseBusQuietly(const LinkState& link);
