#pragma once
// The EEPROM link's line driver: SCL and SDA through the parallel port's registers, as the
// port option code describes (mI2Ccode). The I2C operations are in link/eeplink.h.
#include "link/linkstate.h"

#include <QString>
#include <cstdint>

// ---- line driver ----
// Decode state.link.portOptionCode into state.link.portLines.
void DecodePortOptions(LinkState& link);
PortLines DecodePortOptionCode(const QString& code);
// The digit at a position of the port option code as the driver reads it: ASCII 0-9 only;
// any other character (a full-width digit too), or none, is 0.
int PortOptionDigit(const QString& code, int position);
// The line driver touches the parallel port only: for a link on an I2C bus (link.i2cBus) a
// line change does nothing and the status reads 0xFF, as where there is no port.
void SetScl(const LinkState& link, int level);
// SetScl and SetSda read the data register and write it back with their line changed: one read
// and one write per change, so a value another program put there is kept.
void SetSda(const LinkState& link, int level);
uint8_t ReadStatus(const LinkState& link);
void ReleaseBus(const LinkState& link);
bool RawSclBit(const PortLines& lines, uint8_t status);
bool RawSdaBit(const PortLines& lines, uint8_t status);
// The SDA level after the input corrections (as for received bytes): 1 = high, which in an
// acknowledge clock means no acknowledge.
int AckLevel(const PortLines& lines, uint8_t status);
// The SCL level after the same corrections (pin 11's inversion, the SCL input polarity).
int SclLevel(const PortLines& lines, uint8_t status);
uint8_t CorrectReceivedByte(const PortLines& lines, uint8_t raw);

// For the scope of this object the line driver keeps the data register's value it last wrote
// instead of reading the register before every line change: the register is read once here,
// a line change is one write, and setting a line to the level it already has is none. Only
// for a command that holds the port claim for the whole scope, so nothing else writes the
// register meanwhile. It halves the port accesses of a transfer without changing a single line
// change on the bus; every clock phase stays at least one port access long, as the clock's
// phases in a received byte already are. Off by default; scopes nest (the outermost one
// counts), and a link on another port, or an I2C bus, is driven as usual.
class KeptDataRegister {
public:
    explicit KeptDataRegister(const LinkState& link);
    ~KeptDataRegister();
    KeptDataRegister(const KeptDataRegister&) = delete;
    KeptDataRegister& operator=(const KeptDataRegister&) = delete;

    // Whether the line driver keeps the register's value right now (for tests).
    static bool active();

private:
    bool outermost_ = false;
};
