#pragma once
// The whole-EEP commands of the "I2C &Operations" menu.
#include "shell/host.h"
#include "shell/mainstate.h"

#include <QString>
#include <optional>

void ReadEntireEep(MainState& state, Host& host);
void WriteEntireEep(MainState& state, Host& host);
void FillEntireEep(MainState& state, Host& host);
void SelectEeprom(MainState& state, Host& host, TargetDevice device);

// The EEP panel's progress text after `done` of 8192 bytes: a whole percentage, rounded,
// without leading zeros ("1%" at 64, "50%" at 4096, "99%" at 8128).
QString TransferProgressText(int done);
// The fill value typed into the input box: a whole decimal number from 0 to 255, blanks
// around it allowed; nullopt otherwise.
std::optional<uint8_t> ParseFillValue(const QString& text);
