#include "archive/archivefile.h"

#include "archive/srecord.h"
#include "base/numbers.h"
#include "settings/settingstable.h"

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

} // namespace

bool ArchiveLineReader::next(QString& line) {
    QByteArray bytes;
    char c = 0;
    bool any = false;
    while (device_.getChar(&c)) {
        any = true;
        if (c == '\n')
            break;
        if (c == '\r') {
            char following = 0;
            if (device_.peek(&following, 1) == 1 && following == '\n')
                device_.getChar(&following);
            break;
        }
        if (bytes.size() >= kMaxLineLength)
            return false;
        bytes.append(c);
    }
    if (!any)
        return false;
    ++lineNumber_;
    line = QString::fromLatin1(bytes);
    return true;
}

ImageLoadResult ParseImageArchive(QIODevice& in) {
    ImageLoadResult r;
    r.image.fill(0xFF);
    ArchiveLineReader reader(in);
    QString line;
    r.line = 1;
    if (!reader.next(line)) {
        r.stop = LoadStop::EndOfFile;
        return r;
    }
    if (!line.startsWith(QLatin1String("S0"))) {
        r.status = ImageLoadResult::NotSRecord;
        return r;
    }
    const QString tail = line.right(8);
    if (tail == QLatin1String("Settings") || tail == QLatin1String("ColorVal")) {
        r.status = ImageLoadResult::NotImage;
        return r;
    }
    r.foreignHeader = line != kImageHeaderRecord;
    for (;;) {
        if (!reader.next(line)) {
            r.line = reader.lineNumber() + 1;
            r.stop = LoadStop::EndOfFile;
            return r;
        }
        r.line = reader.lineNumber();
        if (line.startsWith(QLatin1String("S9"))) {
            r.status = ImageLoadResult::Loaded;
            return r;
        }
        const RecordParse p = ParseDataRecord(line, r.image);
        if (p.status == RecordParse::Refused) {
            r.stop = LoadStop::BadRecord;
            return r;
        }
        if (p.status == RecordParse::BeyondLastLine) {
            r.status = ImageLoadResult::TooManyAddresses;
            return r;
        }
        if (p.checksum != line.right(2)) {
            r.status = ImageLoadResult::ChecksumError;
            return r;
        }
    }
}

std::optional<ArchiveBox> ImageRefusalBox(ImageLoadResult::Status status) {
    const QString mismatch = QStringLiteral("E R R O R - File Mismatch");
    const QString notLoaded = QStringLiteral("An EEProm image was not loaded.");
    switch (status) {
    case ImageLoadResult::NotSRecord:
        return ArchiveBox{mismatch, QStringLiteral("The archive is not an S-Record file;") + kCrLf +
                                        notLoaded};
    case ImageLoadResult::NotImage:
        return ArchiveBox{mismatch, QStringLiteral("The archive is not a valid EEP image file;") +
                                        kCrLf + notLoaded};
    case ImageLoadResult::ChecksumError:
        return ArchiveBox{QStringLiteral("E R R O R - Checksum"),
                          QStringLiteral("Data in the S-Record file may be corrupt;") + kCrLf +
                              kCrLf + QStringLiteral("EEProm image load has been aborted.")};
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

ArchiveBox ForeignImageQuestion() {
    return ArchiveBox{QStringLiteral("C A U T I O N - File Type"),
                      QStringLiteral("The file is not a Vexa-Tun EEProm data file;") + kCrLf +
                          kCrLf +
                          QStringLiteral("Do you want to load it anyway? (Is it 24C64 data?)"),
                      MsgIcon::Question};
}

bool WriteImageArchive(QIODevice& out, const EepImage& image) {
    if (!WriteLine(out, kImageHeaderRecord))
        return false;
    for (int address = 0; address < kEepSize; address += 16) {
        const auto* block = image.data() + address;
        if (std::all_of(block, block + 16, [](uint8_t b) { return b == 0xFF; }))
            continue;
        if (!WriteLine(out, BuildRecordLine(address, block, 16)))
            return false;
    }
    return WriteLine(out, kEndRecord);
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
    QString line;
    r.line = 1;
    if (!reader.next(line)) {
        r.stop = LoadStop::EndOfFile;
        return r;
    }
    if (!line.startsWith(QLatin1String("S0"))) {
        r.status = SettingsLoadResult::NotSRecord;
        return r;
    }
    if (line != kSettingsHeaderRecord) {
        r.status = SettingsLoadResult::NotSettings;
        return r;
    }
    const bool hex = IsHexMode(numMode);
    // One record per settings group; whatever follows the 13th is not read.
    for (int record = 0; record < kSettingsGroupCount; ++record) {
        if (!reader.next(line)) {
            r.line = reader.lineNumber() + 1;
            r.stop = LoadStop::EndOfFile;
            return r;
        }
        r.line = reader.lineNumber();
        if (line.startsWith(QLatin1String("S9"))) {
            r.status = SettingsLoadResult::Loaded;
            return r;
        }
        if (RecordChecksum(line) != line.right(2)) {
            r.status = SettingsLoadResult::ChecksumError;
            return r;
        }
        // Every record is read as S1: a 16-bit address and count - 3 values after it.
        const int address = HexToNumber(line.mid(4, 4));
        const auto group =
            std::find_if(kSettingsGroups.begin(), kSettingsGroups.end(),
                         [&](const SettingsGroup& g) { return g.baseAddress == address; });
        if (group == kSettingsGroups.end()) {
            r.stop = LoadStop::UnknownGroup;
            return r;
        }
        const int count = HexToNumber(line.mid(2, 2));
        for (int k = 0; k <= count - 4; ++k) {
            const int index = group->firstIndex + k;
            if (index >= kSettingsCount) {
                r.stop = LoadStop::PastLastValue;
                return r;
            }
            const QString digits = line.mid(8 + 2 * k, 2);
            r.values.push_back({index, hex ? digits : QString::number(HexToNumber(digits))});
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
