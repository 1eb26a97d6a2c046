#pragma once
// What the set was left holding, told after a command that writes fails or is interrupted:
// composed in one place from the command's record (state.setRecord), for both programs.
#include "link/eeplink.h"
#include "shell/host.h"
#include "shell/mainstate.h"

#include <QString>
#include <cstdint>

// The closing lines of a command that failed or was interrupted, from what it has done to the
// set (state.setRecord): whether anything was written, whether the writes were verified, and
// after a write the backup holding the previous contents and how to put it back. failure is
// the transfer that stopped the command; null when a verification found a difference.
// Both programs end their failure texts with it.
QString SetStateReport(const MainState& state, const LinkResult* failure);

// A read-back of a write: counted towards the write-protect check when the write was to
// change the byte the backup holds.
void NoteReadBack(MainState& state, int address, uint8_t intended, uint8_t readBack);
// Every write that was to change a byte found the old byte still there: the chip took the
// bytes (every one was acknowledged) but stored none, as it does while its write-protect pin
// is held high. The sentence for the failure box; empty otherwise.
QString WriteProtectSentence(const MainState& state);

// A read-back that differs from what was written (the record says so already): the status
// for 30 seconds, a beep, the "E R R O R - Verify Failed" box (failedLine says what failed,
// SetStateReport closes it), the message panel cleared.
void ReportVerifyFailed(MainState& state, Host& host, const QString& status,
                        const QString& failedLine);
