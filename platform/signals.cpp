#include "platform/signals.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <ctime>
#include <string>

#include "platform/clock.h"
#include "platform/platform.h"

namespace {

struct SIGNALS {
    volatile sig_atomic_t ending = 0;
    volatile sig_atomic_t resized = 0;
    volatile sig_atomic_t continued = 0;
};

SIGNALS sigs;

// The run's process group: it cannot change after exec, for the run never
// changes it, so it is read once.
const pid_t group = ::getpgrp();

// The terminal's restore after a crash, two of them so that one can be
// prepared while the handler may read the other.
struct CRASHRESTORE {
    termios modes{};
    bool setmodes = false;
    int fd = -1;
    std::string bytes;
};

CRASHRESTORE restores[2];
volatile sig_atomic_t restoreat = -1;  // the one in force, -1 for none

// Signals whose default action ends the process and which the run neither
// handles nor ignores otherwise; the real-time signals are added to them.
constexpr int FATAL[] = {SIGSEGV,   SIGBUS,  SIGFPE,  SIGILL,  SIGABRT, SIGUSR1, SIGUSR2, SIGALRM,
                         SIGVTALRM, SIGPROF, SIGXCPU, SIGPOLL, SIGSYS,  SIGTRAP, SIGPWR,  SIGSTKFLT};

// The handler's own stack, so that a stack overflow is caught too.
alignas(16) char altstack[64 * 1024];

// Only async-signal-safe calls: the terminal put back, the record file that
// holds no record removed, then the signal again with its default action,
// so that the status and any core dump are as without this handler.
void oncrash(int sig)
{
    struct sigaction dfl {};
    sigemptyset(&dfl.sa_mask);
    dfl.sa_handler = SIG_IGN;
    // In the background tcsetattr and write would stop the process.
    sigaction(SIGTTOU, &dfl, nullptr);
    std::atomic_signal_fence(std::memory_order_acquire);
    const int at = restoreat;
    if (at >= 0) {
        const CRASHRESTORE& r = restores[at];
        if (r.setmodes && front())
            ::tcsetattr(0, TCSANOW, &r.modes);
        if (!r.bytes.empty()) {
            [[maybe_unused]] ssize_t n = ::write(r.fd, r.bytes.data(), r.bytes.size());
        }
    }
    dropunstored();
    dfl.sa_handler = SIG_DFL;
    sigaction(sig, &dfl, nullptr);
    // Delivered as soon as the handler returns, with the signal unblocked.
    ::raise(sig);
}

void handlecrashes()
{
    stack_t ss{};
    ss.ss_sp = altstack;
    ss.ss_size = sizeof altstack;
    sigaltstack(&ss, nullptr);
    struct sigaction sa {};
    sigfillset(&sa.sa_mask);
    sa.sa_handler = oncrash;
    sa.sa_flags = SA_ONSTACK;
    for (int sig : FATAL)
        sigaction(sig, &sa, nullptr);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig)
        sigaction(sig, &sa, nullptr);
}

void onend(int sig) { sigs.ending = sig; }
void onresize(int) { sigs.resized = 1; }
void oncontinue(int) { sigs.continued = 1; }

void handle(int sig, void (*handler)(int))
{
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = handler;
    sigaction(sig, &sa, nullptr);
}

bool pending(int sig)
{
    sigset_t set;
    sigpending(&set);
    return sigismember(&set, sig) == 1;
}

}  // namespace

bool front()
{
    const pid_t foreground = ::tcgetpgrp(0);
    return foreground < 0 || foreground == group;
}

// Started in the background, the run stops here until it is brought to the
// front; only then are the terminal's modes its own to read. A job that no
// shell controls any more (an orphan) is never stopped and never brought to
// the front: it cannot have the terminal.
bool waitfront()
{
    std::signal(SIGTTOU, SIG_DFL);
    handle(SIGCONT, oncontinue);
    sigset_t jobsignals;
    sigemptyset(&jobsignals);
    sigaddset(&jobsignals, SIGTTOU);
    sigaddset(&jobsignals, SIGCONT);
    sigprocmask(SIG_UNBLOCK, &jobsignals, nullptr);
    while (!front()) {
        sigs.continued = 0;
        ::kill(0, SIGTTOU);
        if (!sigs.continued)
            return false;
    }
    sigs.continued = 0;
    return true;
}

bool leavefront()
{
    if (pending(SIGTERM) || pending(SIGHUP))
        return true;
    ::kill(0, SIGTTOU);
    return pending(SIGCONT) || front();
}

void writefrombackground() { std::signal(SIGTTOU, SIG_IGN); }

void signalsopen()
{
    handle(SIGTERM, onend);
    handle(SIGHUP, onend);
    handle(SIGWINCH, onresize);
    handle(SIGCONT, oncontinue);
    std::signal(SIGTSTP, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    // A file-size limit must come back as a failed write, not end the run.
    std::signal(SIGXFSZ, SIG_IGN);
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGTERM);
    sigaddset(&held, SIGHUP);
    sigaddset(&held, SIGWINCH);
    sigaddset(&held, SIGCONT);
    sigaddset(&held, SIGINT);  // until the program says to ignore them
    sigaddset(&held, SIGQUIT);
    sigprocmask(SIG_BLOCK, &held, nullptr);
    handlecrashes();
}

void setcrashrestore(const termios* modes, int fd, std::string_view bytes)
{
    const int next = restoreat == 0 ? 1 : 0;
    CRASHRESTORE& r = restores[next];
    r.setmodes = modes != nullptr;
    if (modes != nullptr)
        r.modes = *modes;
    r.fd = fd;
    r.bytes.assign(bytes);
    std::atomic_signal_fence(std::memory_order_release);
    restoreat = next;
}

int pollsignals(pollfd& p, long deadline)
{
    sigset_t open;
    sigemptyset(&open);
    timespec left{};
    if (deadline >= 0) {
        long ms = std::max(0L, deadline - nowms());
        left = {ms / 1000, (ms % 1000) * 1000000L};
    }
    return ::ppoll(&p, 1, deadline >= 0 ? &left : nullptr, &open);
}

int endingsignal() { return sigs.ending; }

bool takeresized()
{
    bool was = sigs.resized != 0;
    sigs.resized = 0;
    return was;
}

bool takecontinued()
{
    bool was = sigs.continued != 0;
    sigs.continued = 0;
    return was;
}

// Ctrl-C is the interrupt signal; Ctrl-Break stands for the quit signal.
int DosSetSigHandler(void (*)(), void (**)(), uint16_t*, uint16_t action, uint16_t sig)
{
    if (action != SIGA_IGNORE)
        return 1;
    if (sig == SIG_CTRLC)
        std::signal(SIGINT, SIG_IGN);
    else if (sig == SIG_CTRLBREAK)
        std::signal(SIGQUIT, SIG_IGN);
    else
        return 1;
    return 0;
}
