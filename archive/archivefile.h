#pragma once
// Reading and writing the two archive files, apart from any window: the commands, the
// command-line tool and the fuzz target all go through these.
#include "base/prompts.h"
#include "buffer/membuffer.h"
#include "settings/settingsstate.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <bitset>
#include <optional>
#include <vector>

class QIODevice;

inline const QString kArchiveFilter =
    QStringLiteral("Motorola S-Record Archive (*.mot)|*.mot|All Files (*.*)|*.*");
inline const QString kArchiveExt = QStringLiteral(".mot");

// Reads a file line by line, the line end removed. CR LF, LF and a lone CR all end a line; a
// UTF-8 byte-order mark before the first line is skipped.
class ArchiveLineReader {
public:
    // Why next() returned false.
    enum class Stop {
        None,
        EndOfFile,  // no more lines
        TooLong,    // a line longer than any archive line (a file without line ends, binary data)
        Unreadable, // the device refused a read: errorString() says why
    };
    explicit ArchiveLineReader(QIODevice& device) : device_(device) {}
    // The next line, or false when there is none; stop() says why. With TooLong the line is
    // counted and `line` holds its start.
    bool next(QString& line);
    int lineNumber() const { return lineNumber_; }
    Stop stop() const { return stop_; }
    QString errorString() const { return error_; }

private:
    QIODevice& device_;
    int lineNumber_ = 0;
    Stop stop_ = Stop::None;
    QString error_;
};

// Why a load ended in its error path (the "Cancelled" / "Canceled" status).
enum class LoadStop {
    None,
    EmptyFile,     // the file holds nothing at all
    EndOfFile,     // the file ends before an end record
    LineTooLong,   // a line longer than any S-record line
    Unreadable,    // reading the file failed
    BadRecord,     // image: a record of another type with data, or too short for its address
    CountMismatch, // image: an S5/S6 count record disagreeing with the data records before it
    UnknownGroup,  // settings: a record at an address that starts no settings group
    PastLastValue, // settings: a record with values past the last setting index
};

// A message box as the window shows it.
struct ArchiveBox {
    QString title;
    QString text;
    MsgIcon icon = MsgIcon::Exclamation;
};

// ---- EEP image archive

struct ImageLoadResult {
    enum Status {
        // End record (S9, S8 or S7) reached, or the file ended right after a count record (S5,
        // S6) that agreed; every checksum right: `image` is the file's image.
        Loaded,
        NotSRecord,       // first line does not begin with S0
        NotImage,         // first line ends in "Settings" or "ColorVal"
        ChecksumError,    // a record's checksum is wrong
        TooManyAddresses, // a record's data reach past the image's last address
        Failed,           // unreadable, empty, no end record, or a record the loader cannot take
        WrongSize,        // the header names a chip of another size than the chosen one
    };
    Status status = Failed;
    // The first line is an S0 record other than the image header: the caller decides whether
    // to take the file anyway. Meaningful for every status except NotSRecord and NotImage.
    bool foreignHeader = false;
    // Preset to FF; holds the file's records. Only meant to be used when status is Loaded.
    EepImage image{};
    // The size the header names (8192 for the 24C64's header), 0 for a foreign header; and
    // the size of the chip the file was read for, which a foreign header's records must fit.
    int fileSize = 0;
    int chosenSize = kEepSize;
    LoadStop stop = LoadStop::None; // with Failed
    // Line of the file (from 1) where the load stopped, for messages of the command-line tool.
    int line = 0;
    // With Failed: what stopped the load and where, as a clause ("line 4 is an S4 record, ...").
    QString fault;
    // The addresses the file's records hold. In an archive with the image header a block that
    // is not there is FF (the saver leaves such blocks out); a file with another header holds
    // only what its records hold.
    AddressMask held;
    // Records after the end record are not taken; the first one's line, 0 when none follows.
    int lineAfterEnd = 0;
    int recordsAfterEnd = 0;
};

// Reads an image archive for a chip of chosenSize bytes: a file whose header names another
// size stops right after its header (WrongSize), nothing of it taken.
ImageLoadResult ParseImageArchive(QIODevice& in, int chosenSize = kEepSize);

// What an image archive is read for; the boxes below say what was not done, or is asked.
enum class ImageUse { Load, Compare, Restore };

// The box shown for a file refused with NotSRecord, NotImage, ChecksumError, TooManyAddresses
// or WrongSize; nothing for the other outcomes. The first form words the 24C64's.
std::optional<ArchiveBox> ImageRefusalBox(ImageLoadResult::Status status,
                                          ImageUse use = ImageUse::Load);
std::optional<ArchiveBox> ImageRefusalBox(const ImageLoadResult& result,
                                          ImageUse use = ImageUse::Load);
// The question asked before a file with a foreign header is taken for a chip of chosenSize.
ArchiveBox ForeignImageQuestion(ImageUse use = ImageUse::Load, int chosenSize = kEepSize);

// Writes the header of the image's chip (its size), one 16-byte record per block that is not
// all FF (S1, S2 past 0xFFFF), and the end record (S8 after S2 records, else S9). Returns false
// when the device refuses a write or the image's size is no chip's.
bool WriteImageArchive(QIODevice& out, const EepImage& image);

// "Vexa-Tun-" + the short date without "/" + "-" + the time with seconds without ":".
QString DefaultImageFileName(const QDateTime& now, const QLocale& locale);

// ---- Settings archive

struct LoadedSetting {
    int index = 0;
    QString text; // the shown text the value takes
};

struct SettingsLoadResult {
    enum Status {
        Loaded,        // 13 records, or fewer ended by the end record
        NotSRecord,    // first line does not begin with S0
        NotSettings,   // first line is not the settings header
        ChecksumError, // a record's checksum is wrong
        Failed,        // unreadable, ended early, unknown group address, value past the last index
    };
    Status status = Failed;
    // The values taken, in file order, before the load stopped. They are taken over by the
    // command whatever the status, as records are read one at a time.
    std::vector<LoadedSetting> values;
    LoadStop stop = LoadStop::None; // with Failed
    int line = 0;
    QString fault; // with Failed, as for images
};

// numMode decides the shown texts: Decimal gives the decimal text of each byte, Hex the file's
// two digits as they stand.
SettingsLoadResult ParseSettingsArchive(QIODevice& in, const QString& numMode);

// The box shown for NotSRecord, NotSettings and ChecksumError; nothing for the others.
std::optional<ArchiveBox> SettingsRefusalBox(SettingsLoadResult::Status status);

// Writes the settings header, one record per settings group in table order, and the end record.
// numMode is the mode the values' texts are shown in.
bool WriteSettingsArchive(QIODevice& out, const SettingsState& settings, const QString& numMode);
