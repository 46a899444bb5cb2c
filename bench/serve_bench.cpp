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
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr const char* FORM_USER = "talvexform";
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
struct PROC {
    pid_t ppid = 0;
    char state = '?';
    std::string comm;
    long ticks = 0;  // utime + stime
};

bool readproc(const std::string& name, PROC& p)
{
    std::ifstream in("/proc/" + name + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), {});
    const size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos)
        return false;
    p.comm = stat.substr(open + 1, close - open - 1);
    std::istringstream rest(stat.substr(close + 1));
    std::string skip;
    long utime = 0, stime = 0;
    rest >> p.state >> p.ppid;
    for (int field = 5; field < 14; ++field)
        rest >> skip;
    rest >> utime >> stime;
    p.ticks = utime + stime;
    return true;
}

std::map<pid_t, PROC> processes()
{
    std::map<pid_t, PROC> all;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        PROC p;
        if (name.find_first_not_of("0123456789") == std::string::npos && readproc(name, p))
            all[std::stoi(name)] = p;
    }
    return all;
}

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

struct MEM {
    long psskb = 0, usskb = 0;
};

MEM memory(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    MEM m;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string key;
        long kb = 0;
        if (!(fields >> key >> kb))
            continue;
        if (key == "Pss:")
            m.psskb += kb;
        else if (key == "Private_Clean:" || key == "Private_Dirty:")
            m.usskb += kb;
    }
    return m;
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
            const MEM m = memory(pid);
            t.program.psskb += m.psskb;
            t.program.usskb += m.usskb;
            t.programticks += all.contains(pid) ? all.at(pid).ticks : 0;
            t.programns += runns(pid);
        }
        for (const pid_t pid : s.sshd) {
            const MEM m = memory(pid);
            t.sshd.psskb += m.psskb;
            t.sshd.usskb += m.usskb;
            t.sshdticks += all.contains(pid) ? all.at(pid).ticks : 0;
        }
    }
    return t;
}

// ---- Running things.
int runquiet(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t io;
    posix_spawn_file_actions_init(&io);
    posix_spawn_file_actions_addopen(&io, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&io, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, args[0], &io, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&io);
    int status = 0;
    if (rc != 0 || ::waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int freeport()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the socket calls take a sockaddr
    auto* any = reinterpret_cast<sockaddr*>(&a);
    const bool ok = ::bind(fd, any, sizeof a) == 0 && ::getsockname(fd, any, &len) == 0;
    ::close(fd);
    return ok ? ntohs(a.sin_port) : -1;
}

bool accepting(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the socket calls take a sockaddr
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

void writefile(const fs::path& path, const std::string& text, fs::perms mode)
{
    std::ofstream(path) << text;
    fs::permissions(path, mode);
}

// ---- The place: a folder every user can pass through, the form's user,
// the keys, the spool and copies of the programs.
struct PLACE {
    fs::path dir;
    uid_t uid = 0;
    gid_t gid = 0;
};

bool adduser(PLACE& place)
{
    // A password of "*" takes no password, and unlike "!" it is not a locked
    // account, which sshd would turn away.
    if (::getpwnam(FORM_USER) == nullptr)
        runquiet({"useradd", "--system", "--shell", "/bin/sh", "--home-dir", "/nonexistent",
                  "--no-create-home", "--password", "*", FORM_USER});
    const passwd* pw = ::getpwnam(FORM_USER);
    if (pw == nullptr)
        return false;
    place.uid = pw->pw_uid;
    place.gid = pw->pw_gid;
    return true;
}

bool spool(const PLACE& place)
{
    const fs::path s = place.dir / "spool";
    const std::pair<fs::path, mode_t> owned[] = {
        {s, 0750}, {s / "tmp", 02700}, {s / "new", 02370}, {s / "cur", 02770}};
    for (const auto& [path, mode] : owned)
        if (::mkdir(path.c_str(), mode) != 0 || ::chown(path.c_str(), place.uid, place.gid) != 0 ||
            ::chmod(path.c_str(), mode) != 0)
            return false;
    return true;
}

bool keys(const PLACE& place)
{
    for (const char* name : {"host", "client"})
        if (runquiet({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", name, "-f",
                      (place.dir / name).string()}) != 0)
            return false;
    fs::copy_file(place.dir / "client.pub", place.dir / "authorized_keys");
    return runquiet({TALVEX_READ_BIN, "--keygen=" + (place.dir / "bureau").string()}) == 0;
}

std::string makeplace(PLACE& place)
{
    char dir[] = "/tmp/talvex-serve-XXXXXX";
    if (::mkdtemp(dir) == nullptr)
        return "mkdtemp";
    place.dir = dir;
    ::chmod(dir, 0755);
    if (!adduser(place))
        return "no user " + std::string(FORM_USER);
    if (!keys(place))
        return "ssh-keygen or talvex-read --keygen failed";
    if (!spool(place))
        return "the spool's folders";
    if (::mkdir("/run/sshd", 0755) != 0 && errno != EEXIST)
        return "mkdir /run/sshd";
    std::error_code ec;
    fs::create_directory(place.dir / "bin");
    fs::copy_file(TALVEX_BIN, place.dir / "bin" / "talvex", ec);
    fs::copy_file(MINIMAL_BIN, place.dir / "bin" / "minimal_form", ec);
    return ec ? "copying the programs: " + ec.message() : "";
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
        writefile(place.dir / "bin" / "dialog-form", "#!/bin/sh\nexec " + dialogcommand() + "\n",
                  fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                      fs::perms::others_read | fs::perms::others_exec);
        all.push_back({"dialog --form", bin + "/dialog-form", "Field 1:"});
    }
    return all;
}

// ---- The sshd of one program.
std::string sshdconfig(const PLACE& place, int port, const std::string& command, int count)
{
    const std::string d = place.dir.string(), most = std::to_string(count + 100);
    return "ListenAddress 127.0.0.1\nPort " + std::to_string(port) + "\nHostKey " + d + "/host\nPidFile " +
           d + "/sshd.pid\nAuthorizedKeysFile " + d +
           "/authorized_keys\nStrictModes no\nUsePAM no\nPasswordAuthentication no\n"
           "KbdInteractiveAuthentication no\nMaxStartups " +
           most + ":30:" + most + "\nMaxSessions 1\nLoginGraceTime 120\nMatch User " + FORM_USER +
           "\n  ForceCommand " + command + "\n  DisableForwarding yes\n  PermitTTY yes\n  PermitUserRC no\n";
}

pid_t spawnsshd(const fs::path& conf, const fs::path& log)
{
    posix_spawn_file_actions_t io;
    posix_spawn_file_actions_init(&io);
    posix_spawn_file_actions_addopen(&io, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&io, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&io, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    std::string confs = conf.string();
    std::array<char*, 6> argv = {const_cast<char*>("/usr/sbin/sshd"),
                                 const_cast<char*>("-D"),
                                 const_cast<char*>("-e"),
                                 const_cast<char*>("-f"),
                                 confs.data(),
                                 nullptr};
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &io, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&io);
    return rc == 0 ? pid : -1;
}

struct SSHD {
    pid_t pid = -1;
    int port = -1;
};

SSHD startsshd(const PLACE& place, const std::string& command, int count)
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        const int port = freeport();
        const fs::path conf = place.dir / "sshd_config";
        writefile(conf, sshdconfig(place, port, command, count),
                  fs::perms::owner_read | fs::perms::owner_write);
        const pid_t pid = spawnsshd(conf, place.dir / "sshd.log");
        for (int i = 0; pid > 0 && i < 200; ++i) {
            if (::waitpid(pid, nullptr, WNOHANG) == pid)
                break;
            if (accepting(port))
                return {pid, port};
            sleepms(25);
        }
        if (pid > 0 && ::kill(pid, SIGKILL) == 0)
            ::waitpid(pid, nullptr, 0);
    }
    return {};
}

// ---- The clients: ssh -tt in pseudo-terminals, driven from one poll loop.
struct CLIENT {
    pid_t pid = -1;
    int fd = -1;
    double start = 0, marked = -1, last = 0, frame = -1;
    std::string text;  // printable output, escape sequences dropped, until the mark
    int esc = 0;       // 0 text, 1 after ESC, 2 in a CSI sequence, 3 before a character set's name
};

std::vector<std::string> sshargv(const PLACE& place, int port)
{
    return {"ssh",
            "-tt",
            "-F",
            "/dev/null",
            "-i",
            (place.dir / "client").string(),
            "-p",
            std::to_string(port),
            "-o",
            "StrictHostKeyChecking=no",
            "-o",
            "UserKnownHostsFile=/dev/null",
            "-o",
            "BatchMode=yes",
            "-o",
            "IdentitiesOnly=yes",
            "-o",
            "IdentityAgent=none",
            "-o",
            "LogLevel=ERROR",
            std::string(FORM_USER) + "@127.0.0.1",
            "page1"};
}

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
            const ssize_t n = (fds[i].revents & POLLIN) != 0 ? ::read(fds[i].fd, buf, sizeof buf) : 0;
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
    for (const auto& [pid, p] : all) {
        pid_t up = pid;
        for (int depth = 0; depth < 64 && up > 1 && up != ::getpid(); ++depth)
            up = all.contains(up) ? all.at(up).ppid : 1;
        if (up == ::getpid() && pid != ::getpid() && p.state != 'Z')
            left.push_back(pid);
    }
}

void hangup(std::vector<CLIENT>& clients, SSHD& sshd)
{
    for (CLIENT& c : clients)
        if (c.fd >= 0) {
            ::close(c.fd);
            c.fd = -1;
        }
    if (sshd.pid > 0 && ::kill(sshd.pid, SIGKILL) == 0)
        ::waitpid(sshd.pid, nullptr, 0);
    sshd.pid = -1;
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
    SSHD sshd = startsshd(place, program.command, count);
    if (sshd.pid < 0) {
        std::fprintf(stderr, "serve_bench: sshd did not start for %s\n", program.name.c_str());
        return f;
    }
    std::vector<CLIENT> clients(static_cast<size_t>(count));
    connectall(clients, sshargv(place, sshd.port), program.mark);
    firstframes(clients, f);
    const double until = nowms() + 2000;  // all idle on page 1
    while (nowms() < until)
        pump(clients, until - nowms(), program.mark);
    f.idle = measure(sshd.pid);
    f.held = std::min(f.idle.sessions, f.framed);
    typeall(clients, program.mark);
    f.typed = measure(sshd.pid);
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
