#pragma once
// The bus trace of the simulated set: every change of SCL and SDA with its simulated time,
// and its Value Change Dump form (PulseView, sigrok-cli and GTKWave open it).
#include <QByteArray>
#include <QString>
#include <chrono>
#include <cstddef>
#include <vector>

namespace portio::sim {

using Nanos = std::chrono::nanoseconds;

struct TraceEvent {
    Nanos time;
    bool scl;
    bool sda;
};

class BusTrace {
public:
    // `now` is the time and the levels at which a trace that starts now begins.
    void setEnabled(bool on, const TraceEvent& now);
    bool enabled() const { return enabled_; }
    void record(const TraceEvent& e);
    // A note placed in the dump at `time` (not before the last event recorded).
    void comment(Nanos time, const QString& text);
    void clear(const TraceEvent& now);
    // At most this many events are kept (default 4 million); later ones are dropped and
    // truncated() tells so.
    void setLimit(size_t events) { limit_ = events; }
    bool truncated() const { return truncated_; }
    const std::vector<TraceEvent>& events() const { return events_; }
    struct Comment {
        Nanos time;
        QByteArray text;
    };
    const std::vector<Comment>& comments() const { return comments_; }
    const TraceEvent& start() const { return start_; }

    // The trace as a VCD text; `end` is the time of its last time stamp.
    QByteArray vcd(Nanos end) const;

private:
    bool enabled_ = false;
    bool truncated_ = false;
    size_t limit_ = 4'000'000;
    std::vector<TraceEvent> events_;
    std::vector<Comment> comments_;
    TraceEvent start_{Nanos(0), true, true};
};

} // namespace portio::sim
