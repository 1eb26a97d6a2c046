#pragma once
// The link's operations as the commands use them: over the command's bus session (one made
// for the single operation when no command holds one), on the state's target device, with
// the bus check's message boxes, the EEP panel's progress and the link's error box.
#include "link/eeplink.h"
#include "shell/host.h"
#include "shell/mainstate.h"

#include <cstdint>
#include <span>

// Bus check: 0, 25, 50, 75 (test mode only) or 100. Shows the messages of 25, 50 and 100
// and then the status "I2C Operation Aborted".
uint8_t CheckBus(MainState& state, Host& host, bool testMode);
// Reads count bytes at address into state.buffer.read[0..count-1]. A read of 8192 bytes shows
// its progress in the EEP panel and restores the panel's text afterwards.
LinkResult ReadBlock(MainState& state, Host& host, uint16_t address, uint16_t count);
// Writes one byte and waits (bounded) until the device finished its write cycle.
LinkResult WriteByte(MainState& state, Host& host, uint16_t address, uint8_t value);
// Writes data within one page as one page write and waits (bounded) for the write cycle.
LinkResult WritePage(MainState& state, Host& host, uint16_t address, std::span<const uint8_t> data);
// Shows the "E R R O R" box for a failed transfer, the address in the number mode.
void ReportLinkError(const MainState& state, Host& host, const LinkResult& result);
