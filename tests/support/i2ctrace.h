#pragma once
// Decodes a bus trace of the simulated set into I2C tokens, so tests can state what the bus saw:
//   "S" start, "Sr" repeated start (no stop since the last start), "P" stop,
//   "A0" a byte (upper-case hex, two digits), "a" acknowledge clock with SDA low,
//   "n" acknowledge clock with SDA high (no acknowledge),
//   "?101" data clocks that did not make up a whole byte before a start or stop.
// After a byte comes one acknowledge clock; after an "n" every further single clock is read as
// another acknowledge clock until one shows SDA low (that is how a master waits for a busy or
// silent device).
#include "portio/sim/simset.h"

#include <QString>
#include <QStringList>
#include <vector>

QStringList DecodeI2c(const std::vector<portio::sim::TraceEvent>& trace, bool scl0 = true,
                      bool sda0 = true);
// The tokens joined with blanks, for readable comparisons.
QString DecodeI2cText(const std::vector<portio::sim::TraceEvent>& trace, bool scl0 = true,
                      bool sda0 = true);
