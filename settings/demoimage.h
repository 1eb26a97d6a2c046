#pragma once
// The demo image of the simulated set: a plausible primary EEPROM with its picture settings
// at the places the settings table gives.
#include "buffer/membuffer.h"

// A header, filler tables standing for the set's other functions, and a plausible value for
// each of the 72 picture settings.
EepImage DemoImage();
// Makes DemoImage() the simulated set's primary contents when its device file is created.
// Both programs call it at start-up.
void InstallDemoImage();
