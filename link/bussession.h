#pragma once
// One command's bus: made from the link state when the command begins, it opens the bus of
// the link's kind once, claims the port or locks the bus when asked, owns the I2C master and
// hands out the 24Cxx driver bound to it (and on the parallel port the line driver bound to
// the port backend). Everything is let go when the session ends. Nothing of a bus outlives
// the command that used it.
#include "link/buskinds.h"
#include "link/eeplink.h"
#include "link/linkstate.h"

#include <QString>
#include <memory>

class BusSession {
public:
    // Bound to this link for the session's life; nothing is sent yet.
    explicit BusSession(const LinkState& link);
    ~BusSession();
    BusSession(const BusSession&) = delete;
    BusSession& operator=(const BusSession&) = delete;

    const BusKind& kind() const { return *kind_; }
    const LinkState& link() const { return link_; }
    // The port claimed or the bus locked until the session ends: false with the reason.
    bool claim(QString* why);
    bool claimed() const { return claimed_; }
    // Opens the adapter now: empty when it can be used, else why not and what to do.
    QString open();

    // The 24Cxx driver over this bus.
    EepLink& eeprom() { return *eeprom_; }
    // The writes of the driver, to be wrapped by whatever makes a write allowed.
    EepLink& writer() { return *eeprom_; }
    I2cMaster& master() { return bus_->master(); }
    // Whether a device acknowledges its 7-bit address (one poll; nothing is written).
    bool answers(int address);
    // The parallel-port adapter's line driver configured for the link; null on other buses.
    LineDriver* lines();
    // What only this kind of bus knows of itself and its failures.
    OpenedBus& bus() { return *bus_; }
    const OpenedBus& bus() const { return *bus_; }
    // The open adapter's title, else how the user knows the selection.
    QString title() const;

private:
    const LinkState& link_;
    const BusKind* kind_;
    std::unique_ptr<OpenedBus> bus_;
    std::unique_ptr<EepLink> eeprom_;
    bool claimed_ = false;
};
