#pragma once
// What every fuzz target shares: its checks end the run at once (libFuzzer keeps the input
// that failed one), and the input read as the text a user or a file would give.
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

inline void Check(bool condition) {
    if (!condition)
        std::abort();
}

// The bytes as UTF-8 (broken sequences read as replacement characters, as Qt reads them
// everywhere else).
inline QString InputText(const uint8_t* data, size_t size) {
    return QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}
