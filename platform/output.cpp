#include "platform/output.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/clock.h"
#include "platform/signals.h"

namespace {

struct OUTPUT {
    int fd = 1;            // the terminal, opened again without blocking for writes
    bool hungup = false;   // the terminal is gone
    bool stalled = false;  // the terminal stopped taking output while the run was ending
};

OUTPUT output;

}  // namespace

void outopen()
{
    // Into a buffer of its own: ttyname's would be kept for the rest of
    // the run.
    char name[PATH_MAX];
    if (::ttyname_r(1, name, sizeof name) == 0) {
        int fd = ::open(name, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd >= 0)
            output.fd = fd;
    }
}

int outfd() { return output.fd; }

// The wait for room is where a terminal that stops reading would hold the
// program, so ending signals are let in there, and once one has come a
// terminal that takes nothing for a second is given up.
void emit(std::string_view bytes)
{
    long giveup = -1;
    while (!bytes.empty() && !output.hungup && !output.stalled) {
        ssize_t n = ::write(output.fd, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno != EINTR && errno != EAGAIN) {
            output.hungup = true;
            break;
        }
        if (endingsignal() != 0 && giveup < 0)
            giveup = nowms() + 1000;
        pollfd p{output.fd, POLLOUT, 0};
        int r = pollsignals(p, giveup);
        if (r < 0 && errno == EINTR)
            continue;
        if (r == 0)
            output.stalled = true;
        else if (r < 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
            output.hungup = true;
    }
}

void emitnow(std::string_view bytes)
{
    [[maybe_unused]] ssize_t n = ::write(output.fd, bytes.data(), bytes.size());
}

void outdrop() { ::tcflush(output.fd, TCOFLUSH); }

bool outgone() { return output.hungup || output.stalled; }
bool outstalled() { return output.stalled; }
