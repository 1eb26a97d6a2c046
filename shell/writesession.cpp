/*
 * Implements the write scope. WriteCommand borrows the caller's bus session or opens its own, and
 * it clears the set record and backup state both when it starts and when it ends. WriteSession can
 * be built only through Open, after BackUpSet succeeds. Each write marks the record as Some, with
 * its address, before calling the link. allSent and verified then move the record on.
 */
#include "shell/writesession.h"

#include "shell/backup.h"

WriteCommand::WriteCommand(MainState& state) : state_(state), before_(state.bus) {
    if (!state.bus) {
        // own_ keeps the session alive for the command's span, and state.bus only borrows it.
        own_ = std::make_unique<BusSession>(state.link);
        state.bus = own_.get();
    }
    forget();
    ClearInterrupt();
}

WriteCommand::~WriteCommand() {
    forget();
    // This puts back the earlier pointer, which is null when this command opened its own session.
    // own_ is destroyed only after this body, so state.bus never points at a freed session.
    state_.bus = before_;
}

void WriteCommand::forget() {
    state_.setRecord = {};
    state_.backup.current.clear();
    state_.backup.hasPrevious = false;
    state_.backup.changingWrites = state_.backup.undoneWrites = 0;
}

std::optional<WriteSession> WriteSession::Open(WriteCommand& command, Host& host,
                                               const EepImage* contents) {
    MainState& state = command.state();
    if (!BackUpSet(state, host, contents))
        return std::nullopt;
    return WriteSession(state);
}

LinkResult WriteSession::writeByte(uint32_t address, uint8_t value) {
    SetRecord& r = state_->setRecord;
    r.writes = SetRecord::Writes::Some;
    r.stoppedAt = address;
    return writer().writeByte(WriteGrant{}, address, value);
}

LinkResult WriteSession::writePage(uint32_t address, std::span<const uint8_t> data) {
    SetRecord& r = state_->setRecord;
    r.writes = SetRecord::Writes::Some;
    r.stoppedAt = address;
    return writer().writePage(WriteGrant{}, address, data);
}

void WriteSession::allSent() {
    state_->setRecord.writes = SetRecord::Writes::AllSent;
}

void WriteSession::verified(bool ok, int firstDifference) {
    state_->setRecord.writes = ok ? SetRecord::Writes::Verified : SetRecord::Writes::VerifyFailed;
    // -1 marks success, or a failure whose first differing byte is not known.
    state_->setRecord.verifyFailedAt = ok ? -1 : firstDifference;
}
