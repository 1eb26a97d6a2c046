#pragma once
// Number texts in the program's number mode ("Decimal" or "Hex").
#include <QString>
#include <QStringView>
#include <cstdint>

// The value of a text of hex digits, most significant first. 0-9, A-F, a-f count; any other
// character counts as 0 ("1G" is 16); an empty text is 0. More than 8 characters, or a value
// above 7FFFFFFF, is an overflow: returns 0 and sets *overflow.
int32_t HexToNumber(QStringView text, bool* overflow = nullptr);

// The number formed by the leading decimal digits of a text (no digits: 0). Saturates
// instead of overflowing.
int64_t LeadingDecimal(const QString& text);

bool IsHexMode(const QString& numMode);

// Decimal: "0", "16", "255"; Hex: "0", "10", "FF" (upper case, no prefix, no leading zeros).
QString FormatNumber(const QString& numMode, int64_t value);
// Decimal: the leading decimal number; Hex: HexToNumber (overflow reads as 0).
int64_t ParseNumber(const QString& numMode, const QString& text);
