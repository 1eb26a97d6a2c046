#pragma once
// Options -> Parallel Port -> Advanced Setup, and Options -> I2C Interface Test.
#include "shell/host.h"
#include "shell/mainstate.h"

void ShowAdvancedPortSetup(MainState& state, Host& host); // formPortOpts
void RunInterfaceTest(MainState& state, Host& host);      // CheckBus in test mode, formTestInt
