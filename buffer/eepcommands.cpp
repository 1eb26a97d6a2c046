#include "buffer/eepcommands.h"

// Placeholders until the whole-EEP commands exist.
void ReadEntireEep(MainState&, Host&) {}
void WriteEntireEep(MainState&, Host&) {}
void FillEntireEep(MainState&, Host&) {}
void SelectEeprom(MainState&, Host&, TargetDevice) {}
