#pragma once
// Writes to the set exist only here. A command that writes runs inside a WriteCommand (its
// record of what was done to the set, SIGINT and SIGTERM held off) and writes through a
// WriteSession, which it can open only by backing the set up first.
#include "link/bussession.h"
#include "link/eeplink.h"
#include "shell/host.h"
#include "shell/interrupts.h"
#include "shell/mainstate.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

// The span of a command that writes the set: its record (state.setRecord) starts empty and is
// forgotten when the command ends, so no later command reports writes it did not make; its
// failure messages name the backup it took; SIGINT or SIGTERM stop it between two writes
// (InterruptSignal) instead of ending the program in the middle of one. Its reads and writes
// go over the command's bus session (state.bus); when none is held, it holds one for its span.
class WriteCommand {
public:
    explicit WriteCommand(MainState& state);
    ~WriteCommand();
    WriteCommand(const WriteCommand&) = delete;
    WriteCommand& operator=(const WriteCommand&) = delete;
    MainState& state() const { return state_; }

private:
    void forget();
    MainState& state_;
    WriteInterrupts interrupts_;
    std::unique_ptr<BusSession> own_;
    BusSession* before_ = nullptr;
};

// The right to write within a command, and the record kept as its writes go: nothing written;
// written up to an address; every write sent; verified, or the read-back differs.
class WriteSession {
public:
    // Backs the set up (BackUpSet: its whole contents read, or contents the command has just
    // read, kept in the backup folder), or notes that backups are off. nullopt when the backup
    // could not be taken or the chip seems too small to write; the box has said why and
    // nothing may be written.
    [[nodiscard]] static std::optional<WriteSession> Open(WriteCommand& command, Host& host,
                                                          const EepImage* contents = nullptr);

    MainState& state() const { return *state_; }
    // One byte, waited for (bounded) until the device finished its write cycle. Recorded as
    // sent before it goes: a write that fails part-way may still have been stored.
    LinkResult writeByte(uint32_t address, uint8_t value);
    // data at address as one page write (it must FitsInPage), recorded as writeByte is.
    LinkResult writePage(uint32_t address, std::span<const uint8_t> data);
    // Every write was sent; the read-back has not confirmed them yet.
    void allSent();
    // The read-back holds what was written, or differs first at firstDifference (-1: not
    // known).
    void verified(bool ok, int firstDifference = -1);

private:
    explicit WriteSession(MainState& state) : state_(&state) {}
    // The writes of the command's bus session, as it is at the time of each write.
    EepLink& writer() const { return state_->bus->writer(); }
    MainState* state_;
};
