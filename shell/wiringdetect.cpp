#include "shell/wiringdetect.h"

#include "link/bussession.h"
#include "link/eeplink.h"
#include "link/linedriver.h"
#include "link/portwiring.h"

#include <array>
#include <utility>

QStringList WiringCodes() {
    QStringList codes;
    for (int sdaOut = 0; sdaOut < 8; ++sdaOut)
        for (int sclOut = 0; sclOut < 8; ++sclOut)
            for (int sdaIn = 0; sdaIn < 5; ++sdaIn)
                for (int sclIn = 0; sclIn < 5; ++sclIn)
                    for (int polarities = 0; polarities < 16; ++polarities) {
                        if (sdaOut == sclOut || sdaIn == sclIn)
                            continue;
                        codes << QStringLiteral("%1%2%3%4%5%6%7%8")
                                     .arg(sdaOut)
                                     .arg(polarities >> 3 & 1)
                                     .arg(sclOut)
                                     .arg(polarities >> 2 & 1)
                                     .arg(sdaIn)
                                     .arg(polarities >> 1 & 1)
                                     .arg(sclIn)
                                     .arg(polarities & 1);
                    }
    return codes;
}

namespace {

// How many bytes at address 0 each try reads twice.
constexpr size_t kSampleSize = 8;

// Each line, driven low on its own, is heard low on its own input and high on the other's,
// and both are heard high when released. Under a code that swaps the lines or gets a
// polarity wrong a device may still seem to answer and read the same twice; this tells
// them apart without a single byte on the bus (SDA's low pulse is a start and a stop).
bool LinesFollow(const LinkState& trial, LineDriver& driver) {
    const PortLines& lines = trial.portLines;
    const auto heard = [&] {
        const uint8_t status = driver.readStatus();
        return std::pair{SclLevel(lines, status) != 0, AckLevel(lines, status) != 0};
    };
    if (heard() != std::pair{true, true})
        return false;
    driver.setScl(0);
    const auto sclDriven = heard();
    driver.setScl(1);
    driver.setSda(0);
    const auto sdaDriven = heard();
    driver.setSda(1);
    return sclDriven == std::pair{false, true} && sdaDriven == std::pair{true, false};
}

// Over a session of the trial code's own: its line driver knows only that code.
bool DeviceAnswers(const LinkState& trial) {
    BusSession bus(trial);
    LineDriver& driver = *bus.lines();
    // Each trial code is a guess: no phase may be shorter whatever the lines turn out to be.
    const LineDriver::UntrustedWiring guessing(driver);
    driver.release();
    if (!LinesFollow(trial, driver) || bus.eeprom().probe() != BusProbe::Ready)
        return false;
    std::array<uint8_t, kSampleSize> first{};
    std::array<uint8_t, kSampleSize> second{};
    return bus.eeprom().read(0, first).ok() && bus.eeprom().read(0, second).ok() && first == second;
}

} // namespace

WiringSearch DetectWiring(const LinkState& link,
                          const std::function<bool(int tried, int total)>& progress) {
    if (!KindOf(link.bus).hasLines)
        return {}; // the port's lines are not the bus in use
    QStringList first{link.portOptionCode, kDefaultPortOptionCode};
    first.removeDuplicates();
    QStringList order = first;
    for (const QString& code : WiringCodes())
        if (!first.contains(code))
            order.push_back(code);

    WiringSearch search;
    LinkState trial = link;
    for (const QString& code : order) {
        trial.portOptionCode = code;
        DecodePortOptions(trial);
        ++search.tried;
        if (DeviceAnswers(trial))
            search.codes.push_back(code);
        if (progress && !progress(search.tried, int(order.size()))) {
            search.cancelled = true;
            break;
        }
    }
    trial.portOptionCode = search.codes.isEmpty() ? link.portOptionCode : search.codes.first();
    DecodePortOptions(trial);
    BusSession found(trial);
    // Still a guess when nothing answered.
    const LineDriver::UntrustedWiring guessing(*found.lines());
    found.lines()->release();
    return search;
}
