#include "gui/portsetup.h"

#include "gui/formportopts.h"
#include "gui/formtestint.h"
#include "link/buskinds.h"
#include "link/portwiring.h"
#include "shell/linkcommands.h"
#include "shell/portclaim.h"
#include "shell/shellcommands.h"

void ShowAdvancedPortSetup(MainState& state, GuiHost& host) {
    if (!ParallelPortInUse(state, host))
        return;
    FormPortOpts dialog(state, host, host.window());
    host.execDialog(dialog);
}

void RunInterfaceTest(MainState& state, GuiHost& host) {
    // i2c-dev and the CH341A carry whole transfers; single lines cannot be driven or read
    // through them.
    if (!KindOf(state.link.bus).hasLines) {
        // The adapter as the title names it once opened, else as the user chose it.
        QString bus = state.shell.busTitle;
        if (bus.isEmpty() || bus.contains(QLatin1Char(':')))
            bus = KindOf(state.link.bus).name(state.link);
        host.prompts().message(
            QStringLiteral("I N F O"),
            QStringLiteral("The I2C Interface Test drives the SCL and SDA lines one by one;") +
                kCrLf + QStringLiteral("it needs the parallel-port adapter.") + kCrLf + kCrLf +
                QStringLiteral("The bus in use, %1, carries whole transfers only.").arg(bus),
            MsgButtons::Ok, MsgIcon::Information);
        return;
    }
    // Held while the test dialog drives the lines.
    const auto claim = ClaimPortForCommand(state, host);
    if (!claim)
        return;
    const uint8_t code = CheckBus(state, host, true);
    if (code == 0 || code == 25) {
        host.prompts().message(QStringLiteral(" W A R N I N G"),
                               QStringLiteral("You MUST be disconnected from the I2C Bus") + kCrLf +
                                   QStringLiteral("in order to use the Test Module.") + kCrLf +
                                   kCrLf + QStringLiteral("I2C Interface Test Aborted."),
                               MsgButtons::Ok, MsgIcon::Critical);
        return;
    }
    if (code == 50)
        return;
    FormTestInt dialog(state, host, host.window());
    host.execDialog(dialog);
    // However the dialog ended, both lines are left driven to 1.
    if (!dialog.closed())
        dialog.done(QDialog::Rejected);
}
