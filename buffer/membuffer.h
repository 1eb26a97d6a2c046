#pragma once
// The memory buffer (the program's image of the whole EEPROM), the read buffer and flags.
#include <QString>
#include <array>
#include <bitset>
#include <cstdint>

constexpr int kEepSize = 8192;
using EepImage = std::array<uint8_t, kEepSize>;
// Which addresses of an image a file holds (a file with another program's header may hold
// only some); a command given one changes or compares those addresses only.
using AddressMask = std::bitset<kEepSize>;

struct BufferState {
    EepImage memory{};              // all zero at start-up
    EepImage read{};                // what the last ReadBlock read, from position 0
    bool eepReadFlag = false;       // holds an unarchived device read
    bool bufferChangedFlag = false; // loaded or changed since last archived
};

// The CRC32 text of an image: CRC-32 over the image written as hex text without leading
// zeros per byte, shown in upper-case hex without leading zeros.
QString BufferCrcText(const EepImage& image);
