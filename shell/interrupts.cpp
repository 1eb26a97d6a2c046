/*
 * Swaps in a SIGINT and SIGTERM handler that only stores the signal number in g_signal, as long as
 * any WriteInterrupts object lives. g_depth counts nested objects, so only the outermost installs
 * and restores the handlers.
 */
#include "shell/interrupts.h"

namespace {

volatile std::sig_atomic_t g_signal = 0;
int g_depth = 0;

#ifndef _WIN32
struct sigaction g_previousInt {};
struct sigaction g_previousTerm {};
#endif

extern "C" void NoteSignal(int signal) {
    g_signal = signal;
}

} // namespace

WriteInterrupts::WriteInterrupts() {
    // Inner scopes leave the handler already installed.
    if (g_depth++ > 0)
        return;
#ifndef _WIN32
    struct sigaction action {};
    action.sa_handler = NoteSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART; // a port or bus call in progress goes on
    sigaction(SIGINT, &action, &g_previousInt);
    sigaction(SIGTERM, &action, &g_previousTerm);
#else
    std::signal(SIGINT, NoteSignal);
    std::signal(SIGTERM, NoteSignal);
#endif
}

WriteInterrupts::~WriteInterrupts() {
    // Only the last scope to end restores the handlers. On Windows the defaults are put back, not
    // the earlier handlers.
    if (--g_depth > 0)
        return;
#ifndef _WIN32
    sigaction(SIGINT, &g_previousInt, nullptr);
    sigaction(SIGTERM, &g_previousTerm, nullptr);
#else
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
#endif
}

int InterruptSignal() {
    return g_signal;
}

void ClearInterrupt() {
    g_signal = 0;
}

void RequestInterrupt(int signal) {
    g_signal = signal;
}
