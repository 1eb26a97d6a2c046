#include "archive/archivefile.h"

#include "archive/srecord.h"
#include "base/numbers.h"
#include "link/chips.h"
#include "settings/settingstable.h"

#include <QFileDevice>
#include <QIODevice>
#include <QRegularExpression>

namespace {

// No archive line comes near this; a file without line ends (or a device that never ends)
// is given up on instead of being read into memory whole.
constexpr int kMaxLineLength = 1 << 20;

bool WriteLine(QIODevice& out, const QString& line) {
    const QByteArray bytes = line.toLatin1() + kLineEnd;
    return out.write(bytes) == bytes.size();
}

// S9, S8 and S7 end a file, whichever address size its data records used.
bool IsEndRecord(const QString& line) {
    return line.startsWith(QLatin1String("S9")) || line.startsWith(QLatin1String("S8")) ||
           line.startsWith(QLatin1String("S7"));
}

// What count records count: S1, S2 and S3 records.
bool IsDataRecord(const QString& line) {
    return line.startsWith(QLatin1String("S1")) || line.startsWith(QLatin1String("S2")) ||
           line.startsWith(QLatin1String("S3"));
}

// Hex digits compare in either letter case.
bool ChecksumMatches(const QString& computed, const QString& line) {
    return computed.compare(QStringView(line).right(2), Qt::CaseInsensitive) == 0;
}

// Records the reader's stop in a load result: the kind, the line and the words for it.
template <typename Result> void StopAt(Result& r, const ArchiveLineReader& reader) {
    const int line = reader.lineNumber();
    switch (reader.stop()) {
    case ArchiveLineReader::Stop::TooLong:
        r.line = line;
        r.stop = LoadStop::LineTooLong;
        r.fault = QStringLiteral("line %1 is over %2 characters long; no S-record line is")
                      .arg(line)
                      .arg(kMaxLineLength);
        return;
    case ArchiveLineReader::Stop::Unreadable:
        r.line = line + 1;
        r.stop = LoadStop::Unreadable;
        r.fault =
            QStringLiteral("line %1 cannot be read: %2").arg(line + 1).arg(reader.errorString());
        return;
    case ArchiveLineReader::Stop::EndOfFile:
    case ArchiveLineReader::Stop::None:
        break;
    }
    r.line = line + 1;
    if (line == 0) {
        r.stop = LoadStop::EmptyFile;
        r.fault = QStringLiteral("the file is empty");
    } else {
        r.stop = LoadStop::EndOfFile;
        r.fault = QStringLiteral("the file ends after line %1, before its end record").arg(line);
    }
}

// The first line of either archive, its S0 header record. A file that ends or cannot be read
// before it stops as anywhere else; a first line of another record type is NotSRecord. An S0
// line goes to `judge`, which tells the loader's own header from others (setting the result's
// status when it refuses the file) and returns whether the file is taken. A first line too
// long for an S-record is still judged by how it begins, and stops the load once taken.
// Returns true when the records after the header are to be read; r.line is then 1.
template <typename Result, typename Judge>
bool TakeHeader(ArchiveLineReader& reader, Result& r, const Judge& judge) {
    QString line;
    r.line = 1;
    if (!reader.next(line) && reader.stop() != ArchiveLineReader::Stop::TooLong) {
        StopAt(r, reader);
        return false;
    }
    if (!line.startsWith(QLatin1String("S0"))) {
        r.status = Result::NotSRecord;
        return false;
    }
    if (!judge(line))
        return false;
    if (reader.stop() == ArchiveLineReader::Stop::TooLong) {
        StopAt(r, reader);
        return false;
    }
    return true;
}

// "24C02" for a chip's size, "8192 bytes" for a size of no chip.
QString ChipNameOfSize(int size) {
    if (const ChipInfo* chip = ChipOfSize(size))
        return QString::fromLatin1(chip->name.data(), qsizetype(chip->name.size()));
    return QStringLiteral("%1 bytes").arg(size);
}

template <typename Result> void Fault(Result& r, LoadStop stop, const QString& text) {
    r.stop = stop;
    r.fault = QStringLiteral("line %1: %2").arg(r.line).arg(text);
}

} // namespace

bool ArchiveLineReader::next(QString& line) {
    QByteArray bytes;
    bytes.reserve(128); // room for the usual record line, so it is not grown a byte at a time
    char c = 0;
    bool any = false;
    for (;;) {
        if (!device_.getChar(&c)) {
            const auto* file = qobject_cast<const QFileDevice*>(&device_);
            if (file && file->error() != QFileDevice::NoError) {
                stop_ = Stop::Unreadable;
                error_ = file->errorString();
                return false;
            }
            break;
        }
        any = true;
        if (c == '\n')
            break;
        if (c == '\r') {
            char following = 0;
            if (device_.peek(&following, 1) == 1 && following == '\n')
                device_.getChar(&following);
            break;
        }
        if (bytes.size() >= kMaxLineLength) {
            ++lineNumber_;
            stop_ = Stop::TooLong;
            line = QString::fromLatin1(bytes);
            return false;
        }
        bytes.append(c);
    }
    if (!any) {
        stop_ = Stop::EndOfFile;
        return false;
    }
    // Editors that save as UTF-8 may put a byte-order mark before the first line.
    if (lineNumber_ == 0 && bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    ++lineNumber_;
    line = QString::fromLatin1(bytes);
    return true;
}

ImageLoadResult ParseImageArchive(QIODevice& in, int chosenSize) {
    ImageLoadResult r;
    r.chosenSize = chosenSize;
    r.image = EepImage(chosenSize, 0xFF);
    ArchiveLineReader reader(in);
    const bool headerTaken = TakeHeader(reader, r, [&r](const QString& header) {
        const QString tail = header.right(8);
        if (tail == QLatin1String("Settings") || tail == QLatin1String("ColorVal")) {
            r.status = ImageLoadResult::NotImage;
            return false;
        }
        bool damaged = false;
        r.fileSize = ImageHeaderSize(header, &damaged);
        if (damaged) {
            r.status = ImageLoadResult::ChecksumError;
            return false;
        }
        r.foreignHeader = r.fileSize == 0;
        // Another chip's bytes would land at the wrong addresses or leave some unset.
        if (!r.foreignHeader && r.fileSize != r.chosenSize) {
            r.status = ImageLoadResult::WrongSize;
            return false;
        }
        return true;
    });
    if (!headerTaken)
        return r;
    QString line;
    int dataRecords = 0;
    // The last record was a count record that agreed: the file is known to be complete even
    // without an end record (srec_cat writes none unless given a start address).
    bool countAgreed = false;
    for (;;) {
        if (!reader.next(line)) {
            if (reader.stop() == ArchiveLineReader::Stop::EndOfFile && countAgreed) {
                r.status = ImageLoadResult::Loaded;
                return r;
            }
            StopAt(r, reader);
            return r;
        }
        r.line = reader.lineNumber();
        if (IsEndRecord(line)) {
            r.status = ImageLoadResult::Loaded;
            // Whatever follows is not taken, but the caller says so instead of dropping it
            // silently (a file joined from two, a record put after the end by mistake).
            QString after;
            while (reader.next(after)) {
                if (after.trimmed().isEmpty())
                    continue;
                if (r.recordsAfterEnd++ == 0)
                    r.lineAfterEnd = reader.lineNumber();
            }
            return r;
        }
        const bool s5 = line.startsWith(QLatin1String("S5"));
        if (s5 || line.startsWith(QLatin1String("S6"))) {
            if (!ChecksumMatches(RecordChecksum(line), line)) {
                r.status = ImageLoadResult::ChecksumError;
                return r;
            }
            // The number of data records before it, in the address field; no data.
            const int fieldBytes = s5 ? 2 : 3;
            if (HexToNumber(line.mid(2, 2)) != fieldBytes + 1) {
                Fault(r, LoadStop::BadRecord,
                      QStringLiteral("the count record (%1) has a wrong length").arg(line.left(2)));
                return r;
            }
            const int said = HexToNumber(line.mid(4, 2 * fieldBytes));
            if (said != dataRecords) {
                Fault(r, LoadStop::CountMismatch,
                      QStringLiteral("the count record (%1) counts %2, but %3 data records "
                                     "come before it")
                          .arg(line.left(2))
                          .arg(said)
                          .arg(dataRecords));
                return r;
            }
            countAgreed = true;
            continue;
        }
        countAgreed = false;
        const RecordParse p = ParseDataRecord(line, r.image);
        if (p.status == RecordParse::Refused) {
            Fault(r, LoadStop::BadRecord, p.fault);
            return r;
        }
        if (p.status == RecordParse::BeyondLastLine) {
            r.status = ImageLoadResult::TooManyAddresses;
            return r;
        }
        if (!ChecksumMatches(p.checksum, line)) {
            r.status = ImageLoadResult::ChecksumError;
            return r;
        }
        for (int i = 0; i < p.dataCount; ++i)
            r.held.set(static_cast<size_t>(p.address + i));
        if (IsDataRecord(line))
            ++dataRecords;
    }
}

std::optional<ArchiveBox> ImageRefusalBox(ImageLoadResult::Status status, ImageUse use) {
    const QString mismatch = QStringLiteral("E R R O R - File Mismatch");
    const QString notDone =
        use == ImageUse::Compare   ? QStringLiteral("The EEProm was not compared.")
        : use == ImageUse::Restore ? QStringLiteral("The EEProm was not restored.")
                                   : QStringLiteral("An EEProm image was not loaded.");
    const QString aborted =
        use == ImageUse::Compare   ? QStringLiteral("EEProm compare has been aborted.")
        : use == ImageUse::Restore ? QStringLiteral("EEProm restore has been aborted.")
                                   : QStringLiteral("EEProm image load has been aborted.");
    switch (status) {
    case ImageLoadResult::NotSRecord:
        return ArchiveBox{mismatch,
                          QStringLiteral("The archive is not an S-Record file;") + kCrLf + notDone};
    case ImageLoadResult::NotImage:
        return ArchiveBox{mismatch, QStringLiteral("The archive is not a valid EEP image file;") +
                                        kCrLf + notDone};
    case ImageLoadResult::ChecksumError:
        return ArchiveBox{QStringLiteral("E R R O R - Checksum"),
                          QStringLiteral("Data in the S-Record file may be corrupt;") + kCrLf +
                              kCrLf + aborted};
    case ImageLoadResult::TooManyAddresses:
        // Refused like any other foreign file: the program carries on with its data intact.
        return ArchiveBox{QStringLiteral("E R R O R"),
                          QStringLiteral("The data file has too many addresses; it is not") +
                              kCrLf + QStringLiteral("a proper Vexa-Tun 24C64 EEProm data file."),
                          MsgIcon::Critical};
    default:
        return std::nullopt;
    }
}

std::optional<ArchiveBox> ImageRefusalBox(const ImageLoadResult& result, ImageUse use) {
    if (result.status == ImageLoadResult::WrongSize) {
        const QString notDone = use == ImageUse::Compare   ? QStringLiteral("Nothing was compared.")
                                : use == ImageUse::Restore ? QStringLiteral("Nothing was written.")
                                                           : QStringLiteral("Nothing was loaded.");
        return ArchiveBox{QStringLiteral("E R R O R - File Mismatch"),
                          QStringLiteral("The archive holds a %1's %2 bytes; the chosen chip, a "
                                         "%3, holds %4.")
                                  .arg(ChipNameOfSize(result.fileSize))
                                  .arg(result.fileSize)
                                  .arg(ChipNameOfSize(result.chosenSize))
                                  .arg(result.chosenSize) +
                              kCrLf + notDone};
    }
    std::optional<ArchiveBox> box = ImageRefusalBox(result.status, use);
    if (box && result.status == ImageLoadResult::TooManyAddresses && result.chosenSize != kEepSize)
        box->text.replace(QStringLiteral("24C64"), ChipNameOfSize(result.chosenSize));
    return box;
}

ArchiveBox ForeignImageQuestion(ImageUse use, int chosenSize) {
    const QString data = QStringLiteral("(Is it %1 data?)").arg(ChipNameOfSize(chosenSize));
    return ArchiveBox{
        QStringLiteral("C A U T I O N - File Type"),
        QStringLiteral("The file is not a Vexa-Tun EEProm data file;") + kCrLf + kCrLf +
            (use == ImageUse::Compare ? QStringLiteral("Do you want to compare with it anyway? ")
                                      : QStringLiteral("Do you want to load it anyway? ")) +
            data,
        MsgIcon::Question};
}

bool WriteImageArchive(QIODevice& out, const EepImage& image) {
    const int size = static_cast<int>(image.size());
    const QString header = ImageHeaderRecord(size);
    if (header.isEmpty() || !WriteLine(out, header))
        return false;
    for (int address = 0; address < size; address += 16) {
        const auto* block = image.data() + address;
        if (std::all_of(block, block + 16, [](uint8_t b) { return b == 0xFF; }))
            continue;
        if (!WriteLine(out, BuildRecordLine(address, block, 16)))
            return false;
    }
    return WriteLine(out, size > 0x10000 ? kEndRecord24 : kEndRecord);
}

QString DefaultImageFileName(const QDateTime& now, const QLocale& locale) {
    QString date = locale.toString(now.date(), QLocale::ShortFormat);
    // The time with its seconds, as the locale's long form gives it, but without a time zone:
    // two images saved within one minute still get names of their own.
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    timeFormat.remove(QRegularExpression(QStringLiteral("\\s*\\(?\\bt+\\b\\)?")));
    QString time = locale.toString(now.time(), timeFormat.trimmed());
    date.remove(QLatin1Char('/'));
    time.remove(QLatin1Char(':'));
    return QStringLiteral("Vexa-Tun-") + date + QLatin1Char('-') + time;
}

SettingsLoadResult ParseSettingsArchive(QIODevice& in, const QString& numMode) {
    SettingsLoadResult r;
    ArchiveLineReader reader(in);
    const bool headerTaken = TakeHeader(reader, r, [&r](const QString& header) {
        if (header == kSettingsHeaderRecord)
            return true;
        r.status = SettingsLoadResult::NotSettings;
        return false;
    });
    if (!headerTaken)
        return r;
    QString line;
    const bool hex = IsHexMode(numMode);
    r.values.reserve(kSettingsCount);
    // One record per settings group; whatever follows the 13th is not read.
    for (int record = 0; record < kSettingsGroupCount; ++record) {
        if (!reader.next(line)) {
            StopAt(r, reader);
            return r;
        }
        r.line = reader.lineNumber();
        if (IsEndRecord(line)) {
            r.status = SettingsLoadResult::Loaded;
            return r;
        }
        if (!ChecksumMatches(RecordChecksum(line), line)) {
            r.status = SettingsLoadResult::ChecksumError;
            return r;
        }
        // Every record is read as S1: a 16-bit address and count - 3 values after it.
        const int address = HexToNumber(QStringView(line).mid(4, 4));
        const auto group =
            std::find_if(kSettingsGroups.begin(), kSettingsGroups.end(),
                         [&](const SettingsGroup& g) { return g.baseAddress == address; });
        if (group == kSettingsGroups.end()) {
            Fault(r, LoadStop::UnknownGroup,
                  QStringLiteral("no settings group starts at its address %1")
                      .arg(line.mid(4, 4).toUpper()));
            return r;
        }
        const int count = HexToNumber(QStringView(line).mid(2, 2));
        for (int k = 0; k <= count - 4; ++k) {
            const int index = group->firstIndex + k;
            if (index >= kSettingsCount) {
                Fault(r, LoadStop::PastLastValue,
                      QStringLiteral("it holds values past the last setting (%1)")
                          .arg(kSettingsCount - 1));
                return r;
            }
            const QStringView digits = QStringView(line).mid(8 + 2 * k, 2);
            r.values.push_back(
                {index, hex ? digits.toString() : QString::number(HexToNumber(digits))});
        }
    }
    r.status = SettingsLoadResult::Loaded;
    return r;
}

std::optional<ArchiveBox> SettingsRefusalBox(SettingsLoadResult::Status status) {
    const QString abort = QStringLiteral("A B O R T - File Load");
    switch (status) {
    case SettingsLoadResult::NotSRecord:
        return ArchiveBox{abort, QStringLiteral("The file is not an S-Record File;") + kCrLf +
                                     QStringLiteral("The settings values were not loaded.")};
    case SettingsLoadResult::NotSettings:
        return ArchiveBox{abort, QStringLiteral("File is not a Vexa-Tun Settings file;") + kCrLf +
                                     QStringLiteral("The Settings were not loaded.")};
    case SettingsLoadResult::ChecksumError:
        return ArchiveBox{QStringLiteral("E R R O R - Checksum"),
                          QStringLiteral("Data in the Settings file may be corrupt;") + kCrLf +
                              kCrLf + QStringLiteral("Settings were not loaded.")};
    default:
        return std::nullopt;
    }
}

bool WriteSettingsArchive(QIODevice& out, const SettingsState& settings, const QString& numMode) {
    if (!WriteLine(out, kSettingsHeaderRecord))
        return false;
    // The settings source reads no byte of the memory buffer.
    static const EepImage kNoMemory{};
    for (const SettingsGroup& g : kSettingsGroups)
        if (!WriteLine(out, BuildDataRecord(kNoMemory, settings, numMode,
                                            QStringLiteral("Settings"), g.baseAddress, g.count)))
            return false;
    return WriteLine(out, kEndRecord);
}
