#pragma once
// A device command's bus session (link/bussession.h) held for its whole length: the parallel
// port claimed (see portio/claim.h), or the I2C bus (/dev/i2c-N) locked, or the USB programmer
// opened. Taken before the bus check and let go when the command ends, so other programs can
// use the port or bus in between and one held elsewhere never makes a command wait more than
// about a second.
#include "link/bussession.h"
#include "shell/host.h"
#include "shell/mainstate.h"

#include <memory>

// A bus session, claimed, held while this object lives. Made for a state, it is the session of
// that state's commands until it ends.
class BusClaim {
public:
    explicit BusClaim(const LinkState& link);
    explicit BusClaim(MainState& state);
    ~BusClaim();
    BusClaim(const BusClaim&) = delete;
    BusClaim& operator=(const BusClaim&) = delete;
    bool granted() const { return granted_; }
    explicit operator bool() const { return granted(); }
    // Why it was not granted, naming the port or the bus.
    const QString& message() const { return message_; }
    BusSession& session() { return session_; }

private:
    BusSession session_;
    MainState* state_ = nullptr;
    BusSession* before_ = nullptr;
    bool granted_ = false;
    QString message_;
};

// Makes a session the bus session of a state's commands while this object lives.
class UseBus {
public:
    UseBus(MainState& state, BusSession& session) : state_(state), before_(state.bus) {
        state.bus = &session;
    }
    ~UseBus() { state_.bus = before_; }
    UseBus(const UseBus&) = delete;
    UseBus& operator=(const UseBus&) = delete;

private:
    MainState& state_;
    BusSession* before_;
};

// The port or bus of state.link held for a command. When it is not granted (another program
// holds it, or there is no port at the address) the "E R R O R" box says why, the status
// shows "I2C Operation Aborted", and the result is null: the command ends with nothing
// changed. On a PC's SMBus the "W A R N I N G" question names the danger first; unless it is
// answered Yes (once per bus chosen) the command ends the same way before anything is sent.
std::unique_ptr<BusClaim> ClaimPortForCommand(MainState& state, Host& host);

// The port or bus of this link held without a word; the result tells whether it was granted.
std::unique_ptr<BusClaim> ClaimPortQuietly(const LinkState& link);

// Lets both lines go through this link's wiring code, under a quiet claim: at start-up and
// whenever the code changes, so a line that another code left driven is free at once. Does
// nothing when the port is not granted (the next command's bus check releases it too).
void ReleaseBusQuietly(const LinkState& link);
