#pragma once
// The I2C master of the parallel-port adapter: the bus protocol bit by bit over the line
// driver. Which line changes when is fixed here; how long each phase lasts is the line
// driver's business.
#include "link/i2cmaster.h"
#include "link/linedriver.h"

class BitBangMaster final : public I2cMaster {
public:
    explicit BitBangMaster(LineDriver& lines) : lines_(lines) {}

    // The lines idle high, SDA follows the adapter, SCL follows a start, the device at
    // address acknowledges within five acknowledge clocks, and no device acknowledges the
    // reserved address 0000011.
    BusProbe check(uint8_t address) override;
    // Every byte sent is followed by a wait for its acknowledge: acknowledge clocks until the
    // device answers, bounded by i2c::kAckBound. A read's last byte is followed by the stop
    // directly (the last message) or by one clock with SDA released.
    I2cResult transfer(std::span<const I2cMessage> messages,
                       const ByteProgress& progress = {}) override;
    // Start, the address byte for a write, one acknowledge clock; no stop either way (the next
    // poll's start follows, and an answered poll leaves the bus to the next operation's start).
    I2cResult poll(uint8_t address) override;
    void endPolls() override;
    // Start, the address byte for a write, a wait for its acknowledge, stop.
    I2cResult answers(uint8_t address) override;
    std::chrono::nanoseconds now() const override;
    // Sleeps until the part of the write cycle the device's previous cycle showed it needs has
    // passed (7/8 of the longest time it was seen busy after a stop), then between polls for
    // about the length of one poll: the port is not polled through the whole cycle.
    void pauseBetweenPolls() override;
    bool clearedBus() const override { return cleared_; }

    // The bus primitives, as sequences of line changes.
    void start();     // SCL 1, SDA 1, SDA 0, SCL 0, SDA 1 (start and repeated start)
    void stop();      // SDA 0, SCL 1, SDA 1 (the time is kept for the polls)
    void masterAck(); // SDA 0, SCL 1, SCL 0, SDA 1
    bool readAck();   // SDA 1, SCL 1, sample, SCL 0; true = no acknowledge
    // Eight data clocks, most significant bit first. Each bit let go high is read back while
    // SCL is high: low there, another master is sending (arbitration lost), and the master
    // stops driving at once and returns false.
    bool sendByte(uint8_t value);
    uint8_t receiveByte(); // eight clocks sampling SDA, SDA released, corrected
    bool waitForAck();     // acknowledge clocks until one is heard; false at the bound

private:
    bool acknowledged(uint8_t control); // control byte, up to five acknowledge clocks, stop
    // SCL high, SDA held low by a device: clock pulses until it lets go, at most nine, then a
    // start and a stop (a start first, so a device left in a write drops its page instead of
    // storing it). Ready when SDA was freed.
    BusProbe clearBus();
    // Ends a transfer whose clock did not rise: both lines let go.
    I2cResult clockHeld();
    // One try of transfer(); lost_ is set when another master won the bus.
    I2cResult transferOnce(std::span<const I2cMessage> messages, const ByteProgress& progress);
    // After a lost arbitration: until both lines have read high for a clock period and the bus
    // free time (the other master's stop), bounded by i2c::kAckBound. False at the bound.
    bool waitUntilIdle();
    // Why waitUntilIdle gave up: SCL low all along (ClockHeld) or another master (BusTaken).
    I2cResult notIdle() const;
    bool sclNeverHigh_ = false;
    bool lost_ = false;
    // After this master's stop the bus is free for anyone: before its next start it watches the
    // lines (waitUntilIdle). False when another master kept the bus.
    bool busFreeForStart();
    bool released_ = true; // the last condition this master made was a stop
    LineDriver& lines_;
    bool cleared_ = false;
    using Nanos = std::chrono::nanoseconds;
    static constexpr Nanos kNotYet = Nanos::min() / 2;
    Nanos stoppedAt_ = kNotYet;    // the last stop: a write cycle's start when a poll follows
    Nanos lastNoAnswer_ = kNotYet; // the last poll not answered
    Nanos busyAtLeast_ = Nanos(0); // how long a write cycle of the device was seen to run
};
