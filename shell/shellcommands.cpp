/*
 * Holds the main window's own commands: bus and adapter choice, chip choice, layout, number mode,
 * parallel port, bus speed, tab changes, start-up and exit. Each one changes MainState, then asks
 * the Host to refresh the views it touched and shows a status line or a message box. SelectBus and
 * SelectChip hold most of the logic. SelectBus opens a non-parallel bus once just to name it for
 * MainTitle. SelectChip settles pending writes before SetChip and then rebuilds the grid and
 * settings through StartAfreshForChip. The start-up variants take an environment value first and
 * fall back to the stored setting.
 */
#include "shell/shellcommands.h"

#include "base/numbers.h"
#include "link/bussession.h"
#include "link/portwiring.h"
#include "portio/portio.h"
#include "shell/configuration.h"
#include "shell/editorcommands.h"
#include "shell/eepcommands.h"
#include "shell/portclaim.h"
#include "shell/settingscommands.h"
#include "shell/status.h"

#include <QSysInfo>

LayoutGeometry GeometryOf(Layout layout) {
    // Each field follows LayoutGeometry's order. For example, the big layout's window is 633
    // pixels wide and its "EEP" caption starts at 598.
    if (layout == Layout::Big)
        return {633, 626, 274, 525, 598};
    return {487, 481, 201, 381, 452};
}

QString DetectOsFamily() {
#ifdef Q_OS_WIN
    // Every Windows this build runs on is of the NT family, version 5 or later.
    return QStringLiteral("Win2K");
#else
    const QString kernel = QSysInfo::kernelType();
    if (kernel == QLatin1String("linux"))
        return QStringLiteral("Linux");
    // Any kernel other than "linux" is returned as its own name. Only when the kernel type is
    // empty is the product type used, so an empty result needs both to be empty.
    return kernel.isEmpty() ? QSysInfo::productType() : kernel;
#endif
}

namespace {
const QString kCannotBeOpened = QStringLiteral(": cannot be opened");
} // namespace

QString MainTitle(const MainState& state) {
    // The standard speed suits every set; the fast one is named so it is never forgotten.
    // The kernel's driver sets an i2c-dev bus's clock, and the title says so.
    const QString speed = state.link.speed == portio::BusSpeed::Fast
                              ? QStringLiteral(" - fast bus (400 kHz)")
                              : QString();
    const QString chosenBy =
        state.shell.busFromEnvironment ? QStringLiteral(" (VEXATUN_BUS)") : QString();
    // The 24C64 goes unnamed unless VEXATUN_CHIP chose it: any other chip is always named.
    QString main = kMainTitle;
    // The same default chip chosen through VEXATUN_CHIP is still named, so the title shows where
    // the choice came from.
    if (state.link.chip != &kDefaultChip || state.shell.chipFromEnvironment)
        main += QStringLiteral(" - ") + ChipName(*state.link.chip) +
                (state.shell.chipFromEnvironment ? QStringLiteral(" (VEXATUN_CHIP)") : QString());
    const BusKind& kind = KindOf(state.link.bus);
    // For example, a bus with its own clock set to fast gives main + " - " + busTitle + "
    // (VEXATUN_BUS)" + " - fast bus (400 kHz)".
    if (!kind.hasLines) {
        const QString title = main + QStringLiteral(" - ") + state.shell.busTitle + chosenBy;
        if (kind.ownClock)
            return title + speed;
        // (A bus that cannot be opened, or none at all, has no clock to speak of.)
        if (*kind.key == 0 || state.shell.busTitle.endsWith(kCannotBeOpened))
            return title;
        return title + QStringLiteral(" - ") + kClockSetByDriver;
    }
    // The parallel-port adapter shows only the speed, plus a simulated-set mark when no real port
    // was opened, listing any simulated faults.
    if (!state.shell.simulatedSet)
        return main + speed;
    if (state.shell.simFaults.isEmpty())
        return main + kSimulatedTitleMark + speed;
    return main + QStringLiteral(" (simulated set: %1)").arg(state.shell.simFaults.join(", ")) +
           speed;
}

void SelectBus(MainState& state, Host& host, const QString& setting) {
    BusSelection bus;
    QString problem;
    // Reset on every choice, so a permission given for the previous bus never carries over.
    state.link.allowPcSmbus = false; // asked again for the bus chosen now
    if (!ParseBusSelection(setting, &bus, &problem)) {
        // Names no bus: the link opens nothing, and the parallel port is not used instead.
        state.link.bus = BusSelection::unusable(setting);
        state.shell.busTitle = QStringLiteral("no usable I2C bus");
    } else if (KindOf(bus).hasLines) {
        state.link.bus = bus;
        state.shell.busTitle.clear();
    } else {
        // Opened once now, to be named as it is; each command opens it again for itself.
        state.link.bus = bus;
        // The session lives only for this block, so the bus is released again as soon as its title
        // is known.
        BusSession session(state.link);
        problem = session.open();
        state.shell.busTitle =
            problem.isEmpty() ? session.title() : session.kind().name(state.link) + kCannotBeOpened;
    }
    // The title is refreshed before the error box, so the box appears over the new title.
    host.refresh(View::Title);
    if (!problem.isEmpty())
        host.prompts().message(QStringLiteral("E R R O R"), problem, MsgButtons::Ok,
                               MsgIcon::Exclamation);
}

std::vector<AdapterChoice> ListAdapters() {
    // The first entry has an empty setting, which SelectBus takes as the parallel port.
    std::vector<AdapterChoice> out{{QString(), QStringLiteral("Parallel Port Adapter")}};
    for (const BusKind* kind : BusKinds()) {
        if (!kind->list)
            continue;
        std::vector<ListedBus> found;
        QString problem;
        // A search that failed offers nothing of its kind.
        if (!kind->list(&found, &problem))
            continue;
        // Within a kind that listed successfully, a bus reporting a problem is left out on its own
        // while the others stay.
        for (const ListedBus& bus : found)
            if (bus.problem.isEmpty())
                out.push_back({bus.setting, bus.title});
    }
    return out;
}

void SelectAdapter(MainState& state, Host& host, const QString& setting) {
    state.shell.busSetting = setting;
    // A menu choice replaces any VEXATUN_BUS value, so the title drops the "(VEXATUN_BUS)" mark.
    state.shell.busFromEnvironment = false;
    SelectBus(state, host, setting);
    host.refresh(View::Menus);
    ShowStatus(state, host,
               KindOf(state.link.bus).hasLines
                   ? QStringLiteral("Adapter Changed to the Parallel Port")
                   : QStringLiteral("Adapter Changed to ") + state.shell.busTitle,
               5);
}

void SelectStartupBus(MainState& state, Host& host, const QString& environment) {
    // A value of only spaces counts as unset, and the stored setting is used instead.
    state.shell.busFromEnvironment = !environment.trimmed().isEmpty();
    SelectBus(state, host, state.shell.busFromEnvironment ? environment : state.shell.busSetting);
}

namespace {

// The grid, the settings values and the panels as at start-up, for the chip now chosen.
void StartAfreshForChip(MainState& state, Host& host) {
    EditorState& e = state.editor;
    e.editVisible = false;
    e.editText.clear();
    e.currentRow = 0;
    e.currentCol = 1;
    // The grid gets one row per kGridBytesPerRow bytes of the new chip.
    e.resize(ChipSize(state) / kGridBytesPerRow);
    e.gridChangedFlag = false;
    SetupGrid(state, host);
    ClearPendingWrites(state, host);
    // Each value returns to its default, which drops every Pending or Written mark.
    for (SettingValue& v : state.settings.values)
        v = SettingValue{};
    // Without the settings layout, or with the secondary target, the boxes are blanked rather than
    // showing defaults.
    if (!SettingsLayoutPresent(state) || state.link.target == TargetDevice::Secondary)
        BlankSettingsValues(state, host);
    state.status.crcPanel.clear();
    host.refresh(View::Settings);
    host.refresh(View::Tabs);
    host.refresh(View::Panels);
    host.refresh(View::Title);
    host.refresh(View::Menus);
}

} // namespace

void SelectChip(MainState& state, Host& host, const ChipInfo& chip) {
    const QString name = ChipName(chip);
    const QString was = ChipName(*state.link.chip);
    const auto notChanged = [&] {
        host.refresh(View::Menus);
        ShowStatus(state, host, QStringLiteral("Chip Not Changed - %1 Still Selected").arg(was), 5);
    };
    // Choosing the chip already in use still stores it and clears the environment flag, so
    // VEXATUN_CHIP's mark leaves the title. Nothing else is reset.
    if (&chip == state.link.chip) {
        state.shell.chipSetting = name;
        state.shell.chipFromEnvironment = false;
        host.refresh(View::Title);
        host.refresh(View::Menus);
        ShowStatus(state, host, QStringLiteral("Chip Not Changed - %1 Still Selected").arg(was), 5);
        return;
    }
    // Asked before the pending writes are settled, so that No leaves the queue too as it was.
    if (state.buffer.eepReadFlag || state.buffer.bufferChangedFlag ||
        state.editor.gridChangedFlag || AnySettingPending(state)) {
        const QString text =
            QStringLiteral("The memory buffer holds an EEProm read that was not archived,") +
            kCrLf + QStringLiteral("or changes that were not saved.") + kCrLf + kCrLf +
            QStringLiteral("Choosing the %1 empties the memory buffer, the Data Grid").arg(name) +
            kCrLf + QStringLiteral("and the settings values.") + kCrLf + kCrLf +
            QStringLiteral("Discard them and choose the %1?").arg(name);
        // MsgDefault::Second makes No the default button.
        if (host.prompts().message(QStringLiteral("W A R N I N G"), text, MsgButtons::YesNo,
                                   MsgIcon::Exclamation, MsgDefault::Second) != MsgAnswer::Yes) {
            notChanged();
            return;
        }
    }
    // Settling may itself be refused. The chip is then left as it was, and the warning's Yes is
    // not acted on.
    if (!SettlePendingWritesBeforeChipChange(state, host)) {
        notChanged();
        return;
    }
    // The target moves to the primary EEPROM only when the secondary one is the target and
    // chip.selectAddressBits is above zero.
    const bool toPrimary =
        state.link.target == TargetDevice::Secondary && chip.selectAddressBits > 0;
    if (toPrimary) {
        state.link.target = TargetDevice::Primary;
        SetEepPanel(state, host, QStringLiteral("Pri"));
    }
    SetChip(state, chip);
    state.shell.chipSetting = name;
    state.shell.chipFromEnvironment = false;
    StartAfreshForChip(state, host);
    ShowStatus(state, host,
               toPrimary ? QStringLiteral("Chip Changed to the %1; Primary EEProm Selected as "
                                          "Target Device (it has no secondary address)")
                               .arg(name)
                         : QStringLiteral("Chip Changed to the %1").arg(name),
               5);
}

void SelectStartupChip(MainState& state, Host& host, const QString& environment) {
    const QString wanted = environment.trimmed();
    const ChipInfo* chip = nullptr;
    if (!wanted.isEmpty()) {
        chip = FindChip(wanted.toStdString());
        if (!chip) {
            QStringList names;
            for (const ChipInfo& c : kChips)
                names << ChipName(c);
            const ChipInfo* stored = FindChip(state.shell.chipSetting.toStdString());
            host.prompts().message(
                QStringLiteral("E R R O R"),
                QStringLiteral("VEXATUN_CHIP names no chip: \"%1\".").arg(wanted) + kCrLf +
                    QStringLiteral("The chips are %1.").arg(names.join(QStringLiteral(", "))) +
                    kCrLf + kCrLf +
                    QStringLiteral("Vexa-Tun works with the %1, as chosen under Options, Chip.")
                        .arg(ChipName(stored ? *stored : kDefaultChip)),
                MsgButtons::Ok, MsgIcon::Exclamation);
        }
    }
    // Set only when VEXATUN_CHIP named a known chip. An unknown name shows the box and falls back
    // like an unset one.
    state.shell.chipFromEnvironment = chip != nullptr;
    if (!chip) // a name from elsewhere or a damaged value: the 24C64, as before any choice
        chip = FindChip(state.shell.chipSetting.toStdString());
    if (!chip)
        chip = &kDefaultChip;
    // The grid and settings are rebuilt only when the chip really changes, so a start-up with the
    // chip already in use keeps them.
    if (chip != state.link.chip) {
        SetChip(state, *chip);
        StartAfreshForChip(state, host);
    }
    host.refresh(View::Title);
    host.refresh(View::Menus);
}

bool ParallelPortInUse(MainState& state, Host& host) {
    // A lines-based bus kind is the parallel-port adapter, so its settings apply without a
    // message.
    if (KindOf(state.link.bus).hasLines)
        return true;
    host.prompts().message(
        QStringLiteral("I N F O"),
        QStringLiteral("The parallel port settings apply to the parallel-port adapter only.") +
            kCrLf +
            QStringLiteral("The bus in use is %1; nothing was changed.").arg(state.shell.busTitle) +
            kCrLf + kCrLf +
            QStringLiteral("Choose the parallel port under Options, Adapter to use it."),
        MsgButtons::Ok, MsgIcon::Information);
    return false;
}

bool MainStartup(MainState& state, Host& host) {
    state.shell.osFamily = DetectOsFamily();
    // Empty only when DetectOsFamily could place no system, so start-up stops before any
    // configuration is read.
    if (state.shell.osFamily.isEmpty()) {
        host.prompts().message(QStringLiteral("F A T A L   E R R O R"),
                               QStringLiteral("Could not determine the Computer OS!") + kCrLf +
                                   QStringLiteral("The program will now terminate."),
                               MsgButtons::Ok, MsgIcon::Critical);
        return false;
    }
    // The configuration is loaded before the menus, panels and title are refreshed, so they show
    // the stored choices.
    LoadConfiguration(state);
    host.refresh(View::Menus);
    SetLayout(state, host, Layout::Small);
    host.refresh(View::Panels);
    host.refresh(View::Title);
    DecodePortOptions(state.link);
    ReleaseBusQuietly(state.link);
    SetupGrid(state, host);
    ShowStatus(state, host, QStringLiteral("Welcome to Vexa-Tun"), 5);
    return true;
}

void SetLayout(MainState& state, Host& host, Layout layout) {
    state.shell.layout = layout;
    host.refresh(View::Layout);
}

void ChangeNumberMode(MainState& state, Host& host, const QString& mode) {
    if (mode == state.shell.numMode)
        return;
    // An unknown mode text from the store shows numbers in decimal; converting them as if
    // they were hex would change the values on screen.
    const bool rendered = IsHexMode(state.shell.numMode) != IsHexMode(mode);
    state.shell.numMode = mode;
    host.refresh(View::Menus);
    host.refresh(View::Panels);
    if (rendered)
        NumberModeRedisplay(state, host);
    ShowStatus(state, host,
               mode == QLatin1String("Hex") ? QStringLiteral("Number Mode Changed to Hexadecimal")
                                            : QStringLiteral("Number Mode Changed to Decimal"),
               5);
}

void SelectParallelPort(MainState& state, Host& host, int lpt) {
    static const char* const kMessage[] = {"Programming Port Changed to LPT1 (378h)",
                                           "Programming Port Changed to LPT2 (278h)",
                                           "Programming Port Changed to LPT3 (3BCh)"};
    // The range check comes first, so an invalid number never shows the parallel-port info box.
    if (lpt < 1 || lpt > 3 || !ParallelPortInUse(state, host))
        return;
    // LPT n uses kPortBases[n - 1], stored as decimal text. For example, lpt 2 takes kPortBases[1]
    // and kMessage[1].
    state.link.portAddress = QString::number(portio::kPortBases[static_cast<size_t>(lpt - 1)]);
    host.refresh(View::Menus);
    ShowStatus(state, host, QString::fromLatin1(kMessage[lpt - 1]), 5);
}

void SelectBusSpeed(MainState& state, Host& host, portio::BusSpeed speed) {
    // Only the state changes here. The next transfer uses the new speed.
    state.link.speed = speed;
    host.refresh(View::Menus);
    host.refresh(View::Title);
    ShowStatus(state, host,
               speed == portio::BusSpeed::Fast
                   ? QStringLiteral("Bus Speed Changed to Fast (400 kHz)")
                   : QStringLiteral("Bus Speed Changed to Standard (100 kHz)"),
               5);
}

void TabSelected(MainState& state, Host& host, int tab) {
    static const char* const kMessage[] = {"Chroma Settings",  "Edge Enhancement Settings",
                                           "Global Settings",  "Iris Settings",
                                           "Picture Settings", "EEProm Data Editor"};
    // Tabs 0 to 4 are settings tabs and 5 is the Data Editor, matching kMessage's order.
    if (tab < 0 || tab > 5)
        return;
    // The tab being left is kept before it is overwritten, so leaving the editor with grid changes
    // asks about them.
    const int left = state.shell.currentTab;
    state.shell.currentTab = tab;
    if (state.editor.gridChangedFlag && left == 5 && tab != 5)
        ConfirmGridChangesTab(state, host);
    ShowStatus(state, host,
               tab < 5 && !SettingsLayoutPresent(state) ? NoSettingsText(state)
                                                        : QString::fromLatin1(kMessage[tab]),
               5);
    if (tab < 5) {
        SetLayout(state, host, Layout::Small);
        return;
    }
    // The big layout needs the editor enabled, but the warning depends only on dataWarn.
    if (state.editor.editorEnabled)
        SetLayout(state, host, Layout::Big);
    if (state.shell.dataWarn == QLatin1String("ShowWarn"))
        ShowDataEditorWarning(state, host);
}

bool ConfirmExit(MainState& state, Host& host) {
    // The configuration is saved on every close attempt, even one the user then cancels.
    SaveConfiguration(state);
    // Pending settings take priority. Whatever the answer, the buffer question is not asked as
    // well.
    if (AnySettingPending(state)) {
        const QString text = QStringLiteral("Setting values have been changed, but not archived") +
                             kCrLf + QStringLiteral("to a disk or written to an EEProm.") + kCrLf +
                             kCrLf + QStringLiteral("Really exit without saving the changes?");
        return host.prompts().message(QStringLiteral("W A R N I N G"), text, MsgButtons::YesNo,
                                      MsgIcon::Exclamation) == MsgAnswer::Yes;
    }
    if (state.buffer.bufferChangedFlag) {
        const QString text = QStringLiteral("The memory buffer been changed,") + kCrLf +
                             QStringLiteral("but not archived to a disk.") + kCrLf + kCrLf +
                             QStringLiteral("Really exit without archiving?");
        return host.prompts().message(QStringLiteral("W A R N I N G"), text, MsgButtons::YesNo,
                                      MsgIcon::Exclamation) == MsgAnswer::Yes;
    }
    return true;
}

void RefuseSimFaults(Host& host, const QString& error) {
    // Only the box is shown here. Ending the program is left to the caller.
    host.prompts().message(QStringLiteral("E R R O R"),
                           error + kCrLf + kCrLf +
                               QStringLiteral("Correct or remove VEXATUN_SIM_FAULTS and start "
                                              "Vexa-Tun again.") +
                               kCrLf + QStringLiteral("The program will now terminate."),
                           MsgButtons::Ok, MsgIcon::Critical);
}

void AnnounceSimulatedSet(MainState&, Host& host, const QString& reason,
                          const QString& storageError) {
    QString text = QStringLiteral("No parallel port could be opened, so Vexa-Tun works on a "
                                  "simulated HDTV set.") +
                   kCrLf + kCrLf + QStringLiteral("Reason: ") +
                   (reason.isEmpty() ? QStringLiteral("no parallel port found") : reason) + kCrLf +
                   kCrLf +
                   QStringLiteral("Nothing read or written in this session reaches a real set.");
    if (!storageError.isEmpty())
        text += kCrLf + QStringLiteral("What is written to the simulated set is not kept: ") +
                storageError;
    host.prompts().message(QStringLiteral("I N F O"), text, MsgButtons::Ok, MsgIcon::Information);
}

void ShowDataEditorWarning(MainState& state, Host& host) {
    // When the user chose "Don't Show This Again", warnDataEditor returns true and the warning
    // stays off ("NoWarn").
    state.shell.dataWarn =
        host.warnDataEditor() ? QStringLiteral("NoWarn") : QStringLiteral("ShowWarn");
}
