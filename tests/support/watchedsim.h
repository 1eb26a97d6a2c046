#pragma once
// The simulated set behind a backend that counts every port access and lets a test act at a
// chosen one (a byte that changes under a read, a signal in the middle of a write). Clock,
// waits and the moment a write takes effect are the set's own.
#include "portio/portio.h"
#include "portio/sim/simset.h"

#include <functional>

class WatchedSim : public portio::Backend {
public:
    portio::sim::SimSet set;
    uint64_t accesses = 0;
    std::function<void(uint64_t access)> onAccess; // called before the access is made

    uint8_t read(uint16_t port) override {
        tick();
        return set.read(port);
    }
    void write(uint16_t port, uint8_t value) override {
        tick();
        set.write(port, value);
    }
    std::chrono::nanoseconds now() const override { return set.now(); }
    QString clockProblem() const override { return {}; }
    void waitUntil(std::chrono::nanoseconds t) override { set.waitUntil(t); }
    std::chrono::nanoseconds latestEffect(std::chrono::nanoseconds begun,
                                          std::chrono::nanoseconds returned) const override {
        return set.latestEffect(begun, returned);
    }
    portio::BackendKind kind() const override { return portio::BackendKind::Sim; }

private:
    void tick() {
        ++accesses;
        if (onAccess)
            onAccess(accesses);
    }
};
