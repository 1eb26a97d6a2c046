#include "cli/clicommands.h"

#include "archive/userfile.h"
#include "base/numbers.h"
#include "cli/archivecli.h"
#include "cli/clihost.h"
#include "cli/clioutput.h"
#include "link/bussession.h"
#include "link/linedriver.h"
#include "link/portcoderules.h"
#include "link/portwiring.h"
#include "portio/claim.h"
#include "portio/portio.h"
#include "portio/sim/simset.h"
#include "settings/settingstable.h"
#include "shell/backup.h"
#include "shell/chipsize.h"
#include "shell/eepcommands.h"
#include "shell/imagecompare.h"
#include "shell/linkcommands.h"
#include "shell/pagerestore.h"
#include "shell/portclaim.h"
#include "shell/setreport.h"
#include "shell/status.h"
#include "shell/wiringdetect.h"
#include "shell/writesession.h"
#include "version.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>

namespace cli {

namespace {

const QString kTool = QStringLiteral("vexatun-cli");

enum class Cmd {
    Check,
    Read,
    Write,
    Fill,
    Verify,
    Dump,
    Poke,
    Crc,
    Settings,
    Restore,
    Compare,
    Detect,
    Buses,
    Backups
};

struct CommandInfo {
    const char* name;
    Cmd cmd;
    int argCount;
    const char* argNames;
    const char* flag = nullptr; // the command's own option
    bool json = false;          // --json gives its result as a JSON document
};

constexpr CommandInfo kCommands[] = {
    {"check", Cmd::Check, 0, "", nullptr, true},
    {"read", Cmd::Read, 1, "FILE", "--twice", true},
    {"write", Cmd::Write, 1, "FILE"},
    {"fill", Cmd::Fill, 1, "VALUE"},
    {"verify", Cmd::Verify, 1, "FILE", nullptr, true},
    {"dump", Cmd::Dump, 2, "ADDR COUNT"},
    {"poke", Cmd::Poke, 2, "ADDR VALUE"},
    {"crc", Cmd::Crc, 1, "FILE"},
    {"settings", Cmd::Settings, 1, "FILE"},
    {"restore", Cmd::Restore, 1, "FILE"},
    {"compare", Cmd::Compare, 1, "FILE", "--settings-only", true},
    {"detect", Cmd::Detect, 0, "", nullptr, true},
    {"buses", Cmd::Buses, 0, "", nullptr, true},
    {"backups", Cmd::Backups, 0, "", nullptr, true},
};

const CommandInfo* FindCommand(const QString& name) {
    for (const CommandInfo& c : kCommands)
        if (name == QLatin1String(c.name))
            return &c;
    return nullptr;
}

// What a command line asks for, checked and loaded before anything touches the port.
struct Job {
    Cmd cmd = Cmd::Check;
    QString file;
    EepImage image{};
    uint16_t address = 0;
    uint16_t count = 0;
    uint8_t value = 0;
    std::unique_ptr<SaveTarget> output;
    QString warning;      // about an input file taken anyway
    ImageExtent extent;   // the addresses the input file holds
    QStringList warnings; // said on stderr before the command runs, also with -q
    QStringList notes;    // said on stderr before the command runs, not with -q
    bool flag = false;    // the command's own option was given (read --twice, compare
                          // --settings-only)
};

QString Hex(uint32_t value, int width) {
    return QStringLiteral("%1").arg(value, width, 16, QLatin1Char('0')).toUpper();
}

// "5000 (0x1388)"
QString AddressText(int address) {
    return QStringLiteral("%1 (0x%2)").arg(address).arg(Hex(static_cast<uint32_t>(address), 4));
}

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
        // A backup goes back only onto the EEPROM it was taken from: the other one holds
        // other data (the window's Restore Selected refuses it the same way).
        if (job->cmd == Cmd::Restore) {
            const std::optional<BackupEntry> backup =
                ParseBackupFileName(QFileInfo(job->file).fileName());
            if (backup && backup->target != o.target) {
                *error = QStringLiteral("%1 is a backup of the %2 EEPROM, and the %3 is selected; "
                                        "give --target %2 to restore it. Nothing was written")
                             .arg(job->file, TargetName(backup->target), TargetName(o.target));
                return false;
            }
        }
        const std::optional<EepImage> image =
            LoadImageFile(job->file, error, &job->warning, &job->extent);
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
        const QString only = QStringLiteral("%1 of the 8192 addresses").arg(extent.held.count());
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
        if (!NumberArg(QStringLiteral("ADDR"), args[0], kEepSize - 1, &a, error) ||
            !NumberArg(QStringLiteral("COUNT"), args[1], kEepSize, &b, error))
            return false;
        if (b == 0) {
            *error = QStringLiteral("COUNT must be at least 1");
            return false;
        }
        if (a + b > kEepSize) {
            *error = QStringLiteral("ADDR+COUNT (%1) is past %2").arg(a + b).arg(kEepSize);
            return false;
        }
        job->address = static_cast<uint16_t>(a);
        job->count = static_cast<uint16_t>(b);
        break;
    case Cmd::Poke:
        if (!NumberArg(QStringLiteral("ADDR"), args[0], kEepSize - 1, &a, error) ||
            !NumberArg(QStringLiteral("VALUE"), args[1], 255, &b, error))
            return false;
        job->address = static_cast<uint16_t>(a);
        job->value = static_cast<uint8_t>(b);
        break;
    }
    return true;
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

bool TraceFileWritable(const QString& path) {
    const QFileInfo file(path);
    const QFileInfo dir(file.absolutePath());
    // An existing trace file is replaced, so it must be a file and no pipe, device or folder.
    return dir.isDir() && dir.isWritable() && (!file.exists() || file.isFile());
}

// The bus check, then a whole read into the read buffer, as Read Entire EEP does it.
bool ReadDevice(MainState& state, Host& host) {
    return CheckBus(state, host, false) == 0 && ReadWholeEep(state, host);
}

void ReportDifference(QTextStream& stream, const QString& prefix, int address, uint8_t device,
                      const QString& expectedName, uint8_t expected) {
    stream << prefix << "first difference at " << AddressText(address) << ": EEPROM 0x"
           << Hex(device, 2) << ", " << expectedName << " 0x" << Hex(expected, 2) << '\n';
}

// Lines of up to 16 bytes: "1FF0: 00 11 22 ...".
void PrintHex(QTextStream& out, int address, const uint8_t* bytes, int count) {
    for (int k = 0; k < count; k += 16) {
        out << Hex(static_cast<uint32_t>(address + k), 4) << ':';
        for (int j = k; j < count && j < k + 16; ++j)
            out << ' ' << Hex(bytes[j], 2);
        out << '\n';
    }
}

// "the parallel port at 888 (LPT1), standard speed (100 kHz class)"
QString BusDescription(const MainState& state) {
    const LinkState& link = state.link;
    const BusKind& kind = KindOf(link.bus);
    const QString speed = link.speed == portio::BusSpeed::Fast
                              ? QStringLiteral("fast speed (400 kHz class)")
                              : QStringLiteral("standard speed (100 kHz class)");
    // An adapter is named even after it failed and closed itself.
    QString name = kind.name(link);
    if (!kind.hasLines && state.bus)
        name = state.bus->bus().openTitle();
    if (!kind.hasLines && name.isEmpty())
        name = state.shell.busTitle;
    // The kernel's adapter driver sets an i2c-dev bus's clock.
    return name + QStringLiteral(", ") + (kind.ownClock ? speed : kClockSetByDriver);
}

// The bus a command used, for its JSON document.
QJsonObject BusObject(const MainState& state) {
    const LinkState& link = state.link;
    const BusKind& kind = KindOf(link.bus);
    QJsonObject bus{{QStringLiteral("description"), BusDescription(state)}};
    if (*kind.key == 0)
        return bus;
    bus.insert(QStringLiteral("kind"), QLatin1String(kind.key));
    if (kind.hasLines) {
        bus.insert(QStringLiteral("address"),
                   static_cast<qint64>(LeadingDecimal(link.portAddress)));
        bus.insert(QStringLiteral("wiring"), link.portOptionCode);
    }
    if (kind.ownClock)
        bus.insert(QStringLiteral("speed"), link.speed == portio::BusSpeed::Fast
                                                ? QStringLiteral("fast")
                                                : QStringLiteral("standard"));
    if (!link.bus.path.isEmpty())
        bus.insert(QStringLiteral("device"), link.bus.path);
    return bus;
}

// The image read from the device into the output file, through its temporary file.
int SaveImage(Job& job, const EepImage& image, Output& output) {
    QBuffer content;
    content.open(QIODevice::WriteOnly);
    const bool archive = IsArchivePath(job.file);
    if (archive)
        WriteImageArchiveFile(content, image);
    else
        content.write(reinterpret_cast<const char*>(image.data()), kEepSize);
    if (QString reason; !CommitWhole(*job.output, content.data(), &reason))
        return output.fail(kExitFailed,
                           QStringLiteral("cannot write %1: %2").arg(job.file, reason));
    output.set(QStringLiteral("format"), archive ? QStringLiteral("mot") : QStringLiteral("raw"));
    output.set(QStringLiteral("size"), kEepSize);
    output.set(QStringLiteral("crc32"), BufferCrcText(image));
    return kExitOk;
}

int ReadTwice(Job& job, MainState& state, CliHost& host, Output& output) {
    if (CheckBus(state, host, false) != 0)
        return kExitFailed;
    SetMessagePanel(state, host, QStringLiteral("Please Wait, Reading the EEPROM..."));
    const TwiceResult r = ReadEepTwice(state, host);
    if (!r.link.ok()) {
        ReportLinkError(state, host, r.link);
        return kExitFailed;
    }
    if (r.firstDifference >= 0) {
        const uint8_t second = state.buffer.read[r.firstDifference];
        output.set(QStringLiteral("firstDifference"),
                   QJsonObject{{QStringLiteral("address"), r.firstDifference},
                               {QStringLiteral("first"), r.firstValue},
                               {QStringLiteral("second"), second}});
        return output.fail(kExitFailed, QStringLiteral("the two reads differ at %1: first 0x%2, "
                                                       "second 0x%3; %4 was not written")
                                            .arg(AddressText(r.firstDifference),
                                                 Hex(r.firstValue, 2), Hex(second, 2), job.file));
    }
    WarnOfSmallChip(host, state.buffer.read);
    return SaveImage(job, state.buffer.read, output);
}

int Restore(const Job& job, MainState& state, CliHost& host, Output& output) {
    WriteCommand command(state);
    if (CheckBus(state, host, false) != 0)
        return kExitFailed;
    SetMessagePanel(state, host, QStringLiteral("Please Wait, Restoring the EEPROM..."));
    const RestoreResult r =
        RestoreImage(command, host, job.image, job.extent.partial ? &job.extent.held : nullptr);
    host.finish();
    QTextStream& out = output.success();
    // A page is written when the read-back holds it; one the chip acknowledged and did not
    // keep, or one no read-back has seen, is only sent (and said so even with -q).
    for (const int page : r.pagesWritten) {
        const QString at = AddressText(page * kEepPageSize);
        if (std::ranges::find(r.pagesConfirmed, page) != r.pagesConfirmed.end())
            out << "page " << page << " at " << at << " written\n";
        else
            output.answer() << "page " << page << " at " << at
                            << (r.readBack ? " sent, not kept\n" : " sent, unverified\n");
    }
    out.flush();
    output.answer().flush();
    if (r.backupFailed) // the box said why; nothing was written
        return kExitFailed;
    if (!r.link.ok()) {
        ReportLinkError(state, host, r.link);
        return kExitFailed;
    }
    if (r.firstDifference >= 0) {
        ReportVerifyFailed(state, host, FileWriteTexts().mismatch,
                           QStringLiteral("EEProm data verification failed;"));
        ReportDifference(output.err(), kTool + QStringLiteral(": "), r.firstDifference,
                         state.buffer.read[r.firstDifference], QStringLiteral("expected"),
                         job.image[r.firstDifference]);
        return kExitFailed;
    }
    if (r.alreadyEqual()) {
        out << "the EEPROM is already equal to " << job.file << "; nothing was written\n";
        return kExitOk;
    }
    out << r.pagesWritten.size() << " of " << kEepSize / kEepPageSize
        << " pages written; the EEPROM matches " << job.file << " (CRC32 "
        << BufferCrcText(job.image) << ")\n";
    return kExitOk;
}

// One line per differing address; a settings address adds the setting's value on both sides
// as the settings pages show it. The settings are kept in the primary EEPROM only: the
// secondary's bytes are compared as bytes.
int Compare(const Job& job, MainState& state, CliHost& host, Output& output) {
    output.set(QStringLiteral("settingsOnly"), job.flag);
    const bool settingsHere = state.link.target == TargetDevice::Primary;
    if (job.flag && !settingsHere)
        return output.fail(kExitUsage,
                           QStringLiteral("the picture settings are kept in the primary EEPROM; "
                                          "--settings-only goes with --target primary"));
    if (!ReadDevice(state, host))
        return kExitFailed;
    host.finish();
    QTextStream& out = output.answer();
    QJsonArray found;
    for (ByteDifference d :
         CompareImages(state.buffer.read, job.image,
                       job.extent.partial ? &job.extent.held : nullptr, job.flag)) {
        if (!settingsHere)
            d.setting = -1;
        QJsonObject difference{{QStringLiteral("address"), d.address},
                               {QStringLiteral("eeprom"), d.device},
                               {QStringLiteral("file"), d.file}};
        out << AddressText(d.address) << ": EEPROM 0x" << Hex(d.device, 2) << ", file 0x"
            << Hex(d.file, 2);
        if (d.setting >= 0) {
            const int shift = ShiftOfIndex(d.setting);
            out << "; " << SettingLabel(d.setting) << ": EEPROM "
                << FormatNumber(state.shell.numMode, Decode(d.device, shift)) << ", file "
                << FormatNumber(state.shell.numMode, Decode(d.file, shift));
            difference.insert(QStringLiteral("setting"),
                              QJsonObject{{QStringLiteral("name"), SettingLabel(d.setting)},
                                          {QStringLiteral("eeprom"), Decode(d.device, shift)},
                                          {QStringLiteral("file"), Decode(d.file, shift)}});
        }
        out << '\n';
        found.append(difference);
    }
    const auto differences = static_cast<int>(found.size());
    output.set(QStringLiteral("equal"), differences == 0);
    output.set(QStringLiteral("differences"), found);
    if (differences == 0) {
        output.success() << (job.flag ? "the settings of the EEPROM equal " : "the EEPROM equals ")
                         << job.file << '\n';
        return kExitOk;
    }
    out.flush();
    output.err() << kTool
                 << (job.flag ? ": the settings of the EEPROM differ from "
                              : ": the EEPROM differs from ")
                 << job.file << " at " << differences
                 << (differences == 1 ? " address\n" : " addresses\n");
    return kExitFailed;
}

int Detect(MainState& state, Output& output) {
    const std::chrono::nanoseconds t0 = portio::Now();
    const WiringSearch search = DetectWiring(state.link);
    const double seconds = std::chrono::duration<double>(portio::Now() - t0).count();
    for (const QString& code : search.codes)
        output.answer() << code << '\n';
    output.answer().flush();
    output.set(QStringLiteral("codes"), QJsonArray::fromStringList(search.codes));
    output.set(QStringLiteral("tried"), search.tried);
    output.set(QStringLiteral("seconds"), std::round(seconds * 100) / 100);
    output.note(QStringLiteral("%1 wiring codes tried in %2 s")
                    .arg(search.tried)
                    .arg(QString::number(seconds, 'f', 2)));
    if (search.codes.isEmpty())
        return output.fail(kExitFailed, QStringLiteral("no EEPROM answered under any wiring code"));
    return kExitOk;
}

// A file that holds only some addresses is compared at those alone: the others are taken as
// the device holds them.
void OnlyHeld(Job& job, const EepImage& device) {
    if (!job.extent.partial)
        return;
    for (int a = 0; a < kEepSize; ++a)
        if (!job.extent.held.test(static_cast<size_t>(a)))
            job.image[static_cast<size_t>(a)] = device[static_cast<size_t>(a)];
}

int Execute(Job& job, MainState& state, CliHost& host, Output& output) {
    QTextStream& err = output.err();
    switch (job.cmd) {
    case Cmd::Check: {
        const uint8_t code = CheckBus(state, host, false);
        output.answer() << int{code} << '\n';
        output.answer().flush();
        output.set(QStringLiteral("code"), code);
        output.note(QStringLiteral("bus check on ") + BusDescription(state));
        return code == 0 ? kExitOk : kExitFailed;
    }
    case Cmd::Read:
        output.set(QStringLiteral("file"), job.file);
        output.set(QStringLiteral("twice"), job.flag);
        if (job.flag)
            return ReadTwice(job, state, host, output);
        if (!ReadWhole(state, host))
            return kExitFailed;
        return SaveImage(job, state.buffer.memory, output);
    case Cmd::Restore:
        return Restore(job, state, host, output);
    case Cmd::Compare:
        output.set(QStringLiteral("file"), job.file);
        return Compare(job, state, host, output);
    case Cmd::Detect:
        return Detect(state, output);
    case Cmd::Write:
    case Cmd::Fill: {
        int diff = -1;
        const bool ok = job.cmd == Cmd::Write
                            ? WriteWhole(state, host, job.image, &diff,
                                         job.extent.partial ? &job.extent.held : nullptr)
                            : FillWhole(state, host, job.value, &diff);
        if (diff >= 0)
            ReportDifference(err, kTool + QStringLiteral(": "), diff, state.buffer.read[diff],
                             job.cmd == Cmd::Write ? QStringLiteral("expected")
                                                   : QStringLiteral("fill value"),
                             job.cmd == Cmd::Write ? job.image[diff] : job.value);
        return ok ? kExitOk : kExitFailed;
    }
    case Cmd::Verify: {
        output.set(QStringLiteral("file"), job.file);
        if (!ReadDevice(state, host))
            return kExitFailed;
        OnlyHeld(job, state.buffer.read);
        output.set(QStringLiteral("equal"), FirstDifference(state.buffer.read, job.image) < 0);
        if (const int a = FirstDifference(state.buffer.read, job.image); a >= 0) {
            output.set(QStringLiteral("firstDifference"),
                       QJsonObject{{QStringLiteral("address"), a},
                                   {QStringLiteral("eeprom"), state.buffer.read[a]},
                                   {QStringLiteral("file"), job.image[a]}});
            ReportDifference(output.answer(), QString(), a, state.buffer.read[a], job.file,
                             job.image[a]);
            output.answer().flush();
            err << kTool << ": the EEPROM differs from " << job.file << '\n';
            return kExitFailed;
        }
        output.set(QStringLiteral("crc32"), BufferCrcText(job.image));
        output.success() << "the EEPROM matches " << job.file << " (CRC32 "
                         << BufferCrcText(job.image) << ")\n";
        return kExitOk;
    }
    case Cmd::Dump: {
        if (CheckBus(state, host, false) != 0)
            return kExitFailed;
        const LinkResult r = ReadBlock(state, host, job.address, job.count);
        if (!r.ok()) {
            ReportLinkError(state, host, r);
            return kExitFailed;
        }
        host.finish();
        PrintHex(output.answer(), job.address, state.buffer.read.data(), job.count);
        return kExitOk;
    }
    case Cmd::Poke: {
        WriteCommand command(state);
        if (CheckBus(state, host, false) != 0)
            return kExitFailed;
        std::optional<WriteSession> session = WriteSession::Open(command, host);
        if (!session)
            return kExitFailed;
        LinkResult r = session->writeByte(job.address, job.value);
        if (r.ok()) {
            session->allSent();
            r = ReadBlock(state, host, job.address, 1);
        }
        if (!r.ok()) {
            ReportLinkError(state, host, r);
            return kExitFailed;
        }
        const bool stored = state.buffer.read[0] == job.value;
        // The byte read back says what went wrong, so -q keeps it when it is not the one poked.
        QTextStream& out = stored ? output.success() : output.answer();
        PrintHex(out, job.address, state.buffer.read.data(), 1);
        out.flush();
        NoteReadBack(state, job.address, job.value, state.buffer.read[0]);
        session->verified(stored, job.address);
        if (!stored) {
            ReportVerifyFailed(state, host,
                               QStringLiteral("ERROR: EEProm and New Data Do Not Match!"),
                               QStringLiteral("Verification of the EEProm failed;"));
            return kExitFailed;
        }
        ShowStatus(state, host, QStringLiteral("EEP Verified OK; New Data Written to EEProm"), 5);
        return kExitOk;
    }
    case Cmd::Crc:
        output.answer() << BufferCrcText(job.image) << '\n';
        return kExitOk;
    case Cmd::Settings:
        return PrintSettingsArchive(job.file, output.answer(), err);
    case Cmd::Buses:
    case Cmd::Backups:
        break; // listed without the bus being set up
    }
    return kExitFailed;
}

// The bus check, then the whole write and its verification; *firstDifference is -1 unless
// the verification finds a difference.
bool CheckWriteVerify(MainState& state, Host& host, const EepImage& image,
                      const WholeWriteTexts& texts, int* firstDifference,
                      const AddressMask* only = nullptr) {
    if (firstDifference)
        *firstDifference = -1;
    WriteCommand command(state);
    if (CheckBus(state, host, false) != 0)
        return false;
    std::optional<WriteSession> session = WriteSession::Open(command, host);
    return session && WriteAndVerifyEep(*session, host, image, texts, firstDifference, only);
}

// The backups in the backup folder, newest first.
int ListBackupFiles(Output& output) {
    const QString folder = DefaultBackupFolder();
    const QList<BackupEntry> backups = ListBackups(folder);
    output.set(QStringLiteral("folder"), folder);
    QJsonArray list;
    for (const BackupEntry& b : backups) {
        const QString target = TargetName(b.target);
        output.answer() << b.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) << "  "
                        << target.leftJustified(9) << "  CRC32 "
                        << b.crc.rightJustified(8, QLatin1Char(' ')) << "  " << b.path << '\n';
        list.append(QJsonObject{{QStringLiteral("time"), b.time.toString(Qt::ISODateWithMs)},
                                {QStringLiteral("target"), target},
                                {QStringLiteral("crc32"), b.crc},
                                {QStringLiteral("path"), b.path}});
    }
    output.set(QStringLiteral("backups"), list);
    if (backups.isEmpty())
        output.note(QStringLiteral("no backups in ") + folder);
    return kExitOk;
}

constexpr std::pair<int, const char*> kEepromAddresses[] = {{0x50, "primary"}, {0x51, "secondary"}};

// What listing a bus found at one address.
struct AddressState {
    bool answers = false;
    QString owner; // the kernel driver that owns the address (then nothing is sent there)
};

// One bus of the list: its title, then why it cannot be used, that it is a PC's SMBus (not
// probed), or what each EEPROM address holds.
QJsonObject ListedBusObject(Output& output, const QString& kind, const QString& name,
                            const QString& title, const QString& problem, const QString& pcSmbus,
                            const std::function<AddressState(int)>& probe) {
    QTextStream& out = output.answer();
    QJsonObject bus{{QStringLiteral("kind"), kind},
                    {QStringLiteral("name"), name},
                    {QStringLiteral("title"), title}};
    out << title << '\n';
    if (!problem.isEmpty()) {
        out << "  " << problem << '\n';
        bus.insert(QStringLiteral("problem"), problem);
        return bus;
    }
    if (!pcSmbus.isEmpty()) {
        out << "  " << kPcSmbusLine << '\n';
        bus.insert(QStringLiteral("pcSmbus"), pcSmbus);
        return bus;
    }
    QJsonArray devices;
    for (const auto& [address, role] : kEepromAddresses) {
        const AddressState found = probe(address);
        const QString said =
            !found.owner.isEmpty()
                ? QStringLiteral("owned by the kernel's %1 driver").arg(found.owner)
            : found.answers ? QStringLiteral("answers")
                            : QStringLiteral("no answer");
        out << "  0x" << Hex(static_cast<uint32_t>(address), 2) << " (" << role << "): " << said
            << '\n';
        QJsonObject device{{QStringLiteral("address"), address},
                           {QStringLiteral("role"), QLatin1String(role)},
                           {QStringLiteral("answers"), found.answers}};
        if (!found.owner.isEmpty())
            device.insert(QStringLiteral("owner"), found.owner);
        devices.append(device);
    }
    bus.insert(QStringLiteral("devices"), devices);
    return bus;
}

// Every bus of every kind found (I2C adapters sysfs lists, CH341A programmers on USB), with the
// EEPROM addresses that answer (a one-byte read over i2c-dev, an acknowledge poll over the
// CH341A: nothing is written). A bus is held while it is listed (an i2c-dev bus locked), so a
// command of this program on it is never disturbed; a PC's SMBus is named and its addresses
// are left alone.
int ListBuses(const Options& o, Output& output) {
    QJsonArray list;
    QStringList noneFound;
    QString searchProblems;
    bool anyFound = false;
    for (const BusKind* kind : BusKinds()) {
        if (!kind->list)
            continue;
        std::vector<ListedBus> found;
        QString searchProblem;
        if (!kind->list(&found, &searchProblem) && !searchProblem.isEmpty())
            searchProblems = searchProblem;
        noneFound << QLatin1String(kind->noneFound);
        anyFound = anyFound || !found.empty();
        for (const ListedBus& listed : found) {
            LinkState link;
            link.speed = o.busSpeed;
            QString error;
            if (!ParseBusSelection(listed.setting, &link.bus, &error))
                continue;
            BusSession session(link);
            QString problem = listed.problem;
            if (problem.isEmpty())
                problem = session.open();
            if (problem.isEmpty())
                session.claim(&problem);
            const QString pcSmbus = problem.isEmpty() ? session.bus().pcSmbusEvidence() : QString();
            list.append(ListedBusObject(output, QLatin1String(kind->key), listed.name, listed.title,
                                        problem, pcSmbus, [&](int address) {
                                            AddressState s;
                                            s.owner = session.bus().owner(address);
                                            s.answers =
                                                s.owner.isEmpty() && session.answers(address);
                                            return s;
                                        }));
        }
    }
    output.set(QStringLiteral("buses"), list);
    if (!searchProblems.isEmpty()) {
        output.warning(searchProblems);
        output.set(QStringLiteral("usbProblem"), searchProblems);
    }
    if (!anyFound) {
        output.recordError(noneFound.join(QStringLiteral("; ")));
        for (const QString& none : noneFound)
            output.warning(none);
        return kExitFailed;
    }
    return kExitOk;
}

} // namespace

QString UsageText() {
    return QStringLiteral(
        "Usage:\n"
        "vexatun-cli [--port auto|ppdev|direct|sim] [--port-address 888|632|956] "
        "[--port-options CODE]\n"
        "            [--bus /dev/i2c-N|ch341a[:BUS.DEVICE]] [--bus-speed standard|fast]\n"
        "            [--sim-dir DIR] [--target primary|secondary] [--trace FILE.vcd] [--force]\n"
        "            [--no-backup] [--allow-pc-smbus] [--allow-small-chip] [-q|--quiet]\n"
        "            [--json] "
        "COMMAND ARGS\n"
        "Options may also come after the command and between its arguments; -- ends them\n"
        "(what follows is an argument even if it begins with -).\n"
        "  check                 run the bus check, print its code (0, 25, 50, 100)\n"
        "  read FILE             read the whole EEPROM into FILE\n"
        "  write FILE            write FILE to the EEPROM byte by byte, then verify\n"
        "  fill VALUE            fill the EEPROM with one value, then verify\n"
        "  verify FILE           compare the EEPROM with FILE, print the first difference\n"
        "  dump ADDR COUNT       read COUNT bytes at ADDR (one addressed read), print them in "
        "hex\n"
        "  poke ADDR VALUE       write one byte at ADDR, then read it back\n"
        "  crc FILE              print the CRC32 text of an image file\n"
        "  settings FILE.mot     print the 72 values of a settings archive with their names\n"
        "  restore FILE          write only the 32-byte pages that differ from FILE, each as\n"
        "                        one page write, then read the whole EEPROM back and compare\n"
        "  compare [--settings-only] FILE\n"
        "                        print every address where the EEPROM differs from FILE, with\n"
        "                        the setting kept there; exit 1 when anything differs\n"
        "  read --twice FILE     read the whole EEPROM twice; write FILE only if both agree\n"
        "  detect                find the wiring code under which an EEPROM answers (reads\n"
        "                        only; put the code into Options, Parallel Port, Advanced Setup)\n"
        "  buses                 list the I2C adapters and CH341A programmers and which answers\n"
        "                        at 0x50 (primary) and 0x51 (secondary); nothing is written\n"
        "  backups               list the backups of the EEPROMs, newest first\n"
        "\n"
        "An image FILE ending in .mot is an S-record archive as the window saves and loads it;\n"
        "write, restore, verify and compare refuse one whose header is not an EEP image\n"
        "archive's (a settings archive, say) unless --force is given, crc takes it with a\n"
        "warning. Any other FILE\n"
        "holds the 8192 bytes raw.\n"
        "Numbers are decimal or 0x-prefixed hex. --port chooses the port access for this run\n"
        "(as VEXATUN_PORTIO does, default auto); the simulated set is used only when asked for\n"
        "(--port sim, --sim-dir or VEXATUN_PORTIO=sim), a port that does not open is exit 2.\n"
        "--sim-dir DIR uses the simulated set with its EEPROMs kept in DIR/primary.bin and\n"
        "DIR/secondary.bin; --trace writes the bus trace of the command (simulated set only).\n"
        "--port-options CODE is the eight-digit wiring code (default 11012010); a code the port\n"
        "setup dialog refuses is refused. The port is claimed for each command; when another\n"
        "program holds it for more than a second, the command ends with exit 2.\n"
        "On the simulated set, VEXATUN_SIM_FAULTS switches faults on (listed in\n"
        "man vexatun-cli), for example VEXATUN_SIM_FAULTS=no-secondary,wrong-bit=0x93B:0x10.\n"
        "--bus /dev/i2c-N (or VEXATUN_BUS=i2c-dev:/dev/i2c-N) reaches the EEPROM through a Linux\n"
        "I2C adapter (a USB-I2C bridge, a board's I2C pins) instead of the parallel port; a bus\n"
        "that cannot be opened is exit 2 with the reason. --bus ch341a (or VEXATUN_BUS=ch341a)\n"
        "uses the first CH341A USB programmer in I2C mode, ch341a:BUS.DEVICE the one at those\n"
        "USB bus and device numbers (as lsusb shows them, e.g. ch341a:3.7); one that cannot be\n"
        "opened is exit 2 with the reason.\n"
        "An i2c-dev bus is locked (flock) for each command; held by another program for more\n"
        "than a second, the command ends with exit 2. A PC's own SMBus (memory modules' SPD\n"
        "EEPROMs at 0x50-0x57, which take even a read as a write) is refused, exit 2, for every\n"
        "command but check; --allow-pc-smbus uses it all the same.\n"
        "Before write, fill, poke and restore change the EEPROM, its whole contents are kept as "
        "an\n"
        "image archive in the backup folder (VEXATUN_BACKUP_DIR, else\n"
        "~/.local/share/VexaTun/backups), named by time, target and CRC32; a command whose backup\n"
        "cannot be read or saved writes nothing. --no-backup skips it.\n"
        "Those whole contents also show a chip smaller than a 24C64: when the 8192 bytes are\n"
        "copies of a smaller block (a 24C32 reads as two copies of its 4096 bytes), the write is\n"
        "refused before anything is written, --force or not, and read warns of it. Written as a\n"
        "24C64, such a chip gets its upper addresses over its lower ones, or (24C16 and smaller,\n"
        "one address byte) address bytes stored as data. --allow-small-chip writes it all the\n"
        "same (a 24C64 whose contents repeat); with --no-backup it also skips that read.\n"
        "--bus-speed chooses the I2C clock: standard (100 kHz class, the default; every 24C64,\n"
        "long leads) or fast (400 kHz class, 24C64s for 2.5-5.5 V). Every clock phase is held\n"
        "to the 24C64's data sheet for the speed, however fast the port is. An i2c-dev bus's\n"
        "clock is set by the adapter's kernel driver; --bus-speed does not apply there.\n"
        "\n"
        "-q, --quiet prints errors and warnings only: no progress, waiting texts, notes or\n"
        "success lines. What a command is run for still comes on stdout: the check code, the\n"
        "hex of dump, the CRC32 text, the settings list, the differences of verify and compare,\n"
        "the codes of detect, the lists of buses and backups, and poke's byte when it is not the\n"
        "one written.\n"
        "--json (check, read, verify, compare, detect, buses, backups) puts one JSON document on\n"
        "stdout in place of its prose, also when the command fails; it always has \"command\",\n"
        "\"exit\" (the exit status) and \"ok\", and \"error\": {\"message\": ...} when the\n"
        "command failed. stderr is as without --json (add -q for errors only). The fields\n"
        "(examples in man vexatun-cli): check: code; read: file, twice, format, size,\n"
        "crc32 (firstDifference {address, first, second} when the two reads differ); verify:\n"
        "file, equal, crc32 or firstDifference {address, eeprom, file}; compare: file,\n"
        "settingsOnly, equal, differences [{address, eeprom, file, setting {name, eeprom,\n"
        "file}}]; detect: codes, tried, seconds; buses: buses [{kind, name, title, problem,\n"
        "pcSmbus or devices [{address, role, answers, owner}]}]; backups: folder, backups [{time,\n"
        "target, crc32,\n"
        "path}]. Once the bus is open: target, bus {kind, description, address, wiring,\n"
        "speed, device}.\n"
        "Progress of whole-device transfers goes to stderr: on a terminal one line redrawn in\n"
        "place, otherwise a line per 10 %.\n"
        "\n"
        "Exit status: 0 success (check: code 0); 1 the device did not pass (bus check, transfer,\n"
        "verification, a difference), or the backup before a write could not be read or saved\n"
        "(nothing was written); 2 bad arguments or files, or no usable port: nothing was\n"
        "touched; 128+N stopped by signal N (a write stops after the byte or page in flight).\n"
        "  -q, --quiet           errors, warnings and the answer only\n"
        "      --json            one JSON document on stdout\n"
        "  -h, --help            show this help\n"
        "  -V, --version         show the version\n"
        "Full reference: man vexatun-cli\n");
}

std::optional<uint32_t> ParseNumber(const QString& text) {
    static const QRegularExpression decimal(QStringLiteral("^[0-9]+$"));
    static const QRegularExpression hex(QStringLiteral("^0[xX][0-9A-Fa-f]+$"));
    bool ok = false;
    qulonglong value = 0;
    if (decimal.match(text).hasMatch())
        value = text.toULongLong(&ok, 10);
    else if (hex.match(text).hasMatch())
        value = text.mid(2).toULongLong(&ok, 16);
    if (!ok || value > 0xFFFFFFFFull)
        return std::nullopt;
    return static_cast<uint32_t>(value);
}

namespace {

// Options that take a value, as --name VALUE or --name=VALUE.
const QStringList& ValueOptions() {
    static const QStringList names = {
        QStringLiteral("--port"),         QStringLiteral("--port-address"),
        QStringLiteral("--port-options"), QStringLiteral("--sim-dir"),
        QStringLiteral("--target"),       QStringLiteral("--trace"),
        QStringLiteral("--bus"),          QStringLiteral("--bus-speed")};
    return names;
}

// Options that take none.
struct Switch {
    const char* name;
    bool Options::*field;
};
constexpr Switch kSwitches[] = {
    {"--force", &Options::force},
    {"--no-backup", &Options::noBackup},
    {"--allow-small-chip", &Options::allowSmallChip},
    {"-q", &Options::quiet},
    {"--quiet", &Options::quiet},
    {"--json", &Options::json},
    {"--twice", &Options::twice},
    {"--settings-only", &Options::settingsOnly},
    {"--allow-pc-smbus", &Options::allowPcSmbus},
};

const Switch* FindSwitch(const QString& name) {
    for (const Switch& s : kSwitches)
        if (name == QLatin1String(s.name))
            return &s;
    return nullptr;
}

// "--name=value" split at its first '='; a short option or one without '=' is all name.
QString OptionName(const QString& arg, QString* value, bool* hasValue) {
    const qsizetype eq = arg.startsWith(QLatin1String("--")) ? arg.indexOf(QLatin1Char('=')) : -1;
    *hasValue = eq > 0;
    if (value)
        *value = *hasValue ? arg.mid(eq + 1) : QString();
    return *hasValue ? arg.left(eq) : arg;
}

bool SetValueOption(Options& o, const QString& name, const QString& value, QString* error) {
    if (name == QLatin1String("--port")) {
        static const QStringList ports = {QStringLiteral("auto"), QStringLiteral("ppdev"),
                                          QStringLiteral("direct"), QStringLiteral("sim")};
        if (!ports.contains(value)) {
            *error =
                QStringLiteral("--port must be auto, ppdev, direct or sim, not '%1'").arg(value);
            return false;
        }
        o.port = value;
    } else if (name == QLatin1String("--port-address")) {
        const std::optional<uint32_t> n = ParseNumber(value);
        if (!n || !portio::IsPortBase(*n)) {
            *error = QStringLiteral("--port-address must be 888, 632 or 956, not '%1'").arg(value);
            return false;
        }
        o.portAddress = QString::number(*n);
    } else if (name == QLatin1String("--port-options")) {
        static const QRegularExpression code(QStringLiteral("^[0-9]{8}$"));
        if (!code.match(value).hasMatch()) {
            *error = QStringLiteral("--port-options must be eight digits (SDA out pin 0-7, "
                                    "polarity 0-1, SCL out pin 0-7, polarity 0-1, SDA in pin 0-4, "
                                    "polarity 0-1, SCL in pin 0-4, polarity 0-1), not '%1'")
                         .arg(value);
            return false;
        }
        // What the port setup dialog refuses, in its words.
        if (const QString refusal = PortCodeRefusal(value); !refusal.isEmpty()) {
            *error = QStringLiteral("--port-options %1: %2").arg(value, CliHost::OneLine(refusal));
            return false;
        }
        o.portOptions = value;
    } else if (name == QLatin1String("--bus")) {
        if (!ParseBusOption(value, &o.bus)) {
            *error = QStringLiteral("--bus must be /dev/i2c-N, ch341a or ch341a:BUS.DEVICE "
                                    "(decimal USB bus and device numbers), not '%1'")
                         .arg(value);
            return false;
        }
    } else if (name == QLatin1String("--bus-speed")) {
        const std::optional<portio::BusSpeed> speed = portio::ParseBusSpeed(value);
        if (!speed || value != value.trimmed().toLower()) {
            *error = QStringLiteral("--bus-speed must be standard or fast, not '%1'").arg(value);
            return false;
        }
        o.busSpeed = *speed;
        o.busSpeedGiven = true;
    } else if (name == QLatin1String("--sim-dir")) {
        if (value.isEmpty()) {
            *error = QStringLiteral("--sim-dir needs a folder");
            return false;
        }
        o.simDir = value;
    } else if (name == QLatin1String("--target")) {
        if (value == QLatin1String("primary")) {
            o.target = TargetDevice::Primary;
        } else if (value == QLatin1String("secondary")) {
            o.target = TargetDevice::Secondary;
        } else {
            *error = QStringLiteral("--target must be primary or secondary, not '%1'").arg(value);
            return false;
        }
    } else if (name == QLatin1String("--trace")) {
        if (value.isEmpty()) {
            *error = QStringLiteral("--trace needs a file name");
            return false;
        }
        o.traceFile = value;
    }
    return true;
}

// The commands --json goes with, for the refusal's text.
QString JsonCommands() {
    QStringList names;
    for (const CommandInfo& c : kCommands)
        if (c.json)
            names << QLatin1String(c.name);
    return names.join(QStringLiteral(", "));
}

} // namespace

std::optional<Options> ParseArguments(const QStringList& args, QString* error) {
    Options o;
    QStringList positional;
    bool optionsEnded = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (optionsEnded || !arg.startsWith(QLatin1Char('-')) || arg == QLatin1String("-")) {
            positional << arg;
            continue;
        }
        if (arg == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        if (arg == QLatin1String("-h") || arg == QLatin1String("--help")) {
            o.help = true;
            return o;
        }
        if (arg == QLatin1String("-V") || arg == QLatin1String("--version")) {
            o.version = true;
            return o;
        }
        QString value;
        bool hasValue = false;
        const QString name = OptionName(arg, &value, &hasValue);
        if (const Switch* s = FindSwitch(name)) {
            if (hasValue) {
                *error = QStringLiteral("%1 takes no value (see --help)").arg(name);
                return std::nullopt;
            }
            o.*(s->field) = true;
            continue;
        }
        if (!ValueOptions().contains(name)) {
            *error = QStringLiteral("unknown option '%1' (see --help)").arg(name);
            return std::nullopt;
        }
        if (!hasValue) {
            if (i + 1 >= args.size()) {
                *error = QStringLiteral("%1 needs a value (see --help)").arg(name);
                return std::nullopt;
            }
            value = args[++i];
        }
        if (!SetValueOption(o, name, value, error))
            return std::nullopt;
    }
    if (!o.simDir.isEmpty() && !o.port.isEmpty() && o.port != QLatin1String("sim")) {
        *error = QStringLiteral("--sim-dir selects the simulated set; it cannot go with --port %1")
                     .arg(o.port);
        return std::nullopt;
    }
    if (!KindOf(o.bus).hasLines && (!o.simDir.isEmpty() || !o.port.isEmpty())) {
        *error = QStringLiteral("--bus uses an I2C adapter or USB programmer; it cannot go with "
                                "--port or --sim-dir");
        return std::nullopt;
    }
    if (positional.isEmpty()) {
        *error = QStringLiteral("no command given (see --help)");
        return std::nullopt;
    }
    o.command = positional.takeFirst();
    o.args = positional;
    // An unknown command is named when the command line is run.
    if (const CommandInfo* info = FindCommand(o.command)) {
        for (const auto& [given, flag] :
             {std::pair{o.twice, "--twice"}, std::pair{o.settingsOnly, "--settings-only"}}) {
            if (given && (!info->flag || qstrcmp(info->flag, flag) != 0)) {
                *error = QStringLiteral("%1 has no option '%2' (see --help)")
                             .arg(o.command, QLatin1String(flag));
                return std::nullopt;
            }
        }
        if (o.json && !info->json) {
            *error = QStringLiteral("%1 has no JSON form; --json goes with %2")
                         .arg(o.command, JsonCommands());
            return std::nullopt;
        }
    }
    return o;
}

int RefuseArguments(const QStringList& args, const QString& error, QTextStream& out,
                    QTextStream& err) {
    err << kTool << ": " << error << '\n';
    err.flush();
    // The same reading of the line as ParseArguments, as far as --json and the command.
    bool json = false;
    QString command;
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == QLatin1String("--")) {
            if (command.isEmpty() && i + 1 < args.size())
                command = args[i + 1];
            break;
        }
        if (!arg.startsWith(QLatin1Char('-')) || arg == QLatin1String("-")) {
            if (command.isEmpty())
                command = arg;
            continue;
        }
        bool hasValue = false;
        const QString name = OptionName(arg, nullptr, &hasValue);
        if (name == QLatin1String("--json"))
            json = true;
        else if (ValueOptions().contains(name) && !hasValue)
            ++i;
    }
    if (json) {
        QJsonObject document = ResultObject(command, kExitUsage);
        document.insert(QStringLiteral("error"), ErrorObject(error));
        WriteJson(out, document);
    }
    return kExitUsage;
}

std::optional<EepImage> LoadImageFile(const QString& path, QString* error, QString* warning,
                                      ImageExtent* extent) {
    if (IsArchivePath(path))
        return LoadImageArchiveFile(path, error, warning, extent);
    QFile file(path);
    if (!OpenForReading(file, error))
        return std::nullopt;
    // One byte more than an image tells a long file without reading all of it.
    const QByteArray bytes = file.read(kEepSize + 1);
    if (bytes.size() != kEepSize) {
        *error = bytes.size() > kEepSize
                     ? QStringLiteral("%1 is longer than 8192 bytes; an EEPROM image is 8192 bytes")
                           .arg(path)
                     : QStringLiteral("%1 has %2 bytes; an EEPROM image is 8192 bytes")
                           .arg(path)
                           .arg(bytes.size());
        return std::nullopt;
    }
    EepImage image;
    std::copy(bytes.begin(), bytes.end(), image.begin());
    return image;
}

bool ReadWhole(MainState& state, Host& host) {
    return CheckBus(state, host, false) == 0 && ReadEepIntoMemory(state, host);
}

bool WriteWhole(MainState& state, Host& host, const EepImage& image, int* firstDifference,
                const AddressMask* only) {
    return CheckWriteVerify(state, host, image, FileWriteTexts(), firstDifference, only);
}

bool FillWhole(MainState& state, Host& host, uint8_t value, int* firstDifference) {
    EepImage image;
    image.fill(value);
    return CheckWriteVerify(state, host, image, FillWriteTexts(), firstDifference);
}

namespace {

// The command line after --help and --version; every message goes through output.
int RunCommand(const Options& options, Output& output, bool interactive,
               std::function<int()> columns) {
    Job job;
    QString error;
    if (!Prepare(options, &job, &error))
        return output.fail(kExitUsage, error);
    if (job.cmd == Cmd::Buses)
        return ListBuses(options, output);
    if (job.cmd == Cmd::Backups)
        return ListBackupFiles(output);
    if (!job.warning.isEmpty())
        output.warning(QStringLiteral("warning: ") + job.warning +
                       QStringLiteral("; loaded anyway"));
    for (const QString& warning : job.warnings)
        output.warning(warning);
    for (const QString& note : job.notes)
        output.note(note);
    if (job.cmd == Cmd::Crc || job.cmd == Cmd::Settings) {
        if (!options.traceFile.isEmpty())
            return output.fail(kExitUsage,
                               options.command + QStringLiteral(" does not use the bus, "
                                                                "so there is no trace "
                                                                "to write"));
        if (job.cmd == Cmd::Settings)
            return PrintSettingsArchive(job.file, output.answer(), output.err());
        output.answer() << BufferCrcText(job.image) << '\n';
        return kExitOk;
    }
    if (!options.traceFile.isEmpty() && !TraceFileWritable(options.traceFile))
        return output.fail(kExitUsage,
                           QStringLiteral("cannot write the trace to ") + options.traceFile);
    MainState state;
    state.link.portAddress = options.portAddress;
    state.link.portOptionCode = options.portOptions;
    state.link.target = options.target;
    state.link.bus = options.bus;
    state.link.speed = options.busSpeed;
    // The command's bus: an adapter is opened now, and everything is let go when the command
    // ends, whatever the outcome.
    BusSession session(state.link);
    const BusKind& kind = session.kind();
    if (!kind.hasLines) {
        if (const QString problem = session.open(); !problem.isEmpty())
            return output.fail(kExitUsage, problem);
    } else if (!SetupPort(options, output, &error)) {
        return output.fail(kExitUsage, error);
    }
    // The simulated set's trace and files belong to the parallel port only.
    portio::sim::SimSet* sim = kind.hasLines ? portio::sim::CurrentSim() : nullptr;
    if (!options.traceFile.isEmpty()) {
        if (!sim)
            return output.fail(kExitUsage,
                               QStringLiteral("--trace needs the simulated set (--port sim or "
                                              "--sim-dir)"));
        sim->clearTrace();
        sim->setTraceEnabled(true);
    }

    state.shell.commandLine = true;
    if (!kind.hasLines) // opened above
        state.shell.busTitle = session.bus().openTitle();
    state.status.eepPanel =
        options.target == TargetDevice::Primary ? QStringLiteral("Pri") : QStringLiteral("Sec");
    CliHost host(state, output.err(), interactive);
    if (columns)
        host.setColumns(std::move(columns));
    host.setQuiet(options.quiet);
    host.setBoxSink([&output](const QString& box) { output.recordError(box); });
    // Held for the whole command, let go at its end; bounded while another program holds it.
    state.link.allowPcSmbus = options.allowPcSmbus;
    if (QString why; !session.claim(&why))
        return output.fail(kExitUsage, CliHost::OneLine(why));
    const UseBus use(state, session);
    // check sends the control byte alone; every other command sends addresses or data, which
    // a PC's memory modules take as writes.
    if (job.cmd != Cmd::Check && !options.allowPcSmbus)
        if (const QString danger = session.bus().pcSmbusDanger(); !danger.isEmpty())
            return output.fail(
                kExitUsage,
                danger + QStringLiteral(" Nothing was sent. Choose the adapter that reaches the TV "
                                        "set, or give --allow-pc-smbus if this bus carries it."));
    if (options.busSpeedGiven && !kind.ownClock)
        output.note(QStringLiteral("--bus-speed does not apply to %1: the kernel driver of "
                                   "that adapter sets its clock")
                        .arg(state.link.bus.path));
    DecodePortOptions(state.link);
    if (LineDriver* lines = session.lines())
        lines->release();
    output.set(QStringLiteral("target"), TargetName(options.target));

    state.backup.enabled = !options.noBackup;
    state.shell.allowSmallChip = options.allowSmallChip;
    const bool writes = job.cmd == Cmd::Write || job.cmd == Cmd::Fill || job.cmd == Cmd::Poke ||
                        job.cmd == Cmd::Restore;
    if (writes && options.noBackup)
        output.note(QStringLiteral("--no-backup: the EEPROM's contents are not kept before this "
                                   "write"));
    int rc = Execute(job, state, host, output);
    host.finish();
    output.set(QStringLiteral("bus"), BusObject(state));
    // A write stopped by SIGINT or SIGTERM ends as the signal would have ended it.
    if (const int signal = InterruptSignal(); signal != 0) {
        rc = 128 + signal;
        ClearInterrupt();
    }

    // A 24C64 of the 100 kHz class takes a fast clock for no device at all (a wiring search
    // finds no code then); a programmer that failed on USB is no speed matter.
    const bool nothingAnswered =
        state.shell.lastBusCheck == 100 || (job.cmd == Cmd::Detect && rc == kExitFailed);
    if (nothingAnswered && !state.shell.lastBusCheckAdapterFailed &&
        state.link.speed == portio::BusSpeed::Fast && kind.ownClock)
        output.warning(QStringLiteral("nothing answered at the fast bus speed; a 24C64 of the "
                                      "100 kHz class (1.8 V parts, long leads) needs --bus-speed "
                                      "standard"));

    if (sim && !options.traceFile.isEmpty()) {
        sim->setTraceEnabled(false);
        if (QString reason; !SaveWhole(options.traceFile, sim->vcd(), &reason)) {
            const int failed = output.fail(kExitFailed, QStringLiteral("cannot write the trace to "
                                                                       "%1: %2")
                                                            .arg(options.traceFile, reason));
            if (rc == kExitOk)
                rc = failed;
        }
        if (sim->traceTruncated())
            output.warning(QStringLiteral("the trace was cut short; it holds the first %1 changes")
                               .arg(sim->trace().size()));
        sim->clearTrace();
    }
    if (sim && !sim->storageDir().isEmpty()) {
        QString why;
        if (!sim->flush(&why)) {
            const int failed =
                output.fail(kExitFailed, QStringLiteral("cannot save the simulated set in %1: %2")
                                             .arg(sim->storageDir(), CliHost::OneLine(why)));
            if (rc == kExitOk)
                rc = failed;
        }
    }
    return rc;
}

} // namespace

int Run(const Options& options, QTextStream& out, QTextStream& err, bool interactive,
        std::function<int()> columns) {
    if (options.help) {
        out << UsageText();
        return kExitOk;
    }
    if (options.version) {
        out << kTool << ' ' << VEXATUN_VERSION_FULL << '\n';
        return kExitOk;
    }
    Output output(out, err, options.quiet, options.json);
    return output.finish(options.command,
                         RunCommand(options, output, interactive, std::move(columns)));
}

} // namespace cli
