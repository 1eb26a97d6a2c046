#include "support/i2ctrace.h"

namespace {

class Decoder {
public:
    QStringList tokens;

    void start() {
        flushBits();
        tokens << (inFrame_ ? QStringLiteral("Sr") : QStringLiteral("S"));
        inFrame_ = true;
        expectAck_ = false;
    }
    void stop() {
        flushBits();
        tokens << QStringLiteral("P");
        inFrame_ = false;
        expectAck_ = false;
    }
    void bit(bool b) {
        if (expectAck_) {
            tokens << (b ? QStringLiteral("n") : QStringLiteral("a"));
            expectAck_ = b; // keep reading acknowledge clocks while there is none
            return;
        }
        bits_ += b ? QLatin1Char('1') : QLatin1Char('0');
        if (bits_.size() == 8) {
            tokens << QStringLiteral("%1")
                          .arg(bits_.toInt(nullptr, 2), 2, 16, QLatin1Char('0'))
                          .toUpper();
            bits_.clear();
            expectAck_ = true;
        }
    }

private:
    void flushBits() {
        if (!bits_.isEmpty())
            tokens << QLatin1Char('?') + bits_;
        bits_.clear();
    }
    bool inFrame_ = false;
    bool expectAck_ = false;
    QString bits_;
};

} // namespace

QStringList DecodeI2c(const std::vector<portio::sim::TraceEvent>& trace, bool scl0, bool sda0) {
    Decoder d;
    bool scl = scl0;
    bool sda = sda0;
    bool sampled = sda0;    // SDA when SCL last rose
    bool condition = false; // a start or stop happened while SCL was high
    for (const auto& e : trace) {
        if (scl && !e.scl) {
            // SCL falls first; a data change in the same event belongs to the low phase.
            if (!condition)
                d.bit(sampled);
            scl = false;
            sda = e.sda;
            continue;
        }
        if (!scl && e.scl) {
            // Data settles before the rising edge.
            sda = e.sda;
            scl = true;
            sampled = sda;
            condition = false;
            continue;
        }
        if (scl && e.sda != sda) {
            if (e.sda)
                d.stop();
            else
                d.start();
            condition = true;
        }
        sda = e.sda;
    }
    return d.tokens;
}

QString DecodeI2cText(const std::vector<portio::sim::TraceEvent>& trace, bool scl0, bool sda0) {
    return DecodeI2c(trace, scl0, sda0).join(QLatin1Char(' '));
}
