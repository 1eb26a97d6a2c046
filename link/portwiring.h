#pragma once
// The parallel-port adapter's wiring: the port option code decoded, and the sensing rules
// that turn a status byte into line levels. The line driver (linedriver.h) drives the lines.
#include "link/linkstate.h"

#include <QString>
#include <cstdint>

// Decode state.link.portOptionCode into state.link.portLines.
void DecodePortOptions(LinkState& link);
PortLines DecodePortOptionCode(const QString& code);
// The digit at a position of the port option code as the driver reads it: ASCII 0-9 only;
// any other character (a full-width digit too), or none, is 0.
int PortOptionDigit(const QString& code, int position);
bool RawSclBit(const PortLines& lines, uint8_t status);
bool RawSdaBit(const PortLines& lines, uint8_t status);
// The SDA level after the input corrections (as for received bytes): 1 = high, which in an
// acknowledge clock means no acknowledge.
int AckLevel(const PortLines& lines, uint8_t status);
// The SCL level after the same corrections (pin 11's inversion, the SCL input polarity).
int SclLevel(const PortLines& lines, uint8_t status);
uint8_t CorrectReceivedByte(const PortLines& lines, uint8_t raw);
