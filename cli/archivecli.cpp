/*
 * Command-line loading, writing and printing of .mot archives. An image archive is opened, parsed
 * for the chosen chip's size and either refused with a file-and-line message, cancelled with its
 * fault, or returned with the extent of addresses it holds and a warning for another program's
 * header. A settings archive goes through the same open-then-parse order and is printed as a table
 * with one row per setting. OpenForReading is the first step of both readers.
 */
#include "cli/archivecli.h"

#include "archive/archivefile.h"
#include "archive/userfile.h"
#include "cli/clihost.h"
#include "cli/exitcodes.h"
#include "settings/settingstable.h"

#include <QFile>

namespace cli {

// Sets *error only on failure, so callers must pass a non-null error.
bool OpenForReading(QFile& file, QString* error) {
    QString reason;
    if (!OpenRegularFile(file, &reason)) {
        *error = QStringLiteral("cannot read %1: %2").arg(file.fileName(), reason);
        return false;
    }
    return true;
}

namespace {

const QString kTool = QStringLiteral("vexatun-cli");

// "FILE line 4: text" for a box that stopped at a record, "FILE: text" for one about the file.
QString Refusal(const QString& path, int line, const ArchiveBox& box) {
    const QString where = line > 1 ? QStringLiteral("%1 line %2").arg(path).arg(line) : path;
    return where + QStringLiteral(": ") + CliHost::OneLine(box.text);
}

} // namespace

bool IsArchivePath(const QString& path) {
    // The match ignores case, so "image.MOT" counts as an archive.
    return path.endsWith(QLatin1String(".mot"), Qt::CaseInsensitive);
}

std::optional<EepImage> LoadImageArchiveFile(const QString& path, const ChipInfo& chip,
                                             QString* error, QString* warning,
                                             ImageExtent* extent) {
    QFile file(path);
    if (!OpenForReading(file, error))
        return std::nullopt;
    const ImageLoadResult result = ParseImageArchive(file, chip.size);
    // A refusal box takes precedence, and any other status that is not Loaded is reported as a
    // cancellation with the parser's fault.
    if (const std::optional<ArchiveBox> box = ImageRefusalBox(result)) {
        *error = Refusal(path, result.line, *box);
        return std::nullopt;
    }
    if (result.status != ImageLoadResult::Loaded) {
        *error = QStringLiteral("%1: EEProm Image Load Cancelled: %2").arg(path, result.fault);
        return std::nullopt;
    }
    if (extent) {
        // The image header's archives leave out blocks of FF; another program's file holds
        // only what its records hold.
        extent->held = result.foreignHeader ? result.held : AddressMask().set();
        // Partial only for another program's file whose records leave any address of the full mask
        // unset.
        extent->partial = result.foreignHeader && !result.held.all();
        extent->recordsAfterEnd = result.recordsAfterEnd;
        extent->lineAfterEnd = result.lineAfterEnd;
    }
    // Only the first ';'-separated part of the foreign-image question is kept as the warning.
    if (result.foreignHeader && warning)
        *warning = QStringLiteral("%1: %2").arg(
            path, CliHost::OneLine(ForeignImageQuestion(ImageUse::Load, chip.size).text)
                      .section(';', 0, 0));
    return result.image;
}

bool WriteImageArchiveFile(QIODevice& out, const EepImage& image) {
    return WriteImageArchive(out, image);
}

int PrintSettingsArchive(const QString& path, QTextStream& out, QTextStream& err) {
    QFile file(path);
    QString error;
    if (!OpenForReading(file, &error)) {
        err << kTool << ": " << error << '\n';
        // Every open or parse failure returns kExitUsage with the message on err.
        return kExitUsage;
    }
    const SettingsLoadResult result = ParseSettingsArchive(file, QStringLiteral("Decimal"));
    if (const std::optional<ArchiveBox> box = SettingsRefusalBox(result.status)) {
        err << kTool << ": " << Refusal(path, result.line, *box) << '\n';
        return kExitUsage;
    }
    if (result.status != SettingsLoadResult::Loaded) {
        err << kTool << ": " << path << ": Load Settings Canceled: " << result.fault << '\n';
        return kExitUsage;
    }
    std::array<int, kSettingsCount> values;
    values.fill(-1); // not in the file: a file may end early with its end record
    for (const LoadedSetting& v : result.values)
        values[static_cast<size_t>(v.index)] = v.text.toInt();
    for (int i = 0; i < kSettingsCount; ++i) {
        const SettingName& name = NameOfIndex(i);
        // The index is right-aligned in 2 characters and the label is left-aligned in 11
        // characters because the width is negative.
        out << QStringLiteral("%1  %2  ").arg(i, 2).arg(SettingLabel(i), -11);
        if (values[static_cast<size_t>(i)] < 0) {
            out << QStringLiteral("  -        ");
        } else {
            const int v = values[static_cast<size_t>(i)];
            // Two upper-case hex digits, so 10 prints as " 10  0x0A  ".
            const QString hex = QStringLiteral("%1").arg(v, 2, 16, QLatin1Char('0')).toUpper();
            out << QStringLiteral("%1  0x%2  ").arg(v, 3).arg(hex);
        }
        out << QLatin1String(name.description);
        // Values are still printed when they exceed the setting's maximum, but they get a note.
        if (values[static_cast<size_t>(i)] > name.maximum)
            out << QStringLiteral(" (above its maximum %1)").arg(name.maximum);
        out << '\n';
    }
    out.flush();
    return kExitOk;
}

} // namespace cli
