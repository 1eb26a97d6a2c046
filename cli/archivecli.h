#pragma once
// vexatun-cli's side of the archives: .mot image archives beside raw .bin images, and the
// settings command. The files go through the same loaders and savers as the window.
#include "buffer/membuffer.h"
#include "link/chips.h"

#include <QString>
#include <QTextStream>
#include <optional>

class QFile;
class QIODevice;

namespace cli {

// An S-record archive is chosen by the file's extension: .mot in any letter case.
bool IsArchivePath(const QString& path);

// Opens a file named on the command line for reading: only a regular file, never blocking;
// otherwise false with "cannot read FILE: why" in *error.
bool OpenForReading(QFile& file, QString* error);

// Loads an EEP image archive for the chip as Load EEP Image would: a file of another chip's
// size is refused naming both sizes. A file the window refuses is refused
// with the window's words in *error; where the window would ask whether to take a file with
// a foreign header, the file is taken and *warning says so ("FILE: The file is not a Vexa-Tun
// EEProm data file").
// What else a load found out: the addresses the file holds (partial: a file with another
// header that leaves some out) and records after its end record, which are not taken.
struct ImageExtent {
    AddressMask held = AddressMask().set();
    bool partial = false;
    int recordsAfterEnd = 0;
    int lineAfterEnd = 0;
};
std::optional<EepImage> LoadImageArchiveFile(const QString& path, const ChipInfo& chip,
                                             QString* error, QString* warning,
                                             ImageExtent* extent = nullptr);

// Writes an image as Save EEP Image does.
bool WriteImageArchiveFile(QIODevice& out, const EepImage& image);

// The settings command: prints the 72 values of a settings archive with their names, one line
// each. Returns the exit status.
int PrintSettingsArchive(const QString& path, QTextStream& out, QTextStream& err);

} // namespace cli
