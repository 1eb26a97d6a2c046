#pragma once
// The size of the chip that answers, as a whole read of the chosen chip's addresses shows it
// (8192 on the 24C64, the default; each text names the chosen chip). A chip
// smaller than the 24C64 answers all of them: a 24C32 wraps at 4096 and reads as two copies
// of itself; a 24C16 or smaller takes one address byte (its upper address bits are select
// bits of the control byte) and reads as copies of its 2048 bytes or fewer. Written as a
// 24C64, the 24C32's lower half is overwritten by the upper one, and the smaller ones store
// the second address byte as data at an address it was not meant for.
#include "buffer/membuffer.h"
#include "shell/host.h"
#include "shell/mainstate.h"

#include <QString>

// N when the image is whole copies of its first N bytes, N the smallest power of two below
// the image's size that is so; 0 when it shows no smaller chip. One byte repeated (an erased chip,
// a fill) shows nothing: any chip reads so.
int ApparentChipSize(const EepImage& image);

// True when the image reads as a chip that takes one address byte over i2c-dev: each chunk
// of a chunked read (256 bytes, or a halved size) sends [hi, lo] before reading; such a chip
// sets its counter to hi and takes lo as a data byte, so each chunk is the one before shifted
// by one byte (within a 16-byte page on chips that keep a write there). One byte repeated
// shows nothing.
bool ReadsAsOneAddressByteChip(const EepImage& image);

// What a whole read of the chosen chip's `chosen` bytes showing a chip of `size` means, in
// two lines.
QString SmallChipText(int size, int chosen = kEepSize);

// Before a write, on the whole contents just read: true when the write may go on. A chip
// that seems smaller than a 24C64 is refused (an "E R R O R" box that nothing was written;
// the window asks first, "No" by default) unless allowed (vexatun-cli --allow-small-chip),
// which shows the same as a warning.
bool ChipSizeAllowsWrite(MainState& state, Host& host, const EepImage& contents);

// After a whole read: a "W A R N I N G" box when the contents show a smaller chip, and
// WarnOfLargerChip.
void WarnOfSmallChip(MainState& state, Host& host, const EepImage& contents);

// What a chosen chip of one address byte answering at `answering` control addresses (4 or 8)
// means: a larger chip of the family, of which only the first blocks are reached.
QString LargerChipText(const ChipInfo& chosen, int answering);
// Within a command holding the bus, for a chosen 24C01 to 24C08 on the primary: a "W A R N I N
// G" box when the EEPROM answers at more control addresses than the chosen chip has (a 24C16
// where a 24C02 was chosen). Only control bytes are sent; nothing is refused.
void WarnOfLargerChip(MainState& state, Host& host);
