#pragma once
// The parallel port claimed for one device command (see portio/claim.h): taken before the
// bus check and let go when the command ends, so other programs can use the port between
// commands and a port held elsewhere never makes a command wait more than about a second.
#include "portio/claim.h"
#include "shell/host.h"
#include "shell/mainstate.h"

#include <memory>

// The port of state.link claimed for a command. When it is not granted (another program holds
// it, or there is no port at the address) the "E R R O R" box says why, the status shows
// "I2C Operation Aborted", and the result is null: the command ends with nothing changed.
std::unique_ptr<portio::Claim> ClaimPortForCommand(MainState& state, Host& host);

// The port of this link claimed without a word; the result tells whether it was granted.
std::unique_ptr<portio::Claim> ClaimPortQuietly(const LinkState& link);

// Lets both lines go through this link's wiring code, under a quiet claim: at start-up and
// whenever the code changes, so a line that another code left driven is free at once. Does
// nothing when the port is not granted (the next command's bus check releases it too).
void ReleaseBusQuietly(const LinkState& link);
