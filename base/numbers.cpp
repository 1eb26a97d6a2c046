#include "base/numbers.h"

int32_t HexToNumber(QStringView text, bool* overflow) {
    if (overflow)
        *overflow = false;
    if (text.size() > 8) {
        if (overflow)
            *overflow = true;
        return 0;
    }
    uint32_t value = 0;
    for (const QChar c : text) {
        uint32_t digit = 0;
        const char16_t u = c.unicode();
        if (u >= '0' && u <= '9')
            digit = u - '0';
        else if (u >= 'A' && u <= 'F')
            digit = u - 'A' + 10;
        else if (u >= 'a' && u <= 'f')
            digit = u - 'a' + 10;
        value = value * 16 + digit;
    }
    if (value > 0x7FFFFFFFu) {
        if (overflow)
            *overflow = true;
        return 0;
    }
    return static_cast<int32_t>(value);
}

int64_t LeadingDecimal(const QString& text) {
    int64_t value = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            break;
        if (value < 1000000000000LL)
            value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

bool IsHexMode(const QString& numMode) {
    return numMode == QLatin1String("Hex");
}

QString FormatNumber(const QString& numMode, int64_t value) {
    // The digits by hand: this runs for every address the grid shows, and QString::number
    // goes through the locale's number formatting.
    const unsigned base = IsHexMode(numMode) ? 16 : 10;
    char digits[24];
    char* const end = digits + sizeof digits;
    char* p = end;
    uint64_t magnitude =
        value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    do {
        *--p = "0123456789ABCDEF"[magnitude % base];
        magnitude /= base;
    } while (magnitude != 0);
    if (value < 0)
        *--p = '-';
    return QString::fromLatin1(p, end - p);
}

int64_t ParseNumber(const QString& numMode, const QString& text) {
    if (IsHexMode(numMode))
        return HexToNumber(text);
    return LeadingDecimal(text);
}
