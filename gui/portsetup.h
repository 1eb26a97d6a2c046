#pragma once
// Options -> Parallel Port -> Advanced Setup, and Options -> I2C Interface Test.
#include "gui/guihost.h"
#include "shell/mainstate.h"

void ShowAdvancedPortSetup(MainState& state, GuiHost& host); // formPortOpts
void RunInterfaceTest(MainState& state, GuiHost& host);      // CheckBus in test mode, formTestInt
