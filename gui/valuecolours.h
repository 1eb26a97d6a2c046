#pragma once
// The colours of a setting's value: its box on the settings pages and the edit dialog's display.
#include "settings/settingsstate.h"

#include <QColor>

// The value box background of a colour state.
inline QColor BoxColourRgb(BoxColour colour) {
    switch (colour) {
    case BoxColour::Editing:
        return QColor(255, 192, 255);
    case BoxColour::Changed:
        return QColor(239, 219, 137);
    case BoxColour::Normal:
        break;
    }
    return QColor(255, 255, 192);
}

// Text colour of the value boxes and of the edit dialog's display.
inline QColor ValueTextRgb() {
    return QColor(0, 0, 192);
}
