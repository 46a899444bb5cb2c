// Measures talvex beside its peers in a pseudo-terminal of 80 x 25: the time
// from start to the last byte of the first frame, the bytes of that frame,
// the bytes each typed character costs, the peak memory, and the bytes and
// times of talvex's own scripts. Runs are interleaved; a frame is complete
// once the output has been quiet for 30 ms.
//
//   peers TALVEX MINIMAL [RUNS]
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
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

// Quiet that ends a frame: 30 ms, longer under valgrind, which runs the
// program many times slower.
int quietms = 30;
constexpr int FIRST_BYTE_MS = 5000;  // a program that sends nothing for this long is taken as hung

double nowms()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// One measured stretch of output.
struct SPAN {
    double ms = 0;  // from its start to its last byte
    size_t bytes = 0;
};

// Reads until the output has been quiet for quietms after its first byte.
SPAN settle(int fd, double from, bool* ended)
{
    SPAN s;
    double last = from;
    char buf[65536];
    int wait = FIRST_BYTE_MS;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, wait);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) {
            *ended = true;  // the program has ended: the pseudo-terminal hung up
            break;
        }
        last = nowms();
        s.bytes += static_cast<size_t>(n);
        wait = quietms;
    }
    s.ms = last - from;
    return s;
}

struct KEY {
    std::string bytes;
    bool measured = true;
};

// A script: keys typed one at a time, each once the last frame is complete.
struct SCRIPT {
    std::string name;
    std::vector<KEY> keys;
    bool tostore = false;  // the keys end the run with the record stored
};

struct RESULT {
    SPAN first;     // start to the first frame
    SPAN measured;  // the measured keys, their times added up
    int chars = 0;  // measured keys
    long rsskb = 0;
    bool ended = false;
};

RESULT runonce(const std::vector<std::string>& argv, const SCRIPT& script)
{
    char dir[] = "/tmp/talvex-compare-XXXXXX";
    if (::mkdtemp(dir) == nullptr) {
        std::perror("mkdtemp");
        std::exit(2);
    }
    RESULT res;
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    int master = -1;
    const double start = nowms();
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, &ws);
    if (pid < 0) {
        std::perror("forkpty");
        std::exit(2);
    }
    if (pid == 0) {
        if (::chdir(dir) != 0)
            ::_exit(127);
        ::setenv("TERM", "xterm-256color", 1);
        ::setenv("LANG", "C.UTF-8", 1);
        ::unsetenv("LC_ALL");
        std::vector<char*> args;
        args.reserve(argv.size() + 1);
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    bool ended = false;
    res.first = settle(master, start, &ended);
    for (const KEY& k : script.keys) {
        if (ended)
            break;
        const double t = nowms();
        if (::write(master, k.bytes.data(), k.bytes.size()) < 0)
            break;
        const SPAN s = settle(master, t, &ended);
        if (k.measured) {
            res.measured.ms += s.ms;
            res.measured.bytes += s.bytes;
            ++res.chars;
        }
    }
    if (!ended)
        ::kill(pid, SIGTERM);
    while (!ended)
        settle(master, nowms(), &ended);
    int status = 0;
    rusage ru{};
    ::wait4(pid, &status, 0, &ru);
    ::close(master);
    res.rsskb = ru.ru_maxrss;  // NOLINT(cppcoreguidelines-pro-type-union-access): the C library's record
    res.ended = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    std::filesystem::remove_all(dir);
    return res;
}

std::vector<KEY> typed(const std::string& text, bool measured = true)
{
    std::vector<KEY> keys;
    for (char c : text)
        keys.push_back({std::string(1, c), measured});
    return keys;
}

std::vector<KEY> operator+(std::vector<KEY> a, const std::vector<KEY>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const std::string TAB = "\t";
const std::string PGDN = "\x1b[6~";

std::vector<KEY> repeat(const std::string& key, int n, bool measured = false)
{
    return std::vector<KEY>(static_cast<size_t>(n), KEY{key, measured});
}

// talvex's scripts. The box "No" is the 15th field of page 1, "YES" the
// 14th; the zip code the 9th; the amount the 3rd of page 3.
std::vector<SCRIPT> talvexscripts()
{
    const std::vector<KEY> nobox = repeat(TAB, 14) + typed("X", false);
    return {
        {.name = "start to the first page", .keys = {}},
        {.name = "12 letters into the first name", .keys = typed("Abcdefghijkl")},
        {.name = "5 digits into the zip code (right-justified)", .keys = repeat(TAB, 8) + typed("12345")},
        {.name = "the amount typed to 12,345",
         .keys = nobox + repeat(PGDN, 2) + repeat(TAB, 2) + typed("12345")},
        {.name = "Tab through the 17 fields of page 1", .keys = repeat(TAB, 17, true)},
        {.name = "PgDn from page 1 to page 2", .keys = nobox + repeat(PGDN, 1, true)},
        {.name = "a whole run to the stored record",
         .keys = typed("Ada") + repeat(TAB, 1, true) + typed("Lovelace") + repeat(TAB, 4, true) +
                 typed("12 Main Street") + repeat(TAB, 1, true) + typed("Springfield") +
                 repeat(TAB, 1, true) + typed("IL") + repeat(TAB, 1, true) + typed("62701") +
                 repeat(TAB, 5, true) + typed("X") + repeat(PGDN, 2, true) + repeat(TAB, 2, true) +
                 typed("12345") + repeat(PGDN, 1, true) + typed("Y") + repeat(PGDN, 1, true),
         .tostore = true},
    };
}

struct STATS {
    double median;
    double low;
    double high;
};

STATS stats(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    const double median = n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    return {median, v.front(), v.back()};
}

struct PEER {
    std::string name;
    std::vector<std::string> argv;
    SCRIPT typing;  // 12 letters into the first field; empty for none
};

// The instructions talvex executes, counted by callgrind, over a run that
// takes `keys` and is then ended; -1 when the count cannot be read.
long instructions(const std::string& talvex, const std::vector<KEY>& keys)
{
    char dir[] = "/tmp/talvex-instructions-XXXXXX";
    if (::mkdtemp(dir) == nullptr)
        return -1;
    const std::string out = std::string(dir) + "/callgrind.out";
    quietms = 200;
    runonce({"/usr/bin/valgrind", "-q", "--tool=callgrind", "--callgrind-out-file=" + out, talvex},
            {.name = "instructions", .keys = keys});
    long total = -1;
    std::ifstream in(out);
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("totals:"))
            total = std::strtol(line.c_str() + 7, nullptr, 10);
    }
    std::filesystem::remove_all(dir);
    return total;
}

// Instructions per key: a run with `n` keys (letters, Backspace and Tab
// into the first three fields of page 1, Shift-Tab back, no page change)
// less a run with none.
int perkey(const std::string& talvex, long n)
{
    const std::string BACKSPACE = "\x7f";
    const std::string SHIFT_TAB = "\x1b[Z";
    std::vector<KEY> cycle;
    for (int field = 0; field < 3; ++field)
        cycle = cycle + typed("abc") + repeat(BACKSPACE, 3, true) + repeat(TAB, 1, true);
    cycle = cycle + repeat(SHIFT_TAB, 3, true);
    std::vector<KEY> keys;
    while (static_cast<long>(keys.size()) < n)
        keys.push_back(cycle[keys.size() % cycle.size()]);
    const long none = instructions(talvex, {});
    const long typing = instructions(talvex, keys);
    if (none < 0 || typing < 0) {
        std::fprintf(stderr, "peers: callgrind gave no count\n");
        return 1;
    }
    std::printf("instructions: %ld at start and end, %ld with %ld keys: %.0f per key\n", none, typing, n,
                static_cast<double>(typing - none) / static_cast<double>(n));
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--instructions") == 0)
        return perkey(std::filesystem::absolute(argv[2]),
                      argc > 3 ? std::max(1L, std::strtol(argv[3], nullptr, 10)) : 1000);
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: peers TALVEX MINIMAL [RUNS]\n       peers --instructions TALVEX [KEYS]\n");
        return 2;
    }
    const long runs = argc > 3 ? std::max(1L, std::strtol(argv[3], nullptr, 10)) : 20;
    // Each run starts in a folder of its own.
    const std::string talvex = std::filesystem::absolute(argv[1]);
    const std::string minimal = std::filesystem::absolute(argv[2]);
    const std::vector<SCRIPT> scripts = talvexscripts();
    // talvex's run among its peers is its first two scripts: the start, then
    // the 12 letters; the other scripts run on their own.
    constexpr size_t OWNSCRIPTS = 2;
    std::vector<PEER> peers = {
        {"talvex", {talvex}, scripts[1]},
        {"minimal ncurses", {minimal}, {.name = "typing", .keys = typed("Abcdefghijkl")}},
    };
    if (::access("/usr/bin/dialog", X_OK) == 0) {
        std::vector<std::string> form = {"/usr/bin/dialog", "--form", "Subscription", "25", "80", "17"};
        for (int i = 0; i < 17; ++i) {
            const std::string row = std::to_string(i + 1);
            form.insert(form.end(),
                        {"Field " + std::to_string(i + 1) + ":", row, "1", "", row, "14", "25", "25"});
        }
        peers.push_back({"dialog --form", form, {.name = "typing", .keys = typed("Abcdefghijkl")}});
    }
    peers.push_back({"/bin/echo", {"/bin/echo", "talvex"}, {}});

    // Figures per peer: start ms, first-frame bytes, bytes per typed character, peak RSS.
    std::map<std::string, std::vector<double>> startms, framebytes, perchar, rss;
    std::vector<std::vector<double>> scriptms(scripts.size()), scriptbytes(scripts.size());
    int stored = 0;
    const auto record = [&](size_t s, const RESULT& r) {
        const bool start = scripts[s].keys.empty();
        const bool whole = scripts[s].tostore;
        scriptms[s].push_back(start ? r.first.ms : whole ? r.first.ms + r.measured.ms : r.measured.ms);
        scriptbytes[s].push_back(static_cast<double>(start   ? r.first.bytes
                                                     : whole ? r.first.bytes + r.measured.bytes
                                                             : r.measured.bytes));
        if (whole && r.ended)
            ++stored;
    };
    for (long i = 0; i < runs; ++i) {
        for (const PEER& p : peers) {
            const RESULT r = runonce(p.argv, p.typing);
            startms[p.name].push_back(r.first.ms);
            framebytes[p.name].push_back(static_cast<double>(r.first.bytes));
            rss[p.name].push_back(static_cast<double>(r.rsskb));
            if (r.chars > 0)
                perchar[p.name].push_back(static_cast<double>(r.measured.bytes) / r.chars);
            if (p.name == "talvex") {
                record(0, r);
                record(1, r);
            }
        }
        for (size_t s = OWNSCRIPTS; s < scripts.size(); ++s)
            record(s, runonce({talvex}, scripts[s]));
    }

    std::printf(
        "%ld runs each, interleaved; pseudo-terminal 80 x 25, TERM=xterm-256color; medians [range]\n\n",
        runs);
    std::printf(
        "| Program | start to last byte of the first frame (ms) | first-frame bytes | bytes per typed "
        "character (12 letters) | peak RSS (kB) |\n|---|---|---|---|---|\n");
    for (const PEER& p : peers) {
        const STATS t = stats(startms[p.name]);
        const STATS b = stats(framebytes[p.name]);
        const STATS m = stats(rss[p.name]);
        std::printf("| %s | %.2f [%.2f-%.2f] | %s | %s | %s |\n", p.name.c_str(), t.median, t.low, t.high,
                    p.name == "/bin/echo" ? "" : std::to_string(static_cast<long>(b.median)).c_str(),
                    perchar[p.name].empty()
                        ? ""
                        : (std::to_string(stats(perchar[p.name]).median).substr(0, 4)).c_str(),
                    p.name == "/bin/echo" ? "" : std::to_string(static_cast<long>(m.median)).c_str());
    }
    std::printf(
        "\ntalvex as a ratio to each (medians):\n\n| To | start | first-frame bytes | bytes per character | "
        "peak RSS |\n|---|---|---|---|---|\n");
    const auto ratio = [&](std::map<std::string, std::vector<double>>& fig,
                           const std::string& other) -> std::string {
        if (fig[other].empty() || fig["talvex"].empty())
            return "";
        char s[32];
        std::snprintf(s, sizeof s, "%.2fx", stats(fig["talvex"]).median / stats(fig[other]).median);
        return s;
    };
    for (const PEER& p : peers) {
        if (p.name == "talvex")
            continue;
        const bool echo = p.name == "/bin/echo";
        std::printf("| %s | %s | %s | %s | %s |\n", p.name.c_str(), ratio(startms, p.name).c_str(),
                    echo ? "" : ratio(framebytes, p.name).c_str(), echo ? "" : ratio(perchar, p.name).c_str(),
                    echo ? "" : ratio(rss, p.name).c_str());
    }
    std::printf(
        "\ntalvex's scripts (time: start, or the measured keys' frames added up):\n\n| Script | ms | bytes "
        "|\n|---|---|---|\n");
    for (size_t s = 0; s < scripts.size(); ++s) {
        const STATS t = stats(scriptms[s]);
        const STATS b = stats(scriptbytes[s]);
        std::printf("| %s | %.2f [%.2f-%.2f] | %ld%s |\n", scripts[s].name.c_str(), t.median, t.low, t.high,
                    static_cast<long>(b.median), b.low == b.high ? "" : " (varied)");
    }
    if (stored != runs) {
        std::fprintf(stderr, "peers: the whole run stored its record in %d of %ld runs\n", stored, runs);
        return 1;
    }
    return 0;
}
