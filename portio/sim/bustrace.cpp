/*
 * Records SCL and SDA level changes with their simulated times while enabled, plus text notes,
 * each list capped at the same limit. setEnabled fixes the start time and levels only when the
 * trace is empty; clear empties both lists and sets a new start. vcd picks the coarsest timescale
 * that divides every offset from the start. It writes the start levels as the initial values, then
 * merges events and comments in time order and emits only events that change a level.
 */
#include "portio/sim/bustrace.h"

#include <algorithm>
#include <cstdint>
#include <numeric>

namespace portio::sim {

void BusTrace::setEnabled(bool on, const TraceEvent& now) {
    if (on && !enabled_) {
        // Capped at 65536 so that a large limit is not allocated up front; re-enabling a trace
        // that still holds events keeps its old start.
        events_.reserve(std::min<size_t>(limit_, 1u << 16));
        if (events_.empty())
            start_ = now;
    }
    enabled_ = on;
}

void BusTrace::record(const TraceEvent& e) {
    if (!enabled_)
        return;
    // Events and comments are counted separately against the same limit; either one overflowing
    // sets the flag.
    if (events_.size() >= limit_) {
        truncated_ = true;
        return;
    }
    events_.push_back(e);
}

void BusTrace::comment(Nanos time, const QString& text) {
    if (!enabled_)
        return;
    if (comments_.size() >= limit_) {
        truncated_ = true;
        return;
    }
    comments_.push_back({time, text.toUtf8()});
}

void BusTrace::clear(const TraceEvent& now) {
    events_.clear();
    comments_.clear();
    truncated_ = false;
    start_ = now;
}

QByteArray BusTrace::vcd(Nanos endTime) const {
    const int64_t t0 = start_.time.count();
    // gcd(0, x) is x, so g stays 0 only when there are no entries or all of them lie at the start
    // time.
    int64_t g = 0;
    for (const TraceEvent& e : events_)
        g = std::gcd(g, e.time.count() - t0);
    for (const Comment& c : comments_)
        g = std::gcd(g, c.time.count() - t0);
    // The coarsest unit that still places every change exactly keeps sample counts small
    // for viewers that resample the dump.
    struct Unit {
        int64_t ns;
        const char* text;
    };
    static const Unit units[] = {{1'000'000'000, "1 s"}, {100'000'000, "100 ms"},
                                 {10'000'000, "10 ms"},  {1'000'000, "1 ms"},
                                 {100'000, "100 us"},    {10'000, "10 us"},
                                 {1'000, "1 us"},        {100, "100 ns"},
                                 {10, "10 ns"},          {1, "1 ns"}};
    // The default of 1 us is used when g is 0. For example, events 2500 ns and 5000 ns after the
    // start give g = 2500; 1 us does not divide it but 100 ns does, so the stamps are #25 and #50.
    const Unit* unit = &units[6];
    if (g != 0) {
        for (const Unit& u : units) {
            if (g % u.ns == 0) {
                unit = &u;
                break;
            }
        }
    }

    QByteArray out;
    out.reserve(qsizetype(events_.size() * 12 + 512));
    out += "$comment VexaTun simulated set: I2C bus of the adapter $end\n";
    out += "$timescale ";
    out += unit->text;
    out += " $end\n";
    out += "$scope module i2c $end\n";
    out += "$var wire 1 ! scl $end\n";
    out += "$var wire 1 \" sda $end\n";
    out += "$upscope $end\n";
    out += "$enddefinitions $end\n";
    if (truncated_)
        out += "$comment trace truncated: the event limit was reached $end\n";
    out += "#0\n$dumpvars\n";
    bool scl = start_.scl, sda = start_.sda;
    out += scl ? "1!\n" : "0!\n";
    out += sda ? "1\"\n" : "0\"\n";
    out += "$end\n";
    // Starts at 0 because "#0" was already written with the initial values.
    int64_t last = 0;
    auto stamp = [&](Nanos time) {
        const int64_t t = (time.count() - t0) / unit->ns;
        if (t != last) {
            out += '#';
            out += QByteArray::number(qlonglong(t));
            out += '\n';
            last = t;
        }
    };
    // Events and comments merged in time order; a comment after the change it is about.
    size_t c = 0;
    for (const TraceEvent& e : events_) {
        // Only comments strictly earlier than the event come first; a comment at the same time as
        // the event follows it.
        for (; c < comments_.size() && comments_[c].time < e.time; ++c) {
            stamp(comments_[c].time);
            out += "$comment " + comments_[c].text + " $end\n";
        }
        // An event that changes neither level writes nothing, not even a time stamp.
        if (e.scl == scl && e.sda == sda)
            continue;
        stamp(e.time);
        if (e.scl != scl)
            out += e.scl ? "1!\n" : "0!\n";
        if (e.sda != sda)
            out += e.sda ? "1\"\n" : "0\"\n";
        scl = e.scl;
        sda = e.sda;
    }
    for (; c < comments_.size(); ++c) {
        stamp(comments_[c].time);
        out += "$comment " + comments_[c].text + " $end\n";
    }
    // A final time stamp lets viewers show the last level for a while.
    const int64_t end = (std::max(endTime.count(), t0) - t0) / unit->ns;
    if (end > last) {
        out += '#';
        out += QByteArray::number(qlonglong(end));
        out += '\n';
    }
    return out;
}

} // namespace portio::sim
