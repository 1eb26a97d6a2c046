#pragma once
// The EEPROM link: parallel-port line driver and I2C master for the 24C64 (mI2Ccode).
#include "shell/host.h"
#include "shell/mainstate.h"

#include <QString>
#include <cstdint>

// ---- line driver ----
// Decode state.link.portOptionCode into state.link.portLines.
void DecodePortOptions(LinkState& link);
PortLines DecodePortOptionCode(const QString& code);
// The digit at a position of the port option code as the driver reads it: ASCII 0-9 only;
// any other character (a full-width digit too), or none, is 0.
int PortOptionDigit(const QString& code, int position);
void SetScl(const LinkState& link, int level);
void SetSda(const LinkState& link, int level);
uint8_t ReadStatus(const LinkState& link);
void ReleaseBus(const LinkState& link);
bool RawSclBit(const PortLines& lines, uint8_t status);
bool RawSdaBit(const PortLines& lines, uint8_t status);
// The SDA level after the input corrections (as for received bytes): 1 = no acknowledge.
int AckLevel(const PortLines& lines, uint8_t status);
uint8_t CorrectReceivedByte(const PortLines& lines, uint8_t raw);

// ---- I2C operations ----
// The outcome of a transfer: ok, or where the acknowledge bound was reached.
struct LinkResult {
    bool ok = true;
    QString operation;   // e.g. "Read", "Write"
    int address = 0;     // EEP address the failed operation was working on
    QString addressText; // that address in the number mode of the moment
};

// Bus check: 0, 25, 50, 75 (test mode only) or 100. Shows the messages of 25, 50 and 100
// and then the status "I2C Operation Aborted".
uint8_t CheckBus(MainState& state, Host& host, bool testMode);
// Reads count bytes at address into state.buffer.read[0..count-1]. A read of 8192 bytes shows
// its progress in the EEP panel and restores the panel's text afterwards.
LinkResult ReadBlock(MainState& state, Host& host, uint16_t address, uint16_t count);
// Writes one byte and waits (bounded) until the device finished its write cycle.
LinkResult WriteByte(MainState& state, Host& host, uint16_t address, uint8_t value);
// Shows the "E R R O R" box for a failed transfer.
void ReportLinkError(Host& host, const LinkResult& result);
