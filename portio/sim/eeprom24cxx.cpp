#include "portio/sim/eeprom24cxx.h"

#include <algorithm>
#include <cstring>

namespace portio::sim {

const ChipModel* FindChipModel(std::string_view name) {
    for (const ChipModel& m : kChipModels)
        if (m.name == name)
            return &m;
    return nullptr;
}

bool Eeprom::setModel(const ChipModel& model) {
    if (model.size > kStorageSize || model.pageSize > kMaxPageSize)
        return false;
    // The same chip again keeps its place in a transfer (a kept bus state taken up).
    if (&model == model_)
        return true;
    model_ = &model;
    ptr_ &= uint32_t(model.size - 1);
    pageMask_.reset();
    return true;
}

int Eeprom::storedSize() const {
    return model_->size > kSize ? model_->size : kSize;
}

std::vector<uint8_t> Eeprom::contents() const {
    std::vector<uint8_t> bytes(mem_.begin(), mem_.end());
    const auto beyond = size_t(storedSize() - kSize);
    if (rest_.empty())
        bytes.resize(bytes.size() + beyond, restFill_);
    else
        bytes.insert(bytes.end(), rest_.begin(), rest_.begin() + std::ptrdiff_t(beyond));
    return bytes;
}

void Eeprom::setContents(std::span<const uint8_t> bytes) {
    const size_t n = std::min(bytes.size(), size_t(kStorageSize));
    const size_t low = std::min(n, mem_.size());
    std::copy_n(bytes.begin(), low, mem_.begin());
    const std::span<const uint8_t> beyond = bytes.first(n).subspan(low);
    // The whole rest one repeated byte (a blank part): that byte is all that is kept.
    if (beyond.size() == kRestSize &&
        std::memcmp(beyond.data(), beyond.data() + 1, beyond.size() - 1) == 0) {
        rest_ = std::vector<uint8_t>();
        restFill_ = beyond[0];
        return;
    }
    if (!beyond.empty())
        std::copy(beyond.begin(), beyond.end(), &restCell(0));
}

uint8_t& Eeprom::restCell(uint32_t offset) {
    if (rest_.empty())
        rest_.assign(kRestSize, restFill_);
    return rest_[offset];
}

bool Eeprom::matches(uint8_t control) const {
    // The select bits that carry address bits match whatever they hold.
    const auto any = uint8_t(((1u << model_->selectAddressBits) - 1) << 1);
    return (control & 0xFE & ~any) == (controlWrite_ & ~any);
}

uint32_t Eeprom::addressWith(uint8_t b) const {
    return ((addrHi_ << 8) | b) & uint32_t(model_->size - 1);
}

bool Eeprom::answers() {
    if (stopAfter_ < 0)
        return true;
    if (bytesSinceFault_ >= stopAfter_)
        return false;
    ++bytesSinceFault_;
    return true;
}

void Eeprom::reset(St s) {
    st_ = s;
    bit_ = 0;
    shift_ = 0;
}

void Eeprom::onStart() {
    // SDA just changed while SCL was high: nothing of this device was on it.
    drive_ = false;
    cancelOutput();
    // A device in its write cycle ignores the bus; otherwise a new start drops a page that
    // was not ended by a stop.
    if (busy()) {
        reset(St::Ignore);
        return;
    }
    pageMask_.reset();
    reset(St::Control);
}

bool Eeprom::onStop() {
    drive_ = false;
    cancelOutput();
    if (busy()) {
        reset(St::Idle);
        return false;
    }
    // Only whole bytes are written; a stop inside a byte aborts the write. The stop's own
    // clock is the one bit a proper stop leaves behind. A stop right after the address
    // bytes (no data) starts no write cycle: that is how a random read sets the counter.
    const bool write = st_ == St::WriteData && pageMask_.any() && (bit_ <= 1 || bit_ >= 8);
    reset(St::Idle);
    if (!write)
        pageMask_.reset();
    return write;
}

bool Eeprom::loadByte() {
    if (!answers()) {
        reset(St::Ignore);
        return false;
    }
    shift_ = cell(ptr_);
    ptr_ = (ptr_ + 1) & uint32_t(model_->size - 1);
    bit_ = 0;
    return !(shift_ & 0x80);
}

void Eeprom::output(bool low, int64_t due) {
    pendingLow_ = low;
    pendingAt_ = due;
}

void Eeprom::applyOutput() {
    drive_ = pendingLow_;
    pendingAt_ = kNever;
}

void Eeprom::byteReceived() {
    const uint8_t b = shift_;
    ack_ = false;
    next_ = St::Ignore;
    switch (st_) {
    case St::Control:
        if (!matches(b) || !answers())
            return;
        ack_ = true;
        // The select bits that carry address bits are the address's top; a read takes the
        // counter as it is.
        addrHi_ = (b >> 1) & ((1u << model_->selectAddressBits) - 1);
        next_ = (b & 1) ? St::ReadData : model_->addressBytes > 1 ? St::AddrHi : St::AddrLo;
        return;
    case St::AddrHi:
        if (!answers())
            return;
        // Address bits above the chip's size are not used (the upper three of a 24C64's).
        addrHi_ = (addrHi_ << 8) | b;
        ack_ = true;
        next_ = St::AddrLo;
        return;
    case St::AddrLo: {
        if (!answers())
            return;
        ptr_ = addressWith(b);
        pageBase_ = ptr_ & ~uint32_t(model_->pageSize - 1);
        pageMask_.reset();
        ack_ = true;
        next_ = St::WriteData;
        return;
    }
    case St::WriteData: {
        if (!answers())
            return;
        // The counter rolls over inside the page: a write running past the page end
        // replaces the page's first bytes, so of more than a page the last page is kept.
        const auto slot = size_t(ptr_ & uint32_t(model_->pageSize - 1));
        page_[slot] = b;
        pageMask_.set(slot);
        ptr_ = pageBase_ | ((uint32_t(slot) + 1) & uint32_t(model_->pageSize - 1));
        ack_ = true;
        next_ = St::WriteData;
        return;
    }
    default:
        return;
    }
}

void Eeprom::sclRise(bool sda) {
    switch (st_) {
    case St::Control:
    case St::AddrHi:
    case St::AddrLo:
    case St::WriteData:
        if (bit_ < 8) {
            shift_ = uint8_t((shift_ << 1) | (sda ? 1 : 0));
            if (++bit_ == 8)
                byteReceived();
        } else {
            bit_ = 9;
        }
        return;
    case St::ReadData:
        if (bit_ < 8) {
            ++bit_;
        } else if (bit_ == 8) {
            bit_ = 9;
            masterAck_ = !sda;
        }
        return;
    default:
        return;
    }
}

void Eeprom::sclFall(int64_t due) {
    switch (st_) {
    case St::Control:
    case St::AddrHi:
    case St::AddrLo:
    case St::WriteData:
        if (bit_ == 8) {
            if (ack_)
                output(true, due);
        } else if (bit_ == 9) {
            bit_ = 0;
            shift_ = 0;
            st_ = ack_ ? next_ : St::Ignore;
            const bool low = st_ == St::ReadData && loadByte();
            if (ack_) // lets go of the acknowledge, or puts a read's first bit on
                output(low, due);
        }
        return;
    case St::ReadData:
        if (bit_ >= 1 && bit_ <= 7) {
            output(!(shift_ & (0x80 >> bit_)), due);
        } else if (bit_ == 8) {
            output(false, due); // the master acknowledges
        } else if (bit_ == 9) {
            if (masterAck_)
                output(loadByte(), due);
            else
                reset(St::Ignore);
        }
        return;
    default:
        // Left a transfer with SDA held (see abandon): let go.
        if (drive_)
            output(false, due);
        return;
    }
}

void Eeprom::abandon(bool sclHigh, int64_t due) {
    if (!busy())
        pageMask_.reset(); // a running write cycle still stores its page
    st_ = St::Ignore;
    bit_ = 0;
    shift_ = 0;
    cancelOutput();
    if (!sclHigh && drive_)
        output(false, due);
}

bool Eeprom::takesPart() const {
    switch (st_) {
    case St::Control:
    case St::AddrHi:
    case St::AddrLo:
    case St::WriteData:
    case St::ReadData:
        return present_;
    default:
        return false;
    }
}

bool Eeprom::receivesBit() const {
    return takesPart() && st_ != St::ReadData && bit_ < 8;
}

void Eeprom::commitPage() {
    busyUntil_ = kNever;
    // Write-protected, the cycle runs its time and the array is left as it was.
    const std::bitset<kMaxPageSize> stored =
        writeProtected_ ? std::bitset<kMaxPageSize>() : pageMask_;
    for (int slot = 0; slot < model_->pageSize; ++slot) {
        if (!stored.test(size_t(slot)))
            continue;
        const int addr = int(pageBase_) + slot;
        uint8_t v = page_[slot];
        if (addr == wrongBitAddress_)
            v ^= wrongBitMask_;
        cell(uint32_t(addr)) = v;
        writtenAddresses.push_back(addr);
    }
    pageMask_.reset();
    ++writesCompleted;
    dirty_ = dirty_ || stored.any();
}

Eeprom::BusState Eeprom::busState() const {
    BusState s{};
    s.st = uint8_t(st_);
    s.next = uint8_t(next_);
    s.shift = shift_;
    s.bit = uint8_t(bit_);
    s.ack = ack_;
    s.drive = outputPending() ? pendingLow_ : drive_;
    s.masterAck = masterAck_;
    s.busy = busy();
    s.ptr = ptr_;
    s.pageBase = pageBase_;
    s.addrHi = uint16_t(addrHi_);
    if (pageMask_.any())
        for (int n = 0; n < model_->pageSize; ++n)
            if (pageMask_[size_t(n)])
                s.pageMask[size_t(n / 8)] |= uint8_t(1u << (n % 8));
    s.page = page_;
    return s;
}

bool Eeprom::validBusState(const BusState& s) const {
    const auto flag = [](uint8_t v) { return v <= 1; };
    const auto size = uint32_t(model_->size);
    const auto page = uint32_t(model_->pageSize);
    // No slot beyond the model's page may be marked.
    bool slotsInPage = true;
    for (uint32_t n = page; n < uint32_t(kMaxPageSize); ++n)
        slotsInPage = slotsInPage && (s.pageMask[n / 8] & (1u << (n % 8))) == 0;
    return s.st <= uint8_t(St::Ignore) && s.next <= uint8_t(St::Ignore) && s.bit <= 9 &&
           flag(s.ack) && flag(s.drive) && flag(s.masterAck) && flag(s.busy) && s.ptr < size &&
           s.pageBase < size && s.pageBase % page == 0 && s.addrHi <= ((size - 1) >> 8) &&
           slotsInPage;
}

void Eeprom::restoreBusState(const BusState& s) {
    st_ = St(s.st);
    next_ = St(s.next);
    shift_ = s.shift;
    bit_ = s.bit;
    ack_ = s.ack;
    drive_ = s.drive && present_;
    cancelOutput();
    masterAck_ = s.masterAck;
    ptr_ = s.ptr;
    pageBase_ = s.pageBase;
    addrHi_ = s.addrHi;
    pageMask_.reset();
    for (int n = 0; n < kMaxPageSize; ++n)
        pageMask_[size_t(n)] = (s.pageMask[size_t(n / 8)] >> (n % 8)) & 1u;
    page_ = s.page;
    if (s.busy)
        commitPage();
    else
        busyUntil_ = kNever;
}

void Eeprom::powerOn() {
    reset(St::Idle);
    next_ = St::Idle;
    ack_ = false;
    drive_ = false;
    cancelOutput();
    masterAck_ = false;
    ptr_ = 0;
    addrHi_ = 0;
    pageMask_.reset();
    busyUntil_ = kNever;
}

} // namespace portio::sim
