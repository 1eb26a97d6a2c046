// Start-up time to a mapped window: from fork to the MapNotify of the program's first top-level
// window on the X display in DISPLAY (no window manager: a top-level is a child of the root).
// Two programs are run in pairs, alternating which goes first, so that a drift of the machine
// hits both alike; one unmeasured run of each warms the caches.
//   startup_map [-n PAIRS] PROGRAM_A PROGRAM_B
// Prints each pair, the medians and the ratio A/B of the medians.
#include <X11/Xlib.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

double Now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Seconds from start to the first map of a top-level window; negative when none came within
// the timeout or the program could not start.
double TimeToMap(Display* display, const char* program, double timeout = 20.0) {
    while (XPending(display) > 0) { // nothing of an earlier run counts
        XEvent stale;
        XNextEvent(display, &stale);
    }
    const double t0 = Now();
    const pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        execl(program, program, static_cast<char*>(nullptr));
        _exit(127);
    }
    double mapped = -1;
    const int fd = ConnectionNumber(display);
    while (mapped < 0 && Now() - t0 < timeout) {
        while (XPending(display) > 0) {
            XEvent e;
            XNextEvent(display, &e);
            if (e.type == MapNotify && !e.xmap.override_redirect && mapped < 0)
                mapped = Now() - t0;
        }
        if (mapped >= 0)
            break;
        if (int status = 0; waitpid(pid, &status, WNOHANG) == pid) // ended without a window
            return -1;
        fd_set in;
        FD_ZERO(&in);
        FD_SET(fd, &in);
        timeval tick{0, 2000};
        select(fd + 1, &in, nullptr, nullptr, &tick);
    }
    kill(pid, SIGTERM);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    XSync(display, False);
    return mapped;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv) {
    int pairs = 7;
    int arg = 1;
    if (argc > 2 && std::strcmp(argv[1], "-n") == 0) {
        pairs = std::atoi(argv[2]);
        arg = 3;
    }
    if (argc - arg != 2 || pairs < 1) {
        std::fprintf(stderr, "usage: %s [-n PAIRS] PROGRAM_A PROGRAM_B\n", argv[0]);
        return 2;
    }
    const char* a = argv[arg];
    const char* b = argv[arg + 1];
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "%s: cannot open the X display (DISPLAY)\n", argv[0]);
        return 2;
    }
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);
    if (TimeToMap(display, a) < 0 || TimeToMap(display, b) < 0) { // warm-up
        std::fprintf(stderr, "%s: a program did not map a window\n", argv[0]);
        return 1;
    }
    std::vector<double> ta;
    std::vector<double> tb;
    for (int i = 0; i < pairs; ++i) {
        const bool aFirst = i % 2 == 0;
        const double first = TimeToMap(display, aFirst ? a : b);
        const double second = TimeToMap(display, aFirst ? b : a);
        if (first < 0 || second < 0) {
            std::fprintf(stderr, "%s: a program did not map a window\n", argv[0]);
            return 1;
        }
        ta.push_back(aFirst ? first : second);
        tb.push_back(aFirst ? second : first);
        std::printf("pair %d: %.3f s  %.3f s\n", i + 1, ta.back(), tb.back());
    }
    const double ma = Median(ta);
    const double mb = Median(tb);
    std::printf("median: %s %.3f s, %s %.3f s, ratio %.2f\n", a, ma, b, mb, ma / mb);
    XCloseDisplay(display);
    return 0;
}
