#include "portsetup/portsetup.h"

// Placeholders until port setup and the interface test exist.
void ShowAdvancedPortSetup(MainState&, Host&) {}
void RunInterfaceTest(MainState&, Host&) {}
