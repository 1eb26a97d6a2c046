/*
 * Carries out the four archive commands: saving and loading the EEPROM image, and saving and
 * loading the settings. Each command asks the host for a path through a file dialog and remembers
 * that folder in state.shell.initDir for the next dialog. Saves go through SaveWhole, which
 * replaces the target only after a complete write. Loads open the file read-only, take a parse
 * result from the archive reader, and turn its status into a message box and a status line. Only a
 * fully loaded image replaces the memory buffer and refreshes the CRC panel, the grid and the
 * decoded settings.
 */
#include "archive/archivecommands.h"

#include "archive/archivefile.h"
#include "archive/srecord.h"
#include "editor/editorcommands.h"
#include "settings/settingscommands.h"
#include "shell/status.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QSaveFile>

namespace {

// Every archive dialog shares the S-record filter, the default extension and the last folder used;
// only the title and the suggested file name differ.
FileDialogSpec ArchiveDialog(const MainState& state, const QString& title, const QString& name) {
    FileDialogSpec spec;
    spec.title = title;
    spec.fileName = name;
    spec.filter = kArchiveFilter;
    spec.defaultExt = kArchiveExt;
    spec.initDir = state.shell.initDir;
    return spec;
}

// An OK-only message box, for outcomes where no answer changes what happens next.
void Box(Host& host, const QString& title, const QString& text, MsgIcon icon) {
    host.prompts().message(title, text, MsgButtons::Ok, icon);
}

// Writes the whole file next to the target and puts it in place only when complete, so a
// failed save never leaves a damaged archive where a good one was.
template <typename Writer> bool SaveWhole(const QString& path, Writer write) {
    // cancelWriting discards the partial output when the writer fails; only commit replaces the
    // target, and a failed commit is reported the same way as a failed write.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (!write(file)) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace

void SaveEepImage(MainState& state, Host& host) {
    BufferState& buffer = state.buffer;
    // Both flags are cleared after a successful save, so a second save with no read or edit in
    // between is refused here.
    if (!buffer.eepReadFlag && !buffer.bufferChangedFlag) {
        Box(host, QStringLiteral("E R R O R"), QStringLiteral("Must First Read the EEPROM! "),
            MsgIcon::Exclamation);
        return;
    }
    // The date and the time with its seconds, with separators removed, so saves made in different
    // seconds get different suggested names.
    const QString name = DefaultImageFileName(QDateTime::currentDateTime(), QLocale::system());
    const QString path = host.prompts().saveFile(
        ArchiveDialog(state, QStringLiteral("Save EEPROM Image As..."), name));
    if (path.isEmpty()) {
        ShowStatus(state, host, QStringLiteral("EEProm Image Save Cancelled"), 5);
        return;
    }
    // The folder is remembered as soon as a path is chosen, even if the write below then fails.
    state.shell.initDir = FolderOfPath(path);
    const EepImage& image = buffer.memory;
    // A failed write shows the same status text as a cancelled dialog; the flags stay set, so the
    // buffer still counts as unsaved.
    if (!SaveWhole(path, [&](QIODevice& out) { return WriteImageArchive(out, image); })) {
        ShowStatus(state, host, QStringLiteral("EEProm Image Save Cancelled"), 5);
        return;
    }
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
    const QString cancelled = QStringLiteral("EEProm Image Load Cancelled");
    const QString failed = QStringLiteral("EEProm Image Load Failed");
    // No name is suggested when opening.
    const QString path =
        host.prompts().openFile(ArchiveDialog(state, QStringLiteral("Load EEProm Image"), {}));
    if (path.isEmpty()) {
        ShowStatus(state, host, cancelled, 5);
        return;
    }
    state.shell.initDir = FolderOfPath(path);

    // The file is decoded into an image of its own; the memory buffer, its flags and every
    // display change only when the whole file was read with good checksums.
    ImageLoadResult result;
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            ShowStatus(state, host, cancelled, 5);
            return;
        }
        // Parsed for the default chip size, so an archive whose header names another size comes
        // back as WrongSize; the file is closed at the end of this block, before any box is shown.
        result = ParseImageArchive(file);
    }

    const QString mismatch = QStringLiteral("E R R O R - File Mismatch");
    const QString notLoaded = QStringLiteral("An EEProm image was not loaded.");
    // Files that are not image archives at all are refused before the foreign-header question,
    // because foreignHeader carries no meaning for these two statuses.
    switch (result.status) {
    case ImageLoadResult::NotSRecord:
        Box(host, mismatch,
            QStringLiteral("The archive is not an S-Record file;") + kCrLf + notLoaded,
            MsgIcon::Exclamation);
        ShowStatus(state, host, failed, 5);
        return;
    case ImageLoadResult::NotImage:
        Box(host, mismatch,
            QStringLiteral("The archive is not a valid EEP image file;") + kCrLf + notLoaded,
            MsgIcon::Exclamation);
        ShowStatus(state, host, failed, 5);
        return;
    default:
        break;
    }

    // Asked before the remaining status is checked, so a foreign file with a bad checksum or too
    // many addresses is refused only after the user has agreed to take it.
    if (result.foreignHeader) {
        const MsgAnswer answer = host.prompts().message(
            QStringLiteral("C A U T I O N - File Type"),
            QStringLiteral("The file is not a Vexa-Tun EEProm data file;") + kCrLf + kCrLf +
                QStringLiteral("Do you want to load it anyway? (Is it 24C64 data?)"),
            MsgButtons::YesNo, MsgIcon::Question);
        if (answer != MsgAnswer::Yes) {
            ShowStatus(state, host, cancelled, 5);
            return;
        }
    }

    switch (result.status) {
    case ImageLoadResult::Loaded:
        // The loaded image counts as a change not yet archived: eepReadFlag false and
        // bufferChangedFlag true. SaveEepImage therefore accepts it, and the next LoadEepImage
        // asks before discarding it.
        buffer.memory = result.image;
        buffer.eepReadFlag = false;
        buffer.bufferChangedFlag = true;
        ShowStatus(state, host, QStringLiteral("Record Checksums OK; EEP Image Loaded into Buffer"),
                   5);
        // The CRC panel is recomputed from the new buffer before the panels are repainted, and the
        // grid and settings are rebuilt from the same buffer.
        state.status.crcPanel = BufferCrcText(buffer.memory);
        host.refresh(View::Panels);
        FillGrid(state, host);
        DecodeSettingsFromBuffer(state, host);
        return;
    case ImageLoadResult::ChecksumError:
        Box(host, QStringLiteral("E R R O R - Checksum"),
            QStringLiteral("Data in the S-Record file may be corrupt;") + kCrLf + kCrLf +
                QStringLiteral("EEProm image load has been aborted."),
            MsgIcon::Exclamation);
        ShowStatus(state, host, failed, 5);
        return;
    case ImageLoadResult::TooManyAddresses:
        // Refused like any other foreign file; the program carries on with its data intact.
        Box(host, QStringLiteral("E R R O R"),
            QStringLiteral("The data file has too many addresses; it is not") + kCrLf +
                QStringLiteral("a proper Vexa-Tun 24C64 EEProm data file."),
            MsgIcon::Critical);
        ShowStatus(state, host, failed, 5);
        return;
    // Failed and WrongSize end here with the cancelled wording and no box.
    default:
        ShowStatus(state, host, cancelled, 5);
        return;
    }
}

void SaveSettings(MainState& state, Host& host) {
    const QString cancelled = QStringLiteral("Settings Save Cancelled");
    const QString path = host.prompts().saveFile(ArchiveDialog(
        state, QStringLiteral("Save Settings As..."), QStringLiteral("Vexa-Tun-Settings")));
    if (path.isEmpty()) {
        ShowStatus(state, host, cancelled, 5);
        return;
    }
    // The folder is remembered before the write, whether or not the write succeeds.
    state.shell.initDir = FolderOfPath(path);
    if (!SaveWhole(path, [&](QIODevice& out) { return WriteSettingsArchive(out, state); })) {
        ShowStatus(state, host, cancelled, 5);
        return;
    }
    // Saved values are painted normal again; Pending marks still wait for Write Settings to EEP.
    for (SettingValue& v : state.settings.values)
        v.colour = BoxColour::Normal;
    host.refresh(View::Settings);
    ShowStatus(state, host, QStringLiteral("Settings Saved to Archive Disk File"), 5);
}

void LoadSettings(MainState& state, Host& host) {
    const QString canceled = QStringLiteral("Load Settings Canceled");
    const QString failed = QStringLiteral("Load Settings Failed");
    const QString path = host.prompts().openFile(
        ArchiveDialog(state, QStringLiteral("Load Settings"), QStringLiteral("Vexa-Tun-Settings")));
    if (path.isEmpty()) {
        ShowStatus(state, host, canceled, 5);
        return;
    }
    // A path ending in this exact name, compared case-sensitively, is never read. It only makes
    // the fill menu item visible, and it returns with no status message and without remembering
    // its folder.
    if (path.endsWith(QLatin1String("Brimstok.mot"), Qt::CaseSensitive)) {
        state.shell.fillItemVisible = true;
        host.refresh(View::Menus);
        return;
    }
    state.shell.initDir = FolderOfPath(path);

    SettingsLoadResult result;
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            ShowStatus(state, host, canceled, 5);
            return;
        }
        // The current number mode decides each value's text. In Hex mode the text is the record's
        // two digits; in Decimal mode it is their value, so byte 1A gives "26".
        result = ParseSettingsArchive(file, state.shell.numMode);
    }

    // Records are taken one at a time: those read before a stop keep their values.
    for (const LoadedSetting& loaded : result.values) {
        // The index comes from the parser, which refuses any index at or past kSettingsCount. The
        // text is replaced and marked Pending, but its colour is left as it was.
        SettingValue& v = state.settings.values[static_cast<size_t>(loaded.index)];
        v.text = loaded.text;
        v.mark = ChangeMark::Pending;
    }
    // Values are repainted whenever any were taken, even when the load then ends in an error box.
    if (!result.values.empty())
        host.refresh(View::Settings);

    const QString abort = QStringLiteral("A B O R T - File Load");
    switch (result.status) {
    case SettingsLoadResult::Loaded:
        ShowStatus(state, host, QStringLiteral("Settings Loaded from Archive Disk File"), 5);
        return;
    case SettingsLoadResult::NotSRecord:
        Box(host, abort,
            QStringLiteral("The file is not an S-Record File;") + kCrLf +
                QStringLiteral("The settings values were not loaded."),
            MsgIcon::Exclamation);
        ShowStatus(state, host, failed, 5);
        return;
    case SettingsLoadResult::NotSettings:
        Box(host, abort,
            QStringLiteral("File is not a Vexa-Tun Settings file;") + kCrLf +
                QStringLiteral("The Settings were not loaded."),
            MsgIcon::Exclamation);
        ShowStatus(state, host, failed, 5);
        return;
    case SettingsLoadResult::ChecksumError:
        Box(host, QStringLiteral("E R R O R - Checksum"),
            QStringLiteral("Data in the Settings file may be corrupt;") + kCrLf + kCrLf +
                QStringLiteral("Settings were not loaded."),
            MsgIcon::Exclamation);
        ShowStatus(state, host, failed, 5);
        return;
    // Covers unreadable or truncated files, unknown group addresses and values past the last
    // index; no box is shown for these.
    case SettingsLoadResult::Failed:
        ShowStatus(state, host, canceled, 5);
        return;
    }
}
