#pragma once
// The port option code as the port setup dialog sees it: one digit per choice, which choices
// each digit has, and the dialog's refusals. Plain Qt Core, so that vexatun-cli refuses the
// same codes with the same words.
#include <QString>

// One group of exclusive choices per digit of the port option code.
enum PortOptDigit {
    DigitDataOut = 0,    // SDA output pin, 0..7
    DigitDataOutPol = 1, // SDA output polarity, 0..1
    DigitClockOut = 2,   // SCL output pin, 0..7
    DigitClockOutPol = 3,
    DigitDataIn = 4, // SDA input pin, 0..4
    DigitDataInPol = 5,
    DigitClockIn = 6, // SCL input pin, 0..4
    DigitClockInPol = 7,
    PortOptDigitCount = 8
};

bool IsPolarityDigit(int digit);
bool IsOutputPinDigit(int digit);
// Number of choices of a digit's group.
int PortOptionCount(int digit);
// The pin digit of the other line on the same register side (SDA out and SCL out, SDA in
// and SCL in); -1 for a polarity digit.
int OtherLinePinDigit(int digit);

// Title of the dialog's refusals: "E R R O R - Port Conflict".
QString PortConflictTitle();
// The refusal of a pin chosen for `digit` that the other line already uses.
QString SamePinText(int digit);
// The refusal of a code with no choice for `digit`.
QString NothingChosenText(int digit);

// The dialog's refusal of a whole code of eight ASCII digits: a digit beyond its group's
// choices (the dialog shows that group empty and refuses to store it), or both lines on one
// pin, as if the digits were chosen in order. Empty when the dialog takes the code.
QString PortCodeRefusal(const QString& code);
