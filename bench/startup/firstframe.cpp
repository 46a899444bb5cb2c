// Starts a program in a pseudo-terminal of 80 x 25 and reports how long it
// took to draw its first frame and how much memory it held at its peak:
//   firstframe PROGRAM [ARG...]
// prints "<microseconds> <peak RSS in KiB>". The first frame is all the
// program writes before its output pauses for QUIET; the time is counted
// from just before the exec to the last byte of it. The program is then
// ended with SIGTERM and its peak RSS read from its resource usage.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace {

using clk = std::chrono::steady_clock;
constexpr int QUIET_MS = 300;

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fputs("usage: firstframe PROGRAM [ARG...]\n", stderr);
        return 2;
    }
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    int master = -1;
    const clk::time_point start = clk::now();
    const pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid < 0) {
        std::perror("forkpty");
        return 2;
    }
    if (pid == 0) {
        execvp(argv[1], argv + 1);
        _exit(127);
    }
    clk::time_point last = start;
    char buf[65536];
    for (;;) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, QUIET_MS) <= 0)
            break;
        const ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0)
            break;
        last = clk::now();
    }
    kill(pid, SIGTERM);
    int status = 0;
    rusage ru{};
    // Reads what the program writes on its way out, so that it is never
    // held up by a full terminal.
    bool reaped = false;
    while (!reaped) {
        reaped = wait4(pid, &status, WNOHANG, &ru) == pid;
        pollfd p{master, POLLIN, 0};
        if (!reaped && poll(&p, 1, 10) > 0 && read(master, buf, sizeof buf) <= 0)
            break;
    }
    if (!reaped)
        wait4(pid, &status, 0, &ru);
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(last - start).count();
    std::printf("%lld %ld\n", static_cast<long long>(us), ru.ru_maxrss);
    return 0;
}
