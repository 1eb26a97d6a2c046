#include "cli/clisetup.h"

#include "cli/clihost.h"
#include "link/buskinds.h"
#include "link/chipname.h"
#include "portio/portio.h"
#include "portio/sim/simset.h"
#include "shell/backup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace cli {

namespace {

bool NumberArg(const QString& what, const QString& text, uint32_t max, uint32_t* value,
               QString* error) {
    const std::optional<uint32_t> n = ParseNumber(text);
    if (!n) {
        *error =
            QStringLiteral("%1 '%2' is not a number (decimal, or hex with 0x)").arg(what, text);
        return false;
    }
    if (*n > max) {
        *error = QStringLiteral("%1 %2 is past %3").arg(what, text).arg(max);
        return false;
    }
    *value = *n;
    return true;
}

// The chosen chip's last address.
uint32_t LastAddress(const Options& o) {
    return static_cast<uint32_t>(o.chip->size - 1);
}

// A refused address or count: another chip than the 24C64 is named, whose end it is.
bool ChipEnd(const Options& o, QString* error) {
    if (o.chip != &kDefaultChip && error->contains(QLatin1String(" is past ")))
        *error += QStringLiteral(", the end of the %1 (%2 bytes)")
                      .arg(ChipName(*o.chip))
                      .arg(o.chip->size);
    return false;
}

// A simulated set whose fault list could not be read is not used; one with faults says so.
bool AcceptFaults(const portio::Selection& selection, Output& output, QString* error) {
    if (!selection.simFaultsError.isEmpty()) {
        *error = selection.simFaultsError;
        return false;
    }
    if (!selection.simFaults.isEmpty())
        output.note(QStringLiteral("simulated set with faults: ") +
                    selection.simFaults.join(QStringLiteral(", ")));
    return true;
}

// A simulated set that an earlier command of this program left in place lets go of `dir`, so
// that the set opened now does not wait for it as for another program.
void LetGoOfFolder(const QString& dir) {
    portio::sim::SimSet* placed = portio::sim::PlacedSim();
    if (dir.isEmpty() || !placed || placed->storageDir().isEmpty())
        return;
    if (QFileInfo(placed->storageDir()).canonicalFilePath() == QFileInfo(dir).canonicalFilePath())
        placed->detachStorage();
}

// Puts the backend the options ask for in place.
bool SetupPort(const Options& o, Output& output, QString* error) {
    if (!o.simDir.isEmpty()) {
        if (!QDir().mkpath(o.simDir)) {
            *error = QStringLiteral("cannot create the folder %1").arg(o.simDir);
            return false;
        }
        LetGoOfFolder(o.simDir);
        portio::Selection selection;
        portio::OpenOptions open;
        open.simDir = o.simDir;
        portio::sim::SimSet* simulated = nullptr;
        std::unique_ptr<portio::Backend> sim =
            portio::OpenBackend(QStringLiteral("sim"), selection, open, &simulated);
        if (!AcceptFaults(selection, output, error))
            return false;
        if (selection.storageBusy) {
            *error = CliHost::OneLine(selection.storageError); // it names the folder
            return false;
        }
        if (!selection.storageError.isEmpty()) {
            *error = QStringLiteral("--sim-dir %1: %2").arg(o.simDir, selection.storageError);
            return false;
        }
        portio::SetBackend(std::move(sim), selection, simulated);
        return true;
    }
    if (o.port.isEmpty())
        return true; // the backend already in place (the caller chose it)
    portio::Selection selection;
    portio::OpenOptions open = o.system;
    open.simDir = portio::DefaultSimDir();
    open.preferredBase = static_cast<uint16_t>(o.portAddress.toUInt());
    LetGoOfFolder(open.simDir);
    portio::sim::SimSet* simulated = nullptr;
    std::unique_ptr<portio::Backend> backend =
        portio::OpenBackend(o.port, selection, open, &simulated);
    // The simulated set only when asked for: a scripted backup must never store its demo image.
    if (selection.fellBack) {
        const QString reason = CliHost::OneLine(selection.reason);
        if (o.port == QLatin1String("ppdev") || o.port == QLatin1String("direct"))
            *error = QStringLiteral("the %1 port access is not available: %2").arg(o.port, reason);
        else if (o.port == QLatin1String("auto"))
            *error = QStringLiteral("no parallel port (%1); the simulated set is used only with "
                                    "--port sim, --sim-dir or VEXATUN_PORTIO=sim")
                         .arg(reason);
        else
            *error = reason; // VEXATUN_PORTIO names no backend
        return false;
    }
    if (selection.simulated && !AcceptFaults(selection, output, error))
        return false;
    // Without its files the set would take writes that another program's set then undoes.
    if (selection.storageBusy) {
        *error = CliHost::OneLine(selection.storageError);
        return false;
    }
    if (!selection.storageError.isEmpty())
        output.warning(QStringLiteral("the simulated set runs without its device files: ") +
                       CliHost::OneLine(selection.storageError));
    portio::SetBackend(std::move(backend), selection, simulated);
    return true;
}
} // namespace

namespace {

// The chip the command's files are read for.
const ChipInfo& ChosenChip(const Options& o) {
    return *o.chip;
}

} // namespace

QString TargetName(TargetDevice target) {
    return target == TargetDevice::Secondary ? QStringLiteral("secondary")
                                             : QStringLiteral("primary");
}
bool Prepare(const Options& o, Job* job, QString* error) {
    const CommandInfo* info = FindCommand(o.command);
    if (!info) {
        *error = QStringLiteral("unknown command '%1' (see --help)").arg(o.command);
        return false;
    }
    const QStringList& args = o.args;
    job->flag =
        (info->cmd == Cmd::Read && o.twice) || (info->cmd == Cmd::Compare && o.settingsOnly);
    if (args.size() != info->argCount) {
        *error = info->argCount == 0
                     ? QStringLiteral("%1 takes no arguments (see --help)").arg(o.command)
                     : QStringLiteral("%1 needs %2 (see --help)")
                           .arg(o.command, QLatin1String(info->argNames));
        return false;
    }
    job->cmd = info->cmd;
    uint32_t a = 0;
    uint32_t b = 0;
    switch (job->cmd) {
    case Cmd::Check:
    case Cmd::Buses:
    case Cmd::Backups:
        break;
    case Cmd::Detect:
        // An I2C adapter drives its own lines; there are no port pins to try.
        if (!KindOf(o.bus).hasLines) {
            *error = QStringLiteral("detect finds the wiring of the parallel-port adapter; it does "
                                    "not apply to an I2C bus (--bus)");
            return false;
        }
        break;
    case Cmd::Read:
        job->file = args[0];
        // Opened now, so an unwritable place is found before the device is read; the
        // previous file stays as it was until the whole image is there.
        job->output = std::make_unique<SaveTarget>(job->file);
        if (QString reason; !OpenSaveTarget(*job->output, &reason)) {
            *error = QStringLiteral("cannot write %1: %2").arg(job->file, reason);
            return false;
        }
        break;
    case Cmd::Write:
    case Cmd::Verify:
    case Cmd::Restore:
    case Cmd::Compare:
    case Cmd::Crc: {
        job->file = args[0];
        const ChipInfo& chip = ChosenChip(o);
        // A backup goes back only onto the EEPROM it was taken from: the other one holds
        // other data (the window's Restore Selected refuses it the same way).
        if (job->cmd == Cmd::Restore) {
            const std::optional<BackupEntry> backup =
                ParseBackupFileName(QFileInfo(job->file).fileName());
            if (backup && backup->chip != &chip) {
                *error = QStringLiteral("%1 is a backup of a %2, and the chosen chip is a %3; "
                                        "give --chip %4 to restore it. Nothing was written")
                             .arg(job->file, ChipName(*backup->chip), ChipName(chip),
                                  ChipName(*backup->chip).toLower());
                return false;
            }
            if (backup && backup->target != o.target) {
                *error = QStringLiteral("%1 is a backup of the %2 EEPROM, and the %3 is selected; "
                                        "give --target %2 to restore it. Nothing was written")
                             .arg(job->file, TargetName(backup->target), TargetName(o.target));
                return false;
            }
        }
        const std::optional<EepImage> image =
            LoadImageFile(job->file, chip, error, &job->warning, &job->extent);
        if (!image)
            return false;
        const ImageExtent& extent = job->extent;
        if (extent.recordsAfterEnd > 0)
            job->warnings << QStringLiteral("warning: %1: %2 after the end record (from line %3) "
                                            "not taken")
                                 .arg(
                                     job->file,
                                     extent.recordsAfterEnd == 1
                                         ? QStringLiteral("a record")
                                         : QStringLiteral("%1 records").arg(extent.recordsAfterEnd))
                                 .arg(extent.lineAfterEnd);
        // A settings archive or some other S-record file holds only some addresses; only
        // those are ever written or compared, never FF in place of the others.
        const bool writes = job->cmd == Cmd::Write || job->cmd == Cmd::Restore;
        const QString only =
            QStringLiteral("%1 of the %2 addresses").arg(extent.held.count()).arg(chip.size);
        if (!job->warning.isEmpty() && job->cmd != Cmd::Crc && !o.force) {
            *error =
                job->warning + QStringLiteral("; %1 takes it only with --force").arg(o.command);
            if (extent.partial)
                *error +=
                    QStringLiteral(", which then %1 only the %2 it holds")
                        .arg(writes ? QStringLiteral("writes") : QStringLiteral("compares"), only);
            return false;
        }
        if (extent.partial && job->cmd != Cmd::Crc)
            job->notes << QStringLiteral("%1 holds %2; only those are %3")
                              .arg(job->file, only,
                                   writes ? QStringLiteral("written") : QStringLiteral("compared"));
        job->image = *image;
        break;
    }
    case Cmd::Settings:
        job->file = args[0];
        break;
    case Cmd::Fill:
        if (!NumberArg(QStringLiteral("VALUE"), args[0], 255, &a, error))
            return false;
        job->value = static_cast<uint8_t>(a);
        break;
    case Cmd::Dump:
        if (!NumberArg(QStringLiteral("ADDR"), args[0], LastAddress(o), &a, error) ||
            !NumberArg(QStringLiteral("COUNT"), args[1], LastAddress(o) + 1, &b, error))
            return ChipEnd(o, error);
        if (b == 0) {
            *error = QStringLiteral("COUNT must be at least 1");
            return false;
        }
        if (a + b > LastAddress(o) + 1) {
            *error =
                QStringLiteral("ADDR+COUNT (%1) is past %2").arg(a + b).arg(LastAddress(o) + 1);
            return ChipEnd(o, error);
        }
        job->address = a;
        job->count = b;
        break;
    case Cmd::Poke:
        if (!NumberArg(QStringLiteral("ADDR"), args[0], LastAddress(o), &a, error))
            return ChipEnd(o, error);
        if (!NumberArg(QStringLiteral("VALUE"), args[1], 255, &b, error))
            return false;
        job->address = a;
        job->value = static_cast<uint8_t>(b);
        break;
    }
    return true;
}

std::optional<EepImage> LoadImageFile(const QString& path, const ChipInfo& chip, QString* error,
                                      QString* warning, ImageExtent* extent) {
    if (IsArchivePath(path))
        return LoadImageArchiveFile(path, chip, error, warning, extent);
    QFile file(path);
    if (!OpenForReading(file, error))
        return std::nullopt;
    // One byte more than an image tells a long file without reading all of it.
    const QByteArray bytes = file.read(chip.size + 1);
    if (bytes.size() != chip.size) {
        // The 24C64's words stay as they were; another chip's name it.
        const QString image = &chip == &kDefaultChip
                                  ? QStringLiteral("an EEPROM image")
                                  : QStringLiteral("a %1 image").arg(ChipName(chip));
        *error = bytes.size() > chip.size
                     ? QStringLiteral("%1 is longer than %2 bytes; %3 is %2 bytes")
                           .arg(path)
                           .arg(chip.size)
                           .arg(image)
                     : QStringLiteral("%1 has %2 bytes; %3 is %4 bytes")
                           .arg(path)
                           .arg(bytes.size())
                           .arg(image)
                           .arg(chip.size);
        return std::nullopt;
    }
    EepImage image(chip.size);
    std::copy(bytes.begin(), bytes.end(), image.begin());
    return image;
}
void SetLinkState(const Options& o, LinkState& link) {
    link.portAddress = o.portAddress;
    link.portOptionCode = o.portOptions;
    link.target = o.target;
    link.chip = o.chip;
    link.bus = o.bus;
    link.speed = o.busSpeed;
}

bool OpenBus(const Options& o, BusSession& session, Output& output, QString* error) {
    if (!session.kind().hasLines) {
        *error = session.open();
        return error->isEmpty();
    }
    return SetupPort(o, output, error);
}

bool TraceFileWritable(const QString& path) {
    const QFileInfo file(path);
    const QFileInfo dir(file.absolutePath());
    // An existing trace file is replaced, so it must be a file and no pipe, device or folder.
    return dir.isDir() && dir.isWritable() && (!file.exists() || file.isFile());
}

} // namespace cli
