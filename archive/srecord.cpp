#include "archive/srecord.h"

#include "base/numbers.h"
#include "link/chips.h"
#include "settings/settingstable.h"

#include <QList>

namespace {

// Characters from 1-based position `from`, at most `length` of them (fewer at the line's end).
// A view: a record is read two digits at a time, and a copy of each pair would cost more than
// the rest of the parse.
QStringView Chars(const QString& line, int from, int length) {
    return QStringView(line).mid(from - 1, length);
}

// The byte as two upper-case hex digits, added to `text`.
void AppendHex(QString& text, unsigned value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    text += QLatin1Char(kDigits[(value >> 4) & 0xFu]);
    text += QLatin1Char(kDigits[value & 0xFu]);
}

QString TwoHexDigits(unsigned value) {
    QString text;
    AppendHex(text, value);
    return text;
}

// The value behind a settings value's shown text, as one byte. Values that reach this point are
// at most 255 in either mode; a text that is not a number counts as 0 like everywhere else.
uint8_t ShownSettingByte(const QString& numMode, const QString& text) {
    if (text.isEmpty())
        return 0;
    return static_cast<uint8_t>(ParseNumber(numMode, text) & 0xFF);
}

} // namespace

QString RecordChecksum(const QString& line) {
    const int count = HexToNumber(Chars(line, 3, 2));
    unsigned sum = 0;
    for (int k = 0; k < count; ++k)
        sum = (sum + static_cast<unsigned>(HexToNumber(Chars(line, 3 + 2 * k, 2)))) & 0xFFu;
    return TwoHexDigits(255u - sum);
}

QString BuildRecordLine(int address, const uint8_t* data, int count) {
    // Two address bytes reach 0xFFFF; a 24C1024's upper half takes a third.
    const int addressBytes = address > 0xFFFF ? 3 : 2;
    QString line;
    line.reserve(2 * (count + addressBytes + 3));
    line += addressBytes == 3 ? QLatin1String("S2") : QLatin1String("S1");
    const unsigned countByte = static_cast<unsigned>(count + addressBytes + 1);
    unsigned sum = countByte;
    AppendHex(line, countByte);
    for (int shift = 8 * (addressBytes - 1); shift >= 0; shift -= 8) {
        const unsigned byte = (static_cast<unsigned>(address) >> shift) & 0xFFu;
        sum += byte;
        AppendHex(line, byte);
    }
    for (int i = 0; i < count; ++i) {
        AppendHex(line, data[i]);
        sum += data[i];
    }
    AppendHex(line, ~sum & 0xFFu);
    return line;
}

namespace {

// The data of the 24C64's header as hex digits ("Quilne VR Vexa-Tun 2", 02 02, "DataFile"),
// then the blank that starts a chip header's name and size.
QString ChipHeaderDataStart() {
    return kImageHeaderRecord.mid(8, kImageHeaderRecord.size() - 10) + QStringLiteral("20");
}

} // namespace

QString ImageHeaderRecord(int size) {
    if (size == kEepSize)
        return kImageHeaderRecord;
    const ChipInfo* chip = ChipOfSize(size);
    if (!chip)
        return {};
    const QByteArray tail = QByteArray(chip->name.data(), qsizetype(chip->name.size())) + ' ' +
                            QByteArray::number(chip->size);
    QString data = ChipHeaderDataStart();
    for (const char c : tail)
        AppendHex(data, static_cast<uint8_t>(c));
    const int count = 2 + int(data.size() / 2) + 1; // address, data, checksum
    QString line = QStringLiteral("S0");
    AppendHex(line, static_cast<unsigned>(count));
    line += QStringLiteral("0000") + data;
    return line + RecordChecksum(line); // it reads no further than the data
}

int ImageHeaderSize(const QString& header, bool* damaged) {
    if (damaged)
        *damaged = false;
    if (header == kImageHeaderRecord)
        return kEepSize;
    const QString start = ChipHeaderDataStart();
    if (!header.startsWith(QLatin1String("S0")) ||
        QStringView(header).mid(4, 4) != QLatin1String("0000") ||
        QStringView(header).mid(8, start.size()).compare(start, Qt::CaseInsensitive) != 0)
        return 0;
    // It says it is a chip header: one that does not add up was damaged, not written by
    // another program.
    const int count = HexToNumber(QStringView(header).mid(2, 2));
    if (header.size() % 2 != 0 || count != (header.size() - 4) / 2 ||
        RecordChecksum(header).compare(QStringView(header).right(2), Qt::CaseInsensitive) != 0) {
        if (damaged)
            *damaged = true;
        return 0;
    }
    QByteArray tail;
    for (qsizetype i = 8 + start.size(); i + 2 < header.size(); i += 2)
        tail += static_cast<char>(HexToNumber(QStringView(header).mid(i, 2)));
    const QList<QByteArray> parts = tail.split(' ');
    if (parts.size() != 2)
        return 0;
    const ChipInfo* chip =
        FindChip(std::string_view(parts[0].constData(), size_t(parts[0].size())));
    if (!chip || parts[1] != QByteArray::number(chip->size))
        return 0;
    return chip->size;
}

QString BuildDataRecord(const EepImage& memory, const SettingsState& settings,
                        const QString& numMode, const QString& source, int address, int count) {
    if (count < 1 || count > 252)
        return {};
    if (source == QLatin1String("Buffer")) {
        if (address < 0 || address + count > static_cast<int>(memory.size()))
            return {};
        return BuildRecordLine(address, memory.data() + address, count);
    }
    if (source == QLatin1String("Settings")) {
        for (const SettingsGroup& g : kSettingsGroups) {
            if (g.baseAddress != address)
                continue;
            if (g.firstIndex + count > kSettingsCount)
                return {};
            uint8_t bytes[kSettingsCount];
            for (int j = 0; j < count; ++j)
                bytes[j] = ShownSettingByte(numMode, settings.values[g.firstIndex + j].text);
            return BuildRecordLine(address, bytes, count);
        }
    }
    return {};
}

RecordParse ParseDataRecord(const QString& line, EepImage& image) {
    RecordParse result;
    const QString type = Chars(line, 1, 2).toString();
    const int count = HexToNumber(Chars(line, 3, 2));
    int addressBytes = 0;
    if (type == QLatin1String("S1"))
        addressBytes = 2;
    else if (type == QLatin1String("S2"))
        addressBytes = 3;
    else if (type == QLatin1String("S3"))
        addressBytes = 4;
    else {
        // Any other record (an empty line too) stores nothing and may carry no data.
        if (count != 0) {
            const bool sRecord =
                type.size() == 2 && type.at(0) == QLatin1Char('S') && type.at(1).isDigit();
            result.fault = sRecord ? QStringLiteral("an %1 record holds no image data").arg(type)
                                   : QStringLiteral("it is not an S-record");
            return result;
        }
        result.status = RecordParse::Stored;
        result.checksum = RecordChecksum(line);
        return result;
    }
    if (count < addressBytes + 1) {
        result.fault = QStringLiteral("its count %1 is too small for an %2 record")
                           .arg(Chars(line, 3, 2), type);
        return result;
    }
    bool overflow = false;
    const int address = HexToNumber(Chars(line, 5, 2 * addressBytes), &overflow);
    const int dataCount = count - addressBytes - 1;
    // Where a record starts does not matter, only that every byte of it has a place.
    if (overflow || address + dataCount > static_cast<int>(image.size())) {
        result.status = RecordParse::BeyondLastLine;
        return result;
    }
    const int dataStart = 5 + 2 * addressBytes;
    for (int i = 0; i < dataCount; ++i)
        image[static_cast<size_t>(address + i)] =
            static_cast<uint8_t>(HexToNumber(Chars(line, dataStart + 2 * i, 2)));
    result.status = RecordParse::Stored;
    result.checksum = RecordChecksum(line);
    result.address = address;
    result.dataCount = dataCount;
    return result;
}

QString FolderOfPath(const QString& path) {
    const qsizetype cut =
        std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
    if (cut < 0)
        return {};
    // A file in the root of this platform's tree keeps the root as its folder.
    if (cut == 0 && path.at(0) == QLatin1Char('/'))
        return QStringLiteral("/");
    return path.left(cut);
}
