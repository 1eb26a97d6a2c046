/*
 * Carries out the command-line tool's commands on the EEPROM. Run answers --help and --version
 * itself, then RunCommand prepares a Job from the options, sets up the chip, link and bus session,
 * claims the bus and hands the job to Execute, which dispatches on the command. Listing buses or
 * backups returns before any bus is opened, and crc and settings need no bus at all. Each command
 * reports through Output: text lines, notes, warnings and JSON fields set along the way, with the
 * final status passed to output.finish. After Execute come the signal status, a fast-speed hint,
 * and the simulated set's trace and storage; a failure there replaces only a successful status.
 */
#include "cli/clicommands.h"

#include "archive/userfile.h"
#include "base/numbers.h"
#include "cli/archivecli.h"
#include "cli/clihost.h"
#include "cli/clioutput.h"
#include "cli/clisetup.h"
#include "cli/commandtable.h"
#include "link/bussession.h"
#include "link/linedriver.h"
#include "link/portwiring.h"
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
#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>

namespace cli {

namespace {

// Upper-case hex padded with zeros to width: Hex(0x1388, 4) gives "1388" and Hex(0xA, 2) gives
// "0A"; a wider value is printed whole, not cut.
QString Hex(uint32_t value, int width) {
    return QStringLiteral("%1").arg(value, width, 16, QLatin1Char('0')).toUpper();
}

// "5000 (0x1388)"
QString AddressText(int address) {
    // The address is printed in decimal and then as four hex digits: 5000 gives "5000 (0x1388)".
    return QStringLiteral("%1 (0x%2)").arg(address).arg(Hex(static_cast<uint32_t>(address), 4));
}
// The bus check, then a whole read into the read buffer, as Read Entire EEP does it.
bool ReadDevice(MainState& state, Host& host) {
    // CheckBus returns 0 on success, and the && means no read is attempted after a failed check.
    return CheckBus(state, host, false) == 0 && ReadWholeEep(state, host);
}

// Writes "PREFIX first difference at ADDR: EEPROM 0xDD, NAME 0xEE". Restore and write use kTool +
// ": " on the error stream; verify uses an empty prefix on the answer stream, with the file name
// as NAME.
void ReportDifference(QTextStream& stream, const QString& prefix, int address, uint8_t device,
                      const QString& expectedName, uint8_t expected) {
    stream << prefix << "first difference at " << AddressText(address) << ": EEPROM 0x"
           << Hex(device, 2) << ", " << expectedName << " 0x" << Hex(expected, 2) << '\n';
}

// Lines of up to 16 bytes: "1FF0: 00 11 22 ...".
void PrintHex(QTextStream& out, int address, const uint8_t* bytes, int count) {
    // Each row is labelled with its own start address, so 20 bytes at 0x1FF0 print as a row
    // "1FF0:" of 16 bytes and a row "2000:" of 4.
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
    // For an adapter, the open bus's title replaces the kind's name; if that is empty, the
    // busTitle saved when RunCommand opened the bus is used.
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
    // A kind with an empty key gets only the description; the other fields are added only where
    // the kind has them.
    if (*kind.key == 0)
        return bus;
    bus.insert(QStringLiteral("kind"), QLatin1String(kind.key));
    if (kind.hasLines) {
        // The port address string is reduced to its leading decimal number for JSON; the wiring
        // code is stored as given.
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
    // The whole file is built in memory first, so CommitWhole receives it in one piece. A name
    // ending in .mot gets an S-record archive, any other name the raw bytes.
    QBuffer content;
    content.open(QIODevice::WriteOnly);
    const bool archive = IsArchivePath(job.file);
    if (archive)
        WriteImageArchiveFile(content, image);
    else
        content.write(reinterpret_cast<const char*>(image.data()), qint64(image.size()));
    // On a failed commit, no format, size or crc32 fields are set, and the status comes from
    // output.fail.
    if (QString reason; !CommitWhole(*job.output, content.data(), &reason))
        return output.fail(kExitFailed,
                           QStringLiteral("cannot write %1: %2").arg(job.file, reason));
    output.set(QStringLiteral("format"), archive ? QStringLiteral("mot") : QStringLiteral("raw"));
    output.set(QStringLiteral("size"), qint64(image.size()));
    output.set(QStringLiteral("crc32"), BufferCrcText(image));
    return kExitOk;
}

// Reads the chip twice and saves only when both reads agree.
int ReadTwice(Job& job, MainState& state, CliHost& host, Output& output) {
    if (CheckBus(state, host, false) != 0)
        return kExitFailed;
    SetMessagePanel(state, host, QStringLiteral("Please Wait, Reading the EEPROM..."));
    const TwiceResult r = ReadEepTwice(state, host);
    if (!r.link.ok()) {
        ReportLinkError(state, host, r.link);
        return kExitFailed;
    }
    // The read buffer holds the second read, so the value there is the second value at the first
    // differing address. The JSON carries both values, and the message says the file was not
    // written.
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
    // Warns about a small chip before the file is saved.
    WarnOfSmallChip(state, host, state.buffer.read);
    return SaveImage(job, state.buffer.read, output);
}

// The WriteCommand is created before the bus check, as in CheckWriteVerify and the poke command.
int Restore(const Job& job, MainState& state, CliHost& host, Output& output) {
    WriteCommand command(state);
    if (CheckBus(state, host, false) != 0)
        return kExitFailed;
    SetMessagePanel(state, host, QStringLiteral("Please Wait, Restoring the EEPROM..."));
    // A file that holds only some addresses passes its mask, so only those addresses are restored.
    const RestoreResult r =
        RestoreImage(command, host, job.image, job.extent.partial ? &job.extent.held : nullptr);
    host.finish();
    QTextStream& out = output.success();
    // A page is written when the read-back holds it; one the chip acknowledged and did not
    // keep, or one no read-back has seen, is only sent (and said so even with -q).
    for (const int page : r.pagesWritten) {
        // A page's start address is its number times the page size: page 3 with 32-byte pages is
        // "96 (0x0060)".
        const QString at = AddressText(page * ChipPageSize(state));
        if (std::ranges::find(r.pagesConfirmed, page) != r.pagesConfirmed.end())
            out << "page " << page << " at " << at << " written\n";
        else
            output.answer() << "page " << page << " at " << at
                            << (r.readBack ? " sent, not kept\n" : " sent, unverified\n");
    }
    // Page lines are printed and flushed before any failure is checked, so a failed restore still
    // shows which pages went out, ahead of the error text.
    out.flush();
    output.answer().flush();
    // A failed backup stops the restore before any write; the page list is then empty.
    if (r.backupFailed) // the box said why; nothing was written
        return kExitFailed;
    if (!r.link.ok()) {
        ReportLinkError(state, host, r.link);
        return kExitFailed;
    }
    if (r.firstDifference >= 0) {
        // The verification mismatch is reported through the host first, then the exact address and
        // both bytes go to the error stream.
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
    // Pages written out of the chip's total pages: an 8192-byte chip with 32-byte pages reports "N
    // of 256 pages written".
    out << r.pagesWritten.size() << " of " << ChipSize(state) / ChipPageSize(state)
        << " pages written; the EEPROM matches " << job.file << " (CRC32 "
        << BufferCrcText(job.image) << ")\n";
    return kExitOk;
}

// One line per differing address; a settings address adds the setting's value on both sides
// as the settings pages show it. The settings are kept in the primary EEPROM only: the
// secondary's bytes are compared as bytes.
int Compare(const Job& job, MainState& state, CliHost& host, Output& output) {
    // settingsOnly is set first, so the JSON document has it even when the usage error below ends
    // the command.
    output.set(QStringLiteral("settingsOnly"), job.flag);
    const bool settingsHere = state.link.target == TargetDevice::Primary;
    // --settings-only with the secondary target is refused before the device is read.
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
        // On the secondary device, no difference is decoded as a setting, because the settings
        // layout belongs to the primary only.
        if (!settingsHere)
            d.setting = -1;
        QJsonObject difference{{QStringLiteral("address"), d.address},
                               {QStringLiteral("eeprom"), d.device},
                               {QStringLiteral("file"), d.file}};
        out << AddressText(d.address) << ": EEPROM 0x" << Hex(d.device, 2) << ", file 0x"
            << Hex(d.file, 2);
        if (d.setting >= 0) {
            // Both bytes are decoded with the setting's shift and printed in the shell's number
            // mode, as the settings pages show them.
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
    // The difference count comes from the JSON array, which gets exactly one entry per printed
    // line.
    const auto differences = static_cast<int>(found.size());
    output.set(QStringLiteral("equal"), differences == 0);
    output.set(QStringLiteral("differences"), found);
    if (differences == 0) {
        output.success() << (job.flag ? "the settings of the EEPROM equal " : "the EEPROM equals ")
                         << job.file << '\n';
        return kExitOk;
    }
    // Difference lines are flushed before the summary goes to the error stream, so they appear
    // first.
    out.flush();
    output.err() << kTool
                 << (job.flag ? ": the settings of the EEPROM differ from "
                              : ": the EEPROM differs from ")
                 << job.file << " at " << differences
                 << (differences == 1 ? " address\n" : " addresses\n");
    return kExitFailed;
}

int Detect(MainState& state, Output& output) {
    // The search is timed with portio::Now; the JSON rounds the time to hundredths, so 1.236 s
    // becomes 1.24.
    const std::chrono::nanoseconds t0 = portio::Now();
    const WiringSearch search = DetectWiring(state.link);
    const double seconds = std::chrono::duration<double>(portio::Now() - t0).count();
    // Each wiring code that found an EEPROM goes on its own answer line.
    for (const QString& code : search.codes)
        output.answer() << code << '\n';
    output.answer().flush();
    output.set(QStringLiteral("codes"), QJsonArray::fromStringList(search.codes));
    output.set(QStringLiteral("tried"), search.tried);
    output.set(QStringLiteral("seconds"), std::round(seconds * 100) / 100);
    output.note(QStringLiteral("%1 wiring codes tried in %2 s")
                    .arg(search.tried)
                    .arg(QString::number(seconds, 'f', 2)));
    // An empty result is a failure. RunCommand then counts it as nothing answering when it decides
    // on the fast-speed hint.
    if (search.codes.isEmpty())
        return output.fail(kExitFailed, QStringLiteral("no EEPROM answered under any wiring code"));
    return kExitOk;
}

// A file that holds only some addresses is compared at those alone: the others are taken as
// the device holds them.
void OnlyHeld(Job& job, const EepImage& device) {
    // A complete file is left as it is.
    if (!job.extent.partial)
        return;
    // The file was read for the chosen chip: its image and the device's are of that size.
    const size_t size = std::min(job.image.size(), device.size());
    // Copying the device's bytes into the image at addresses the file lacks makes FirstDifference
    // report only addresses the file holds. The min keeps the loop inside both images.
    for (size_t a = 0; a < size; ++a)
        if (!job.extent.held.test(a))
            job.image[a] = device[a];
}

int Execute(Job& job, MainState& state, CliHost& host, Output& output) {
    QTextStream& err = output.err();
    // Each case returns its own status. The error stream is fetched once for the write, fill,
    // verify and settings cases.
    switch (job.cmd) {
    case Cmd::Check: {
        const uint8_t code = CheckBus(state, host, false);
        // The bus check's code is printed as a number, and only code 0 counts as success.
        output.answer() << int{code} << '\n';
        output.answer().flush();
        output.set(QStringLiteral("code"), code);
        output.note(QStringLiteral("bus check on ") + BusDescription(state));
        return code == 0 ? kExitOk : kExitFailed;
    }
    case Cmd::Read:
        output.set(QStringLiteral("file"), job.file);
        output.set(QStringLiteral("twice"), job.flag);
        // With the flag, the read goes through ReadTwice. Otherwise one whole read into the memory
        // buffer is saved.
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
        // diff stays -1 unless the verification finds a difference. A write compares against the
        // image; a fill compares against the fill value.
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
        // equal is set from a first scan. The second scan finds the same address, which fills the
        // JSON object and the printed difference.
        output.set(QStringLiteral("equal"), FirstDifference(state.buffer.read, job.image) < 0);
        if (const int a = FirstDifference(state.buffer.read, job.image); a >= 0) {
            output.set(QStringLiteral("firstDifference"),
                       QJsonObject{{QStringLiteral("address"), a},
                                   {QStringLiteral("eeprom"), state.buffer.read[a]},
                                   {QStringLiteral("file"), job.image[a]}});
            // The difference goes to the answer stream and the summary to the error stream, with
            // the answer stream flushed in between.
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
        // ReadBlock puts the bytes at the start of the read buffer, while PrintHex labels them
        // from job.address.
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
        // A failed open ends the command without a separate report here.
        std::optional<WriteSession> session = WriteSession::Open(command, host);
        if (!session)
            return kExitFailed;
        // Only after the byte is sent are the session's sends marked complete and one byte read
        // back into read[0].
        LinkResult r = session->writeByte(job.address, job.value);
        if (r.ok()) {
            session->allSent();
            r = ReadBlock(state, host, job.address, 1);
        }
        if (!r.ok()) {
            ReportLinkError(state, host, r);
            return kExitFailed;
        }
        // stored is decided by the read-back, not by the write's acknowledge.
        const bool stored = state.buffer.read[0] == job.value;
        // The byte read back says what went wrong, so -q keeps it when it is not the one poked.
        QTextStream& out = stored ? output.success() : output.answer();
        PrintHex(out, job.address, state.buffer.read.data(), 1);
        out.flush();
        // The read-back is noted and handed to the session before the result is reported.
        NoteReadBack(state, job.address, job.value, state.buffer.read[0]);
        session->verified(stored, job.address);
        if (!stored) {
            ReportVerifyFailed(state, host,
                               QStringLiteral("ERROR: EEProm and New Data Do Not Match!"),
                               QStringLiteral("Verification of the EEProm failed;"));
            return kExitFailed;
        }
        // The status text is shown through the host, with 5 passed to ShowStatus.
        ShowStatus(state, host, QStringLiteral("EEP Verified OK; New Data Written to EEProm"), 5);
        return kExitOk;
    }
    case Cmd::Crc:
        // Prints the CRC32 of the loaded image.
        output.answer() << BufferCrcText(job.image) << '\n';
        return kExitOk;
    case Cmd::Settings:
        return PrintSettingsArchive(job.file, output.answer(), err);
    // RunCommand returns for these before the bus is set up, so reaching here falls through to
    // kExitFailed.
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
    // -1 is stored before anything else, so a caller sees no difference when the check or the
    // session open fails.
    if (firstDifference)
        *firstDifference = -1;
    WriteCommand command(state);
    if (CheckBus(state, host, false) != 0)
        return false;
    std::optional<WriteSession> session = WriteSession::Open(command, host);
    // A session that could not be opened gives false without calling WriteAndVerifyEep.
    return session && WriteAndVerifyEep(*session, host, image, texts, firstDifference, only);
}

// The backups in the backup folder, newest first.
int ListBackupFiles(Output& output) {
    // The listing always succeeds. An empty folder gets a note rather than an error.
    const QString folder = DefaultBackupFolder();
    const QList<BackupEntry> backups = ListBackups(folder);
    output.set(QStringLiteral("folder"), folder);
    QJsonArray list;
    for (const BackupEntry& b : backups) {
        const QString target = TargetName(b.target);
        const QString chip =
            QString::fromLatin1(b.chip->name.data(), qsizetype(b.chip->name.size()));
        // Fixed-width columns: the target padded to 9, the CRC right-aligned in 8, the chip name
        // padded to 7, then the path.
        output.answer() << b.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) << "  "
                        << target.leftJustified(9) << "  CRC32 "
                        << b.crc.rightJustified(8, QLatin1Char(' ')) << "  "
                        << chip.leftJustified(7) << "  " << b.path << '\n';
        // JSON takes the time in ISO form with milliseconds, while the text line uses seconds.
        list.append(QJsonObject{{QStringLiteral("time"), b.time.toString(Qt::ISODateWithMs)},
                                {QStringLiteral("target"), target},
                                {QStringLiteral("chip"), chip},
                                {QStringLiteral("crc32"), b.crc},
                                {QStringLiteral("path"), b.path}});
    }
    output.set(QStringLiteral("backups"), list);
    if (backups.isEmpty())
        output.note(QStringLiteral("no backups in ") + folder);
    return kExitOk;
}

// The two EEPROM addresses each listed bus is probed at, with the role printed beside each.
constexpr std::pair<int, const char*> kEepromAddresses[] = {{0x50, "primary"}, {0x51, "secondary"}};

// What listing a bus found at one address.
struct AddressState {
    // Whether the address answered the probe; it stays false when a driver owns the address.
    bool answers = false;
    QString owner; // the kernel driver that owns the address (then nothing is sent there)
};

// One bus of the list: its title, then why it cannot be used, that it is a PC's SMBus (not
// probed), or what each EEPROM address holds.
QJsonObject ListedBusObject(Output& output, const QString& kind, const QString& name,
                            const QString& title, const QString& problem, const QString& pcSmbus,
                            const std::function<AddressState(int)>& probe) {
    // Text and JSON are built side by side. A problem ends the entry first, then a PC's SMBus, and
    // only otherwise are the addresses probed.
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
        // A driver's ownership is reported ahead of the answer, since the probe skips an owned
        // address.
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
    // searchProblems keeps the last nonempty reason a kind's search failed. noneFound gathers each
    // searched kind's none-found text, used only if no kind found any bus.
    QJsonArray list;
    QStringList noneFound;
    QString searchProblems;
    bool anyFound = false;
    for (const BusKind* kind : BusKinds()) {
        // Kinds without a list function are not searched.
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
            // A listed bus whose setting cannot be parsed is left out of the output entirely.
            if (!ParseBusSelection(listed.setting, &link.bus, &error))
                continue;
            // One session per listed bus. It is opened and claimed here and let go when the loop
            // iteration ends, so only one bus is held at a time.
            BusSession session(link);
            QString problem = listed.problem;
            if (problem.isEmpty())
                problem = session.open();
            if (problem.isEmpty())
                session.claim(&problem);
            // The PC SMBus evidence is asked for only when the bus opened and was claimed without
            // a problem.
            const QString pcSmbus = problem.isEmpty() ? session.bus().pcSmbusEvidence() : QString();
            list.append(ListedBusObject(output, QLatin1String(kind->key), listed.name, listed.title,
                                        problem, pcSmbus, [&](int address) {
                                            AddressState s;
                                            s.owner = session.bus().owner(address);
                                            // An owned address is not probed: answers stays false.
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
    // Finding no bus is a failure. Each kind's none-found text becomes a warning, and all of them
    // together become the recorded error.
    if (!anyFound) {
        output.recordError(noneFound.join(QStringLiteral("; ")));
        for (const QString& none : noneFound)
            output.warning(none);
        return kExitFailed;
    }
    return kExitOk;
}

} // namespace

bool ReadWhole(MainState& state, Host& host) {
    // Reads into the memory buffer, which the read command saves, rather than the read buffer used
    // for verification.
    return CheckBus(state, host, false) == 0 && ReadEepIntoMemory(state, host);
}

bool WriteWhole(MainState& state, Host& host, const EepImage& image, int* firstDifference,
                const AddressMask* only) {
    return CheckWriteVerify(state, host, image, FileWriteTexts(), firstDifference, only);
}

bool FillWhole(MainState& state, Host& host, uint8_t value, int* firstDifference) {
    // The fill image has the chip's size with every byte set to value: an 8192-byte chip filled
    // with 0xFF gets 8192 bytes of 0xFF.
    const EepImage image(ChipSize(state), value);
    return CheckWriteVerify(state, host, image, FillWriteTexts(), firstDifference);
}

namespace {

// The command line after --help and --version; every message goes through output.
int RunCommand(const Options& options, Output& output, bool interactive,
               std::function<int()> columns) {
    // A Job that fails to prepare is a usage error, reported before any bus is touched.
    Job job;
    QString error;
    if (!Prepare(options, &job, &error))
        return output.fail(kExitUsage, error);
    // Buses and backups return before the job's warnings and notes are printed.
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
    // crc and settings work on the file alone, so they refuse --trace and never open a bus.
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
    // The trace file's writability is checked before the bus is opened, so an unwritable path
    // stops the command early.
    if (!options.traceFile.isEmpty() && !TraceFileWritable(options.traceFile))
        return output.fail(kExitUsage,
                           QStringLiteral("cannot write the trace to ") + options.traceFile);
    MainState state;
    SetChip(state, *options.chip);
    SetLinkState(options, state.link);
    // The command's bus: an adapter is opened now, and everything is let go when the command
    // ends, whatever the outcome.
    BusSession session(state.link);
    const BusKind& kind = session.kind();
    if (!OpenBus(options, session, output, &error))
        return output.fail(kExitUsage, error);
    // The simulated set's trace and files belong to the parallel port only.
    portio::sim::SimSet* sim = kind.hasLines ? portio::sim::CurrentSim() : nullptr;
    if (!options.traceFile.isEmpty()) {
        if (!sim)
            return output.fail(kExitUsage,
                               QStringLiteral("--trace needs the simulated set (--port sim or "
                                              "--sim-dir)"));
        // The old trace is cleared before recording starts, so the saved trace covers this command
        // alone.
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
    // Texts the host would show in a box are recorded through Output as errors.
    host.setBoxSink([&output](const QString& box) { output.recordError(box); });
    // Held for the whole command, let go at its end; bounded while another program holds it.
    state.link.allowPcSmbus = options.allowPcSmbus;
    if (QString why; !session.claim(&why))
        return output.fail(kExitUsage, CliHost::OneLine(why));
    // The bus stays in use by the state until RunCommand returns.
    const UseBus use(state, session);
    // check sends the control byte alone; every other command sends addresses or data, which
    // a PC's memory modules take as writes.
    if (job.cmd != Cmd::Check && !options.allowPcSmbus)
        if (const QString danger = session.bus().pcSmbusDanger(); !danger.isEmpty())
            return output.fail(
                kExitUsage,
                danger + QStringLiteral(" Nothing was sent. Choose the adapter that reaches the TV "
                                        "set, or give --allow-pc-smbus if this bus carries it."));
    // A bus speed given for an adapter whose driver sets its clock is noted, not refused.
    if (options.busSpeedGiven && !kind.ownClock)
        output.note(QStringLiteral("--bus-speed does not apply to %1: the kernel driver of "
                                   "that adapter sets its clock")
                        .arg(state.link.bus.path));
    // The port options are decoded first, and then, for a bus with lines, those lines are
    // released.
    DecodePortOptions(state.link);
    if (LineDriver* lines = session.lines())
        lines->release();
    output.set(QStringLiteral("target"), TargetName(options.target));

    state.backup.enabled = !options.noBackup;
    state.shell.allowSmallChip = options.allowSmallChip;
    // Only these four commands write; the --no-backup note is given just for them.
    const bool writes = job.cmd == Cmd::Write || job.cmd == Cmd::Fill || job.cmd == Cmd::Poke ||
                        job.cmd == Cmd::Restore;
    if (writes && options.noBackup)
        output.note(QStringLiteral("--no-backup: the EEPROM's contents are not kept before this "
                                   "write"));
    // Execute runs first; then host.finish runs and the bus object is added to the JSON, whatever
    // the status.
    int rc = Execute(job, state, host, output);
    host.finish();
    output.set(QStringLiteral("bus"), BusObject(state));
    // A write stopped by SIGINT or SIGTERM ends as the signal would have ended it.
    if (const int signal = InterruptSignal(); signal != 0) {
        // The shell convention for death by signal: SIGINT, 2, gives 130. The interrupt is cleared
        // so it is not seen again.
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

    // Tracing stops before the trace is saved. A save failure replaces the status only if the
    // command itself succeeded.
    if (sim && !options.traceFile.isEmpty()) {
        sim->setTraceEnabled(false);
        if (QString reason; !SaveWhole(options.traceFile, sim->vcd(), &reason)) {
            const int failed = output.fail(kExitFailed, QStringLiteral("cannot write the trace to "
                                                                       "%1: %2")
                                                            .arg(options.traceFile, reason));
            if (rc == kExitOk)
                rc = failed;
        }
        // A truncated trace is still saved, and the warning gives how many changes it holds.
        if (sim->traceTruncated())
            output.warning(QStringLiteral("the trace was cut short; it holds the first %1 changes")
                               .arg(sim->trace().size()));
        sim->clearTrace();
    }
    // A simulated set with a storage folder saves its files. A failure here likewise replaces only
    // a successful status.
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
    // Help and version are written straight to out, before Output exists, so they never produce
    // JSON.
    if (options.help) {
        out << UsageText();
        return kExitOk;
    }
    if (options.version) {
        out << kTool << ' ' << VEXATUN_VERSION_FULL << '\n';
        return kExitOk;
    }
    Output output(out, err, options.quiet, options.json);
    // The command's status and name go through output.finish, which gives the value Run returns.
    return output.finish(options.command,
                         RunCommand(options, output, interactive, std::move(columns)));
}

} // namespace cli
