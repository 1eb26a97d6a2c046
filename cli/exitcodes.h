#pragma once
// vexatun-cli's exit status, shared by its commands and its archive side.
namespace cli {

// Exit status of the program.
enum Exit : int {
    kExitOk = 0,     // the command did what it was asked; check: bus check code 0
    kExitFailed = 1, // the device did not pass: bus check, link error, verification, difference
    kExitUsage = 2,  // bad arguments, bad input file, unusable port or output: nothing touched
};

} // namespace cli
