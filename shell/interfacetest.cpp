/*
 * Drives the adapter's SCL and SDA through the bus session's LineDriver and reads its status byte
 * back after every change. It keeps the lamp states and the raw input bits for the dialog.
 * Hand-driven levels are ignored while autoTest_ is set, and endAutoTest clears it before driving
 * both lines high.
 */
#include "shell/interfacetest.h"

#include "link/linedriver.h"
#include "link/portwiring.h"

void InterfaceTest::readInputs() {
    status_ = lines().readStatus();
}

bool InterfaceTest::clockInput() const {
    return RawSclBit(link_.portLines, status_);
}

bool InterfaceTest::dataInput() const {
    return RawSdaBit(link_.portLines, status_);
}

// The test shows what the inputs read after each change, a clock that does not rise included:
// its lines are driven as under a guessed wiring, without waiting for SCL to read high.
void InterfaceTest::begin() {
    LineDriver& lines = this->lines();
    const LineDriver::UntrustedWiring testing(lines);
    lines.setScl(1);
    clockLed_ = true;
    lines.setSda(1);
    dataLed_ = true;
    readInputs();
}

void InterfaceTest::driveClock(int level) {
    if (autoTest_)
        return;
    const LineDriver::UntrustedWiring testing(lines());
    lines().setScl(level);
    clockLed_ = level != 0;
    readInputs();
}

void InterfaceTest::driveData(int level) {
    if (autoTest_)
        return;
    lines().setSda(level);
    dataLed_ = level != 0;
    readInputs();
}

void InterfaceTest::autoStep() {
    LineDriver& lines = this->lines();
    const LineDriver::UntrustedWiring testing(lines);
    // The phase follows clockLed_. After begin, the first step drops SCL and checks SDA, and the
    // next raises SCL with SDA low and checks SCL.
    if (clockLed_) {
        lines.setScl(0);
        clockLed_ = false;
        lines.setSda(1);
        dataLed_ = true;
        readInputs();
        // Each phase judges only the line it holds high.
        result_ = dataInput() ? QStringLiteral("OK") : QStringLiteral("Err: SDA");
    } else {
        lines.setSda(0);
        dataLed_ = false;
        lines.setScl(1);
        clockLed_ = true;
        readInputs();
        result_ = clockInput() ? QStringLiteral("OK") : QStringLiteral("Err: SCL");
    }
}

void InterfaceTest::endAutoTest() {
    // This is cleared first, so driveClock and driveData act again.
    autoTest_ = false;
    LineDriver& lines = this->lines();
    lines.setScl(1);
    lines.setSda(1);
    clockLed_ = true;
    dataLed_ = true;
    readInputs();
}
