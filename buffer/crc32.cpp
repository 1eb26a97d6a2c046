#include "buffer/membuffer.h"

#include <QByteArray>
#include <array>

namespace {

std::array<uint32_t, 256> MakeTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t v = n;
        for (int k = 0; k < 8; ++k)
            v = (v & 1u) ? (v >> 1) ^ 0xEDB88320u : v >> 1;
        table[n] = v;
    }
    return table;
}

} // namespace

QString BufferCrcText(const EepImage& image) {
    static const std::array<uint32_t, 256> table = MakeTable();
    static const char digits[] = "0123456789ABCDEF";
    // The CRC runs over the image written as text: each byte in upper-case hex without a
    // leading zero. That is what the status bar has always shown, so keep it.
    uint32_t crc = 0xFFFFFFFFu;
    auto feed = [&](char c) { crc = (crc >> 8) ^ table[(crc ^ static_cast<uint8_t>(c)) & 0xFFu]; };
    for (const uint8_t b : image) {
        if (b >= 16)
            feed(digits[b >> 4]);
        feed(digits[b & 0xF]);
    }
    crc ^= 0xFFFFFFFFu;
    return QString::number(crc, 16).toUpper();
}

AddressMask WholeMask(int size) {
    AddressMask mask;
    for (int a = 0; a < size; ++a)
        mask.set(static_cast<size_t>(a));
    return mask;
}
