#pragma once
// The bus check, the reads and the link's error box as the commands use them: over the
// command's bus session (one made for the single operation when no command holds one), on the
// state's target device, with the bus check's message boxes and the EEP panel's progress.
// Writes are made only through a write session (writesession.h).
#include "link/eeplink.h"
#include "shell/host.h"
#include "shell/mainstate.h"

#include <cstdint>
#include <span>

// Bus check: 0, 25, 50, 75 (test mode only) or 100. Shows the messages of 25, 50 and 100
// and then the status "I2C Operation Aborted".
uint8_t CheckBus(MainState& state, Host& host, bool testMode);
// Reads count bytes at address into state.buffer.read[0..count-1]. A read of the whole chip
// shows its progress in the EEP panel and restores the panel's text afterwards.
LinkResult ReadBlock(MainState& state, Host& host, int address, int count);
// Reads the whole chip into state.buffer.read.
inline LinkResult ReadWholeChip(MainState& state, Host& host) {
    return ReadBlock(state, host, 0, ChipSize(state));
}
// The bus check, the reads and the link's error box as the commands use them: over the
// command's bus session (one made for the single operation when no command holds one), on the
// state's target device, with the bus check's message boxes and the EEP panel's progress.
// Writes are made only through a write session (writesession.h).
// How many control addresses from the target's up acknowledge (EepLink::answeringAddresses).
int AnsweringAddresses(MainState& state, int upTo);
// Shows the "E R R O R" box for a failed transfer, the address in the number mode.
void ReportLinkError(const MainState& state, Host& host, const LinkResult& result);
