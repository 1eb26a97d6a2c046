#include "shell/linkcommands.h"

#include "base/numbers.h"
#include "link/bussession.h"
#include "link/i2cbus.h"
#include "shell/setreport.h"
#include "shell/status.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace {

// The command's bus session, or one made for a single operation when no command holds one.
class CommandBus {
public:
    explicit CommandBus(const MainState& state)
        : own_(state.bus ? nullptr : std::make_unique<BusSession>(state.link)),
          session_(state.bus ? *state.bus : *own_) {}
    BusSession* operator->() { return &session_; }
    BusSession& operator*() { return session_; }

private:
    std::unique_ptr<BusSession> own_;
    BusSession& session_;
};

// The 7-bit address of the device the link targets.
int TargetAddress(const LinkState& link) {
    return i2c::WriteControlByte(link.target) >> 1;
}

// What to do about a line held low.
const char* const kSwitchOff = "Switch the set to standby or off, then try again.";

// The adapter's name as the user knows it: the open adapter's, else the one the title shows,
// else the selection's.
QString AdapterName(const MainState& state, BusSession& bus) {
    if (const QString open = bus.bus().openTitle(); !open.isEmpty())
        return open;
    if (!state.shell.busTitle.isEmpty() && !state.shell.busTitle.contains(QLatin1Char(':')))
        return state.shell.busTitle;
    return bus.kind().name(state.link);
}

uint8_t CheckBusCode(MainState& state, Host& host, bool testMode) {
    uint8_t code = 0;
    QString text;
    state.shell.lastBusCheckAdapterFailed = false;
    CommandBus bus(state);
    // An adapter opened once for the command closes itself when it fails.
    const bool closes = bus->bus().closesOnFailure();
    const QString adapter = closes ? AdapterName(state, *bus) : QString();
    const bool wasOpen = closes && bus->bus().isOpen();
    EepLink& link = bus->eeprom();
    const BusProbe probe = link.probe();
    if (link.clearedBus())
        ShowStatus(state, host,
                   QStringLiteral("A device held SDA low; the I2C bus was cleared (nothing was "
                                  "written)"),
                   5);
    switch (probe) {
    case BusProbe::Ready:
        return 0;
    case BusProbe::Busy:
        code = 25;
        text = QStringLiteral("There is I2C Bus Activity");
        break;
    case BusProbe::SclHeld:
        code = 25;
        text = QStringLiteral("There is I2C Bus Activity") + kCrLf +
               QStringLiteral("SCL is held low: a device on the bus holds the clock, or the "
                              "adapter is wired otherwise than its port option code says. ") +
               QLatin1String(kSwitchOff);
        break;
    case BusProbe::SdaHeld:
        code = 25;
        text = QStringLiteral("There is I2C Bus Activity") + kCrLf +
               QStringLiteral("SDA is held low and nine clock pulses did not free it: a device "
                              "on the bus holds it, or the adapter is wired otherwise than its "
                              "port option code says. ") +
               QLatin1String(kSwitchOff);
        break;
    case BusProbe::NoInterface:
        code = 50;
        text = QStringLiteral("I2C Interface Hardware Problem");
        break;
    case BusProbe::NoClock:
        code = 50;
        text = QStringLiteral("The system clock cannot be read, so the I2C bus timing cannot "
                              "be kept. Nothing was sent.");
        break;
    case BusProbe::NoAnswer:
        // The adapter closes itself when USB fails: that is no silent set, and no bus.
        if (closes && !bus->bus().isOpen()) {
            code = 100;
            state.shell.lastBusCheckAdapterFailed = true;
            const QString problem = bus->open();
            if (!wasOpen && !problem.isEmpty())
                text = QStringLiteral("The %1 cannot be opened: %2.").arg(adapter, problem);
            else
                text = QStringLiteral("The %1 was unplugged or failed on USB during the bus check")
                           .arg(adapter) +
                       (problem.isEmpty()
                            ? QStringLiteral(".")
                            : QStringLiteral("; it cannot be opened again: %1.").arg(problem));
            text += QStringLiteral(" Nothing was written to the EEPROM.");
            break;
        }
        if (testMode) // the interface test expects the set to be disconnected
            return 75;
        code = 100;
        text = QStringLiteral("There is an I2C bus or") + kCrLf +
               QStringLiteral("Interface Hardware Problem");
        // Not broken hardware: a kernel driver holds the chip, and it is left alone.
        if (const QString owner = bus->bus().ownerText(TargetAddress(state.link)); !owner.isEmpty())
            text = owner;
        break;
    }
    host.prompts().message(QStringLiteral("E R R O R"), text, MsgButtons::Ok, MsgIcon::Exclamation);
    ShowStatus(state, host, QStringLiteral("I2C Operation Aborted"), 5);
    return code;
}

} // namespace

uint8_t CheckBus(MainState& state, Host& host, bool testMode) {
    const uint8_t code = CheckBusCode(state, host, testMode);
    state.shell.lastBusCheck = code;
    return code;
}

LinkResult ReadBlock(MainState& state, Host& host, int address, int count) {
    // The read buffer holds the chip's bytes: never past its end, whatever the caller asked for.
    if (state.buffer.read.size() != static_cast<size_t>(ChipSize(state)))
        state.buffer.read = EepImage(ChipSize(state));
    const auto size = static_cast<size_t>(std::clamp(count, 0, ChipSize(state)));
    const std::span<uint8_t> out(state.buffer.read.data(), size);
    CommandBus bus(state);
    if (count != ChipSize(state))
        return bus->eeprom().read(static_cast<uint32_t>(address), out);

    const QString panelBefore = state.status.eepPanel;
    bool shown = false;
    const LinkResult result =
        bus->eeprom().read(static_cast<uint32_t>(address), out, [&](int done) {
            if (done % 64 != 0)
                return;
            ShowTransferProgress(state, host, done);
            shown = true;
        });
    if (shown) {
        // The link's last report comes before its last chunk: a host that shows the progress
        // is told the read is complete once it is (the EEP panel keeps its own count).
        if (result.ok())
            host.progress(ChipSize(state), ChipSize(state));
        EndTransferProgress(state, host, panelBefore);
    }
    return result;
}

int AnsweringAddresses(MainState& state, int upTo) {
    return CommandBus(state)->eeprom().answeringAddresses(upTo);
}

void ReportLinkError(const MainState& state, Host& host, const LinkResult& result) {
    const QString doing =
        result.operation == LinkOp::Read ? QStringLiteral("reading") : QStringLiteral("writing");
    const QString where = FormatNumber(state.shell.numMode, result.address);
    QString what;
    switch (result.error) {
    case LinkError::None:
    case LinkError::NoAcknowledge: {
        // How the adapter said so, where it tells (adapters say it in different ways).
        const QString how = result.sysError == 0
                                ? QString()
                                : QStringLiteral(" (the adapter's last answer: %1)")
                                      .arg(ErrnoText(result.sysError));
        what = QStringLiteral("The EEProm did not answer while %1 address %2%3.")
                   .arg(doing, where, how);
        break;
    }
    case LinkError::Contended:
        what = QStringLiteral("The bytes at address %1 came back different each of the %2 "
                              "times they were read: another program is using the I2C adapter "
                              "%3 and moves the EEProm's address counter between the "
                              "transfers. Let it finish, or stop it, then try again.")
                   .arg(where)
                   .arg(kContendedReads)
                   .arg(state.link.bus.path);
        break;
    case LinkError::Timeout:
        what = QStringLiteral("The I2C bus timed out while %1 address %2.").arg(doing, where);
        break;
    case LinkError::Interrupted:
        what = state.setRecord.writes == SetRecord::Writes::None
                   ? QStringLiteral("The write was interrupted before it began.")
                   : QStringLiteral("The write was interrupted at address %1; the addresses "
                                    "before it were written, it and those after it were not.")
                         .arg(where);
        break;
    case LinkError::ClockHeld:
        what = QStringLiteral("SCL did not go high while %1 address %2: the clock line has no "
                              "pull-up, or a device on the bus holds it low.")
                   .arg(doing, where);
        break;
    case LinkError::BusTaken:
        what = QStringLiteral("Another device (the set's own processor, perhaps) kept using the "
                              "I2C bus while %1 address %2. %3")
                   .arg(doing, where, QLatin1String(kSwitchOff));
        break;
    case LinkError::NoClock:
        what = QStringLiteral("The I2C bus timing could not be kept while %1 address %2 (the "
                              "system clock cannot be read).")
                   .arg(doing, where);
        break;
    case LinkError::BusError:
        // An adapter may say more of its own failures (a USB programmer unplugged, a kernel
        // driver that owns the chip).
        what = CommandBus(state)->bus().failureSentence(
            result.sysError, TargetAddress(state.link),
            QStringLiteral("while %1 address %2").arg(doing, where));
        if (what.isEmpty())
            what = QStringLiteral("The I2C adapter reported an error while %1 address %2 (%3).")
                       .arg(doing, where, QString::fromLocal8Bit(std::strerror(result.sysError)));
        break;
    }
    QString text = what;
    if (const QString closing = SetStateReport(state, &result); !closing.isEmpty())
        text += kCrLf + closing;
    host.prompts().message(QStringLiteral("E R R O R"), text, MsgButtons::Ok, MsgIcon::Exclamation);
}
