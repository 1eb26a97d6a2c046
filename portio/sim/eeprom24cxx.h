#pragma once
// One serial EEPROM of the 24Cxx family as the bus sees it, the 24C64 unless told otherwise:
// start and stop detection, control byte match, acknowledge on the ninth clock, the address
// bytes, byte and page writes committed by one write cycle after the stop, random,
// current-address and sequential reads. What the device puts on SDA (a data bit, its
// acknowledge, letting go after either) is there only tAA after the SCL fall that asks for it;
// until then SDA keeps the level before.
// Each chip of the family is a ChipModel: its addresses wrap at its size, a page write wraps
// within its page, the chips up to the 24C16 take one address byte, and the address bits above
// the address bytes (24C04 to 24C16, 24C1024) come in the control byte's select bits.
#include <array>
#include <bitset>
#include <chrono>
#include <cstdint>
#include <limits>
#include <span>
#include <string_view>
#include <vector>

namespace portio::sim {

class SimSet;

// How a chip of the series is addressed.
struct ChipModel {
    std::string_view name; // as VEXATUN_SIM_FAULTS names it: "24c64"
    int size;              // bytes, a power of two; the address counter wraps there
    int addressBytes;      // address bytes after the control byte (1 or 2)
    // Select bits of the control byte (from its bit 1 up) that carry address bits above those
    // of the address bytes instead of matching the chip's select pins: the chip answers at
    // 2^n control addresses.
    int selectAddressBits;
    int pageSize; // bytes a page write holds; its counter rolls over inside the page
    // The data sheet's longest write cycle, which the simulated set's cycle lasts unless a
    // length is set for it.
    std::chrono::microseconds writeCycle;
};

inline constexpr ChipModel k24c64{"24c64", 8192, 2, 0, 32, std::chrono::milliseconds(5)};
// The models the simulated set offers, the 24C64 first.
inline constexpr ChipModel kChipModels[] = {
    k24c64,
    {"24c01", 128, 1, 0, 8, std::chrono::milliseconds(10)},
    {"24c02", 256, 1, 0, 8, std::chrono::milliseconds(10)},
    {"24c04", 512, 1, 1, 16, std::chrono::milliseconds(5)},
    {"24c08", 1024, 1, 2, 16, std::chrono::milliseconds(5)},
    {"24c16", 2048, 1, 3, 16, std::chrono::milliseconds(5)},
    {"24c32", 4096, 2, 0, 32, std::chrono::milliseconds(5)},
    {"24c128", 16384, 2, 0, 64, std::chrono::milliseconds(5)},
    {"24c256", 32768, 2, 0, 64, std::chrono::milliseconds(5)},
    {"24c512", 65536, 2, 0, 128, std::chrono::milliseconds(5)},
    {"24c1024", 131072, 2, 1, 256, std::chrono::milliseconds(5)},
};
// The model of this name, or nullptr.
const ChipModel* FindChipModel(std::string_view name);

class Eeprom {
public:
    static constexpr int kSize = 8192;          // a 24C64's bytes: those of memory()
    static constexpr int kStorageSize = 131072; // the storage: the largest model's size
    static constexpr int kPageSize = 32;        // the 24C64's page
    static constexpr int kMaxPageSize = 256;
    using Memory = std::array<uint8_t, kSize>;

    // The chip this device is (default the 24C64); a smaller one keeps its bytes at the
    // start of the storage. A model that does not fit the storage is not taken.
    bool setModel(const ChipModel& model);
    const ChipModel& model() const { return *model_; }

    // The first kSize bytes of the storage: a whole 24C64, and a smaller chip at its start.
    Memory& memory() { return mem_; }
    const Memory& memory() const { return mem_; }
    // The bytes its device file holds: kSize, or the chip's size where that is larger.
    int storedSize() const;
    std::vector<uint8_t> contents() const; // the first storedSize() bytes
    // Replaces the first bytes of the storage (at most kStorageSize) with `bytes`.
    void setContents(std::span<const uint8_t> bytes);

    // Counters for tests: internal write cycles finished (a write-protected one too), and every
    // address stored, in the order of the cycles.
    int writesCompleted = 0;
    std::vector<int> writtenAddresses;

    // Where the device is in a transfer: what a powered chip keeps while no program runs (the
    // simulated set keeps it in its folder). Plain bytes, so it can be kept in a file as it is.
    struct BusState {
        uint8_t st, next, shift, bit, ack, drive, masterAck, busy;
        uint32_t ptr, pageBase;
        uint16_t addrHi; // up to the 24C1024's select bit and high address byte
        std::array<uint8_t, kMaxPageSize / 8> pageMask; // bit n: slot n of the page written
        std::array<uint8_t, kMaxPageSize> page;
    };

private:
    // The set wires the device to its bus and owns its faults (SimSet's fault setters).
    friend class SimSet;
    static constexpr int64_t kNever = std::numeric_limits<int64_t>::max();
    enum class St : uint8_t { Idle, Control, AddrHi, AddrLo, WriteData, ReadData, Ignore };

    const ChipModel* model_ = &k24c64;

    void setSelect(int select) { controlWrite_ = uint8_t(0xA0 | ((select & 7) << 1)); }
    // Whether a control byte (R/W bit aside) is this chip's.
    bool matches(uint8_t control) const;
    // The address after the last address byte b, with the bits the control byte and the
    // address bytes before brought.
    uint32_t addressWith(uint8_t b) const;

    // The device's bus state; an output not yet valid counts as given (time passes before
    // anyone looks at a kept state again).
    BusState busState() const;
    // Whether this device can be in this state (a damaged file's, or one of another chip
    // model, is refused whole).
    bool validBusState(const BusState& state) const;
    // Takes up a valid kept state; a write cycle it was in has ended meanwhile and stores its
    // page.
    void restoreBusState(const BusState& state);
    // Switched off and on: idle, SDA let go, a page not yet stored lost.
    void powerOn();

    // Bus events, SDA and SCL as the device sees them.
    void onStart();
    bool onStop(); // true when the stop starts a write cycle
    void sclRise(bool sda);
    // `due` is when the output this fall causes is valid on SDA (the fall + tAA).
    void sclFall(int64_t due);
    // The bus broke a timing limit: the device drops what it was doing and ignores the bus
    // until the next start. While SCL is high it keeps SDA as it is (letting go now would
    // make a stop); otherwise it lets go at `due`.
    void abandon(bool sclHigh, int64_t due);
    // In a transfer, from a start it took until a stop or its ignore state.
    bool takesPart() const;
    // About to shift in a bit of a control, address or data byte at the next SCL rise.
    bool receivesBit() const;
    // The output change a fall caused, not yet on SDA.
    bool outputPending() const { return pendingAt_ != kNever; }
    int64_t outputDue() const { return pendingAt_; }
    void applyOutput();
    void cancelOutput() { pendingAt_ = kNever; }
    // Stores the page collected since the address bytes (the end of the write cycle).
    void commitPage();
    // The storage cell of an address below kStorageSize.
    uint8_t& cell(uint32_t address) {
        return address < uint32_t(kSize) ? mem_[address] : restCell(address - uint32_t(kSize));
    }
    // A cell beyond memory(), the storage there made first when it is not yet.
    uint8_t& restCell(uint32_t offset);

    bool busy() const { return busyUntil_ != kNever; }
    bool pullsSdaLow() const { return present_ && drive_; }

    bool answers(); // counts one transferred byte; false once the device has fallen silent
    void reset(St s);
    // Loads the next byte to send; returns whether its first bit pulls SDA low.
    bool loadByte();
    void byteReceived();
    void output(bool low, int64_t due);

    Memory mem_{};
    // The storage beyond memory(), made only once a byte there differs from the others; while
    // it is empty every byte there is restFill_. Only the larger models use it, and every fresh
    // set would otherwise fill two such blocks (and a sanitizer build map them anew).
    static constexpr size_t kRestSize = size_t(kStorageSize - kSize);
    std::vector<uint8_t> rest_;
    uint8_t restFill_ = 0;
    uint8_t controlWrite_ = 0xA0;

    St st_ = St::Idle;
    St next_ = St::Idle; // state after the acknowledge clock of a received byte
    uint8_t shift_ = 0;
    int bit_ = 0;        // rising SCL edges seen in the current nine-clock frame
    bool ack_ = false;   // acknowledge the byte just received
    bool drive_ = false; // pulls SDA low
    // The output the last SCL fall asked for, valid on SDA at pendingAt_; until then SDA
    // keeps the level driven before.
    bool pendingLow_ = false;
    int64_t pendingAt_ = kNever;
    bool masterAck_ = false;
    uint32_t ptr_ = 0;    // internal address counter
    uint32_t addrHi_ = 0; // the address bits before the last address byte

    std::array<uint8_t, kMaxPageSize> page_{};
    std::bitset<kMaxPageSize> pageMask_; // slots of the page written since the address bytes
    uint32_t pageBase_ = 0;

    int64_t busyUntil_ = kNever; // end of the running write cycle, simulated ns
    bool dirty_ = false;         // changed since its device file was last written

    // Faults.
    bool present_ = true;
    int wrongBitAddress_ = 0;
    uint8_t wrongBitMask_ = 0; // XOR applied to every byte stored at wrongBitAddress_
    int stopAfter_ = -1;       // bytes transferred before the device falls silent; -1 never
    int bytesSinceFault_ = 0;
    bool writeProtected_ = false; // WP held high: write cycles store nothing
};

} // namespace portio::sim
