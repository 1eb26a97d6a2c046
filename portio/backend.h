#pragma once
// A backend of the port operations: what is behind the port (real parallel port or the
// simulated set), what opening one takes and tells, and the only port addresses any backend
// touches.
#include <QString>
#include <QStringList>
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>

namespace portio {

// The kinds of backend behind the port operations.
enum class BackendKind {
    None,   // no backend in place (or one of the tests' stand-ins)
    Ppdev,  // the kernel's parallel-port device
    Direct, // ioperm with inb/outb
    Sim,    // the simulated set
};
// "ppdev", "direct", "sim"; empty for None. The texts VEXATUN_PORTIO and --port take.
QString BackendName(BackendKind kind);

// How a claim of a port ended.
enum class ClaimOutcome {
    Granted,
    Held,   // another program held the port for the whole bound
    NoPort, // no parallel port there: none listed, no device file, or no parallel-port device
    Failed, // the device refused the claim or could not be opened, or the wait had no bound
};

// The outcome of claiming a port, and the reason beside any outcome but Granted, naming the
// device.
struct ClaimResult {
    ClaimOutcome outcome = ClaimOutcome::Granted;
    QString message;
    bool granted() const { return outcome == ClaimOutcome::Granted; }
};

// A backend gives byte access to I/O ports. Each access takes effect at once.
class Backend {
public:
    virtual ~Backend() = default;
    virtual uint8_t read(uint16_t port) = 0;
    virtual void write(uint16_t port, uint8_t value) = 0;
    // A monotonic clock for bounded waits and the bus timing: wall time on hardware,
    // simulated time on the simulated set (so a bound measured in time means the same on
    // both). On hardware whose clock cannot be read (see clockProblem) it reads 0.
    virtual std::chrono::nanoseconds now() const;
    // Why the clock cannot be read; empty when it can. A transfer is never made without it.
    virtual QString clockProblem() const;
    // Returns once now() reads at least `time`: on hardware a sleep for the long part of the
    // wait and busy-waiting for the rest (a sleep cannot be as short as a clock phase); on
    // the simulated set simulated time passes.
    virtual void waitUntil(std::chrono::nanoseconds time);
    // The latest time at which a write that began at `begun` and returned at `returned` may
    // have changed the port's pins. Hardware cannot say when inside the call the pins moved,
    // so the return; the simulated set changes them at the start of its access.
    virtual std::chrono::nanoseconds latestEffect(std::chrono::nanoseconds begun,
                                                  std::chrono::nanoseconds returned) const;
    // Takes the port at `base` for this program until release(), waiting at most `bound`
    // while another program holds it (see portio/claim.h). By default granted at once.
    virtual ClaimResult claim(uint16_t base, std::chrono::milliseconds bound);
    virtual void release(uint16_t base);
    virtual BackendKind kind() const = 0;
    QString name() const { return BackendName(kind()); }
};

// How the backend was chosen, for the program to tell the user.
struct Selection {
    BackendKind backend = BackendKind::None; // the backend in use
    QString requested;                       // VEXATUN_PORTIO as read ("auto" when unset)
    bool simulated = false;                  // the simulated set is in use
    bool fellBack = false;    // the simulated set is in use although it was not asked for
    QString reason;           // why it fell back, e.g. "/dev/parport0: Permission denied - ..."
    QString storageError;     // the simulated set runs without its device files, and why
    bool storageBusy = false; // that is because another program is using the set's folder
    QStringList simFaults;    // the faults VEXATUN_SIM_FAULTS switched on in the simulated set
    // VEXATUN_SIM_FAULTS could not be read, naming the bad item; then no fault is on and the
    // simulated set has no device files. The programs refuse to go on.
    QString simFaultsError;
};

// Where the backends look; the defaults are the real system's places.
struct OpenOptions {
    QString procRoot = QStringLiteral("/proc/sys/dev/parport");
    QString devRoot = QStringLiteral("/dev");
    QString simDir;               // device files of the simulated set; empty: none
    uint16_t preferredBase = 888; // the port tried first
    // Faults of the simulated set, a list as VEXATUN_SIM_FAULTS takes it; unset: the variable.
    std::optional<QString> simFaults;
};

// The data registers of the three parallel ports, LPT1 to LPT3 (378h, 278h, 3BCh).
inline constexpr std::array<uint16_t, 3> kPortBases{888, 632, 956};
// True for one of kPortBases.
bool IsPortBase(int64_t address);
// The base of the parallel port whose register `port` is (a base or one of its next two
// registers); 0 for any other address.
uint16_t PortBaseOf(uint16_t port);
// True for the only addresses any backend ever touches: the three parallel-port bases
// and their next two registers.
bool IsParallelPortRegister(uint16_t port);

} // namespace portio
