#pragma once
// Claiming the parallel port for one command. The kernel's parallel-port device lets one
// program at a time use a port; a claim taken for each command (and let go after it) lets
// other programs use the port in between, and a claim waits a bounded time, so a port held
// elsewhere ends the command with a message instead of a silent hang.
#include "portio/portio.h"

#include <QString>
#include <chrono>
#include <cstdint>

namespace portio {

// How long a claim waits while another program holds the port.
inline constexpr std::chrono::milliseconds kClaimBound{1000};

// "888 (LPT1)"; other addresses as the number alone.
QString ParallelPortName(uint16_t base);

// The port at `base` for the scope of this object, on the backend in use. Claims nest; the
// port is let go when the outermost one ends. An address that is no parallel port's base is
// granted at once (nothing is ever touched there).
class Claim {
public:
    explicit Claim(uint16_t base, std::chrono::milliseconds bound = kClaimBound);
    ~Claim();
    Claim(const Claim&) = delete;
    Claim& operator=(const Claim&) = delete;

    bool granted() const { return result_.granted(); }
    explicit operator bool() const { return granted(); }
    ClaimOutcome outcome() const { return result_.outcome; }
    // Why the claim was not granted, naming the device, e.g. "/dev/parport0: another program
    // holds the parallel port at 888 (LPT1); try again when it has finished".
    const QString& message() const { return result_.message; }

private:
    Backend* backend_ = nullptr;
    uint64_t generation_ = 0;
    uint16_t base_ = 0;
    ClaimResult result_;
};

} // namespace portio
