#pragma once
// Measures the I2C clock's phases in a Value Change Dump of SCL and SDA, from the dump alone:
// the shortest clock period (tSCL, from one SCL rise to the next), tLOW, tHIGH, tSU:STA,
// tHD:STA, tSU:DAT, tSU:STO and tBUF seen, so a test can
// hold a trace against the 24C64's limits without trusting the chip model's own checks.
#include "portio/i2ctiming.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <cstdint>

struct PhaseMinima {
    QMap<QString, int64_t> ns; // parameter name -> shortest phase seen, in nanoseconds
    int64_t edges = 0;         // changes of SCL and SDA read
    QString error;             // the dump could not be read
};

PhaseMinima MeasurePhases(const QByteArray& vcd);
// "tLOW 1000 ns < 1300 ns" for each parameter measured shorter than its limit.
QStringList ShortPhases(const PhaseMinima& minima, const portio::I2cTiming& limits);
