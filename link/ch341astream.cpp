#include "link/ch341astream.h"

#include <algorithm>

namespace ch341a {

// The ops of one I2C transaction: every byte sent acknowledge-checked, reads in pieces of
// up to 32 bytes with the master's acknowledge and the last byte alone without it.
std::vector<Op> TransactionOps(std::span<const I2cMessage> messages) {
    std::vector<Op> ops;
    for (size_t i = 0; i < messages.size(); ++i) {
        const I2cMessage& m = messages[i];
        const int message = int(i);
        ops.push_back({Op::Command, kStart});
        ops.push_back({Op::Checked, uint8_t((m.address << 1) | (m.read ? 1 : 0)), 0, message, -1});
        if (!m.read) {
            for (size_t k = 0; k < m.out.size(); ++k)
                ops.push_back({Op::Checked, m.out[k], 0, message, int(k)});
            continue;
        }
        const size_t n = m.in.size();
        for (size_t done = 0; done + 1 < n;) {
            const auto count = uint8_t(std::min<size_t>(32, n - 1 - done));
            ops.push_back({Op::Read, uint8_t(kIn | count), count, message, int(done)});
            done += count;
        }
        ops.push_back({Op::Read, kIn, 1, message, int(n - 1)});
    }
    ops.push_back({Op::Command, kStop});
    return ops;
}

// Whether a read is cut after its first `done` bytes (a multiple of 32): every
// kReadPerExchange bytes, and once more kReadTail bytes before its end, so that its progress
// is seen until near the end.
bool CutAfter(size_t done, size_t length) {
    const size_t tail = length > 2 * kReadTail ? (length - kReadTail) / 32 * 32 : 0;
    return done < length && (done % kReadPerExchange == 0 || done == tail);
}

// Where the exchanges begin: a new one when the answers would pass kMaxInPerExchange, and
// where a read is cut.
std::vector<size_t> ExchangeStarts(const std::vector<Op>& ops,
                                   std::span<const I2cMessage> messages) {
    std::vector<size_t> starts{0};
    size_t in = 0;
    for (size_t i = 0; i < ops.size(); ++i) {
        const Op& op = ops[i];
        if (i > starts.back() && in + size_t(op.inSize()) > kMaxInPerExchange) {
            starts.push_back(i);
            in = 0;
        }
        in += size_t(op.inSize());
        if (op.kind == Op::Read && op.message >= 0 && i + 1 < ops.size() &&
            CutAfter(size_t(op.index) + op.count, messages[size_t(op.message)].in.size())) {
            starts.push_back(i + 1);
            in = 0;
        }
    }
    return starts;
}

} // namespace ch341a
