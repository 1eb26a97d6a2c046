#pragma once
// The 24Cxx serial EEPROMs: size, addressing, page and write-cycle bound of each, from the
// 24C01 to the 24C1024, and the lookup of a chip by the name a user types ("24c64").
#include <array>
#include <chrono>
#include <string_view>

struct ChipInfo {
    std::string_view name; // "24C64"
    int size;              // bytes, a power of two
    int addressBytes;      // address bytes after the control byte: 1 or 2
    // Select bits of the control byte (A0 up) that carry the address bits above the address
    // bytes: such a chip answers at 2^n control addresses and has no select pins for them.
    int selectAddressBits;
    int pageSize; // bytes one page write holds; a longer write wraps within its page
    // The longest write cycle the data sheets give; acknowledge polling is bounded by it.
    std::chrono::milliseconds writeCycle;
};

inline constexpr std::array<ChipInfo, 11> kChips{{
    {"24C01", 128, 1, 0, 8, std::chrono::milliseconds(10)},
    {"24C02", 256, 1, 0, 8, std::chrono::milliseconds(10)},
    {"24C04", 512, 1, 1, 16, std::chrono::milliseconds(5)},
    {"24C08", 1024, 1, 2, 16, std::chrono::milliseconds(5)},
    {"24C16", 2048, 1, 3, 16, std::chrono::milliseconds(5)},
    {"24C32", 4096, 2, 0, 32, std::chrono::milliseconds(5)},
    {"24C64", 8192, 2, 0, 32, std::chrono::milliseconds(5)},
    {"24C128", 16384, 2, 0, 64, std::chrono::milliseconds(5)},
    {"24C256", 32768, 2, 0, 64, std::chrono::milliseconds(5)},
    {"24C512", 65536, 2, 0, 128, std::chrono::milliseconds(5)},
    {"24C1024", 131072, 2, 1, 256, std::chrono::milliseconds(5)},
}};

// The chip of this name, letters in either case ("24c64", "24C64"); nullptr for any other.
constexpr const ChipInfo* FindChip(std::string_view name) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    for (const ChipInfo& chip : kChips) {
        if (chip.name.size() != name.size())
            continue;
        bool same = true;
        for (size_t i = 0; i < name.size(); ++i)
            same = same && lower(chip.name[i]) == lower(name[i]);
        if (same)
            return &chip;
    }
    return nullptr;
}

// The chip the programs work with unless told otherwise.
inline constexpr const ChipInfo& kDefaultChip = *FindChip("24C64");

// Every chip's addresses fit what it sends, a select bit is used only where the address bytes
// do not reach, and a page divides the chip.
constexpr bool ChipTableConsistent() {
    for (const ChipInfo& c : kChips) {
        const long long reach = 1LL << (8 * c.addressBytes + c.selectAddressBits);
        const bool pow2 = c.size > 0 && (c.size & (c.size - 1)) == 0;
        if (!pow2 || c.size > reach || (c.selectAddressBits > 0 && reach != c.size) ||
            c.size % c.pageSize != 0 || (c.addressBytes == 1) != (c.size <= 2048))
            return false;
    }
    return true;
}
static_assert(ChipTableConsistent());
static_assert(kDefaultChip.size == 8192 && kDefaultChip.pageSize == 32);

// The chip of this size (every chip's size is its own); nullptr for any other size.
constexpr const ChipInfo* ChipOfSize(int size) {
    for (const ChipInfo& chip : kChips)
        if (chip.size == size)
            return &chip;
    return nullptr;
}
