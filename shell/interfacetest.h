#pragma once
// The I2C interface test's logic: drive SCL and SDA by hand or in the alternating pattern of
// AutoTest, and read what the adapter's inputs report. The dialog (gui/formtestint) only
// paints what this holds and forwards the user's choices.
#include "link/bussession.h"
#include "link/linkstate.h"

#include <QString>
#include <cstdint>

class InterfaceTest {
public:
    // The lines of the link's parallel-port adapter, for as long as the test runs.
    explicit InterfaceTest(const LinkState& link) : link_(link), bus_(link) {}

    // Both lines driven to 1, the inputs read: the state the test opens with.
    void begin();
    // A level chosen by hand (ignored while AutoTest runs).
    void driveClock(int level);
    void driveData(int level);
    // AutoTest: each step alternates between SCL 0 with SDA 1 (SDA must read 1: "OK" or
    // "Err: SDA") and SDA 0 with SCL 1 (SCL must read 1: "OK" or "Err: SCL").
    void startAutoTest() { autoTest_ = true; }
    void autoStep();
    // Stops AutoTest and drives both lines to 1.
    void endAutoTest();

    bool autoTestRunning() const { return autoTest_; }
    bool clockLed() const { return clockLed_; }
    bool dataLed() const { return dataLed_; }
    // The raw input bits of the last status read (the lamps).
    bool clockInput() const;
    bool dataInput() const;
    const QString& result() const { return result_; }

private:
    void readInputs();
    LineDriver& lines() { return *bus_.lines(); }

    const LinkState& link_;
    BusSession bus_;
    bool autoTest_ = false;
    bool clockLed_ = true;
    bool dataLed_ = true;
    uint8_t status_ = 0;
    QString result_;
};
