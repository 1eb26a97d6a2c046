#pragma once
// The 24Cxx driver: the EEPROM's operations (bus check, block read, byte and page writes) over
// any I2C master, for the link's chip. Addressing (address bytes and select bits), the page fit,
// the closing probe after a read, the bounded acknowledge polling after a write and the mapping to
// the link's results live here once; the masters only move bytes.
#include "link/eeplink.h"
#include "link/i2cmaster.h"

#include <functional>
#include <utility>

class EepDriver final : public EepLink {
public:
    // The master that carries the link's operations, configured for it at each operation
    // (the link's target device and speed may change between two operations of a command).
    using MasterFor = std::function<I2cMaster&()>;
    EepDriver(MasterFor masterFor, const LinkState& link)
        : masterFor_(std::move(masterFor)), link_(link) {}

    BusProbe probe() override;
    bool clearedBus() const override { return cleared_; }
    // One addressed transfer (write of the address bytes, repeated start, sequential read)
    // per chunk of at most the master's maxRead, halved while the adapter refuses the size,
    // and never across a select-bit block (each has its own control byte); then the device
    // must still acknowledge its address.
    LinkResult read(uint32_t address, std::span<uint8_t> out,
                    const ReadProgress& progress = {}) override;
    LinkResult writeByte(const WriteGrant& grant, uint32_t address, uint8_t value) override;
    // One write transfer, then acknowledge polls until the write cycle ended. A size the
    // adapter refuses (a message limit) is written in halves down to single bytes: writing
    // the intended bytes again changes nothing else, and the caller's read-back still judges.
    LinkResult writePage(const WriteGrant& grant, uint32_t address,
                         std::span<const uint8_t> data) override;
    int answeringAddresses(int upTo) override;

private:
    MasterFor masterFor_;
    const LinkState& link_;
    bool cleared_ = false;
};
