#pragma once
// What the EEPROM link reads from the main window's state.
#include <QString>
#include <cstdint>

// The decoded port option code (see DecodePortOptions).
struct PortLines {
    uint16_t SdaOutMask = 2;
    bool SdaOutInverted = true;
    uint16_t SclOutMask = 1;
    bool SclOutInverted = true;
    uint16_t SdaInMask = 32;
    bool SdaInInverted = false;
    uint16_t SclInMask = 16;
    bool SclInInverted = false;
};

enum class TargetDevice { Primary, Secondary };

struct LinkState {
    QString portAddress = QStringLiteral("888");         // decimal text, converted at every access
    QString portOptionCode = QStringLiteral("11012010"); // eight digits
    PortLines portLines;
    TargetDevice target = TargetDevice::Primary;
};
