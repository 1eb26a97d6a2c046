#include "archive/archivecommands.h"

// Placeholders until the archives exist.
void SaveEepImage(MainState&, Host&) {}
void LoadEepImage(MainState&, Host&) {}
void SaveSettings(MainState&, Host&) {}
void LoadSettings(MainState&, Host&) {}
