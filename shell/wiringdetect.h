#pragma once
// The search for the adapter's wiring code: every code the port setup dialog takes is tried
// until a device answers under it and reads the same twice. Nothing is ever written to the
// device: each try releases the bus, runs the bus check and reads the first bytes twice.
#include "link/linkstate.h"

#include <QString>
#include <QStringList>
#include <functional>

struct WiringSearch {
    QStringList codes; // the codes under which the device answered and read the same twice
    int tried = 0;     // codes tried
    bool cancelled = false;
};

// Every code the port setup dialog takes: outputs on two of the eight data pins, inputs on
// two of the five status pins, each line with either polarity (17920 codes).
QStringList WiringCodes();

// Searches on link's port and target device, the configured code and the default first.
// Afterwards the bus is released under the first code found (or link's own when none).
// A link on an I2C bus has no wiring code: nothing is tried and no port line is touched.
// progress, when given, is told how many codes were tried of how many after each try; it
// returns false to end the search there (cancelled: the codes found so far are kept).
WiringSearch DetectWiring(const LinkState& link,
                          const std::function<bool(int tried, int total)>& progress = {});
