/*
 * Tells what a write command left in the set. NoteReadBack compares read-back bytes with the
 * backup's previous contents and counts writes that were meant to change a byte and found it
 * unchanged. WriteProtectSentence turns those counts into advice. SetStateReport picks the closing
 * lines from state.setRecord's Writes and Backup states and appends where the backup is and how to
 * restore it. ReportVerifyFailed puts these pieces into one error box.
 */
#include "shell/setreport.h"

#include "shell/status.h"

#include <QRegularExpression>

// Without previous contents, or for an address outside them, nothing is counted. Example: previous
// 0x10, intended 0x20, read back 0x10 counts one changing and one undone write; read back 0x20
// counts only the changing one.
void NoteReadBack(MainState& state, int address, uint8_t intended, uint8_t readBack) {
    BackupState& b = state.backup;
    if (!b.hasPrevious || address < 0 || address >= static_cast<int>(b.previous.size()))
        return;
    const uint8_t old = b.previous[static_cast<size_t>(address)];
    // A write of the byte the chip already held says nothing about write protection, so it is not
    // counted.
    if (intended == old)
        return;
    ++b.changingWrites;
    if (readBack == old)
        ++b.undoneWrites;
}

QString WriteProtectSentence(const MainState& state) {
    const BackupState& b = state.backup;
    // Example: three changing writes all undone gives the sentence; three with two undone, or none
    // at all, gives an empty text.
    if (b.changingWrites == 0 || b.undoneWrites != b.changingWrites)
        return {};
    return QStringLiteral("Every address written still holds its old value although the EEPROM "
                          "took every byte: its write-protect pin (WP) may be held high.");
}

namespace {

// A path as a shell takes it: quoted where it holds anything but plain characters.
QString ShellWord(const QString& path) {
    // A path made only of these characters needs no quoting.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./:+,@%=-]+$"));
    if (plain.match(path).hasMatch())
        return path;
    QString quoted = path;
    // Each single quote becomes quote, backslash-quote, quote, closing the quoted part, adding an
    // escaped quote and reopening it: it's becomes 'it'\''s'.
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// Where the set's previous contents are after a write, and how to put them back.
QStringList BackupLines(const MainState& state) {
    const SetRecord& r = state.setRecord;
    if (r.backup == SetRecord::Backup::Skipped)
        return {QStringLiteral("No backup of its previous contents was taken (--no-backup).")};
    // Restore advice is given only when a backup was actually taken and its path is known.
    if (r.backup != SetRecord::Backup::Taken || state.backup.current.isEmpty())
        return {};
    const QString path = state.backup.current;
    QStringList lines{
        QStringLiteral("The EEPROM's previous contents are in the backup %1.").arg(path)};
    // The command-line advice repeats --target secondary when the secondary device was written, so
    // the restore goes to the same device.
    if (state.shell.commandLine)
        lines << QStringLiteral("To put them back: vexatun-cli %1restore %2")
                     .arg(state.link.target == TargetDevice::Secondary
                              ? QStringLiteral("--target secondary ")
                              : QString(),
                          ShellWord(path));
    else
        lines << QStringLiteral("To put them back: Archive File, Backups, select the backup, "
                                "Restore Selected.");
    return lines;
}

} // namespace

QString SetStateReport(const MainState& state, const LinkResult* failure) {
    const SetRecord& r = state.setRecord;
    const bool cli = state.shell.commandLine;
    // A null failure means a verification found a difference, which counts as neither a stop nor
    // an interruption.
    const bool interrupted = failure && failure->error == LinkError::Interrupted;
    QStringList lines;
    switch (r.writes) {
    // With nothing written, a null failure adds no stop line, and the function returns before the
    // backup lines because there is nothing to put back.
    case SetRecord::Writes::None:
        if (interrupted)
            lines << QStringLiteral("Nothing was written to the EEPROM.");
        else if (failure)
            lines << (cli ? QStringLiteral("The operation was stopped; no file was written.")
                          : QStringLiteral("The operation was stopped; nothing in the memory "
                                           "buffer was changed."));
        // A failed backup read is reported even when the writes never started, since it is why
        // nothing was written.
        if (r.backup == SetRecord::Backup::ReadFailed)
            lines << QStringLiteral("The EEPROM could not be backed up, so nothing was written "
                                    "to it.");
        return lines.join(kCrLf); // nothing to put back
    case SetRecord::Writes::Some:
        if (interrupted)
            lines << QStringLiteral("The EEPROM now holds a mix of its old and new contents.");
        else if (cli)
            lines << QStringLiteral("The operation was stopped; the EEPROM may now hold a mix of "
                                    "its old and new contents.");
        else
            lines << QStringLiteral("The operation was stopped; nothing in the memory buffer was "
                                    "changed.")
                  << QStringLiteral("The EEPROM may now hold a mix of its old and new contents.");
        break;
    // Every write went out but the read-back never confirmed them, so the device is described as
    // changed but not verified.
    case SetRecord::Writes::AllSent:
        if (cli)
            lines << QStringLiteral("The operation was stopped; every write was sent, so the "
                                    "EEPROM was changed, and it is not verified.");
        else
            lines << QStringLiteral("The operation was stopped; nothing in the memory buffer was "
                                    "changed.")
                  << QStringLiteral("Every write was sent, so the EEPROM was changed, and it is "
                                    "not verified.");
        break;
    case SetRecord::Writes::Verified:
    case SetRecord::Writes::VerifyFailed:
        // After a read-back, a stop line appears only for a transfer failure; a verification
        // difference (null failure) leaves just the backup lines.
        if (failure)
            lines << (cli ? QStringLiteral("The operation was stopped.")
                          : QStringLiteral("The operation was stopped; nothing in the memory "
                                           "buffer was changed."));
        break;
    }
    lines << BackupLines(state);
    return lines.join(kCrLf);
}

void ReportVerifyFailed(MainState& state, Host& host, const QString& status,
                        const QString& failedLine) {
    // The status is set for 30 seconds and the beep sounds before the box. The message panel is
    // cleared once the box call returns.
    ShowStatus(state, host, status, 30);
    host.prompts().beep();
    QString text =
        failedLine + kCrLf + QStringLiteral("The EEProm was not programmed correctly, try again.");
    // The write-protect sentence and the closing report are each added only when they are not
    // empty.
    if (const QString wp = WriteProtectSentence(state); !wp.isEmpty())
        text += kCrLf + wp;
    if (const QString closing = SetStateReport(state, nullptr); !closing.isEmpty())
        text += kCrLf + closing;
    host.prompts().message(QStringLiteral("E R R O R - Verify Failed"), text, MsgButtons::Ok,
                           MsgIcon::Critical);
    ClearMessagePanel(state, host);
}
