#include "shell/linkcommands.h"

#include "base/numbers.h"
#include "link/ch341a.h"
#include "shell/backup.h"
#include "shell/eepcommands.h"
#include "shell/status.h"

#include <algorithm>
#include <cstring>

namespace {

uint8_t CheckBusCode(MainState& state, Host& host, bool testMode) {
    uint8_t code = 0;
    QString text;
    switch (LinkFor(state.link).probe(state.link)) {
    case BusProbe::Ready:
        return 0;
    case BusProbe::Busy:
        code = 25;
        text = QStringLiteral("There is I2C Bus Activity");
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
        if (testMode) // the interface test expects the set to be disconnected
            return 75;
        code = 100;
        text = QStringLiteral("There is an I2C bus or") + kCrLf +
               QStringLiteral("Interface Hardware Problem");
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

LinkResult ReadBlock(MainState& state, Host& host, uint16_t address, uint16_t count) {
    // Never past the end of the read buffer, whatever the caller asked for.
    const auto size = static_cast<size_t>(std::min<int>(count, kEepSize));
    const std::span<uint8_t> out(state.buffer.read.data(), size);
    if (count != kEepSize)
        return LinkFor(state.link).read(state.link, address, out);

    const QString panelBefore = state.status.eepPanel;
    bool shown = false;
    const LinkResult result = LinkFor(state.link).read(state.link, address, out, [&](int done) {
        if (done % 64 != 0)
            return;
        ShowTransferProgress(state, host, done);
        shown = true;
    });
    if (shown) {
        // The link's last report comes before its last chunk: a host that shows the progress
        // is told the read is complete once it is (the EEP panel keeps its own count).
        if (result.ok())
            host.progress(kEepSize, kEepSize);
        EndTransferProgress(state, host, panelBefore);
    }
    return result;
}

LinkResult WriteByte(MainState& state, Host&, uint16_t address, uint8_t value) {
    return LinkFor(state.link).writeByte(state.link, address, value);
}

void ReportLinkError(const MainState& state, Host& host, const LinkResult& result) {
    const QString doing =
        result.operation == LinkOp::Read ? QStringLiteral("reading") : QStringLiteral("writing");
    const QString where = FormatNumber(state.shell.numMode, result.address);
    QString what;
    switch (result.error) {
    case LinkError::None:
    case LinkError::NoAcknowledge:
        what = QStringLiteral("The EEProm did not answer while %1 address %2.").arg(doing, where);
        break;
    case LinkError::Timeout:
        what = QStringLiteral("The I2C bus timed out while %1 address %2.").arg(doing, where);
        break;
    case LinkError::Interrupted:
        what = QStringLiteral("The write was interrupted at address %1; the addresses before it "
                              "were written, it and those after it were not.")
                   .arg(where);
        break;
    case LinkError::NoClock:
        what = QStringLiteral("The I2C bus timing could not be kept while %1 address %2 (the "
                              "system clock cannot be read).")
                   .arg(doing, where);
        break;
    case LinkError::BusError:
        // A USB programmer fails in its own ways: unplugged, or silent on USB.
        if (state.link.bus.kind == BusSelection::Kind::Ch341a)
            what = ch341a::FailureSentence(result.sysError,
                                           QStringLiteral("while %1 address %2").arg(doing, where));
        else
            what = QStringLiteral("The I2C adapter reported an error while %1 address %2 (%3).")
                       .arg(doing, where, QString::fromLocal8Bit(std::strerror(result.sysError)));
        break;
    }
    QString stopped =
        QStringLiteral("The operation was stopped; nothing in the memory buffer was changed.");
    if (result.error == LinkError::Interrupted)
        stopped = QStringLiteral("The EEPROM now holds a mix of its old and new contents.");
    else if (state.shell.commandLine)
        stopped = result.operation == LinkOp::Read
                      ? QStringLiteral("The operation was stopped; no file was written.")
                      : QStringLiteral("The operation was stopped; the EEPROM may now hold a mix "
                                       "of its old and new contents.");
    QString text = what + kCrLf + stopped;
    if (const QString backup = BackupSentence(state); !backup.isEmpty())
        text += kCrLf + backup;
    host.prompts().message(QStringLiteral("E R R O R"), text, MsgButtons::Ok, MsgIcon::Exclamation);
}
