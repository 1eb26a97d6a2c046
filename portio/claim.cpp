/*
 * Holds the base Backend's claim and release, which are no-ops, and the naming of a port base. A
 * Claim remembers the backend and its generation when it claims, so its destructor releases only
 * on that same backend.
 */
#include "portio/claim.h"

namespace portio {

ClaimResult Backend::claim(uint16_t, std::chrono::milliseconds) {
    return {};
}

void Backend::release(uint16_t) {}

// The LPT number is the base's position in kPortBases plus one, so 632 gives "632 (LPT2)".
QString ParallelPortName(uint16_t base) {
    for (size_t i = 0; i < kPortBases.size(); ++i)
        if (kPortBases[i] == base)
            return QStringLiteral("%1 (LPT%2)").arg(base).arg(i + 1);
    return QString::number(base);
}

Claim::Claim(uint16_t base, std::chrono::milliseconds bound) : base_(base) {
    backend_ = &CurrentBackend();
    generation_ = BackendGeneration();
    result_ = backend_->claim(base, bound);
}

Claim::~Claim() {
    // A backend replaced meanwhile took its claims with it.
    if (result_.granted() && generation_ == BackendGeneration())
        backend_->release(base_);
}

} // namespace portio
