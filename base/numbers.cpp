/*
 * Converts number texts to values and back in the "Decimal" and "Hex" modes; parsing never fails,
 * it yields 0 or a saturated value.
 */
#include "base/numbers.h"

int32_t HexToNumber(QStringView text, bool* overflow) {
    if (overflow)
        *overflow = false;
    // At most 8 hex digits reach the loop, so value never wraps its 32 bits.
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
    // "FFFFFFFF" is read but lies past int32_t's range, so it is an overflow; "7FFFFFFF" passes.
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
        // Once the value reaches 10^12, further digits are skipped, so it stays below 10^13.
        if (value < 1000000000000LL)
            value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

bool IsHexMode(const QString& numMode) {
    return numMode == QLatin1String("Hex");
}

QString FormatNumber(const QString& numMode, int64_t value) {
    if (IsHexMode(numMode))
        return QString::number(value, 16).toUpper();
    return QString::number(value);
}

int64_t ParseNumber(const QString& numMode, const QString& text) {
    if (IsHexMode(numMode))
        return HexToNumber(text);
    return LeadingDecimal(text);
}
