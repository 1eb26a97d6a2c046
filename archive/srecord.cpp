#include "archive/srecord.h"

#include "base/numbers.h"
#include "settings/settingstable.h"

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
    QString line;
    line.reserve(2 * (count + 5));
    line += QLatin1String("S1");
    const unsigned countByte = static_cast<unsigned>(count + 3);
    const unsigned hi = (static_cast<unsigned>(address) >> 8) & 0xFFu;
    const unsigned lo = static_cast<unsigned>(address) & 0xFFu;
    unsigned sum = countByte + hi + lo;
    AppendHex(line, countByte);
    AppendHex(line, hi);
    AppendHex(line, lo);
    for (int i = 0; i < count; ++i) {
        AppendHex(line, data[i]);
        sum += data[i];
    }
    AppendHex(line, ~sum & 0xFFu);
    return line;
}

QString BuildDataRecord(const EepImage& memory, const SettingsState& settings,
                        const QString& numMode, const QString& source, int address, int count) {
    if (count < 1 || count > 252)
        return {};
    if (source == QLatin1String("Buffer")) {
        if (address < 0 || address + count > kEepSize)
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
    if (overflow || address + dataCount > kEepSize) {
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
