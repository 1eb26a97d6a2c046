/*
 * A session looks up the link's kind and then opens it; this depends on kind_ being declared
 * before bus_. The driver reaches the master only through a callback, so the master is fetched at
 * each use.
 */
#include "link/bussession.h"

#include "link/eepdriver.h"
#include "link/i2cmaster.h"

BusSession::BusSession(const LinkState& link)
    : link_(link), kind_(&KindOf(link.bus)), bus_(kind_->open(link)) {
    eeprom_ = std::make_unique<EepDriver>([this]() -> I2cMaster& { return bus_->master(); }, link_);
}

BusSession::~BusSession() = default;

bool BusSession::claim(QString* why) {
    // Only a successful claim is kept; a failed one is tried again on the next call.
    if (!claimed_)
        claimed_ = bus_->claim(why);
    return claimed_;
}

QString BusSession::open() {
    return bus_->open();
}

bool BusSession::answers(int address) {
    return bus_->master().poll(static_cast<uint8_t>(address)).ok();
}

LineDriver* BusSession::lines() {
    return bus_->lines();
}

QString BusSession::title() const {
    const QString open = bus_->openTitle();
    // With no adapter open, the kind's name for the selection is used.
    return open.isEmpty() ? kind_->name(link_) : open;
}
