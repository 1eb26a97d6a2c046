#pragma once
// Checks every EEPROM link must pass, whatever master is under it (i2c-dev, CH341A).
#include "link/chips.h"
#include "link/eeplink.h"
#include "link/linkstate.h"
#include "portio/sim/simfaults.h"
#include "portio/sim/simset.h"
#include "support/driverwriteaccess.h"

#include <QtTest>
#include <algorithm>
#include <array>
#include <chrono>
#include <vector>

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

// The chip `info` simulated (its page rollover, select bits and end) and chosen in `link`: a
// whole read through `eep` equals the chip's contents, a page write ending at the last page
// but one lands there (in the last select-bit block, not block 0), and the chip's last byte
// is written; nothing else changes.
inline void CheckChipThroughDriver(EepLink& eep, portio::sim::SimSet& set, LinkState& link,
                                   const ChipInfo& info) {
    portio::sim::FaultList faults;
    QString error;
    QVERIFY(portio::sim::ParseFaultList(
        QStringLiteral("chip=") +
            QString::fromLatin1(info.name.data(), qsizetype(info.name.size())).toLower(),
        &faults, &error));
    portio::sim::ApplyFaults(set, faults);
    link.chip = &info;
    std::vector<uint8_t> image(size_t(portio::sim::Eeprom::kStorageSize));
    for (size_t a = 0; a < image.size(); ++a)
        image[a] = uint8_t(a * 7 + (a >> 8) * 13 + (a >> 16) * 101 + 3);
    set.device(0).setContents(image);
    const auto size = size_t(info.size);
    std::vector<uint8_t> read(size);
    QVERIFY(eep.read(0, read).ok());
    QVERIFY(std::equal(read.begin(), read.end(), image.begin()));
    const auto pageEnd = uint32_t(size - size_t(info.pageSize));
    const std::array<uint8_t, 3> data{0xA5, 0x5A, 0xC3};
    QVERIFY(DriverWriteAccess::writePage(eep, pageEnd - 3, data).ok());
    QVERIFY(DriverWriteAccess::writeByte(eep, uint32_t(size - 1), 0x3C).ok());
    std::copy(data.begin(), data.end(), image.begin() + std::ptrdiff_t(pageEnd - 3));
    image[size - 1] = 0x3C;
    const std::vector<uint8_t> after = set.device(0).contents();
    QVERIFY(std::equal(image.begin(), image.begin() + std::ptrdiff_t(size), after.begin()));
}
