#pragma once
// The memory buffer (the program's image of the whole EEPROM), the read buffer and flags.
#include <QString>
#include <algorithm>
#include <array>
#include <bitset>
#include <cassert>
#include <cstdint>
#include <vector>

// The 24C64's size: the chip VexaTun was made for, and the default.
constexpr int kEepSize = 8192;
// The largest chip's (a 24C1024): no image, file or address is ever larger.
constexpr int kMaxEepSize = 131072;

// The bytes of a whole EEPROM, as many as the chip holds (8192 unless a chip is chosen).
class EepImage {
public:
    EepImage() : bytes_(kEepSize, 0) {}
    explicit EepImage(int size, uint8_t value = 0) : bytes_(static_cast<size_t>(size), value) {}
    // A 24C64's image, as the simulated chip keeps it.
    using Array24C64 = std::array<uint8_t, kEepSize>;
    EepImage(const Array24C64& bytes) : bytes_(bytes.begin(), bytes.end()) {}
    operator Array24C64() const {
        assert(size() == static_cast<size_t>(kEepSize));
        Array24C64 out{};
        std::copy_n(bytes_.begin(), std::min(bytes_.size(), out.size()), out.begin());
        return out;
    }

    size_t size() const { return bytes_.size(); }
    uint8_t* data() { return bytes_.data(); }
    const uint8_t* data() const { return bytes_.data(); }
    uint8_t& operator[](size_t i) { return bytes_[i]; }
    const uint8_t& operator[](size_t i) const { return bytes_[i]; }
    auto begin() { return bytes_.begin(); }
    auto end() { return bytes_.end(); }
    auto begin() const { return bytes_.begin(); }
    auto end() const { return bytes_.end(); }
    void fill(uint8_t value) { std::fill(bytes_.begin(), bytes_.end(), value); }
    friend bool operator==(const EepImage&, const EepImage&) = default;

private:
    std::vector<uint8_t> bytes_;
};

// Which addresses of an image a file holds (a file with another program's header may hold
// only some); a command given one changes or compares those addresses only.
using AddressMask = std::bitset<kMaxEepSize>;
// A mask that holds every address of an image of `size` bytes.
AddressMask WholeMask(int size);

struct BufferState {
    EepImage memory{};              // all zero at start-up
    EepImage read{};                // what the last ReadBlock read, from position 0
    bool eepReadFlag = false;       // holds an unarchived device read
    bool bufferChangedFlag = false; // loaded or changed since last archived
};

// The CRC32 text of an image: CRC-32 over the image written as hex text without leading
// zeros per byte, shown in upper-case hex without leading zeros.
QString BufferCrcText(const EepImage& image);
