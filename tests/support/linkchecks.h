#pragma once
// Checks every EEPROM link must pass, whatever master is under it (i2c-dev, CH341A).
#include "link/eeplink.h"
#include "portio/sim/simset.h"
#include "support/driverwriteaccess.h"

#include <QtTest>
#include <chrono>

// A device that falls silent after a written byte (control, two address bytes, data) never
// ends its write cycle: the write ends as not acknowledged at its address once the 100 ms
// acknowledge bound has passed (and not much later: before `latest`).
inline void CheckSilentWriteBound(EepLink& link, portio::sim::SimSet& set,
                                  std::chrono::nanoseconds latest) {
    using namespace std::chrono_literals;
    set.stopAnsweringAfter(0, 4);
    const auto t0 = set.now();
    const LinkResult r = DriverWriteAccess::writeByte(link, 6, 2);
    QCOMPARE(r.error, LinkError::NoAcknowledge);
    QCOMPARE(r.operation, LinkOp::Write);
    QCOMPARE(r.address, 6);
    QVERIFY(set.now() - t0 >= 100ms && set.now() - t0 < latest);
}
