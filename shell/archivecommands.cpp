/*
 * Runs the archive menu's commands: saving and loading the memory buffer and the settings as
 * archive files, restoring an image archive onto the selected EEPROM, and comparing an archive
 * with it. Image files are opened through PickImageArchive and ParseImageArchiveFile. Load and
 * Compare then pass the parsed result through TakeImageArchiveFile, so both refuse the same files
 * with the same boxes, while Restore applies its own stricter checks and refuses foreign files
 * outright. The image commands change the buffer or the chip only after the whole file has been
 * accepted, but Load Settings keeps the records it read before a stop. Each accepted dialog stores
 * its folder in state.shell.initDir, where the next dialog opens.
 */
#include "shell/archivecommands.h"
#include "shell/backup.h"
#include "shell/eepcommands.h"
#include "shell/linkcommands.h"
#include "shell/pagerestore.h"
#include "shell/portclaim.h"
#include "shell/setreport.h"

#include "archive/archivefile.h"
#include "archive/srecord.h"
#include "archive/userfile.h"
#include "shell/editorcommands.h"
#include "shell/imagecompare.h"
#include "shell/settingscommands.h"
#include "shell/status.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

namespace {

// Builds the request that every archive dialog shares: the same filter and default extension,
// starting in the folder last used; name fills the file name field, and the open dialogs pass an
// empty one.
FileDialogRequest ArchiveDialog(const MainState& state, const QString& title, const QString& name) {
    FileDialogRequest request;
    request.title = title;
    request.fileName = name;
    request.filter = kArchiveFilter;
    request.defaultExt = kArchiveExt;
    request.initDir = state.shell.initDir;
    return request;
}

// The image archive the user picks to open, its folder kept for the next dialog; empty when
// the dialog was cancelled (the status says so).
QString PickImageArchive(MainState& state, Host& host, const QString& title,
                         const QString& cancelled) {
    const QString path = host.prompts().openFile(ArchiveDialog(state, title, {}));
    if (path.isEmpty()) {
        ShowStatus(state, host, cancelled, 5);
        return {};
    }
    // The folder is stored only once a path was chosen, so a cancelled dialog leaves the previous
    // start folder in place.
    state.shell.initDir = FolderOfPath(path);
    return path;
}

void Box(Host& host, const ArchiveBox& box) {
    host.prompts().message(box.title, box.text, MsgButtons::Ok, box.icon);
}

// Upper-cases only the first character, so a reason such as "no such file" reads "No such file";
// an empty text is returned as it is, because at(0) needs a character.
QString Capitalised(const QString& text) {
    return text.isEmpty() ? text : text.at(0).toUpper() + text.mid(1);
}

// The box for a file that could not be read or written: the file, why, and what did not happen.
void FileProblem(Host& host, const QString& title, const QString& path, const QString& reason,
                 const QString& outcome) {
    // The box holds three lines joined by kCrLf: the path with native separators, the capitalised
    // reason ending in a semicolon, then the outcome, such as "The EEProm image was not saved.".
    Box(host, {title, QDir::toNativeSeparators(path) + kCrLf + Capitalised(reason) +
                          QLatin1Char(';') + kCrLf + outcome});
}

// The archive as it will be on the disk.
template <typename Writer> QByteArray Encoded(Writer write) {
    // The writer fills an in-memory buffer, so SaveWhole receives the finished archive in one
    // piece and the writer never works on the target file itself.
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    write(out);
    return out.data();
}

// The shared title of the failure boxes for Save EEP Image and Save Settings.
const QString kSaveTitle = QStringLiteral("E R R O R - File Save");

} // namespace

void SaveEepImage(MainState& state, Host& host) {
    BufferState& buffer = state.buffer;
    // Refused unless the buffer was read from the chip or has been changed since.
    if (!buffer.eepReadFlag && !buffer.bufferChangedFlag) {
        Box(host, {QStringLiteral("E R R O R"), QStringLiteral("Must First Read the EEPROM! ")});
        return;
    }
    // The default file name comes from the current time in the system locale's form.
    const QString name = DefaultImageFileName(QDateTime::currentDateTime(), QLocale::system());
    const QString path = host.prompts().saveFile(
        ArchiveDialog(state, QStringLiteral("Save EEPROM Image As..."), name));
    if (path.isEmpty()) {
        ShowStatus(state, host, QStringLiteral("EEProm Image Save Cancelled"), 5);
        return;
    }
    state.shell.initDir = FolderOfPath(path);
    const EepImage& image = buffer.memory;
    QString reason;
    if (!SaveWhole(path, Encoded([&](QIODevice& out) { WriteImageArchive(out, image); }),
                   &reason)) {
        FileProblem(host, kSaveTitle, path, reason,
                    QStringLiteral("The EEProm image was not saved."));
        ShowStatus(state, host, QStringLiteral("EEProm Image Save Cancelled"), 5);
        return;
    }
    // Clearing both flags marks the buffer as archived, so LoadEepImage stops asking before it
    // drops it; after a failed save both flags stay as they were.
    buffer.bufferChangedFlag = false;
    buffer.eepReadFlag = false;
    ShowStatus(state, host, QStringLiteral("EEProm Image Saved to Disk"), 5);
}

void LoadEepImage(MainState& state, Host& host) {
    BufferState& buffer = state.buffer;
    // Asked while either flag is set, so changes not yet archived are never dropped unasked.
    if (buffer.eepReadFlag || buffer.bufferChangedFlag) {
        const MsgAnswer answer = host.prompts().message(
            QStringLiteral("D I S K   L O A D"), QStringLiteral("Discard Present EEProm Image?"),
            MsgButtons::YesNo, MsgIcon::Question);
        if (answer != MsgAnswer::Yes) {
            ShowStatus(state, host, QStringLiteral("EEProm Image Load Canceled"), 5);
            return;
        }
    }
    // A cancelled dialog has already been reported by PickImageArchive, so an empty path only ends
    // the command.
    const QString path = PickImageArchive(state, host, QStringLiteral("Load EEProm Image"),
                                          QStringLiteral("EEProm Image Load Cancelled"));
    if (!path.isEmpty())
        LoadEepImageFile(state, host, path);
}

namespace {

// The archive at path opened and decoded; nullopt (the box said why, the status `cancelled`)
// when the file cannot be opened.
std::optional<ImageLoadResult> ParseImageArchiveFile(MainState& state, Host& host,
                                                     const QString& path, const QString& notDone,
                                                     const QString& cancelled) {
    // Only a file that cannot be opened is reported here. A decoding problem comes back in the
    // result's status for the caller to judge, and ChipSize gives the parser the current chip's
    // size.
    QFile file(path);
    QString reason;
    if (!OpenRegularFile(file, &reason)) {
        FileProblem(host, QStringLiteral("E R R O R - File Load"), path, reason, notDone);
        ShowStatus(state, host, cancelled, 5);
        return std::nullopt;
    }
    return ParseImageArchive(file, ChipSize(state));
}

// The records after the end record that a load or compare left out, said after it.
void RecordsAfterEndInfo(Host& host, const ImageLoadResult& result, const QString& notTaken) {
    if (result.recordsAfterEnd == 0)
        return;
    host.prompts().message(
        QStringLiteral("I N F O"),
        QStringLiteral("The file holds %1 after its end record (from line %2).")
                .arg(result.recordsAfterEnd == 1
                         ? QStringLiteral("a record")
                         : QStringLiteral("%1 records").arg(result.recordsAfterEnd))
                .arg(result.lineAfterEnd) +
            kCrLf + notTaken,
        MsgButtons::Ok, MsgIcon::Information);
}

// The archive at path as Load EEP Image takes it: refused (NotSRecord, NotImage and damaged
// files) with Load's boxes, a foreign header only after Load's question, each worded for the
// use; nullopt when it is not taken (the status then says `failed` or `cancelled`).
std::optional<ImageLoadResult> TakeImageArchiveFile(MainState& state, Host& host,
                                                    const QString& path, ImageUse use,
                                                    const QString& notDone, const QString& failed,
                                                    const QString& cancelled) {
    std::optional<ImageLoadResult> parsed =
        ParseImageArchiveFile(state, host, path, notDone, cancelled);
    if (!parsed)
        return std::nullopt;
    const ImageLoadResult& result = *parsed;
    // The refusal is worked out once and used twice: at once for the three fatal statuses, and for
    // any other refusal only after the foreign-header question.
    const std::optional<ArchiveBox> refusal = ImageRefusalBox(result, use);
    // These three statuses are refused before the question and the box is taken from refusal
    // without a check, so ImageRefusalBox must return a box for each of them.
    if (result.status == ImageLoadResult::NotSRecord ||
        result.status == ImageLoadResult::NotImage || result.status == ImageLoadResult::WrongSize) {
        Box(host, *refusal);
        ShowStatus(state, host, failed, 5);
        return std::nullopt;
    }
    // Asked before any record counts, as the file is read in that order.
    if (result.foreignHeader) {
        const ArchiveBox q = ForeignImageQuestion(use, ChipSize(state));
        if (host.prompts().message(q.title, q.text, MsgButtons::YesNo, q.icon) != MsgAnswer::Yes) {
            ShowStatus(state, host, cancelled, 5);
            return std::nullopt;
        }
    }
    // A refusal here is shown only after the user has accepted a foreign header, or when there was
    // no foreign header.
    if (refusal) {
        Box(host, *refusal);
        ShowStatus(state, host, failed, 5);
        return std::nullopt;
    }
    // A status that is neither refused nor Loaded is shown with the parser's own fault text and
    // ends with the cancelled status rather than the failed one.
    if (result.status != ImageLoadResult::Loaded) {
        FileProblem(host, QStringLiteral("E R R O R - File Load"), path, result.fault, notDone);
        ShowStatus(state, host, cancelled, 5);
        return std::nullopt;
    }
    return parsed;
}

} // namespace

void LoadEepImageFile(MainState& state, Host& host, const QString& path) {
    BufferState& buffer = state.buffer;
    const QString cancelled = QStringLiteral("EEProm Image Load Cancelled");
    const QString failed = QStringLiteral("EEProm Image Load Failed");

    // The file is decoded into an image of its own; the memory buffer, its flags and every
    // display change only when the whole file was read with good checksums.
    const std::optional<ImageLoadResult> taken =
        TakeImageArchiveFile(state, host, path, ImageUse::Load,
                             QStringLiteral("An EEProm image was not loaded."), failed, cancelled);
    if (!taken)
        return;
    const ImageLoadResult& result = *taken;
    // From here on the file has been accepted, and the buffer is replaced in one assignment.
    buffer.memory = result.image;
    // The comparison marks are dropped, because the buffer no longer holds what was compared.
    ForgetComparison(state, host);
    // The buffer now counts as changed and not as read from the chip, so SaveEepImage will save it
    // and LoadEepImage will ask before replacing it.
    buffer.eepReadFlag = false;
    buffer.bufferChangedFlag = true;
    ShowStatus(state, host, QStringLiteral("Record Checksums OK; EEP Image Loaded into Buffer"), 5);
    // The CRC panel is worked out from the new buffer before the panels are repainted.
    state.status.crcPanel = BufferCrcText(buffer.memory);
    host.refresh(View::Panels);
    FillGrid(state, host);
    DecodeSettingsFromBuffer(state, host);
    // The box about records after the end comes last, once every display shows the loaded image.
    RecordsAfterEndInfo(host, result, QStringLiteral("They were not loaded."));
}

void RestoreFromImageArchive(MainState& state, Host& host) {
    const QString path =
        PickImageArchive(state, host, QStringLiteral("Restore EEProm From Image Archive"),
                         QStringLiteral("EEProm Restore Cancelled"));
    if (!path.isEmpty())
        RestoreImageArchiveFile(state, host, path);
}

void RestoreBackupFile(MainState& state, Host& host, const QString& path) {
    // The chip and target are checked from the file name alone. A name that does not parse as a
    // backup skips both checks and is restored like any image archive.
    const std::optional<BackupEntry> backup = ParseBackupFileName(QFileInfo(path).fileName());
    // Another chip's bytes would go to other addresses: named before the file is read.
    if (backup && backup->chip != state.link.chip) {
        // The chip's name is stored as characters with a length, so it is turned into a QString
        // from Latin-1 with that size.
        const auto name = [](const ChipInfo* chip) {
            return QString::fromLatin1(chip->name.data(), qsizetype(chip->name.size()));
        };
        Box(host, {QStringLiteral("E R R O R"),
                   QStringLiteral("This backup holds a %1; the chosen chip is a %2.")
                           .arg(name(backup->chip), name(state.link.chip)) +
                       kCrLf +
                       QStringLiteral("Choose the %1 under Options, Chip, to restore it.")
                           .arg(name(backup->chip)) +
                       kCrLf + QStringLiteral("The EEProm was not restored.")});
        ShowStatus(state, host, QStringLiteral("EEProm Restore Cancelled"), 5);
        return;
    }
    // The target is checked only after the chip matched, so a backup that differs in both shows
    // only the chip box.
    if (backup && backup->target != state.link.target) {
        const QString own = TargetDeviceName(backup->target);
        Box(host, {QStringLiteral("E R R O R"),
                   QStringLiteral("This backup holds the %1; the %2 is selected.")
                           .arg(own, TargetDeviceName(state.link.target)) +
                       kCrLf +
                       QStringLiteral("Select the %1 under I2C Operations, Select EEPROM, to "
                                      "restore it.")
                           .arg(own) +
                       kCrLf + QStringLiteral("The EEProm was not restored.")});
        ShowStatus(state, host, QStringLiteral("EEProm Restore Cancelled"), 5);
        return;
    }
    RestoreImageArchiveFile(state, host, path);
}

void RestoreImageArchiveFile(MainState& state, Host& host, const QString& path) {
    const QString cancelled = QStringLiteral("EEProm Restore Cancelled");
    const QString notRestored = QStringLiteral("The EEProm was not restored.");
    const std::optional<ImageLoadResult> parsed =
        ParseImageArchiveFile(state, host, path, notRestored, cancelled);
    if (!parsed)
        return;
    const ImageLoadResult& result = *parsed;
    // Unlike Load, any refusal box is shown at once and ends with the cancelled status; there is
    // no question that could let the file through.
    if (const std::optional<ArchiveBox> box = ImageRefusalBox(result, ImageUse::Restore)) {
        Box(host, *box);
        ShowStatus(state, host, cancelled, 5);
        return;
    }
    if (result.status != ImageLoadResult::Loaded) {
        FileProblem(host, QStringLiteral("E R R O R - File Load"), path, result.fault, notRestored);
        ShowStatus(state, host, cancelled, 5);
        return;
    }
    // Another program's file holds only some addresses: the whole set from it would be FF
    // where it says nothing. The window restores only what it saved itself.
    if (result.foreignHeader) {
        Box(host, {QStringLiteral("E R R O R"),
                   QDir::toNativeSeparators(path) + kCrLf +
                       QStringLiteral("The file is not a Vexa-Tun EEProm image archive;") + kCrLf +
                       notRestored});
        ShowStatus(state, host, cancelled, 5);
        return;
    }
    const QString target = TargetDeviceName(state.link.target);
    // Nothing touches the link before the user confirms, and the question gives the chip's page
    // size.
    if (host.prompts().message(
            QStringLiteral("V E R I F Y"),
            QStringLiteral("Restore the image archive to the %1?").arg(target) + kCrLf + kCrLf +
                QStringLiteral("Only the %1-byte pages that differ are written; the whole "
                               "EEProm is then read back and compared.")
                    .arg(ChipPageSize(state)),
            MsgButtons::YesNo, MsgIcon::Question) != MsgAnswer::Yes) {
        ShowStatus(state, host, cancelled, 5);
        return;
    }
    // The claim stays in scope until the command returns. A failed claim or a non-zero bus check
    // ends the command without any further box here.
    const auto claim = ClaimPortForCommand(state, host);
    if (!claim || CheckBus(state, host, false) != 0)
        return;
    WriteCommand command(state);
    // The wait message is cleared before any result is reported, on every path out of
    // RestoreImage.
    SetMessagePanel(state, host, QStringLiteral("Please Wait, Restoring the EEPROM..."));
    const RestoreResult r = RestoreImage(command, host, result.image);
    ClearMessagePanel(state, host);
    // A failed backup ends the command with nothing more said here.
    if (r.backupFailed)
        return;
    if (!r.link.ok()) {
        ReportLinkError(state, host, r.link);
        return;
    }
    // A negative firstDifference means the read-back matched the archive everywhere; any index
    // from zero up means it did not.
    if (r.firstDifference >= 0) {
        ReportVerifyFailed(state, host,
                           QStringLiteral("ERROR: EEP and Archive Values Do Not Match!"),
                           QStringLiteral("EEProm data verification failed;"));
        return;
    }
    // For example, on a chip of 8192 bytes with 32-byte pages, writing 3 differing pages gives "3
    // of 256 pages written; ...". When no page differed, the shorter text says nothing was
    // written.
    QString summary =
        r.alreadyEqual()
            ? QStringLiteral("The %1 already holds this image; nothing was written.").arg(target)
            : QStringLiteral("%1 of %2 pages written; the whole %3 was read back and matches "
                             "the archive.")
                  .arg(r.pagesWritten.size())
                  .arg(ChipSize(state) / ChipPageSize(state))
                  .arg(target);
    // The backup path is added only when something was written and a backup path is on record.
    if (!r.alreadyEqual() && !state.backup.last.isEmpty())
        summary += kCrLf + QStringLiteral("Its previous contents are in the backup %1.")
                               .arg(QDir::toNativeSeparators(state.backup.last));
    host.prompts().message(QStringLiteral("I N F O"), summary, MsgButtons::Ok,
                           MsgIcon::Information);
    ShowStatus(state, host,
               r.alreadyEqual() ? QStringLiteral("EEProm Already Equal to the Archive")
                                : QStringLiteral("EEP Verified OK; EEProm Restored from Archive"),
               5);
}

void CompareWithImageArchive(MainState& state, Host& host) {
    const QString path =
        PickImageArchive(state, host, QStringLiteral("Compare EEProm With Image Archive"),
                         QStringLiteral("EEProm Compare Cancelled"));
    if (!path.isEmpty())
        CompareImageArchiveFile(state, host, path);
}

void CompareImageArchiveFile(MainState& state, Host& host, const QString& path) {
    // The file is taken whole before the set is touched; a file Load EEP Image would refuse
    // is refused with its words, and the set is not read.
    const std::optional<ImageLoadResult> taken = TakeImageArchiveFile(
        state, host, path, ImageUse::Compare, QStringLiteral("The EEProm was not compared."),
        QStringLiteral("EEProm Compare Failed"), QStringLiteral("EEProm Compare Cancelled"));
    if (!taken)
        return;
    const ImageLoadResult& result = *taken;
    // The port is claimed only after the file has been accepted, so a refused file never touches
    // the link.
    const auto claim = ClaimPortForCommand(state, host);
    if (!claim || CheckBus(state, host, false) != 0)
        return;
    // The set's contents go into the memory buffer as Read Entire EEP puts them there, so the
    // Data Editor's marks stand on what was read; a failed read changes nothing.
    if (!ReadEepIntoWindow(state, host))
        return;
    const QString name = QFileInfo(path).fileName();
    // Another program's file says nothing about the addresses it does not hold.
    MarkComparison(state, host, name, result.image, result.foreignHeader ? &result.held : nullptr);
    // The count comes from the marks MarkComparison has just set. It selects one of three
    // wordings: none, exactly one, or the number followed by "Bytes Differ".
    const auto differing = state.compare.marked.count();
    ShowStatus(state, host,
               differing == 0
                   ? QStringLiteral("Compare: EEP Equal to %1; No Byte Differs").arg(name)
               : differing == 1 ? QStringLiteral("Compare: 1 Byte Differs from %1").arg(name)
                                : QStringLiteral("Compare: %1 Bytes Differ from %2")
                                      .arg(QString::number(differing), name),
               5);
    // The box about records after the end follows the status, just as in Load.
    RecordsAfterEndInfo(host, result, QStringLiteral("They were not compared."));
}

void SaveSettings(MainState& state, Host& host) {
    // Refused for a chip whose settings are not supported, before any dialog opens.
    if (RefuseSettingsForChip(state, host))
        return;
    const QString cancelled = QStringLiteral("Settings Save Cancelled");
    const QString path = host.prompts().saveFile(ArchiveDialog(
        state, QStringLiteral("Save Settings As..."), QStringLiteral("Vexa-Tun-Settings")));
    if (path.isEmpty()) {
        ShowStatus(state, host, cancelled, 5);
        return;
    }
    state.shell.initDir = FolderOfPath(path);
    QString reason;
    if (!SaveWhole(path, Encoded([&](QIODevice& out) {
                       // The values are written in the current number mode, and Load Settings
                       // parses in the mode current at that time.
                       WriteSettingsArchive(out, state.settings, state.shell.numMode);
                   }),
                   &reason)) {
        FileProblem(host, kSaveTitle, path, reason,
                    QStringLiteral("The settings values were not saved."));
        ShowStatus(state, host, cancelled, 5);
        return;
    }
    // Saved values are painted normal again; Pending marks still wait for Write Settings to EEP.
    for (SettingValue& v : state.settings.values)
        v.colour = BoxColour::Normal;
    // Only the settings view is repainted; the buffer and the chip are not touched.
    host.refresh(View::Settings);
    ShowStatus(state, host, QStringLiteral("Settings Saved to Archive Disk File"), 5);
}

void LoadSettings(MainState& state, Host& host) {
    if (RefuseSettingsForChip(state, host))
        return;
    const QString canceled = QStringLiteral("Load Settings Canceled");
    const QString failed = QStringLiteral("Load Settings Failed");
    const QString path = host.prompts().openFile(
        ArchiveDialog(state, QStringLiteral("Load Settings"), QStringLiteral("Vexa-Tun-Settings")));
    if (path.isEmpty()) {
        ShowStatus(state, host, canceled, 5);
        return;
    }
    // A chosen path ending in this exact name, compared case-sensitively, is not loaded. It makes
    // the fill menu item visible, repaints the menus and returns without storing the folder or
    // changing the status.
    if (path.endsWith(QLatin1String("Brimstok.mot"), Qt::CaseSensitive)) {
        state.shell.fillItemVisible = true;
        host.refresh(View::Menus);
        return;
    }
    state.shell.initDir = FolderOfPath(path);

    SettingsLoadResult result;
    {
        QFile file(path);
        QString reason;
        if (!OpenRegularFile(file, &reason)) {
            FileProblem(host, QStringLiteral("A B O R T - File Load"), path, reason,
                        QStringLiteral("The settings values were not loaded."));
            ShowStatus(state, host, canceled, 5);
            return;
        }
        // The file is closed at the end of this block, before any value is applied.
        result = ParseSettingsArchive(file, state.shell.numMode);
    }

    // Records are taken one at a time: those read before a stop keep their values.
    for (const LoadedSetting& loaded : result.values) {
        // loaded.index is used directly as the position in the list, so the parser must only
        // return indices that lie within it.
        SettingValue& v = state.settings.values[static_cast<size_t>(loaded.index)];
        v.text = loaded.text;
        // Each loaded value is marked Pending until it is written to the chip.
        v.mark = ChangeMark::Pending;
    }
    // The view is repainted whenever some record was applied, even if a refusal box follows.
    if (!result.values.empty())
        host.refresh(View::Settings);

    // A refusal comes after the records read before the stop have already been applied; those
    // values are kept.
    if (const std::optional<ArchiveBox> refusal = SettingsRefusalBox(result.status)) {
        Box(host, *refusal);
        ShowStatus(state, host, failed, 5);
        return;
    }
    // A status that is neither Loaded nor refused ends with the canceled status and no box.
    ShowStatus(state, host,
               result.status == SettingsLoadResult::Loaded
                   ? QStringLiteral("Settings Loaded from Archive Disk File")
                   : canceled,
               5);
}
