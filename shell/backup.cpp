/*
 * Keeps the chip's contents as image-archive backups in a folder and lists them. Each backup is
 * named by time, target, chip and CRC, and the names are parsed back. BackUpSet runs before a
 * write: it reads the chip, or takes contents it was given, checks the chip's size and calls
 * SaveBackup. SaveBackup reuses the newest backup of the same target and chip when its bytes are
 * equal, and otherwise writes a new file, adding a numeric suffix when the name is taken. The
 * outcome is recorded in state.setRecord.backup and state.backup.
 */
#include "shell/backup.h"

#include "archive/archivefile.h"
#include "archive/userfile.h"
#include "link/chipname.h"
#include "shell/chipsize.h"
#include "shell/linkcommands.h"
#include "shell/status.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <algorithm>

namespace {

// Milliseconds too: two writes within a second keep their backups in order.
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd_HHmmss.zzz");

// Any target other than Secondary is named primary.
QString TargetWord(TargetDevice target) {
    return target == TargetDevice::Secondary ? QStringLiteral("secondary")
                                             : QStringLiteral("primary");
}

// Gives nullopt when the file cannot be opened, does not decode fully, or has a foreign header, so
// such a file never counts as equal to the image.
std::optional<EepImage> LoadBackup(const QString& path, int size) {
    QFile file(path);
    QString reason;
    if (!OpenRegularFile(file, &reason))
        return std::nullopt;
    const ImageLoadResult r = ParseImageArchive(file, size);
    if (r.status != ImageLoadResult::Loaded || r.foreignHeader)
        return std::nullopt;
    return r.image;
}

QByteArray ArchiveBytes(const EepImage& image) {
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    WriteImageArchive(out, image);
    return out.data();
}

} // namespace

// The program's own environment variable wins whatever its form. XDG_DATA_HOME is used only when
// it is an absolute path; otherwise the folder lies under the home folder's .local/share.
QString DefaultBackupFolder() {
    if (const QString dir = qEnvironmentVariable("VEXATUN_BACKUP_DIR"); !dir.isEmpty())
        return dir;
    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (!data.isEmpty() && QDir::isAbsolutePath(data))
        return data + QStringLiteral("/VexaTun/backups");
    return QDir::homePath() + QStringLiteral("/.local/share/VexaTun/backups");
}

QString BackupFileName(const QDateTime& time, TargetDevice target, const QString& crc,
                       const ChipInfo& chip) {
    // The 24C64's backups keep the form they always had.
    const QString chipPart = &chip == &kDefaultChip ? QString() : ChipName(chip) + QLatin1Char('_');
    return QStringLiteral("%1_%2_%3%4.mot")
        .arg(time.toString(kTimeFormat), TargetWord(target), chipPart, crc);
}

std::optional<BackupEntry> ParseBackupFileName(const QString& name) {
    // A CRC such as 24C02 looks like a chip's name: the chip part is one only when a CRC
    // follows it.
    static const QRegularExpression form(
        QStringLiteral("^(\\d{4}-\\d{2}-\\d{2}_\\d{6}\\.\\d{3})_(primary|secondary)"
                       "(_(24C\\d{2,4}))?_([0-9A-F]{1,8})(-(\\d+))?\\.mot$"));
    const QRegularExpressionMatch m = form.match(name);
    if (!m.hasMatch())
        return std::nullopt;
    BackupEntry e;
    e.time = QDateTime::fromString(m.captured(1), kTimeFormat);
    // A name that matches the pattern but holds an impossible time, such as month 13, is rejected.
    if (!e.time.isValid())
        return std::nullopt;
    e.target = m.captured(2) == QLatin1String("secondary") ? TargetDevice::Secondary
                                                           : TargetDevice::Primary;
    // A chip part that names no known chip rejects the whole name rather than falling back to
    // another chip.
    if (!m.captured(4).isEmpty()) {
        e.chip = FindChip(m.captured(4).toStdString());
        if (!e.chip)
            return std::nullopt;
    }
    e.crc = m.captured(5);
    // Without a "-N" suffix, capture 7 is empty and toInt gives 0, so the first file of a
    // millisecond sorts after its "-2" sibling.
    e.sequence = m.captured(7).toInt();
    return e;
}

QList<BackupEntry> ListBackups(const QString& folder) {
    QList<BackupEntry> out;
    const QDir dir(folder);
    // Files whose names do not parse are skipped, and the rest are listed in name order before the
    // time sort.
    const QStringList names = dir.entryList(QDir::Files, QDir::Name);
    for (const QString& name : names) {
        if (std::optional<BackupEntry> e = ParseBackupFileName(name)) {
            e->path = dir.filePath(name);
            out << *e;
        }
    }
    // Newest first; of one millisecond, the later suffix first.
    std::stable_sort(out.begin(), out.end(), [](const BackupEntry& a, const BackupEntry& b) {
        return a.time != b.time ? a.time > b.time : a.sequence > b.sequence;
    });
    return out;
}

BackupOutcome SaveBackup(const QString& folder, const EepImage& image, TargetDevice target,
                         const QDateTime& time) {
    BackupOutcome outcome;
    if (!QDir().mkpath(folder)) {
        outcome.error = QStringLiteral("the folder cannot be created");
        return outcome;
    }
    // The folder is restricted to its owner on each save, even when it already existed.
    QFile::setPermissions(folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const int size = static_cast<int>(image.size());
    // The chip is found from the image's size; a size that matches no chip is filed under the
    // default chip.
    const ChipInfo* found = ChipOfSize(size);
    const ChipInfo& chip = found ? *found : kDefaultChip;
    // The list is newest first, so the first entry with this target and chip is the newest. The
    // loop stops after that one, equal or not.
    for (const BackupEntry& e : ListBackups(folder)) {
        if (e.target != target || e.chip != &chip)
            continue;
        // Only the newest of the target counts: contents that came back after a change are
        // kept again, so the newest backup is always the set as it was last.
        if (const std::optional<EepImage> newest = LoadBackup(e.path, size);
            newest && *newest == image) {
            outcome.ok = true;
            outcome.reused = true;
            outcome.path = e.path;
            return outcome;
        }
        break;
    }
    const QString crc = BufferCrcText(image);
    QString name = BackupFileName(time, target, crc, chip);
    // A taken name gets a suffix that counts up from 2: "..._1A2B.mot" becomes "..._1A2B-2.mot",
    // then "-3.mot".
    for (int n = 2; QFile::exists(QDir(folder).filePath(name)); ++n)
        name = BackupFileName(time, target, crc, chip)
                   .replace(QStringLiteral(".mot"), QStringLiteral("-%1.mot").arg(n));
    const QString path = QDir(folder).filePath(name);
    QString reason;
    if (!SaveWhole(path, ArchiveBytes(image), &reason)) {
        outcome.error = reason;
        return outcome;
    }
    outcome.ok = true;
    outcome.path = path;
    return outcome;
}

// Returns true when the write may go ahead.
bool BackUpSet(MainState& state, Host& host, const EepImage* contents) {
    // Cleared first, so a refused or failed call leaves no current backup path behind.
    state.backup.current.clear();
    if (!state.backup.enabled)
        state.setRecord.backup = SetRecord::Backup::Skipped;
    // Without a backup the contents are still read for the chip's size, unless that check
    // was waived too.
    if (!state.backup.enabled && state.shell.allowSmallChip)
        return true;
    EepImage image;
    if (contents) {
        image = *contents;
    } else {
        // The read buffer is the commands' scratch space; it is left as it was.
        const EepImage kept = state.buffer.read;
        SetMessagePanel(state, host,
                        state.backup.enabled
                            ? QStringLiteral("Please Wait, Backing Up the EEPROM...")
                            : QStringLiteral("Please Wait, Reading the EEPROM..."));
        const LinkResult read = ReadWholeChip(state, host);
        image = state.buffer.read;
        state.buffer.read = kept;
        ClearMessagePanel(state, host);
        if (!read.ok()) {
            // Without a backup this read was the chip-size check's: no backup failed.
            if (state.backup.enabled)
                state.setRecord.backup = SetRecord::Backup::ReadFailed;
            ReportLinkError(state, host, read);
            return false;
        }
    }
    // The size check runs whether or not backups are on.
    if (!ChipSizeAllowsWrite(state, host, image))
        return false;
    if (!state.backup.enabled)
        return true;
    const QString folder =
        state.backup.folder.isEmpty() ? DefaultBackupFolder() : state.backup.folder;
    const BackupOutcome saved =
        SaveBackup(folder, image, state.link.target, QDateTime::currentDateTime());
    if (!saved.ok) {
        state.setRecord.backup = SetRecord::Backup::SaveFailed;
        host.prompts().message(QStringLiteral("E R R O R"),
                               QStringLiteral("The EEPROM could not be backed up in %1: %2.")
                                       .arg(folder, saved.error) +
                                   kCrLf + QStringLiteral("Nothing was written to the EEPROM."),
                               MsgButtons::Ok, MsgIcon::Exclamation);
        return false;
    }
    // Only a backup that was saved or reused sets current, last and the previous image, and tells
    // the host which file holds it.
    state.setRecord.backup = SetRecord::Backup::Taken;
    state.backup.current = saved.path;
    state.backup.hasPrevious = true;
    state.backup.previous = image;
    state.backup.last = saved.path;
    state.backup.lastReused = saved.reused;
    host.backupKept(saved.path, saved.reused);
    return true;
}
