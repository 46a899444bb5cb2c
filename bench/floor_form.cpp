// The floor of what talvex does to show page 1 and take letters, with
// nothing more: it reads the terminal's description with the terminfo
// library, checks that it runs in a terminal and sets the terminal's raw
// mode as the console does, creates the record file as the form does (new,
// mode 0600, locked), writes talvex's first frame (generated at build time by
// framedump) as it is, and then for every letter typed writes one byte back;
// other bytes are read and dropped. It waits for its keys with poll, as a
// key loop that tells a lone Esc from the start of a sequence must: one
// poll, one read and one write a letter. It ends at the end of its input, or by
// the default action of a signal. Linked as talvex is (the C++ runtime in
// the program, the C, terminfo and sealing libraries shared), so that the
// comparison sets talvex's work against it and not the loading of libraries.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include <term.h>

#include "firstframe.inc"

namespace {

bool writeall(const unsigned char* p, size_t n)
{
    while (n > 0) {
        const ssize_t w = ::write(1, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

bool letter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The console's raw mode: every byte as it comes, nothing added on output.
bool setraw()
{
    termios t{};
    if (::tcgetattr(0, &t) != 0)
        return false;
    t.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    t.c_cflag |= CS8;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    return ::tcsetattr(0, TCSANOW, &t) == 0;
}

}  // namespace

int main()
{
    if (::isatty(0) == 0 || ::isatty(1) == 0)
        return 2;
    int err = 0;
    if (setupterm(nullptr, 1, &err) != 0)
        return 2;
    if (!setraw())
        return 2;
    const int file = ::open("talvex.sub", O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (file < 0 || ::flock(file, LOCK_EX | LOCK_NB) != 0)
        return 1;
    if (!writeall(FIRST_FRAME, sizeof FIRST_FRAME))
        return 2;
    unsigned char in[256];
    unsigned char out[sizeof in];
    for (;;) {
        pollfd p{0, POLLIN, 0};
        if (::poll(&p, 1, -1) < 0 && errno != EINTR)
            return 0;
        const ssize_t n = ::read(0, in, sizeof in);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return 0;
        size_t letters = 0;
        for (ssize_t i = 0; i < n; ++i) {
            if (letter(in[i]))
                out[letters++] = in[i];
        }
        if (letters > 0 && !writeall(out, letters))
            return 0;
    }
}
