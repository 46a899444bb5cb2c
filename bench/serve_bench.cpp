// The form served to many readers at once through OpenSSH, as
// doc/talvex-serve.7 sets it up (a ForceCommand of talvex --spool --seal),
// beside the minimal ncurses program and dialog --form served the same way.
// For each it holds COUNT sessions on page 1 at once, each an ssh -tt client
// in a pseudo-terminal of 80 x 25, and reports: the sessions held, the time
// from connecting to the first frame (p50, p99), PSS and USS per idle session
// of the program and of its two sshd processes, the CPU per session of the
// program over a typing script of 40 keys, and the sessions a 64 GB host holds.
//
// Needs root (a user of its own, /run/sshd, sshd itself): says so and ends
// otherwise.
//
//   serve_bench [COUNT]      (1000 unless given)
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/smaps.h"
#include "tests/e2e/sshserver.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* HEADING = "Please read the documentation to ensure proper processing of your request";
constexpr int INFLIGHT = 32;           // connections at most between connecting and their first frame
constexpr double QUIET_MS = 30;        // quiet that ends a frame
constexpr double CONNECT_MS = 120000;  // a session not on page 1 by then is not held
constexpr double KEY_GAP_MS = 25;
constexpr const char* TYPED = "abcdefghijklmnopqrstuvwxyzabcdefghijklmn";  // 40 keys
constexpr double HOST_GB = 64, SYSTEM_GB = 4;

double nowms()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

void sleepms(double ms)
{
    std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long>(ms * 1e3)));
}

// ---- Processes, as /proc shows them.
using sshserver::PROC;
using sshserver::processes;

// The child of `top` that `pid` descends from, or -1.
pid_t branch(const std::map<pid_t, PROC>& all, pid_t pid, pid_t top)
{
    for (int depth = 0; depth < 64 && pid > 1; ++depth) {
        const auto it = all.find(pid);
        if (it == all.end())
            return -1;
        if (it->second.ppid == top)
            return pid;
        pid = it->second.ppid;
    }
    return -1;
}

// ---- The sessions of one sshd: per session (a child of the listener, its
// `sshd: user [priv]`), its sshd processes and the program's.
struct SESSIONPROCS {
    std::vector<pid_t> sshd, program;
};

std::map<pid_t, SESSIONPROCS> sessionprocs(pid_t listener)
{
    const auto all = processes();
    std::map<pid_t, SESSIONPROCS> by;
    for (const auto& [pid, p] : all) {
        const pid_t top = pid == listener || p.state == 'Z' ? -1 : branch(all, pid, listener);
        if (top < 0)
            continue;
        (p.comm == "sshd" ? by[top].sshd : by[top].program).push_back(pid);
    }
    std::erase_if(by, [](const auto& kv) { return kv.second.program.empty(); });
    return by;
}

// Time on a CPU in ns, finer than the clock ticks of utime and stime.
long runns(pid_t pid)
{
    long ns = 0;
    std::ifstream("/proc/" + std::to_string(pid) + "/schedstat") >> ns;
    return ns;
}

struct TOTALS {
    size_t sessions = 0;
    MEM program, sshd;
    long programticks = 0, sshdticks = 0, programns = 0;
};

TOTALS measure(pid_t listener)
{
    TOTALS t;
    const auto all = processes();
    for (const auto& [top, s] : sessionprocs(listener)) {
        ++t.sessions;
        for (const pid_t pid : s.program) {
            const MEM m = memory(pid).value_or(MEM{});
            t.program.psskb += m.psskb;
            t.program.usskb += m.usskb;
            t.programticks += all.contains(pid) ? all.at(pid).ticks : 0;
            t.programns += runns(pid);
        }
        for (const pid_t pid : s.sshd) {
            const MEM m = memory(pid).value_or(MEM{});
            t.sshd.psskb += m.psskb;
            t.sshd.usskb += m.usskb;
            t.sshdticks += all.contains(pid) ? all.at(pid).ticks : 0;
        }
    }
    return t;
}

// ---- The place: a folder every user can pass through, the form's user,
// the keys, the spool and copies of the programs.
using sshserver::PLACE;

std::string makeplace(PLACE& place)
{
    char dir[] = "/tmp/talvex-serve-XXXXXX";
    if (::mkdtemp(dir) == nullptr)
        return "mkdtemp";
    place.dir = dir;
    if (std::string why = sshserver::makeplace(place, TALVEX_READ_BIN, {TALVEX_BIN, MINIMAL_BIN});
        !why.empty())
        return why;
    return sshserver::makespool(place);
}

// ---- The programs served.
struct PROGRAM {
    std::string name, command, mark;
};

std::string dialogcommand()
{
    std::string c = "/usr/bin/dialog --form Subscription 25 80 17";
    for (int i = 1; i <= 17; ++i) {
        const std::string row = std::to_string(i);
        c.append(" 'Field ")
            .append(row)
            .append(":' ")
            .append(row)
            .append(" 1 '' ")
            .append(row)
            .append(" 14 25 25");
    }
    return c;
}

std::vector<PROGRAM> programs(const PLACE& place)
{
    const std::string bin = (place.dir / "bin").string();
    std::vector<PROGRAM> all = {
        {"talvex",
         bin + "/talvex --spool=" + (place.dir / "spool").string() +
             " --seal=" + (place.dir / "bureau.pub").string(),
         HEADING},
        {"minimal ncurses", bin + "/minimal_form", HEADING},
    };
    if (::access("/usr/bin/dialog", X_OK) == 0) {
        sshserver::writefile(place.dir / "bin" / "dialog-form", "#!/bin/sh\nexec " + dialogcommand() + "\n",
                             sshserver::OPEN_PERMS);
        all.push_back({"dialog --form", bin + "/dialog-form", "Field 1:"});
    }
    return all;
}

// ---- The clients: ssh -tt in pseudo-terminals, driven from one poll loop.
struct CLIENT {
    pid_t pid = -1;
    int fd = -1;
    double start = 0, marked = -1, last = 0, frame = -1;
    std::string text;  // printable output, escape sequences dropped, until the mark
    int esc = 0;       // 0 text, 1 after ESC, 2 in a CSI sequence, 3 before a character set's name
};

bool connect(CLIENT& c, const std::vector<std::string>& argv)
{
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    c.start = nowms();
    c.pid = ::forkpty(&c.fd, nullptr, nullptr, &ws);
    if (c.pid < 0)
        return false;
    if (c.pid == 0) {
        ::setenv("TERM", "xterm-256color", 1);
        std::vector<char*> args;
        args.reserve(argv.size() + 1);
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::fcntl(c.fd, F_SETFD, FD_CLOEXEC);
    ::fcntl(c.fd, F_SETFL, O_NONBLOCK);
    return true;
}

void scan(CLIENT& c, const char* buf, ssize_t n, const std::string& mark)
{
    for (ssize_t i = 0; i < n; ++i) {
        const unsigned char ch = static_cast<unsigned char>(buf[i]);
        if (c.esc == 1)
            c.esc = ch == '[' ? 2 : std::strchr("()*+", ch) != nullptr ? 3 : 0;
        else if (c.esc == 3)
            c.esc = 0;
        else if (c.esc == 2)
            c.esc = ch >= 0x40 && ch <= 0x7e ? 0 : 2;
        else if (ch == 0x1b)
            c.esc = 1;
        else if (ch >= 0x20)
            c.text += static_cast<char>(ch);
    }
    if (c.text.find(mark) != std::string::npos)
        c.marked = nowms();
    else if (c.text.size() > mark.size())
        c.text.erase(0, c.text.size() - mark.size());
}

// Reads what has come, for up to `ms`; a client's frame is done once its
// output has been quiet for QUIET_MS after the mark.
void pump(std::vector<CLIENT>& clients, double ms, const std::string& mark)
{
    std::vector<pollfd> fds;
    std::vector<CLIENT*> who;
    for (CLIENT& c : clients)
        if (c.fd >= 0) {
            fds.push_back({c.fd, POLLIN, 0});
            who.push_back(&c);
        }
    if (::poll(fds.data(), fds.size(), static_cast<int>(ms)) > 0)
        for (size_t i = 0; i < fds.size(); ++i) {
            char buf[65536];
            // A hang-up is read too: the read's error closes the client.
            const ssize_t n =
                (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0 ? ::read(fds[i].fd, buf, sizeof buf) : 0;
            if (n < 0 && errno != EAGAIN && errno != EINTR) {
                ::close(who[i]->fd);  // hung up: its ssh has ended
                who[i]->fd = -1;
            }
            if (n <= 0)
                continue;
            who[i]->last = nowms();
            if (who[i]->marked < 0)
                scan(*who[i], buf, n, mark);
        }
    const double now = nowms();
    for (CLIENT& c : clients)
        if (c.marked >= 0 && c.frame < 0 && now - c.last >= QUIET_MS)
            c.frame = c.last;
}

bool waiting(const CLIENT& c, double now) { return c.fd >= 0 && c.frame < 0 && now - c.start < CONNECT_MS; }

// Connects every client, INFLIGHT at a time, until each has its first frame
// or has run out of time.
void connectall(std::vector<CLIENT>& clients, const std::vector<std::string>& argv, const std::string& mark)
{
    size_t next = 0;
    for (;;) {
        const double now = nowms();
        const auto inflight =
            std::count_if(clients.begin(), clients.end(), [&](const CLIENT& c) { return waiting(c, now); });
        if (next == clients.size() && inflight == 0)
            return;
        for (auto room = INFLIGHT - inflight; room > 0 && next < clients.size(); --room)
            (void)connect(clients[next++], argv);
        pump(clients, 10, mark);
    }
}

// Every client a key at a time, reading all the while.
void typeall(std::vector<CLIENT>& clients, const std::string& mark)
{
    for (const char* k = TYPED; *k != '\0'; ++k) {
        for (CLIENT& c : clients)
            if (c.fd >= 0 && ::write(c.fd, k, 1) < 0) {}
        const double until = nowms() + KEY_GAP_MS;
        while (nowms() < until)
            pump(clients, until - nowms(), mark);
    }
    const double until = nowms() + 500;
    while (nowms() < until)
        pump(clients, until - nowms(), mark);
}

// ---- Cleaning up: the clients hang up, sshd and whatever is left under it
// (the orphans come to this process, a subreaper) killed by pid.
void ownchildren(std::vector<pid_t>& left)
{
    const auto all = processes();
    for (const auto& [pid, p] : all)
        if (pid != ::getpid() && p.state != 'Z' && sshserver::descends(all, pid, ::getpid()))
            left.push_back(pid);
}

void hangup(std::vector<CLIENT>& clients, sshserver::SSHD& sshd)
{
    for (CLIENT& c : clients)
        if (c.fd >= 0) {
            ::close(c.fd);
            c.fd = -1;
        }
    sshd.stop();
    for (int round = 0; round < 300; ++round) {
        while (::waitpid(-1, nullptr, WNOHANG) > 0) {}
        std::vector<pid_t> left;
        ownchildren(left);
        if (left.empty())
            break;
        if (round >= 50)  // a second to go on their own, then killed
            for (const pid_t pid : left)
                ::kill(pid, SIGKILL);
        sleepms(20);
    }
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {}
}

// ---- The figures.
struct FIGURES {
    std::string name;
    size_t asked = 0, framed = 0, held = 0;
    double p50 = 0, p99 = 0;
    TOTALS idle, typed;
};

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(std::lround(p * static_cast<double>(v.size() - 1))))];
}

void firstframes(const std::vector<CLIENT>& clients, FIGURES& f)
{
    std::vector<double> ms;
    for (const CLIENT& c : clients)
        if (c.frame >= 0)
            ms.push_back(c.frame - c.start);
    f.framed = ms.size();
    f.p50 = percentile(ms, 0.50);
    f.p99 = percentile(ms, 0.99);
}

FIGURES serve(const PLACE& place, const PROGRAM& program, int count)
{
    FIGURES f;
    f.name = program.name;
    f.asked = static_cast<size_t>(count);
    // As many connections at once as sessions asked for, with room to spare.
    const sshserver::SSHDCONFIG config = {
        .command = program.command, .startups = count + 100, .full = count + 100, .gracesec = 120};
    sshserver::SSHD sshd;
    if (!sshd.start(place.dir, config).empty()) {
        std::fprintf(stderr, "serve_bench: sshd did not start for %s\n", program.name.c_str());
        return f;
    }
    std::vector<CLIENT> clients(static_cast<size_t>(count));
    connectall(clients, sshserver::sshargv(place.dir, sshd.port(), "page1"), program.mark);
    firstframes(clients, f);
    const double until = nowms() + 2000;  // all idle on page 1
    while (nowms() < until)
        pump(clients, until - nowms(), program.mark);
    f.idle = measure(sshd.pid());
    f.held = std::min(f.idle.sessions, f.framed);
    typeall(clients, program.mark);
    f.typed = measure(sshd.pid());
    hangup(clients, sshd);
    return f;
}

double per(long kb, size_t n) { return n == 0 ? 0 : static_cast<double>(kb) / static_cast<double>(n); }

void report(const FIGURES& f)
{
    const size_t n = f.idle.sessions;
    const double tick = 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
    const double cpu = per(f.typed.programticks - f.idle.programticks, f.typed.sessions) * tick;
    const double sshdcpu = per(f.typed.sshdticks - f.idle.sshdticks, f.typed.sessions) * tick;
    const double pss = per(f.idle.program.psskb + f.idle.sshd.psskb, n);
    const double hosted = pss > 0 ? (HOST_GB - SYSTEM_GB) * 1024 * 1024 / pss : 0;
    std::printf("%s\n", f.name.c_str());
    std::printf("  sessions held on page 1 at once  %zu of %zu (%zu drew their first frame)\n", f.held,
                f.asked, f.framed);
    std::printf("  connecting to first frame        p50 %.0f ms, p99 %.0f ms\n", f.p50, f.p99);
    std::printf("  per idle session, program        PSS %.0f kB, USS %.0f kB\n", per(f.idle.program.psskb, n),
                per(f.idle.program.usskb, n));
    std::printf("  per idle session, its 2 sshd     PSS %.0f kB, USS %.0f kB\n", per(f.idle.sshd.psskb, n),
                per(f.idle.sshd.usskb, n));
    std::printf("  CPU per session, %zu keys typed  program %.2f ms (%.3f ms on schedstat), sshd %.2f ms\n",
                std::strlen(TYPED), cpu, per(f.typed.programns - f.idle.programns, f.typed.sessions) / 1e6,
                sshdcpu);
    std::printf("  a %.0f GB host, %.0f GB kept for the system: (%.0f - %.0f) GB / %.0f kB = %.0f sessions\n",
                HOST_GB, SYSTEM_GB, HOST_GB, SYSTEM_GB, pss, hosted);
}

// ---- Limits: a descriptor for each client's terminal in this process, and
// processes of the form's user: two for each session.
void raiselimits(int count)
{
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = std::max<rlim_t>(files.rlim_cur, std::min<rlim_t>(files.rlim_max, count * 4 + 256));
    ::setrlimit(RLIMIT_NOFILE, &files);
    rlimit procs{};
    ::getrlimit(RLIMIT_NPROC, &procs);
    procs.rlim_cur = std::max<rlim_t>(procs.rlim_cur, std::min<rlim_t>(procs.rlim_max, count * 6 + 256));
    ::setrlimit(RLIMIT_NPROC, &procs);
}

long ptysfree()
{
    long most = 0, used = 0;
    std::ifstream("/proc/sys/kernel/pty/max") >> most;
    std::ifstream("/proc/sys/kernel/pty/nr") >> used;
    return most - used;
}

}  // namespace

int main(int argc, char** argv)
{
    const long given = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 1000;
    if (given < 1 || given > 100000 || argc > 2) {
        std::fprintf(stderr, "usage: serve_bench [COUNT]\n");
        return 2;
    }
    const int count = static_cast<int>(given);
    if (::geteuid() != 0) {
        std::printf(
            "serve_bench: needs root (a user of its own, /run/sshd, sshd itself); nothing measured\n");
        return 0;
    }
    if (ptysfree() < 2L * count + 16) {
        std::fprintf(stderr, "serve_bench: %d sessions take %d pseudo-terminals, %ld are free\n", count,
                     2 * count, ptysfree());
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::signal(SIGPIPE, SIG_IGN);
    raiselimits(count);
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    PLACE place;
    const std::string error = makeplace(place);
    int rc = 0;
    if (!error.empty()) {
        std::fprintf(stderr, "serve_bench: %s\n", error.c_str());
        rc = 1;
    }
    std::printf("%d sessions over ssh -tt on 127.0.0.1, %d connecting at a time, 80 x 25\n", count, INFLIGHT);
    for (const PROGRAM& p : error.empty() ? programs(place) : std::vector<PROGRAM>{})
        report(serve(place, p, count));
    std::error_code ec;
    fs::remove_all(place.dir, ec);
    return rc;
}
