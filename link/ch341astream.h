#pragma once
// The CH341A's I2C stream: how a transaction becomes the sub-commands of 32-byte segments sent
// to the board, and where a request is cut into exchanges.
#include "link/i2cmaster.h"
#include "portio/i2ctiming.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace ch341a {

inline constexpr int kSegmentSize = 32;
inline constexpr size_t kMaxInPerExchange = 3072;
inline constexpr size_t kReadPerExchange = 2048;
inline constexpr size_t kReadTail = 512;
// The stream's bytes.
inline constexpr uint8_t kStream = 0xAA; // first byte of every segment
inline constexpr uint8_t kStart = 0x74;  // start, or repeated start
inline constexpr uint8_t kStop = 0x75;
inline constexpr uint8_t kOut = 0x80;    // alone and one byte: sent, its acknowledge reported
inline constexpr uint8_t kIn = 0xC0;     // |n (1..32): n bytes read, each acknowledged by the
                                         // master; alone: one byte, not acknowledged
inline constexpr uint8_t kSpeed = 0x60;  // |0..3: 20, 100, 400, 750 kHz
inline constexpr uint8_t kWaitMs = 0x50; // |0..15: the board waits so many milliseconds
inline constexpr uint8_t kEnd = 0x00;    // the rest of the segment is ignored
inline constexpr uint8_t kNotAcknowledged = 0x80; // in a status byte

// One piece of a request: a sub-command (kept within one segment) and what its answer means.
struct Op {
    enum Kind : uint8_t {
        Command, // code alone, no answer
        Checked, // kOut, code: one status byte back
        Read,    // code reads count bytes
    };
    Kind kind = Command;
    uint8_t code = 0;
    uint8_t count = 0;
    int message = -1;
    int index = -1; // Checked: the message's byte (-1: its address byte); Read: first byte
    int outSize() const { return kind == Checked ? 2 : 1; }
    int inSize() const { return kind == Checked ? 1 : kind == Read ? count : 0; }
    bool endsRead(size_t length) const { return kind == Read && size_t(index) + count == length; }
};

// The segments of one bulk OUT. A segment holds at most 30 sub-command bytes between 0xAA
// and END, and brings at most 32 bytes of answer: the request of a known public exchange
// never has one answer more than one IN packet.
class Request {
public:
    void add(const Op& op) {
        const int size = op.outSize();
        if (bytes_.empty() || used_ + size > kSegmentSize - 2 ||
            answered_ + op.inSize() > kSegmentSize) {
            if (!bytes_.empty()) {
                bytes_.push_back(kEnd); // padded below: the next segment starts at 32
                bytes_.resize((bytes_.size() + kSegmentSize - 1) / kSegmentSize * kSegmentSize,
                              kEnd);
            }
            bytes_.push_back(kStream);
            used_ = 0;
            answered_ = 0;
        }
        if (op.kind == Op::Checked)
            bytes_.push_back(kOut);
        bytes_.push_back(op.code);
        used_ += size;
        answered_ += op.inSize();
        in_ += size_t(op.inSize());
    }
    // The bytes of the bulk OUT, the last segment ended.
    std::vector<uint8_t>& finish() {
        bytes_.push_back(kEnd);
        return bytes_;
    }
    size_t in() const { return in_; }

private:
    std::vector<uint8_t> bytes_;
    int used_ = 0;
    int answered_ = 0;
    size_t in_ = 0;
};

// The poll sent with a page write: its status is the poll's, not the write's.
inline constexpr int kPollMessage = -2;

// The sub-command that sets the board's I2C clock.
inline uint8_t SpeedCode(portio::BusSpeed speed) {
    return uint8_t(kSpeed | (speed == portio::BusSpeed::Fast ? 2 : 1));
}
// The ops of one I2C transaction: every byte sent acknowledge-checked, reads in pieces of
// up to 32 bytes with the master's acknowledge and the last byte alone without it.
std::vector<Op> TransactionOps(std::span<const I2cMessage> messages);
// Where the exchanges begin: a new one when the answers would pass kMaxInPerExchange, and
// where a read is cut.
std::vector<size_t> ExchangeStarts(const std::vector<Op>& ops,
                                   std::span<const I2cMessage> messages);

} // namespace ch341a
