/*
 * Checks a port option code the way the port setup dialog does, digit by digit, and builds the
 * dialog's refusal texts from the digit that failed. Each digit's group comes from its position:
 * odd positions are polarities with two choices, positions 0 and 2 are output pins with eight, and
 * positions 4 and 6 are input pins with five.
 */
#include "link/portcoderules.h"

#include "base/prompts.h"

namespace {

bool IsClockDigit(int digit) {
    return digit == DigitClockOut || digit == DigitClockOutPol || digit == DigitClockIn ||
           digit == DigitClockInPol;
}

// The line a group belongs to, for the messages.
QString LineName(int digit) {
    return IsClockDigit(digit) ? QStringLiteral("SCL") : QStringLiteral("SDA");
}

// Digits 0 to 3 describe the outputs and 4 to 7 the inputs.
QString DirectionName(int digit) {
    return digit < DigitDataIn ? QStringLiteral("output") : QStringLiteral("input");
}

} // namespace

// Every odd position is a polarity, for SDA and SCL, output and input alike.
bool IsPolarityDigit(int digit) {
    return digit % 2 == 1;
}

bool IsOutputPinDigit(int digit) {
    return digit == DigitDataOut || digit == DigitClockOut;
}

int PortOptionCount(int digit) {
    if (IsPolarityDigit(digit))
        return 2;
    return IsOutputPinDigit(digit) ? 8 : 5;
}

// The pin positions pair up as 0 with 2 and 4 with 6; the polarity positions have no partner.
int OtherLinePinDigit(int digit) {
    switch (digit) {
    case DigitDataOut:
        return DigitClockOut;
    case DigitClockOut:
        return DigitDataOut;
    case DigitDataIn:
        return DigitClockIn;
    case DigitClockIn:
        return DigitDataIn;
    default:
        return -1;
    }
}

QString PortConflictTitle() {
    return QStringLiteral("E R R O R - Port Conflict");
}

// The first sentence names the line of `digit` first, so the message reads from the side of the
// choice being refused.
QString SamePinText(int digit) {
    return (IsClockDigit(digit)
                ? QStringLiteral("You can't use the same port pin for both SCL and SDA!")
                : QStringLiteral("You can't use the same port pin for both SDA and SCL!")) +
           kCrLf + kCrLf +
           QStringLiteral("Please select a different pin for %1.").arg(LineName(digit));
}

QString NothingChosenText(int digit) {
    const bool polarity = IsPolarityDigit(digit);
    return QStringLiteral("There is no %1 selected for the %2 %3!")
               .arg(polarity ? QStringLiteral("polarity") : QStringLiteral("port pin"),
                    LineName(digit), DirectionName(digit)) +
           kCrLf + kCrLf +
           QStringLiteral("Please select a %1 for %2.")
               .arg(polarity ? QStringLiteral("polarity") : QStringLiteral("pin"), LineName(digit));
}

// The first failing digit wins, in position order. For example, "11112010" passes digits 0 and 1,
// then digit 2 repeats digit 0's pin 1 and gets SCL's same-pin refusal; "11012510" stops at digit
// 5 because 5 is beyond a polarity's two choices.
QString PortCodeRefusal(const QString& code) {
    int value[PortOptDigitCount] = {};
    for (int digit = 0; digit < PortOptDigitCount; ++digit) {
        // A code shorter than eight characters, or a non-ASCII-digit character, maps to -1 and is
        // refused as nothing chosen; characters after the eighth are never looked at.
        const QChar c = digit < code.size() ? code.at(digit) : QChar();
        value[digit] = c >= QLatin1Char('0') && c <= QLatin1Char('9') ? c.unicode() - '0' : -1;
        if (value[digit] < 0 || value[digit] >= PortOptionCount(digit))
            return NothingChosenText(digit);
        const int other = OtherLinePinDigit(digit);
        // Only an earlier partner is compared, since only its value has been filled in; the later
        // digit of a pair is the one refused.
        if (other >= 0 && other < digit && value[other] == value[digit])
            return SamePinText(digit);
    }
    return {};
}
