#include "cli/clicommands.h"

#include "archive/userfile.h"
#include "base/numbers.h"
#include "cli/archivecli.h"
#include "cli/clihost.h"
#include "link/ch341a.h"
#include "link/i2cdevlink.h"
#include "link/linedriver.h"
#include "link/link.h"
#include "link/portcoderules.h"
#include "portio/claim.h"
#include "portio/portio.h"
#include "portio/sim/simset.h"
#include "settings/settingstable.h"
#include "shell/backup.h"
#include "shell/eepcommands.h"
#include "shell/imagecompare.h"
#include "shell/linkcommands.h"
#include "shell/pagerestore.h"
#include "shell/portclaim.h"
#include "shell/status.h"
#include "shell/wiringdetect.h"
#include "version.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <chrono>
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
    Detect
};

struct CommandInfo {
    const char* name;
    Cmd cmd;
    int argCount;
    const char* argNames;
    const char* flag = nullptr; // the command's own option, given after the command's name
};

constexpr CommandInfo kCommands[] = {
    {"check", Cmd::Check, 0, ""},
    {"read", Cmd::Read, 1, "FILE", "--twice"},
    {"write", Cmd::Write, 1, "FILE"},
    {"fill", Cmd::Fill, 1, "VALUE"},
    {"verify", Cmd::Verify, 1, "FILE"},
    {"dump", Cmd::Dump, 2, "ADDR COUNT"},
    {"poke", Cmd::Poke, 2, "ADDR VALUE"},
    {"crc", Cmd::Crc, 1, "FILE"},
    {"settings", Cmd::Settings, 1, "FILE"},
    {"restore", Cmd::Restore, 1, "FILE"},
    {"compare", Cmd::Compare, 1, "FILE", "--settings-only"},
    {"detect", Cmd::Detect, 0, ""},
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
    QString warning;    // about an input file taken anyway
    ImageExtent extent; // the addresses the input file holds
    QStringList notes;  // said on stderr before the command runs
    bool flag = false;  // the command's own option was given (read --twice, compare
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

bool Prepare(const Options& o, Job* job, QString* error) {
    const CommandInfo* info = FindCommand(o.command);
    if (!info) {
        *error = QStringLiteral("unknown command '%1' (see --help)").arg(o.command);
        return false;
    }
    QStringList args = o.args;
    if (info->flag)
        job->flag = args.removeAll(QLatin1String(info->flag)) > 0;
    if (args.size() != info->argCount) {
        *error = info->argCount == 0
                     ? QStringLiteral("%1 takes no arguments (see --help)").arg(o.command)
                     : QStringLiteral("%1 needs %2 (see --help)")
                           .arg(o.command, QLatin1String(info->argNames));
        return false;
    }
    job->cmd = info->cmd;
    if (const auto stray = std::find_if(args.begin(), args.end(),
                                        [](const QString& arg) { return arg.startsWith("--"); });
        stray != args.end()) {
        *error = QStringLiteral("%1 has no option '%2' (see --help)").arg(o.command, *stray);
        return false;
    }
    uint32_t a = 0;
    uint32_t b = 0;
    switch (job->cmd) {
    case Cmd::Check:
        break;
    case Cmd::Detect:
        // An I2C adapter drives its own lines; there are no port pins to try.
        if (!o.bus.isParallelPort()) {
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
        const std::optional<EepImage> image =
            LoadImageFile(job->file, error, &job->warning, &job->extent);
        if (!image)
            return false;
        const ImageExtent& extent = job->extent;
        if (extent.recordsAfterEnd > 0)
            job->notes << QStringLiteral("warning: %1: %2 after the end record (from line %3) "
                                         "not taken")
                              .arg(job->file,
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
bool AcceptFaults(const portio::Selection& selection, QTextStream& err, QString* error) {
    if (!selection.simFaultsError.isEmpty()) {
        *error = selection.simFaultsError;
        return false;
    }
    if (!selection.simFaults.isEmpty())
        err << kTool << ": simulated set with faults: " << selection.simFaults.join(", ") << '\n';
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
bool SetupPort(const Options& o, QTextStream& err, QString* error) {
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
        if (!AcceptFaults(selection, err, error))
            return false;
        if (selection.storageBusy) {
            *error = CliHost::OneLine(selection.storageError); // it names the folder
            return false;
        }
        if (!selection.storageError.isEmpty()) {
            *error = QStringLiteral("--sim-dir %1: %2").arg(o.simDir, selection.storageError);
            return false;
        }
        err.flush();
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
    if (selection.simulated && !AcceptFaults(selection, err, error))
        return false;
    // Without its files the set would take writes that another program's set then undoes.
    if (selection.storageBusy) {
        *error = CliHost::OneLine(selection.storageError);
        return false;
    }
    if (!selection.storageError.isEmpty())
        err << kTool << ": the simulated set runs without its device files: "
            << CliHost::OneLine(selection.storageError) << '\n';
    err.flush();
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

// The image read from the device into the output file, through its temporary file.
int SaveImage(Job& job, const EepImage& image, QTextStream& err) {
    QBuffer content;
    content.open(QIODevice::WriteOnly);
    if (IsArchivePath(job.file))
        WriteImageArchiveFile(content, image);
    else
        content.write(reinterpret_cast<const char*>(image.data()), kEepSize);
    if (QString reason; !CommitWhole(*job.output, content.data(), &reason)) {
        err << kTool << ": cannot write " << job.file << ": " << reason << '\n';
        return kExitFailed;
    }
    return kExitOk;
}

int ReadTwice(Job& job, MainState& state, CliHost& host, QTextStream& err) {
    if (CheckBus(state, host, false) != 0)
        return kExitFailed;
    SetMessagePanel(state, host, QStringLiteral("Please Wait, Reading the EEPROM..."));
    const TwiceResult r = ReadEepTwice(state, host);
    if (!r.link.ok()) {
        ReportLinkError(state, host, r.link);
        return kExitFailed;
    }
    if (r.firstDifference >= 0) {
        err << kTool << ": the two reads differ at " << AddressText(r.firstDifference)
            << ": first 0x" << Hex(r.firstValue, 2) << ", second 0x"
            << Hex(state.buffer.read[r.firstDifference], 2) << "; " << job.file
            << " was not written\n";
        return kExitFailed;
    }
    return SaveImage(job, state.buffer.read, err);
}

int Restore(const Job& job, MainState& state, CliHost& host, QTextStream& out, QTextStream& err) {
    const BackupScope backup(state);
    if (CheckBus(state, host, false) != 0)
        return kExitFailed;
    SetMessagePanel(state, host, QStringLiteral("Please Wait, Restoring the EEPROM..."));
    const RestoreResult r =
        RestoreImage(state, host, job.image, job.extent.partial ? &job.extent.held : nullptr);
    host.finish();
    for (const int page : r.pagesWritten)
        out << "page " << page << " at " << AddressText(page * kEepPageSize) << " written\n";
    out.flush();
    if (r.backupFailed) // the box said why; nothing was written
        return kExitFailed;
    if (!r.link.ok()) {
        ReportLinkError(state, host, r.link);
        return kExitFailed;
    }
    if (r.firstDifference >= 0) {
        ReportVerifyFailed(state, host, FileWriteTexts().mismatch,
                           QStringLiteral("EEProm data verification failed;"));
        ReportDifference(err, kTool + QStringLiteral(": "), r.firstDifference,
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
// as the settings pages show it.
int Compare(const Job& job, MainState& state, CliHost& host, QTextStream& out, QTextStream& err) {
    if (!ReadDevice(state, host))
        return kExitFailed;
    host.finish();
    const std::vector<ByteDifference> found = CompareImages(
        state.buffer.read, job.image, job.extent.partial ? &job.extent.held : nullptr, job.flag);
    for (const ByteDifference& d : found) {
        out << AddressText(d.address) << ": EEPROM 0x" << Hex(d.device, 2) << ", file 0x"
            << Hex(d.file, 2);
        if (d.setting >= 0) {
            const int shift = ShiftOfIndex(d.setting);
            out << "; " << SettingLabel(d.setting) << ": EEPROM "
                << FormatNumber(state.shell.numMode, Decode(d.device, shift)) << ", file "
                << FormatNumber(state.shell.numMode, Decode(d.file, shift));
        }
        out << '\n';
    }
    const auto differences = found.size();
    if (differences == 0) {
        out << (job.flag ? "the settings of the EEPROM equal " : "the EEPROM equals ") << job.file
            << '\n';
        return kExitOk;
    }
    out.flush();
    err << kTool
        << (job.flag ? ": the settings of the EEPROM differ from " : ": the EEPROM differs from ")
        << job.file << " at " << differences << (differences == 1 ? " address\n" : " addresses\n");
    return kExitFailed;
}

int Detect(MainState& state, QTextStream& out, QTextStream& err) {
    const std::chrono::nanoseconds t0 = portio::Now();
    const WiringSearch search = DetectWiring(state.link);
    const double seconds = std::chrono::duration<double>(portio::Now() - t0).count();
    for (const QString& code : search.codes)
        out << code << '\n';
    out.flush();
    err << kTool << ": " << search.tried << " wiring codes tried in "
        << QString::number(seconds, 'f', 2) << " s\n";
    if (search.codes.isEmpty()) {
        err << kTool << ": no EEPROM answered under any wiring code\n";
        return kExitFailed;
    }
    return kExitOk;
}

// "the parallel port at 888 (LPT1), standard speed (100 kHz class)"
QString BusDescription(const LinkState& link) {
    const QString speed = link.speed == portio::BusSpeed::Fast
                              ? QStringLiteral("fast speed (400 kHz class)")
                              : QStringLiteral("standard speed (100 kHz class)");
    if (link.bus.isParallelPort())
        return QStringLiteral("the parallel port at %1, %2")
            .arg(portio::ParallelPortName(static_cast<uint16_t>(LeadingDecimal(link.portAddress))),
                 speed);
    if (link.bus.kind == BusSelection::Kind::Ch341a)
        return QStringLiteral("%1, %2").arg(ch341a::Programmer().title(), speed);
    // The kernel's adapter driver sets an i2c-dev bus's clock.
    return i2cdev::BusTitle(link.bus.path);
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

int Execute(Job& job, MainState& state, CliHost& host, QTextStream& out, QTextStream& err) {
    switch (job.cmd) {
    case Cmd::Check: {
        const uint8_t code = CheckBus(state, host, false);
        out << int{code} << '\n';
        out.flush();
        err << kTool << ": bus check on " << BusDescription(state.link) << '\n';
        return code == 0 ? kExitOk : kExitFailed;
    }
    case Cmd::Read:
        if (job.flag)
            return ReadTwice(job, state, host, err);
        if (!ReadWhole(state, host))
            return kExitFailed;
        return SaveImage(job, state.buffer.memory, err);
    case Cmd::Restore:
        return Restore(job, state, host, out, err);
    case Cmd::Compare:
        return Compare(job, state, host, out, err);
    case Cmd::Detect:
        return Detect(state, out, err);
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
        if (!ReadDevice(state, host))
            return kExitFailed;
        OnlyHeld(job, state.buffer.read);
        if (const int a = FirstDifference(state.buffer.read, job.image); a >= 0) {
            ReportDifference(out, QString(), a, state.buffer.read[a], job.file, job.image[a]);
            out.flush();
            err << kTool << ": the EEPROM differs from " << job.file << '\n';
            return kExitFailed;
        }
        out << "the EEPROM matches " << job.file << " (CRC32 " << BufferCrcText(job.image) << ")\n";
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
        PrintHex(out, job.address, state.buffer.read.data(), job.count);
        return kExitOk;
    }
    case Cmd::Poke: {
        const BackupScope backup(state);
        if (CheckBus(state, host, false) != 0 || !BackUpSet(state, host))
            return kExitFailed;
        LinkResult r = WriteByte(state, host, job.address, job.value);
        if (r.ok())
            r = ReadBlock(state, host, job.address, 1);
        if (!r.ok()) {
            ReportLinkError(state, host, r);
            return kExitFailed;
        }
        PrintHex(out, job.address, state.buffer.read.data(), 1);
        out.flush();
        NoteReadBack(state, job.address, job.value, state.buffer.read[0]);
        if (state.buffer.read[0] != job.value) {
            ReportVerifyFailed(state, host,
                               QStringLiteral("ERROR: EEProm and New Data Do Not Match!"),
                               QStringLiteral("Verification of the EEProm failed;"));
            return kExitFailed;
        }
        ShowStatus(state, host, QStringLiteral("EEP Verified OK; New Data Written to EEProm"), 5);
        return kExitOk;
    }
    case Cmd::Crc:
        out << BufferCrcText(job.image) << '\n';
        return kExitOk;
    case Cmd::Settings:
        return PrintSettingsArchive(job.file, out, err);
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
    const BackupScope backup(state);
    return CheckBus(state, host, false) == 0 && BackUpSet(state, host) &&
           WriteAndVerifyEep(state, host, image, texts, firstDifference, only);
}

// The backups in the backup folder, newest first.
int ListBackupFiles(const Options& o, QTextStream& out, QTextStream& err) {
    if (!o.args.isEmpty()) {
        err << kTool << ": backups takes no arguments (see --help)\n";
        return kExitUsage;
    }
    const QString folder = DefaultBackupFolder();
    const QList<BackupEntry> backups = ListBackups(folder);
    if (backups.isEmpty()) {
        err << kTool << ": no backups in " << folder << '\n';
        return kExitOk;
    }
    for (const BackupEntry& b : backups)
        out << b.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) << "  "
            << (b.target == TargetDevice::Secondary ? "secondary" : "primary  ") << "  CRC32 "
            << b.crc.rightJustified(8, QLatin1Char(' ')) << "  " << b.path << '\n';
    return kExitOk;
}

constexpr std::pair<int, const char*> kEepromAddresses[] = {{0x50, "primary"}, {0x51, "secondary"}};

// Every I2C adapter sysfs lists and every CH341A programmer on USB, with the EEPROM addresses
// that answer (a one-byte read over i2c-dev, an acknowledge poll over the CH341A: nothing is
// written).
int ListBuses(const Options& o, QTextStream& out, QTextStream& err) {
    if (!o.args.isEmpty()) {
        err << kTool << ": buses takes no arguments (see --help)\n";
        return kExitUsage;
    }
    const QStringList buses = i2cdev::ListBuses();
    for (const QString& bus : buses) {
        out << i2cdev::BusTitle(bus) << '\n';
        if (const QString problem = i2cdev::OpenProblem(bus); !problem.isEmpty()) {
            out << "  " << problem << '\n';
            continue;
        }
        for (const auto& [address, role] : kEepromAddresses)
            out << "  0x" << Hex(static_cast<uint32_t>(address), 2) << " (" << role
                << "): " << (i2cdev::Answers(bus, address) ? "answers" : "no answer") << '\n';
    }
    std::vector<ch341a::Found> programmers;
    QString usbProblem;
    ch341a::ListProgrammers(&programmers, &usbProblem);
    for (const ch341a::Found& p : programmers) {
        out << ch341a::Title(p.bus, p.device) << '\n';
        if (const QString mode = ch341a::ModeProblem(p.product); !mode.isEmpty()) {
            out << "  " << mode << '\n';
            continue;
        }
        ch341a::Master programmer;
        programmer.configure(p.bus, p.device, o.busSpeed);
        if (const QString problem = programmer.open(); !problem.isEmpty()) {
            out << "  " << problem << '\n';
            continue;
        }
        for (const auto& [address, role] : kEepromAddresses)
            out << "  0x" << Hex(static_cast<uint32_t>(address), 2) << " (" << role << "): "
                << (programmer.poll(static_cast<uint8_t>(address)).ok() ? "answers" : "no answer")
                << '\n';
    }
    if (!usbProblem.isEmpty())
        err << kTool << ": " << usbProblem << '\n';
    if (buses.isEmpty() && programmers.empty()) {
        err << kTool << ": no I2C adapters found; load the i2c-dev module (modprobe i2c-dev)\n";
        err << kTool << ": no CH341A programmer found (USB 1a86:5512)\n";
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
        "            [--no-backup] "
        "COMMAND ARGS\n"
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
        "On the simulated set, VEXATUN_SIM_FAULTS switches faults on (see the README), for\n"
        "example VEXATUN_SIM_FAULTS=no-secondary,wrong-bit=0x93B:0x10.\n"
        "--bus /dev/i2c-N (or VEXATUN_BUS=i2c-dev:/dev/i2c-N) reaches the EEPROM through a Linux\n"
        "I2C adapter (a USB-I2C bridge, a board's I2C pins) instead of the parallel port; a bus\n"
        "that cannot be opened is exit 2 with the reason. --bus ch341a (or VEXATUN_BUS=ch341a)\n"
        "uses the first CH341A USB programmer in I2C mode, ch341a:BUS.DEVICE the one at those\n"
        "USB bus and device numbers (as lsusb shows them, e.g. ch341a:3.7); one that cannot be\n"
        "opened is exit 2 with the reason.\n"
        "Before write, fill, poke and restore change the EEPROM, its whole contents are kept as "
        "an\n"
        "image archive in the backup folder (VEXATUN_BACKUP_DIR, else\n"
        "~/.local/share/VexaTun/backups), named by time, target and CRC32; a command whose backup\n"
        "cannot be read or saved writes nothing. --no-backup skips it.\n"
        "--bus-speed chooses the I2C clock: standard (100 kHz class, the default; every 24C64,\n"
        "long leads) or fast (400 kHz class, 24C64s for 2.5-5.5 V). Every clock phase is held\n"
        "to the 24C64's data sheet for the speed, however fast the port is.\n"
        "\n"
        "Exit status: 0 success (check: code 0); 1 the device did not pass (bus check, transfer,\n"
        "verification, a difference); 2 bad arguments or files, or no usable port: nothing was\n"
        "touched.\n"
        "  -h, --help            show this help\n"
        "      --version         show the version\n");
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

std::optional<Options> ParseArguments(const QStringList& args, QString* error) {
    Options o;
    int i = 0;
    for (; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == QLatin1String("--")) {
            ++i;
            break;
        }
        if (!arg.startsWith(QLatin1Char('-')) || arg == QLatin1String("-"))
            break;
        if (arg == QLatin1String("-h") || arg == QLatin1String("--help")) {
            o.help = true;
            return o;
        }
        if (arg == QLatin1String("--version")) {
            o.version = true;
            return o;
        }
        if (arg == QLatin1String("--force")) {
            o.force = true;
            continue;
        }
        if (arg == QLatin1String("--no-backup")) {
            o.noBackup = true;
            continue;
        }
        QString name = arg;
        QString value;
        bool hasValue = false;
        if (const qsizetype eq = arg.indexOf(QLatin1Char('=')); eq > 0) {
            name = arg.left(eq);
            value = arg.mid(eq + 1);
            hasValue = true;
        }
        static const QStringList withValue = {
            QStringLiteral("--port"),         QStringLiteral("--port-address"),
            QStringLiteral("--port-options"), QStringLiteral("--sim-dir"),
            QStringLiteral("--target"),       QStringLiteral("--trace"),
            QStringLiteral("--bus"),          QStringLiteral("--bus-speed")};
        if (!withValue.contains(name)) {
            *error = QStringLiteral("unknown option '%1' (see --help)").arg(arg);
            return std::nullopt;
        }
        if (!hasValue) {
            if (i + 1 >= args.size()) {
                *error = QStringLiteral("%1 needs a value (see --help)").arg(name);
                return std::nullopt;
            }
            value = args[++i];
        }
        if (name == QLatin1String("--port")) {
            static const QStringList ports = {QStringLiteral("auto"), QStringLiteral("ppdev"),
                                              QStringLiteral("direct"), QStringLiteral("sim")};
            if (!ports.contains(value)) {
                *error = QStringLiteral("--port must be auto, ppdev, direct or sim, not '%1'")
                             .arg(value);
                return std::nullopt;
            }
            o.port = value;
        } else if (name == QLatin1String("--port-address")) {
            const std::optional<uint32_t> n = ParseNumber(value);
            if (!n || !portio::IsPortBase(*n)) {
                *error =
                    QStringLiteral("--port-address must be 888, 632 or 956, not '%1'").arg(value);
                return std::nullopt;
            }
            o.portAddress = QString::number(*n);
        } else if (name == QLatin1String("--port-options")) {
            static const QRegularExpression code(QStringLiteral("^[0-9]{8}$"));
            if (!code.match(value).hasMatch()) {
                *error = QStringLiteral(
                             "--port-options must be eight digits (SDA out pin 0-7, polarity "
                             "0-1, SCL out pin 0-7, polarity 0-1, SDA in pin 0-4, polarity 0-1, "
                             "SCL in pin 0-4, polarity 0-1), not '%1'")
                             .arg(value);
                return std::nullopt;
            }
            // What the port setup dialog refuses, in its words.
            if (const QString refusal = PortCodeRefusal(value); !refusal.isEmpty()) {
                *error =
                    QStringLiteral("--port-options %1: %2").arg(value, CliHost::OneLine(refusal));
                return std::nullopt;
            }
            o.portOptions = value;
        } else if (name == QLatin1String("--bus")) {
            if (i2cdev::BusNumber(value) >= 0) {
                o.bus = BusSelection::i2cDev(value);
            } else if (!ParseCh341aSetting(value, &o.bus)) {
                *error = QStringLiteral("--bus must be /dev/i2c-N, ch341a or ch341a:BUS.DEVICE "
                                        "(decimal USB bus and device numbers), not '%1'")
                             .arg(value);
                return std::nullopt;
            }
        } else if (name == QLatin1String("--bus-speed")) {
            const std::optional<portio::BusSpeed> speed = portio::ParseBusSpeed(value);
            if (!speed || value != value.trimmed().toLower()) {
                *error =
                    QStringLiteral("--bus-speed must be standard or fast, not '%1'").arg(value);
                return std::nullopt;
            }
            o.busSpeed = *speed;
        } else if (name == QLatin1String("--sim-dir")) {
            if (value.isEmpty()) {
                *error = QStringLiteral("--sim-dir needs a folder");
                return std::nullopt;
            }
            o.simDir = value;
        } else if (name == QLatin1String("--target")) {
            if (value == QLatin1String("primary")) {
                o.target = TargetDevice::Primary;
            } else if (value == QLatin1String("secondary")) {
                o.target = TargetDevice::Secondary;
            } else {
                *error =
                    QStringLiteral("--target must be primary or secondary, not '%1'").arg(value);
                return std::nullopt;
            }
        } else if (name == QLatin1String("--trace")) {
            if (value.isEmpty()) {
                *error = QStringLiteral("--trace needs a file name");
                return std::nullopt;
            }
            o.traceFile = value;
        }
    }
    if (!o.simDir.isEmpty() && !o.port.isEmpty() && o.port != QLatin1String("sim")) {
        *error = QStringLiteral("--sim-dir selects the simulated set; it cannot go with --port %1")
                     .arg(o.port);
        return std::nullopt;
    }
    if (!o.bus.isParallelPort() && (!o.simDir.isEmpty() || !o.port.isEmpty())) {
        *error = QStringLiteral("--bus uses an I2C adapter or USB programmer; it cannot go with "
                                "--port or --sim-dir");
        return std::nullopt;
    }
    if (i >= args.size()) {
        *error = QStringLiteral("no command given (see --help)");
        return std::nullopt;
    }
    o.command = args[i];
    o.args = args.mid(i + 1);
    return o;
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

int Run(const Options& options, QTextStream& out, QTextStream& err, bool interactive) {
    if (options.help) {
        out << UsageText();
        return kExitOk;
    }
    if (options.version) {
        out << kTool << ' ' << VEXATUN_VERSION_FULL << '\n';
        return kExitOk;
    }
    if (options.command == QLatin1String("buses"))
        return ListBuses(options, out, err);
    if (options.command == QLatin1String("backups"))
        return ListBackupFiles(options, out, err);
    Job job;
    QString error;
    if (!Prepare(options, &job, &error)) {
        err << kTool << ": " << error << '\n';
        return kExitUsage;
    }
    if (!job.warning.isEmpty())
        err << kTool << ": warning: " << job.warning << "; loaded anyway\n";
    for (const QString& note : job.notes)
        err << kTool << ": " << note << '\n';
    if (job.cmd == Cmd::Crc || job.cmd == Cmd::Settings) {
        if (!options.traceFile.isEmpty()) {
            err << kTool << ": " << options.command
                << " does not use the bus, so there is no trace to write\n";
            return kExitUsage;
        }
        if (job.cmd == Cmd::Settings)
            return PrintSettingsArchive(job.file, out, err);
        out << BufferCrcText(job.image) << '\n';
        return kExitOk;
    }
    if (!options.traceFile.isEmpty() && !TraceFileWritable(options.traceFile)) {
        err << kTool << ": cannot write the trace to " << options.traceFile << '\n';
        return kExitUsage;
    }
    // The programmer is opened for the command and closed at its end, whatever the outcome.
    struct CloseProgrammer {
        ~CloseProgrammer() { ch341a::Programmer().close(); }
    } closeProgrammer;
    if (options.bus.kind == BusSelection::Kind::Ch341a) {
        if (const QString problem = ch341a::OpenProblem(options.bus, options.busSpeed);
            !problem.isEmpty()) {
            err << kTool << ": " << problem << '\n';
            return kExitUsage;
        }
    } else if (!options.bus.isParallelPort()) {
        if (const QString problem = i2cdev::OpenProblem(options.bus.path); !problem.isEmpty()) {
            err << kTool << ": " << problem << '\n';
            return kExitUsage;
        }
    } else if (!SetupPort(options, err, &error)) {
        err << kTool << ": " << error << '\n';
        return kExitUsage;
    }
    // The simulated set's trace and files belong to the parallel port only.
    portio::sim::SimSet* sim = options.bus.isParallelPort() ? portio::sim::CurrentSim() : nullptr;
    if (!options.traceFile.isEmpty()) {
        if (!sim) {
            err << kTool << ": --trace needs the simulated set (--port sim or --sim-dir)\n";
            return kExitUsage;
        }
        sim->clearTrace();
        sim->setTraceEnabled(true);
    }

    MainState state;
    state.link.portAddress = options.portAddress;
    state.link.portOptionCode = options.portOptions;
    state.link.target = options.target;
    state.shell.commandLine = true;
    state.link.bus = options.bus;
    state.link.speed = options.busSpeed;
    state.status.eepPanel =
        options.target == TargetDevice::Primary ? QStringLiteral("Pri") : QStringLiteral("Sec");
    CliHost host(state, err, interactive);
    // Held for the whole command, let go at its end; bounded while another program holds it.
    const std::unique_ptr<portio::Claim> claim = ClaimPortQuietly(state.link);
    if (!claim->granted()) {
        err << kTool << ": " << CliHost::OneLine(claim->message()) << '\n';
        return kExitUsage;
    }
    DecodePortOptions(state.link);
    LinesFor(state.link).release();

    state.backup.enabled = !options.noBackup;
    const bool writes = job.cmd == Cmd::Write || job.cmd == Cmd::Fill || job.cmd == Cmd::Poke ||
                        job.cmd == Cmd::Restore;
    if (writes && options.noBackup)
        err << kTool << ": --no-backup: the EEPROM's contents are not kept before this write\n";
    int rc = Execute(job, state, host, out, err);
    host.finish();
    // A write stopped by SIGINT or SIGTERM ends as the signal would have ended it.
    if (const int signal = InterruptSignal(); signal != 0) {
        rc = 128 + signal;
        ClearInterrupt();
    }

    // A 24C64 of the 100 kHz class takes a fast clock for no device at all.
    if (state.shell.lastBusCheck == 100 && state.link.speed == portio::BusSpeed::Fast &&
        (state.link.bus.isParallelPort() || state.link.bus.kind == BusSelection::Kind::Ch341a))
        err << kTool
            << ": nothing answered at the fast bus speed; a 24C64 of the 100 kHz class "
               "(1.8 V parts, long leads) needs --bus-speed standard\n";

    if (sim && !options.traceFile.isEmpty()) {
        sim->setTraceEnabled(false);
        if (QString reason; !SaveWhole(options.traceFile, sim->vcd(), &reason)) {
            err << kTool << ": cannot write the trace to " << options.traceFile << ": " << reason
                << '\n';
            if (rc == kExitOk)
                rc = kExitFailed;
        }
        if (sim->traceTruncated())
            err << kTool << ": the trace was cut short; it holds the first " << sim->trace().size()
                << " changes\n";
        sim->clearTrace();
    }
    if (sim && !sim->storageDir().isEmpty()) {
        QString why;
        if (!sim->flush(&why)) {
            err << kTool << ": cannot save the simulated set in " << sim->storageDir() << ": "
                << CliHost::OneLine(why) << '\n';
            if (rc == kExitOk)
                rc = kExitFailed;
        }
    }
    out.flush();
    err.flush();
    return rc;
}

} // namespace cli
