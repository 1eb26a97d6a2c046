#pragma once
// The port I/O library: the two operations every device access goes through, and the
// choice of the backend behind them (real parallel port or the simulated set).
#include <QString>
#include <chrono>
#include <cstdint>
#include <memory>

namespace portio {

// A backend gives byte access to I/O ports. Each access takes effect at once.
class Backend {
public:
    virtual ~Backend() = default;
    virtual uint8_t read(uint16_t port) = 0;
    virtual void write(uint16_t port, uint8_t value) = 0;
    // A monotonic clock for bounded waits: wall time on hardware, simulated time on the
    // simulated set (so a bound measured in time means the same on both).
    virtual std::chrono::nanoseconds now() const;
    virtual QString name() const = 0; // "ppdev", "direct", "sim"
};

// How the backend was chosen, for the program to tell the user.
struct Selection {
    QString backend;        // name of the backend in use
    QString requested;      // VEXATUN_PORTIO as read ("auto" when unset)
    bool simulated = false; // the simulated set is in use
    bool fellBack = false;  // the simulated set is in use although it was not asked for
    QString reason;         // why it fell back, e.g. "/dev/parport0: Permission denied - ..."
};

// True for the only addresses any backend ever touches: the three parallel-port bases
// (888, 632, 956) and their next two registers.
bool IsParallelPortRegister(uint16_t port);

// Read the byte at an I/O port. Unknown addresses read 0xFF without touching anything.
uint8_t ReadPort(uint16_t port);
// Write a byte to an I/O port. Unknown addresses are ignored.
void WritePort(uint16_t port, uint8_t value);
// The clock of the backend in use.
std::chrono::nanoseconds Now();

// The backend in use; chosen from VEXATUN_PORTIO at the first call.
Backend& CurrentBackend();
const Selection& CurrentSelection();
// Replace the backend (tests, the command-line tool). Takes ownership.
void SetBackend(std::unique_ptr<Backend> backend, Selection selection = {});

} // namespace portio
