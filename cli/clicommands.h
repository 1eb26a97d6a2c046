#pragma once
// vexatun-cli's commands and the whole run of a command line, as plain functions on streams
// so that they run in-process as well as from main().
#include "buffer/membuffer.h"
#include "cli/clioptions.h"
#include "cli/exitcodes.h"
#include "shell/host.h"
#include "shell/mainstate.h"

#include <QTextStream>
#include <functional>

namespace cli {

// The whole run of one command line: checks the arguments and files, sets up the port, runs
// the command, writes the trace. out gets the command's results, err its messages, progress
// and the reason of a failure. interactive: err is a terminal; columns, when given, tells its
// width in columns now (the progress line fits it; 80 otherwise).
int Run(const Options& options, QTextStream& out, QTextStream& err, bool interactive = false,
        std::function<int()> columns = {});

// Whole-device transfers as the window's commands do them, through the backend in use;
// the bus check comes first. They report on the host like the window and return true
// when the device passed. *firstDifference gets the address of a failed verification
// (-1 when there was none).
bool ReadWhole(MainState& state, Host& host);
bool WriteWhole(MainState& state, Host& host, const EepImage& image, int* firstDifference = nullptr,
                const AddressMask* only = nullptr);
bool FillWhole(MainState& state, Host& host, uint8_t value, int* firstDifference = nullptr);

} // namespace cli
