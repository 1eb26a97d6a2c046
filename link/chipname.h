#pragma once
// A chip's name as the texts show it ("24C02").
#include "link/chips.h"

#include <QString>

inline QString ChipName(const ChipInfo& chip) {
    return QString::fromLatin1(chip.name.data(), static_cast<qsizetype>(chip.name.size()));
}
