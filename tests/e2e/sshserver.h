// An OpenSSH sshd of a program's own, set up as doc/talvex-serve.7 tells: a
// Match User block whose ForceCommand starts the form on every connection of
// the form's user. Shared by the sshd test and the serving benchmark, which
// differ only in what they give it: the ForceCommand, the connections it
// takes at once, how long a login may take.
//
// Everything lives in a folder of the caller's own (keys, spool, copies of
// the programs, sshd_config and sshd.log); sshd listens on 127.0.0.1 and a
// port the system picks, and the SSHD that started it stops it. Needs root:
// the form's user is added when missing (and left), /run/sshd made.
//
// No test framework here: the benchmark includes it as well.
#pragma once

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace sshserver {

namespace fs = std::filesystem;

inline constexpr const char* FORM_USER = "talvexform";

// rwxr-xr-x: a folder every user can pass through, a script anyone may run.
inline constexpr fs::perms OPEN_PERMS = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec;

// ---- Sockets on 127.0.0.1 only.
// A socket bound to a port the system picks, listening when `backlog` > 0;
// the port, or -1.
inline int bindloopback(int fd, int backlog)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the socket calls take a sockaddr
    auto* any = reinterpret_cast<sockaddr*>(&a);
    if (::bind(fd, any, sizeof a) != 0 || (backlog > 0 && ::listen(fd, backlog) != 0) ||
        ::getsockname(fd, any, &len) != 0)
        return -1;
    return ntohs(a.sin_port);
}

inline bool connectloopback(int fd, int port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the socket calls take a sockaddr
    return ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
}

inline int freeport()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int port = bindloopback(fd, 0);
    ::close(fd);
    return port;
}

inline bool accepting(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool ok = connectloopback(fd, port);
    ::close(fd);
    return ok;
}

inline void writefile(const fs::path& path, const std::string& text, fs::perms mode)
{
    std::ofstream(path) << text;
    fs::permissions(path, mode);
}

inline std::string readfile(const fs::path& path)
{
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), {}};
}

// ---- Processes, as /proc shows them.
struct PROC {
    pid_t pid = 0;
    pid_t ppid = 0;
    uid_t uid = 0;
    char state = '?';
    std::string comm;
    long ticks = 0;  // utime + stime
};

// The process of /proc/`name`; false when it is gone.
inline bool readproc(const std::string& name, PROC& p)
{
    const fs::path at = fs::path("/proc") / name;
    const std::string stat = readfile(at / "stat");
    const size_t open = stat.find('('), close = stat.rfind(')');
    struct stat st {};
    if (open == std::string::npos || close == std::string::npos || ::stat(at.c_str(), &st) != 0)
        return false;
    p.pid = std::stoi(name);
    p.uid = st.st_uid;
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

inline std::map<pid_t, PROC> processes()
{
    std::map<pid_t, PROC> all;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        PROC p;
        if (name.find_first_not_of("0123456789") == std::string::npos && readproc(name, p))
            all[p.pid] = p;
    }
    return all;
}

// Whether `pid` is `from` or one of its descendants.
inline bool descends(const std::map<pid_t, PROC>& all, pid_t pid, pid_t from)
{
    for (int depth = 0; depth < 64 && pid > 1; ++depth) {
        if (pid == from)
            return true;
        const auto it = all.find(pid);
        if (it == all.end())
            return false;
        pid = it->second.ppid;
    }
    return false;
}

// ---- Set-up commands: run to their end (30 s at most), output dropped;
// "" or what went wrong, with what the command said on its error output.
inline std::string runstep(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int err[2] = {-1, -1};
    if (::pipe2(err, O_CLOEXEC) != 0)
        return argv[0] + ": no pipe";
    posix_spawn_file_actions_t io;
    posix_spawn_file_actions_init(&io);
    posix_spawn_file_actions_addopen(&io, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&io, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&io, err[1], 2);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, args[0], &io, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&io);
    ::close(err[1]);
    std::string said;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (char buf[4096]; rc == 0;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        pollfd fd = {err[0], POLLIN, 0};
        if (left.count() <= 0 || ::poll(&fd, 1, static_cast<int>(left.count())) <= 0)
            break;
        const ssize_t n = ::read(err[0], buf, sizeof buf);
        if (n <= 0)
            break;
        said.append(buf, static_cast<size_t>(n));
    }
    ::close(err[0]);
    if (rc != 0)
        return argv[0] + ": cannot start it";
    int status = 0;
    pid_t ended = 0;
    while ((ended = ::waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (ended != pid) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return argv[0] + ": did not end in 30 s";
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return "";
    return argv[0] + ": " + (said.empty() ? "failed" : said);
}

// ---- The place: the caller's folder, opened for every user to pass
// through; the form's user; the host and client keys (the client's
// authorized) and the bureau's key pair (bureau.key, bureau.pub) made with
// talvex-read; and copies of `programs` in bin/, as the build tree need
// not be open to the form's user.
struct PLACE {
    fs::path dir;
    uid_t uid = 0;
    gid_t gid = 0;
};

inline std::string adduser(PLACE& place)
{
    std::string why;
    // A password of "*" takes no password, and unlike useradd's "!" it is not
    // a locked account, which sshd would turn away.
    if (::getpwnam(FORM_USER) == nullptr)
        why = runstep({"useradd", "--system", "--shell", "/bin/sh", "--home-dir", "/nonexistent",
                       "--no-create-home", "--password", "*", FORM_USER});
    const passwd* pw = ::getpwnam(FORM_USER);  // or added meanwhile by another
    if (pw == nullptr)
        return why.empty() ? "no user " + std::string(FORM_USER) : why;
    place.uid = pw->pw_uid;
    place.gid = pw->pw_gid;
    return "";
}

inline std::string makekeys(const PLACE& place, const std::string& talvexread)
{
    for (const char* name : {"host", "client"})
        if (std::string why = runstep({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", name, "-f",
                                       (place.dir / name).string()});
            !why.empty())
            return why;
    fs::copy_file(place.dir / "client.pub", place.dir / "authorized_keys");
    return runstep({talvexread, "--keygen=" + (place.dir / "bureau").string()});
}

inline std::string makeplace(PLACE& place, const std::string& talvexread,
                             const std::vector<fs::path>& programs)
{
    std::error_code ec;
    fs::permissions(place.dir, OPEN_PERMS, ec);
    if (std::string why = adduser(place); !why.empty())
        return why;
    if (std::string why = makekeys(place, talvexread); !why.empty())
        return why;
    if (::mkdir("/run/sshd", 0755) != 0 && errno != EEXIST)
        return "mkdir /run/sshd";
    fs::create_directory(place.dir / "bin", ec);
    for (const fs::path& program : programs)
        if (fs::copy_file(program, place.dir / "bin" / program.filename(), ec); ec)
            return "copying " + program.filename().string() + ": " + ec.message();
    return "";
}

// A folder of the form's user's own with `mode`.
inline std::string makeowned(const PLACE& place, const fs::path& path, mode_t mode)
{
    std::error_code ec;
    fs::create_directory(path, ec);
    if (ec || ::chown(path.c_str(), place.uid, place.gid) != 0 || ::chmod(path.c_str(), mode) != 0)
        return "chown/chmod " + path.string();
    return "";
}

// The spool, as doc/talvex-serve.7 lays it out: place.dir/spool.
inline std::string makespool(const PLACE& place)
{
    const fs::path s = place.dir / "spool";
    const std::pair<fs::path, mode_t> owned[] = {
        {s, 0750}, {s / "tmp", 02700}, {s / "new", 02370}, {s / "cur", 02770}};
    for (const auto& [path, mode] : owned)
        if (std::string why = makeowned(place, path, mode); !why.empty())
            return why;
    return "";
}

// ---- The sshd. What its callers set; the defaults are sshd's own.
struct SSHDCONFIG {
    std::string command;  // the ForceCommand of the form's user
    int startups = 10;    // MaxStartups STARTUPS:30:FULL: connections not yet logged in
    int full = 100;
    int gracesec = 120;  // LoginGraceTime
    int alivesec = 0;    // ClientAliveInterval, none when 0
};

inline std::string sshdconfig(const fs::path& dir, int port, const SSHDCONFIG& c)
{
    const std::string d = dir.string();
    std::string text = "ListenAddress 127.0.0.1\nPort " + std::to_string(port) + "\nHostKey " + d +
                       "/host\nPidFile " + d + "/sshd.pid\nAuthorizedKeysFile " + d +
                       "/authorized_keys\nStrictModes no\nUsePAM no\nPasswordAuthentication no\n"
                       "KbdInteractiveAuthentication no\nMaxStartups " +
                       std::to_string(c.startups) + ":30:" + std::to_string(c.full) +
                       "\nMaxSessions 1\nLoginGraceTime " + std::to_string(c.gracesec) + "\n";
    if (c.alivesec > 0)
        text += "ClientAliveInterval " + std::to_string(c.alivesec) + "\n";
    return text + "Match User " + FORM_USER + "\n  ForceCommand " + c.command +
           "\n  DisableForwarding yes\n  PermitTTY yes\n  PermitUserRC no\n";
}

// The ssh client's arguments for a session on `port` that gives `command`
// (the ForceCommand sees it as SSH_ORIGINAL_COMMAND).
inline std::vector<std::string> sshargv(const fs::path& dir, int port, const std::string& command)
{
    return {"ssh",
            "-tt",
            "-F",
            "/dev/null",
            "-i",
            (dir / "client").string(),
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
            command};
}

// The listening sshd -D, with its error output appended to dir/sshd.log;
// SIGKILL to it when the SSHD goes, if not before.
class SSHD {
public:
    SSHD() = default;
    SSHD(const SSHD&) = delete;
    SSHD& operator=(const SSHD&) = delete;
    SSHD(SSHD&&) = delete;
    SSHD& operator=(SSHD&&) = delete;
    ~SSHD() { stop(); }

    // Starts it with dir/sshd_config, trying up to five free ports until it
    // accepts connections on one; "" or why it did not come up.
    std::string start(const fs::path& dir, const SSHDCONFIG& config)
    {
        stop();
        dir_ = dir;
        std::string why;
        for (int attempt = 0; attempt < 5; ++attempt)
            if ((why = attempt_start(config)).empty())
                return "";
        return why;
    }

    // SIGKILL to the listener, once; the sessions it started go on.
    void stop()
    {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    pid_t pid() const { return pid_; }
    int port() const { return port_; }
    std::string log() const { return dir_.empty() ? "" : readfile(dir_ / "sshd.log"); }

private:
    fs::path dir_;
    pid_t pid_ = -1;
    int port_ = -1;

    pid_t spawn(const fs::path& conf) const
    {
        posix_spawn_file_actions_t io;
        posix_spawn_file_actions_init(&io);
        posix_spawn_file_actions_addopen(&io, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&io, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&io, 2, (dir_ / "sshd.log").c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                         0600);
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

    // sshd on one free port: "" once it has written its pid file and
    // accepts there, or why not.
    std::string attempt_start(const SSHDCONFIG& config)
    {
        const int at = freeport();
        if (at <= 0 || at == 22)
            return "no free port";
        const fs::path conf = dir_ / "sshd_config";
        writefile(conf, sshdconfig(dir_, at, config), fs::perms::owner_read | fs::perms::owner_write);
        std::error_code ec;
        fs::remove(dir_ / "sshd.pid", ec);
        const pid_t pid = spawn(conf);
        if (pid < 0)
            return "cannot start /usr/sbin/sshd";
        pid_ = pid;
        for (int i = 0; i < 200; ++i) {
            if (::waitpid(pid, nullptr, WNOHANG) == pid) {
                pid_ = -1;
                return "sshd ended: " + log();
            }
            if (fs::exists(dir_ / "sshd.pid", ec) && accepting(at)) {
                port_ = at;
                return "";
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        stop();
        return "sshd did not listen: " + log();
    }
};

}  // namespace sshserver
