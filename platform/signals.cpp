#include "platform/signals.h"

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <ctime>

#include "platform/clock.h"
#include "platform/platform.h"

namespace {

struct SIGNALS {
    volatile sig_atomic_t ending = 0;
    volatile sig_atomic_t resized = 0;
    volatile sig_atomic_t continued = 0;
};

SIGNALS sigs;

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
    pid_t group = ::tcgetpgrp(0);
    return group < 0 || group == ::getpgrp();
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
