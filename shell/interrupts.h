#pragma once
// SIGINT and SIGTERM while a command writes the set: the byte or page in flight is finished,
// then the command stops and says how far it got, instead of the program ending between two
// bytes with nothing said. Outside a write the signals do what they always do.
#include <csignal>

// For its lifetime SIGINT and SIGTERM only note that they came (scopes nest).
class WriteInterrupts {
public:
    WriteInterrupts();
    ~WriteInterrupts();
    WriteInterrupts(const WriteInterrupts&) = delete;
    WriteInterrupts& operator=(const WriteInterrupts&) = delete;
};

// The signal that asked the running write to stop (SIGINT, SIGTERM), or 0.
int InterruptSignal();
// Forgets a noted signal (a new command begins).
void ClearInterrupt();
// Notes a signal as the handler does (tests).
void RequestInterrupt(int signal);
