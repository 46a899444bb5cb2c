/*
 * Times a terminal program by writing keys to a pseudo-terminal and reading what comes back.
 * runonce starts the child with ptystart, lets settle swallow the first output, then alternates
 * one write with one settle, so a key's output is drained before the next key goes in. The `ended`
 * flag passes from settle to runonce and decides whether keys, the CPU reading and the signal
 * still apply. The child is reaped only after its terminal hangs up, and the folder is removed
 * only after the stored file's size is read.
 */
#include "bench/ptyrun.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

int quietms = 30;

namespace {

constexpr int FIRST_BYTE_MS = 5000;  // a program that sends nothing for this long is taken as hung

// Reads until the output has been quiet for quietms after its first byte;
// the bytes are kept in `keep` where given.
SPAN settle(int fd, double from, bool* ended, std::string* keep = nullptr, int quiet = quietms)
{
    SPAN s;
    // With no output at all `last` stays at `from`, so the span is 0 ms and 0 bytes.
    double last = from;
    char buf[65536];
    int wait = FIRST_BYTE_MS;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, wait);
        if (r < 0 && errno == EINTR)
            continue;
        // A timeout or a poll error ends the stretch but leaves `ended` alone, so the caller still
        // takes the program as running.
        if (r <= 0)
            break;
        const ssize_t n = ::read(fd, buf, sizeof buf);
        // Linux reports a closed terminal to the master as a read error (EIO), not only as 0
        // bytes, so both count as the end.
        if (n <= 0) {
            *ended = true;  // the program has ended: the pseudo-terminal hung up
            break;
        }
        // Stamped at each read, so the closing quiet is not counted: bytes at 4 and 9 ms with a
        // quiet of 30 return at about 39 ms but give 9.
        last = nowms();
        s.bytes += static_cast<size_t>(n);
        if (keep != nullptr)
            keep->append(buf, static_cast<size_t>(n));
        wait = quiet;
    }
    s.ms = last - from;
    return s;
}

// The first child of `pid`, or `pid` itself while it has none.
pid_t childof(pid_t pid)
{
    const std::string task = std::to_string(pid);
    std::ifstream in("/proc/" + task + "/task/" + task + "/children");
    pid_t child = 0;
    return in >> child ? child : pid;
}

// The time `pid` has run on a CPU, in ns: finer than rusage, which adds
// the start's varying cost to anything measured with it.
long runns(pid_t pid)
{
    // Stays 0 if the file cannot be opened.
    long ns = 0;
    std::ifstream("/proc/" + std::to_string(pid) + "/schedstat") >> ns;
    return ns;
}

double ms(const timeval& t)
{
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
}

}  // namespace

double nowms()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

std::string tempfolder(const std::string& what)
{
    // mkdtemp writes the final name over the X's, so it needs a string it can change.
    std::string dir = (std::filesystem::temp_directory_path() / ("talvex-" + what + "-XXXXXX")).string();
    if (::mkdtemp(dir.data()) == nullptr) {
        std::perror("mkdtemp");
        std::exit(2);
    }
    return dir;
}

PTYCHILD ptystart(const std::vector<std::string>& argv, const std::string& dir)
{
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    PTYCHILD c;
    c.pid = ::forkpty(&c.master, nullptr, nullptr, &ws);
    if (c.pid < 0) {
        std::perror("forkpty");
        std::exit(2);
    }
    if (c.pid == 0) {
        // Nothing of the harness's (other sessions' masters) goes along.
        ::close_range(3, ~0U, 0);
        if (::chdir(dir.c_str()) != 0)
            ::_exit(127);
        ::setenv("TERM", "xterm-256color", 1);
        ::setenv("LANG", "C.UTF-8", 1);
        ::unsetenv("LC_ALL");
        ::unsetenv("LC_CTYPE");
        // The pointers borrow from `argv`, which lives until execv replaces the process. execv
        // does not search PATH, and a relative program path is resolved after the chdir, from
        // `dir`.
        std::vector<char*> args;
        args.reserve(argv.size() + 1);
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::fcntl(c.master, F_SETFD, FD_CLOEXEC);
    return c;
}

RESULT runonce(const std::vector<std::string>& argv, const SCRIPT& script, ENDING ending)
{
    const std::string dir = tempfolder("compare");
    RESULT res;
    // Taken before the fork, so the first span includes starting the program.
    const double start = nowms();
    const PTYCHILD c = ptystart(argv, dir);
    bool ended = false;
    res.first = settle(c.master, start, &ended, &res.firstbytes);
    long framens = runns(c.pid);
    bool measuring = false;
    for (const KEY& k : script.keys) {
        if (ended)
            break;
        // The time on a CPU counts from the first measured key.
        if (k.measured && !measuring)
            framens = runns(c.pid);
        // Stays set once true: unmeasured keys after the first measured one add to the CPU time,
        // though not to `measured`.
        measuring = measuring || k.measured;
        const double t = nowms();
        if (::write(c.master, k.bytes.data(), k.bytes.size()) < 0)
            break;
        const SPAN s = settle(c.master, t, &ended, nullptr, script.quietms >= 0 ? script.quietms : quietms);
        if (k.measured) {
            res.measured.ms += s.ms;
            res.measured.bytes += s.bytes;
            ++res.chars;
        }
    }
    // Read before the signal, so that shutdown work is left out; ns become µs.
    if (!ended && !script.keys.empty())
        res.keysus = static_cast<double>(runns(c.pid) - framens) / 1e3;
    if (!ended)
        ::kill(ending == ENDING::CHILD ? childof(c.pid) : c.pid, SIGTERM);
    // Keeps draining until the hang-up, so the child cannot block on a full terminal while it
    // exits; a timeout only starts another wait.
    while (!ended)
        settle(c.master, nowms(), &ended);
    int status = 0;
    rusage ru{};
    ::wait4(c.pid, &status, 0, &ru);
    ::close(c.master);
    // NOLINTBEGIN(cppcoreguidelines-pro-type-union-access): the C library's record
    res.rsskb = ru.ru_maxrss;
    res.minflt = ru.ru_minflt;
    // NOLINTEND(cppcoreguidelines-pro-type-union-access)
    res.cpums = ms(ru.ru_utime) + ms(ru.ru_stime);
    // A child killed by SIGTERM does not count as ended; one that catches it and exits with 0
    // does.
    res.ended = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    std::error_code ec;
    // With `ec` a missing file is an error value and not an exception.
    const auto size = std::filesystem::file_size(dir + "/talvex.sub", ec);
    res.stored = script.tostore && res.ended && !ec && size > 0;
    std::filesystem::remove_all(dir);
    return res;
}

std::vector<KEY> typed(const std::string& text, bool measured)
{
    std::vector<KEY> keys;
    // Goes byte by byte, so a UTF-8 character of two bytes becomes two keys.
    for (char c : text)
        keys.push_back({std::string(1, c), measured});
    return keys;
}

std::vector<KEY> operator+(std::vector<KEY> a, const std::vector<KEY>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<KEY> repeat(const std::string& key, int n, bool measured)
{
    // `n` must not be negative: the cast would turn it into a huge size.
    return std::vector<KEY>(static_cast<size_t>(n), KEY{key, measured});
}

STATS stats(std::vector<double> v)
{
    if (v.empty())
        return {0, 0, 0};
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    // An even count averages the middle two: 4, 1, 3, 2 sorts to 1, 2, 3, 4 and gives 2.5.
    const double median = n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    return {median, v.front(), v.back()};
}
