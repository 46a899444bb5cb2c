// The form served to many readers at once through a real OpenSSH sshd, set up
// as doc/talvex-serve.7 tells: a Match User block whose ForceCommand starts
// talvex on every connection. A hundred readers fill the form in at the same
// time over ssh -tt, each in a terminal of its own, with the key gaps of a
// slow link, while some others are killed mid-form, lose their connection or
// are killed at the very key that stores the record; the listening sshd is
// killed in the middle, and so is one session's own sshd. The records are
// then read back with talvex-read.
//
// Needs root (a user of its own, /run/sshd, sshd itself): skipped otherwise,
// except under CI=true, where it fails. The gaps come from a seed, printed
// with any failure; TALVEX_SSHD_SEED=N repeats a run.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <latch>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "tests/e2e/e2e.h"
#include "tests/e2e/sshserver.h"

namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;
namespace fs = std::filesystem;

constexpr int HEALTHY = 100;
constexpr unsigned DEFAULT_SEED = 20261224;
constexpr milliseconds CONNECT_TIMEOUT = 60s;
constexpr milliseconds SESSION_TIMEOUT = 60s;

// ---- Processes, as /proc shows them.
using sshserver::descends;
using sshserver::processes;

bool running(pid_t pid)
{
    const auto all = processes();
    const auto it = all.find(pid);
    return it != all.end() && it->second.state != 'Z';
}

// The environment entries of a process.
std::vector<std::string> environment(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
    std::vector<std::string> vars;
    for (std::string var; std::getline(in, var, '\0');)
        vars.push_back(var);
    return vars;
}

// Reaps the zombies that are the test's own children, other than the ssh
// clients (their terminals reap those) and other than `keep`.
void reapzombies(const std::set<pid_t>& keep = {})
{
    for (const auto& [pid, p] : processes())
        if (p.ppid == ::getpid() && p.state == 'Z' && p.comm != "ssh" && !keep.contains(pid))
            ::waitpid(pid, nullptr, WNOHANG);
}

// A command run to its end, its output kept.
struct Ran {
    vt::Exit exit;
    std::string out, err;
};

Ran run(std::vector<std::string> argv, milliseconds timeout = 30s)
{
    vt::Term t({.argv = std::move(argv), .in = vt::Io::null, .out = vt::Io::pipe, .err = vt::Io::pipe});
    const vt::Exit exit = t.wait_exit(timeout);
    return {exit, t.out(), t.err()};
}

// ---- The server: a test folder that every user can pass through, the form's
// user, the keys and an sshd of the test's own on 127.0.0.1. Whatever it
// started is killed when it goes, sessions and all.
class Server {
public:
    e2e::TempDir dir;
    sshserver::PLACE place{dir.path};
    fs::path spool = dir.path / "spool", bureau_key = dir.path / "bureau.key";
    std::string error;  // why the server could not start

    Server()
    {
        // The orphans of the sshd killed in the middle come to the test, which
        // so can still find, kill and reap them.
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        if (!(error = sshserver::makeplace(place, TALVEX_READ_BIN, {TALVEX_BIN})).empty() ||
            !(error = sshserver::makespool(place)).empty())
            return;
        error = sshd_.start(
            dir.path, {.command = command(), .startups = 300, .full = 600, .gracesec = 60, .alivesec = 30});
    }

    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;
    Server(Server&&) = delete;
    Server& operator=(Server&&) = delete;
    ~Server()
    {
        stop_listener();
        // The sessions' own sshd processes and the form's processes under them.
        for (int round = 0; round < 200; ++round) {
            std::vector<pid_t> left;
            const auto all = processes();
            for (const auto& [pid, p] : all)
                if (p.state != 'Z' && descends(all, pid, ::getpid()) &&
                    (p.comm == "sshd" || p.uid == place.uid))
                    left.push_back(pid);
            reapzombies();
            if (left.empty())
                break;
            for (const pid_t pid : left)
                ::kill(pid, SIGKILL);
            std::this_thread::sleep_for(20ms);
        }
        reapzombies();
        ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    }

    int port() const { return sshd_.port(); }
    pid_t listener() const { return sshd_.pid(); }

    // SIGKILL to the listening sshd, once.
    void stop_listener() { sshd_.stop(); }

    std::vector<std::string> ssh(int to_port, const std::string& command) const
    {
        return sshserver::sshargv(dir.path, to_port, command);
    }

    std::string log() const { return sshd_.log(); }

    // The folder the delivered records are in.
    fs::path delivered() const { return spool / "new"; }

private:
    sshserver::SSHD sshd_;

    // The ForceCommand: talvex into the spool, sealing for the bureau.
    std::string command() const
    {
        return (dir.path / "bin" / "talvex").string() + " --spool=" + spool.string() +
               " --seal=" + (dir.path / "bureau.pub").string();
    }
};

// ---- A connection that can be cut: a relay between the ssh client and
// sshd that, told to, resets both ends at once, as a link that fails.
class Relay {
    int listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);  // before port, made of it

public:
    explicit Relay(int upstream) : port(sshserver::bindloopback(listen_, 1)), upstream_(upstream)
    {
        if (::pipe2(wake_, O_CLOEXEC) != 0)
            port = -1;
        thread_ = std::thread([this] { pass(); });
    }
    ~Relay()
    {
        cut();
        for (const int fd : {listen_, wake_[0], wake_[1]})
            ::close(fd);
    }
    Relay(const Relay&) = delete;
    Relay& operator=(const Relay&) = delete;
    Relay(Relay&&) = delete;
    Relay& operator=(Relay&&) = delete;

    void cut()
    {
        if (!thread_.joinable())
            return;
        const ssize_t n = ::write(wake_[1], "x", 1);
        (void)n;
        thread_.join();
    }

    int port = -1;

private:
    static void reset(int fd)
    {
        if (fd < 0)
            return;
        const linger hard{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        ::close(fd);
    }

    void pass()
    {
        pollfd first[2] = {{listen_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(first, 2, 60000) <= 0 || (first[1].revents & POLLIN) != 0)
            return;
        const int client = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
        const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        bool open = client >= 0 && sshserver::connectloopback(server, upstream_);
        // Bounded: a session here lasts well under this many polls of 100 ms.
        for (int round = 0; open && round < 1200; ++round) {
            pollfd fds[3] = {{client, POLLIN, 0}, {server, POLLIN, 0}, {wake_[0], POLLIN, 0}};
            if (::poll(fds, 3, 100) < 0 || (fds[2].revents & POLLIN) != 0)
                break;
            for (int side = 0; side < 2 && open; ++side) {
                if ((fds[side].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                    continue;
                char buf[16384];
                const ssize_t n = ::read(fds[side].fd, buf, sizeof buf);
                open = n > 0 && ::send(fds[1 - side].fd, buf, static_cast<size_t>(n), MSG_NOSIGNAL) == n;
            }
        }
        reset(client);
        reset(server);
    }

    int upstream_;
    int wake_[2] = {-1, -1};
    std::thread thread_;
};

// ---- The sessions.
enum class Fault {
    none,
    killed_mid_form,   // the ssh client gets SIGKILL halfway through the keys
    cut_mid_form,      // the connection is reset halfway through
    killed_at_submit,  // the ssh client gets SIGKILL right after the key that stores the record
    own_sshd_killed,   // the session's own sshd processes get SIGKILL halfway through
};

const char* name(Fault f)
{
    switch (f) {
    case Fault::none:
        return "none";
    case Fault::killed_mid_form:
        return "client killed mid-form";
    case Fault::cut_mid_form:
        return "connection cut mid-form";
    case Fault::killed_at_submit:
        return "client killed at the submitting key";  // within 25 ms
    case Fault::own_sshd_killed:
        return "its own sshd killed";
    }
    return "?";
}

struct Step {
    std::string bytes;
    milliseconds gap_before{0};
};

struct Session {
    int n = 0;
    Fault fault = Fault::none;
    std::string first, last, city;
    bool yes = false;
    std::vector<Step> steps;
    milliseconds kill_after{0};  // killed_at_submit: from the last key to SIGKILL
    int split_keys = 0;          // slow gaps inside a key's bytes
    int slow_between = 0;        // slow gaps between keys
    // What came of it.
    vt::Exit exit;
    std::string failure;     // what went wrong on the client's side
    std::string tmp_record;  // the file its talvex held while it ran (own_sshd_killed)
};

// A session's answers and its keys, each with the gap before it: most under
// 50 ms, one key in 20 after 900 to 1,000 ms.
Session plan(int n, Fault fault, unsigned seed)
{
    static const char* const firsts[] = {"ann", "bob", "cleo", "dev", "eva", "finn", "gus", "hana"};
    static const char* const lasts[] = {"ashby",   "brandt", "corliss",  "dunmore", "ellery",
                                        "fairlie", "garrow", "holloway", "ingram",  "jessop"};
    static const char* const cities[] = {"springfield", "riverton", "lakeside"};
    std::mt19937 rng(seed + static_cast<unsigned>(n));
    Session s;
    s.n = n;
    s.fault = fault;
    s.first = firsts[rng() % std::size(firsts)];
    char last[32];
    std::snprintf(last, sizeof last, "%s%03d", lasts[n % std::size(lasts)], n);
    s.last = last;
    s.city = cities[rng() % std::size(cities)];
    s.yes = rng() % 2 == 0;
    s.kill_after = milliseconds(rng() % 25);

    std::vector<std::string> keys;
    const auto type = [&](const std::string& text) {
        for (const char c : text)
            keys.emplace_back(1, c);
    };
    type(s.first);
    keys.emplace_back(e2e::TAB);
    type(s.last);
    keys.emplace_back(e2e::LEFT);  // the cursor back and forth in the answer
    keys.emplace_back("\x1b[C");
    for (int field = 1; field < 6; ++field)
        keys.emplace_back(e2e::TAB);
    type(s.city);
    for (int field = 6; field < (s.yes ? 13 : 14); ++field)
        keys.emplace_back(e2e::TAB);
    keys.emplace_back("x");
    for (int page = 0; page < 3; ++page)
        keys.emplace_back(e2e::PGDN);
    keys.emplace_back("y");
    keys.emplace_back(e2e::PGDN);  // any key after Y stores the record

    std::uniform_int_distribution<int> quick(2, 49), slow(900, 1000);
    for (const std::string& key : keys) {
        if (rng() % 20 != 0) {
            s.steps.push_back({key, milliseconds(quick(rng))});
            continue;
        }
        const milliseconds gap(slow(rng));
        if (key.size() > 1) {
            const size_t at = 1 + rng() % (key.size() - 1);
            s.steps.push_back({key.substr(0, at), milliseconds(quick(rng))});
            s.steps.push_back({key.substr(at), gap});
            ++s.split_keys;
        } else {
            s.steps.push_back({key, gap});
            ++s.slow_between;
        }
    }
    return s;
}

std::string describe(const Session& s)
{
    std::ostringstream os;
    os << "session " << s.n << " (" << name(s.fault) << ", " << s.last << "): " << s.exit;
    if (!s.failure.empty())
        os << "; " << s.failure;
    return os.str();
}

// The form's process of session n and the sshd processes above it (not the
// listener), found by the remote command its ssh gave, which sshd hands the
// ForceCommand as SSH_ORIGINAL_COMMAND.
struct Remote {
    pid_t form = -1;
    std::vector<pid_t> sshd;
};

Remote remote(const Server& server, int n)
{
    const std::string mark = "SSH_ORIGINAL_COMMAND=session-" + std::to_string(n);
    const auto all = processes();
    Remote r;
    for (const auto& [pid, p] : all) {
        if (p.uid != server.place.uid || p.comm != "talvex" || p.state == 'Z')
            continue;
        const auto env = environment(pid);
        if (std::find(env.begin(), env.end(), mark) == env.end())
            continue;
        r.form = pid;
        for (pid_t up = p.ppid; up > 1 && up != server.listener() && all.contains(up); up = all.at(up).ppid)
            if (all.at(up).comm == "sshd")
                r.sshd.push_back(up);
    }
    return r;
}

// The file under the test's folder that a process holds open.
std::string heldfile(pid_t pid, const fs::path& under)
{
    std::error_code ec;
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        const fs::path target = fs::read_symlink(fd.path(), ec);
        if (!ec && target.string().rfind(under.string(), 0) == 0 && fs::is_regular_file(target, ec))
            return target.string();
    }
    return "";
}

void drive(Server& server, Session& s, std::latch& ready)
{
    std::unique_ptr<Relay> relay;
    int to = server.port();
    if (s.fault == Fault::cut_mid_form) {
        relay = std::make_unique<Relay>(server.port());
        to = relay->port;
    }
    bool counted = false;
    const auto arrive = [&] {
        if (!counted)
            ready.count_down();
        counted = true;
    };
    try {
        vt::Term t({.argv = server.ssh(to, "session-" + std::to_string(s.n)), .err = vt::Io::pipe});
        if (!t.wait_text_at(0, 0, e2e::HEADING, CONNECT_TIMEOUT)) {
            s.failure = "page 1 not shown:\n" + t.dump() + t.err();
            arrive();
            return;
        }
        arrive();
        ready.wait();
        const size_t half = s.steps.size() / 2;
        for (size_t i = 0; i < s.steps.size(); ++i) {
            if (i == half && s.fault == Fault::killed_mid_form)
                t.signal(SIGKILL);
            if (i == half && s.fault == Fault::cut_mid_form)
                relay->cut();
            if (i == half && s.fault == Fault::own_sshd_killed) {
                const Remote r = remote(server, s.n);
                if (r.form < 0 || r.sshd.empty()) {
                    s.failure = "its talvex and sshd processes not found";
                    break;
                }
                s.tmp_record = heldfile(r.form, server.dir.path);
                for (const pid_t pid : r.sshd)
                    ::kill(pid, SIGKILL);
                for (int wait = 0; wait < 500 && running(r.form); ++wait)
                    std::this_thread::sleep_for(20ms);
                if (running(r.form))
                    s.failure = "its talvex still runs after its sshd was killed";
            }
            if (!t.running())
                break;
            t.wait_for([](const vt::Term&) { return false; }, s.steps[i].gap_before);
            t.send(s.steps[i].bytes, 5s);
        }
        if (s.fault == Fault::killed_at_submit) {
            t.wait_for([](const vt::Term&) { return false; }, s.kill_after);
            t.signal(SIGKILL);
        }
        s.exit = t.wait_exit(SESSION_TIMEOUT);
        if (s.fault == Fault::none && s.exit != vt::Exit::exited(0))
            s.failure = "screen at the end:\n" + t.dump() + t.err();
    } catch (const std::exception& e) {
        s.failure = e.what();
    }
    arrive();
}

// A record as talvex-read gives it in JSON Lines.
struct Record {
    std::string file, last, first, city, subscribe;
};

std::string jsonvalue(const std::string& line, const std::string& key)
{
    const std::string open = "\"" + key + "\":\"";
    const size_t at = line.find(open);
    if (at == std::string::npos)
        return "?";
    std::string v;
    for (size_t i = at + open.size(); i < line.size() && line[i] != '"'; ++i)
        v += line[i] == '\\' && i + 1 < line.size() ? line[++i] : line[i];
    return v;
}

std::string upper(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
    return s;
}

unsigned seed()
{
    const char* given = std::getenv("TALVEX_SSHD_SEED");
    return given != nullptr ? static_cast<unsigned>(std::stoul(given)) : DEFAULT_SEED;
}

std::vector<fs::path> regular_files(const fs::path& under)
{
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(under, ec))
        if (!e.is_directory())
            files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

TEST(Sshd, ManyReadersAtOnceEachStoreTheirRecordOnceAndFaultsLeaveNothingBehind)
{
    if (::geteuid() != 0) {
        if (const char* ci = std::getenv("CI"); ci != nullptr && std::string(ci) == "true")
            FAIL() << "needs root, to run sshd with a user of its own";
        GTEST_SKIP() << "needs root, to run sshd with a user of its own";
    }
    const unsigned s0 = seed();
    SCOPED_TRACE("seed " + std::to_string(s0) + " (TALVEX_SSHD_SEED=" + std::to_string(s0) + " repeats it)");

    Server server;
    ASSERT_TRUE(server.error.empty()) << server.error;

    std::vector<Session> sessions;
    sessions.reserve(HEALTHY + 11);
    for (int n = 0; n < HEALTHY; ++n)
        sessions.push_back(plan(n, Fault::none, s0));
    const std::pair<Fault, int> faults[] = {{Fault::killed_mid_form, 4},
                                            {Fault::cut_mid_form, 3},
                                            {Fault::killed_at_submit, 3},
                                            {Fault::own_sshd_killed, 1}};
    for (const auto& [fault, count] : faults)
        for (int i = 0; i < count; ++i)
            sessions.push_back(plan(static_cast<int>(sessions.size()), fault, s0));
    int split = 0, between = 0;
    for (const Session& s : sessions) {
        split += s.split_keys;
        between += s.slow_between;
    }
    SCOPED_TRACE(std::to_string(split) + " slow gaps inside keys, " + std::to_string(between) +
                 " between keys");

    std::latch ready(static_cast<std::ptrdiff_t>(sessions.size()));
    {
        std::vector<std::jthread> threads;
        threads.reserve(sessions.size());
        for (Session& s : sessions)
            threads.emplace_back([&server, &s, &ready] { drive(server, s, ready); });
        // Once every reader is on page 1 and typing, the listening sshd goes;
        // the sessions it had started go on.
        ready.wait();
        std::this_thread::sleep_for(1500ms);
        server.stop_listener();
    }
    for (const Session& s : sessions)
        EXPECT_TRUE(s.failure.empty()) << describe(s);

    // Every form's process has ended before the files are looked at.
    for (int round = 0; round < 1500; ++round) {
        reapzombies();
        const auto all = processes();
        if (std::none_of(all.begin(), all.end(), [&](const auto& kv) {
                return kv.second.uid == server.place.uid && kv.second.state != 'Z';
            }))
            break;
        std::this_thread::sleep_for(20ms);
    }

    const std::vector<fs::path> files = regular_files(server.delivered());
    EXPECT_EQ(regular_files(server.spool / "tmp"), std::vector<fs::path>{}) << "runs left behind in tmp/";
    EXPECT_EQ(regular_files(server.spool / "cur"), std::vector<fs::path>{});
    const fs::path list = server.dir.path / "delivered.list";
    {
        std::ofstream out(list);
        for (const fs::path& f : files)
            out << f.string() << '\n';
    }
    const Ran r = run({TALVEX_READ_BIN, "--format=jsonl", "--files-from=" + list.string(),
                       "--key=" + server.bureau_key.string()},
                      60s);
    EXPECT_EQ(r.exit, vt::Exit::exited(0)) << "a delivered file is not a whole record:\n" << r.err;

    std::map<std::string, std::vector<Record>> by_last;
    std::istringstream lines(r.out);
    size_t records = 0;
    for (std::string line; std::getline(lines, line);) {
        Record rec{jsonvalue(line, "file"), jsonvalue(line, "last_name"), jsonvalue(line, "first_name"),
                   jsonvalue(line, "city"), jsonvalue(line, "subscribe")};
        by_last[rec.last].push_back(rec);
        ++records;
    }
    EXPECT_EQ(records, files.size()) << "every delivered file is one record:\n" << r.err;

    int stored = 0;
    for (const Session& s : sessions) {
        const auto it = by_last.find(upper(s.last));
        const size_t got = it == by_last.end() ? 0 : it->second.size();
        const bool told = s.exit == vt::Exit::exited(0);
        if (s.fault == Fault::none || told)
            EXPECT_EQ(got, 1u) << describe(s) << ": told its record was stored, it must be there once";
        else if (s.fault == Fault::killed_at_submit)
            EXPECT_LE(got, 1u) << describe(s);
        else
            EXPECT_EQ(got, 0u) << describe(s) << ": ended before the confirmation, it stores nothing";
        if (s.fault == Fault::own_sshd_killed) {
            EXPECT_NE(s.tmp_record, "") << describe(s) << ": its talvex held no record file";
            EXPECT_FALSE(fs::exists(s.tmp_record)) << describe(s) << ": " << s.tmp_record << " stays behind";
        }
        if (got == 0)
            continue;
        ++stored;
        const Record& rec = it->second.front();
        EXPECT_EQ(rec.first, upper(s.first)) << describe(s);
        EXPECT_EQ(rec.city, upper(s.city)) << describe(s);
        EXPECT_EQ(rec.subscribe, s.yes ? "X" : "") << describe(s);
        by_last.erase(it);
    }
    EXPECT_GE(stored, HEALTHY);
    std::cout << sessions.size() << " sessions, " << records << " records (" << HEALTHY << " healthy), "
              << split << " slow gaps inside keys, " << between << " between keys; faults:";
    for (const Session& s : sessions)
        if (s.fault != Fault::none)
            std::cout << "\n  " << describe(s);
    std::cout << '\n';
    for (const auto& [last, recs] : by_last)
        ADD_FAILURE() << recs.size() << " record(s) of no session: " << last << " in " << recs.front().file;
    if (HasFailure())
        std::cout << "sshd's log:\n" << server.log();
}

}  // namespace
