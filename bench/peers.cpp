// Measures talvex beside its floor and its peers, each run in a
// pseudo-terminal of 80 x 25 (ptyrun.h). The programs: talvex, plain and
// with a spool and a sealing key; the floor program (floor_form.cpp: the
// least of talvex's work to show page 1 and take letters, linked as talvex
// is); the minimal ncurses program; dialog --form where it is installed; and
// /bin/echo for the cost of starting a process. The figures, each a median
// over the runs, which are interleaved:
//
// - start: from the fork to the last byte of the first frame, and its bytes;
// - CPU and page faults to the first frame: wait4's rusage of a run ended
//   by SIGTERM once its first frame is complete (the end included);
// - USS and PSS per idle session with SESSIONS of them at once, each in a
//   pseudo-terminal of its own at its first frame (root only: sessions.h);
// - system calls per key: strace -f -c over 12 letters typed into the first
//   field less the same run without keys, divided by the keys, with the
//   calls by name (syscalls.h);
// - CPU and page faults per key: the rusage of the typing run less that of
//   the run without keys, divided by the keys; and, finer, the typing run's
//   time on a CPU (/proc/PID/schedstat) from its first frame to the output
//   of its last key, divided by the keys, which leaves out the start's
//   varying cost; that again with each key sent 1 ms after the output of
//   the last (rather than after the 30 ms of quiet that end a frame) and
//   the first key left out, so that the caches are not cold;
// - bytes per key, and the peak RSS of the typing run;
// - talvex's own scripts: bytes and times of typing, Tab, a page change and
//   a whole run to the stored record.
//
// Once per run the floor's first frame is checked to be talvex's, byte for
// byte as the pseudo-terminal passes them on, and the floor's libraries to
// be talvex's; where either differs it says so and the status is 1.
//
//   peers TALVEX MINIMAL [RUNS] [--sessions=N]   (20 runs, 1,000 sessions; 0: none)
//   peers --instructions TALVEX [KEYS]
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bench/ptyrun.h"
#include "bench/sessions.h"
#include "bench/syscalls.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

const std::string TAB = "\t";
const std::string PGDN = "\x1b[6~";
const std::string LETTERS = "Abcdefghijkl";  // typed into the first field
const int LETTER_COUNT = static_cast<int>(LETTERS.size());
constexpr int STRACE_RUNS = 3;  // strace's runs of each program (its counts hardly vary)

// The letters typed into the first field, each once the last one's output
// has been quiet for the frame's quiet.
SCRIPT typing() { return {.name = "typing", .keys = typed(LETTERS)}; }

// The same, each 1 ms after the last one's output; the first letter, which
// brings the key path into the caches, is not measured.
SCRIPT typingbriskly()
{
    return {.name = "typing briskly",
            .keys = typed(LETTERS.substr(0, 1), false) + typed(LETTERS.substr(1)),
            .quietms = 1};
}

// talvex's scripts. The box "No" is the 15th field of page 1, "YES" the
// 14th; the zip code the 9th; the amount the 3rd of page 3.
std::vector<SCRIPT> talvexscripts()
{
    const std::vector<KEY> nobox = repeat(TAB, 14) + typed("X", false);
    return {
        {.name = "start to the first page", .keys = {}},
        {.name = "12 letters into the first name", .keys = typed(LETTERS)},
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

// ---- The programs compared, and what is gathered of each.

struct PEER {
    std::string name;
    std::vector<std::string> argv;
    bool types = true;  // takes the 12 letters (all but /bin/echo)
};

// One value per run of each figure, and the figures of one measure.
struct FIGURES {
    std::vector<double> startms, framebytes, perkeybytes, rsskb;
    std::vector<double> firstcpums, firstfaults, keycpuus, keyfaults, keyrunus, keybriskus;
    std::optional<SESSIONMEM> sessions;
    std::optional<std::map<std::string, double>> calls;  // system calls per key, by name
};

const char* const TALVEX = "talvex";
const char* const SEALED = "talvex --spool --seal";
const char* const FLOOR = "floor";
const char* const ECHO = "/bin/echo";

// ---- The spool and the key of the sealed runs.

// Runs argv to its end, its standard output into `out` (/dev/null unless
// given); its exit status, -1 when it could not run or was killed.
int runquiet(const std::vector<std::string>& argv, const std::string& out = "/dev/null")
{
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t io;
    posix_spawn_file_actions_init(&io);
    posix_spawn_file_actions_addopen(&io, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    int status = 0;
    const int rc = ::posix_spawnp(&pid, args[0], &io, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&io);
    if (rc != 0 || ::waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A spool folder with tmp/ and new/ and the bureau's key pair beside it:
// talvex's arguments to deliver into it, sealed.
std::vector<std::string> sealedargs(const std::string& talvex, const std::string& place)
{
    fs::create_directories(place + "/spool/tmp");
    fs::create_directories(place + "/spool/new");
    if (runquiet({TALVEX_READ_BIN, "--keygen=" + place + "/bureau"}) != 0) {
        std::fprintf(stderr, "peers: talvex-read --keygen failed\n");
        std::exit(2);
    }
    return {talvex, "--spool=" + place + "/spool", "--seal=" + place + "/bureau.pub"};
}

// ---- The libraries each program needs, as readelf -d names them.

std::vector<std::string> needed(const std::string& program, const std::string& scratch)
{
    const std::string out = scratch + "/needed";
    std::vector<std::string> libs;
    if (runquiet({"readelf", "-d", program}, out) != 0)
        return libs;
    std::ifstream in(out);
    for (std::string line; std::getline(in, line);) {
        const size_t lib = line.find("Shared library: [");
        const size_t end = line.find(']', lib);
        if (lib != std::string::npos && end != std::string::npos)
            libs.push_back(line.substr(lib + 17, end - lib - 17));
    }
    return libs;
}

std::string joined(const std::vector<std::string>& v)
{
    std::string s;
    for (const std::string& x : v)
        s += (s.empty() ? "" : " ") + x;
    return s;
}

// The libraries but the dynamic loader, which every dynamically linked
// program maps as its interpreter whether it is named or not (talvex's C++
// runtime, linked in, names it for __tls_get_addr).
std::vector<std::string> loaded(std::vector<std::string> libs)
{
    std::erase_if(libs, [](const std::string& l) { return l.starts_with("ld-linux"); });
    return libs;
}

// ---- The first frames.

// Where two first frames part, for the message that says they differ.
std::string firstdifference(const std::string& floor, const std::string& talvex)
{
    size_t at = 0;
    while (at < floor.size() && at < talvex.size() && floor[at] == talvex[at])
        ++at;
    const auto around = [at](const std::string& s) {
        std::string out;
        for (size_t i = at; i < s.size() && i < at + 24; ++i) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "%02x ", static_cast<unsigned char>(s[i]));
            out += hex;
        }
        return out.empty() ? "(end)" : out;
    };
    return "the floor's " + std::to_string(floor.size()) + " bytes and talvex's " +
           std::to_string(talvex.size()) + " part at byte " + std::to_string(at) + ": floor " +
           around(floor) + "| talvex " + around(talvex);
}

// ---- The table: rows the figures, columns the programs.

std::string number(double v, int decimals)
{
    char s[48];
    std::snprintf(s, sizeof s, "%.*f", decimals, v);
    return s;
}

struct ROW {
    std::string label;
    int decimals;
    std::string unit;
    std::function<std::optional<double>(const FIGURES&)> value;
};

std::optional<double> median(const std::vector<double>& v)
{
    if (v.empty())
        return std::nullopt;
    return stats(v).median;
}

std::vector<ROW> rows(int sessions)
{
    const std::string n = std::to_string(sessions);
    return {
        {"start: fork to the last byte of the first frame", 2, " ms",
         [](const FIGURES& f) { return median(f.startms); }},
        {"first-frame bytes", 0, "", [](const FIGURES& f) { return median(f.framebytes); }},
        {"CPU to the first frame, the end by SIGTERM included", 3, " ms",
         [](const FIGURES& f) { return median(f.firstcpums); }},
        {"page faults to the first frame, the end included", 0, "",
         [](const FIGURES& f) { return median(f.firstfaults); }},
        {"USS per idle session, " + n + " at once", 0, " kB",
         [](const FIGURES& f) { return f.sessions ? std::optional(f.sessions->usskb) : std::nullopt; }},
        {"PSS per idle session, " + n + " at once", 0, " kB",
         [](const FIGURES& f) { return f.sessions ? std::optional(f.sessions->psskb) : std::nullopt; }},
        {"system calls per key", 2, "",
         [](const FIGURES& f) { return f.calls ? std::optional(total(*f.calls)) : std::nullopt; }},
        {"CPU per key", 1, " us", [](const FIGURES& f) { return median(f.keycpuus); }},
        {"CPU per key, on a CPU from the first frame to the last key (schedstat)", 1, " us",
         [](const FIGURES& f) { return median(f.keyrunus); }},
        {"CPU per key typed briskly, each 1 ms after the last one's output, the first left out (schedstat)",
         1, " us", [](const FIGURES& f) { return median(f.keybriskus); }},
        {"page faults per key", 2, "", [](const FIGURES& f) { return median(f.keyfaults); }},
        {"bytes per key", 2, "", [](const FIGURES& f) { return median(f.perkeybytes); }},
        {"peak RSS of the typing run", 0, " kB", [](const FIGURES& f) { return median(f.rsskb); }},
    };
}

std::string ratio(double a, double b)
{
    if (b <= 0 || a < 0)
        return "";
    return number(a / b, 2) + "x";
}

void printtable(const std::vector<PEER>& peers, std::map<std::string, FIGURES>& figs, int sessions)
{
    std::printf("| Figure |");
    for (const PEER& p : peers)
        std::printf(" %s |", p.name.c_str());
    std::printf("\n|---|");
    for (size_t i = 0; i < peers.size(); ++i)
        std::printf("---|");
    std::printf("\n");
    const std::vector<ROW> all = rows(sessions);
    for (const ROW& row : all) {
        // A figure not measured (the sessions' memory when not root) is left out.
        if (std::none_of(peers.begin(), peers.end(), [&](const PEER& p) { return row.value(figs[p.name]); }))
            continue;
        const std::optional<double> floor = row.value(figs[FLOOR]);
        const std::optional<double> talvex = row.value(figs[TALVEX]);
        std::printf("| %s |", row.label.c_str());
        for (const PEER& p : peers) {
            // A program that takes no keys has its start alone.
            const bool shown = p.types || &row == &all.front();
            const std::optional<double> v = shown ? row.value(figs[p.name]) : std::nullopt;
            std::string cell = v ? number(*v, row.decimals) + row.unit : "";
            std::string r;
            if (v && (p.name == TALVEX || p.name == SEALED) && floor)
                r = ratio(*v, *floor);
            else if (v && p.name != FLOOR && talvex)
                r = ratio(*talvex, *v);
            if (!r.empty())
                cell += p.name == TALVEX || p.name == SEALED ? " (" + r + ")" : " (talvex " + r + ")";
            std::printf(" %s |", cell.c_str());
        }
        std::printf("\n");
    }
}

void printranges(const std::vector<PEER>& peers, std::map<std::string, FIGURES>& figs)
{
    std::printf(
        "\n| Program | start to last byte of the first frame (ms) | first-frame bytes | bytes per typed "
        "character (12 letters) | peak RSS (kB) |\n|---|---|---|---|---|\n");
    for (const PEER& p : peers) {
        const FIGURES& f = figs[p.name];
        const STATS t = stats(f.startms);
        const auto cell = [&](const std::vector<double>& v, int decimals) {
            return v.empty() || !p.types ? std::string() : number(stats(v).median, decimals);
        };
        std::printf("| %s | %.2f [%.2f-%.2f] | %s | %s | %s |\n", p.name.c_str(), t.median, t.low, t.high,
                    cell(f.framebytes, 0).c_str(), cell(f.perkeybytes, 2).c_str(), cell(f.rsskb, 0).c_str());
    }
}

// ---- The measures.

struct OPTIONS {
    std::string talvex, minimal;
    long runs = 20;
    int sessions = 1000;
};

// The runs of each program, interleaved: the typing run (start, bytes,
// peak RSS) and the run without keys (CPU and faults to the first frame,
// and with the typing run's those per key); talvex's other scripts; the
// first frames set side by side. Returns the runs whose whole run stored
// its record, and counts in `differing` the runs whose first frames differ.
long runall(const OPTIONS& o, const std::vector<PEER>& peers, std::map<std::string, FIGURES>& figs,
            std::vector<std::vector<double>>& scriptms, std::vector<std::vector<double>>& scriptbytes,
            long* differing)
{
    const std::vector<SCRIPT> scripts = talvexscripts();
    const SCRIPT letters = typing();
    const SCRIPT brisk = typingbriskly();
    long stored = 0;
    for (long i = 0; i < o.runs; ++i) {
        std::map<std::string, std::string> first;
        for (const PEER& p : peers) {
            FIGURES& f = figs[p.name];
            const RESULT r = runonce(p.argv, p.types ? letters : SCRIPT{});
            first[p.name] = r.firstbytes;
            f.startms.push_back(r.first.ms);
            f.framebytes.push_back(static_cast<double>(r.first.bytes));
            if (!p.types)
                continue;
            f.rsskb.push_back(static_cast<double>(r.rsskb));
            if (r.chars > 0)
                f.perkeybytes.push_back(static_cast<double>(r.measured.bytes) / r.chars);
            const RESULT none = runonce(p.argv, {});
            f.firstcpums.push_back(none.cpums);
            f.firstfaults.push_back(static_cast<double>(none.minflt));
            // Per key only from runs that took every key.
            if (r.chars == LETTER_COUNT) {
                f.keycpuus.push_back((r.cpums - none.cpums) * 1e3 / LETTER_COUNT);
                f.keyrunus.push_back(r.keysus / LETTER_COUNT);
                f.keyfaults.push_back(static_cast<double>(r.minflt - none.minflt) / LETTER_COUNT);
            }
            // The same keys without the idle between them that lets the
            // caches go cold.
            const RESULT b = runonce(p.argv, brisk);
            if (b.chars == LETTER_COUNT - 1)
                f.keybriskus.push_back(b.keysus / b.chars);
            if (p.name == TALVEX) {
                scriptms[0].push_back(r.first.ms);
                scriptbytes[0].push_back(static_cast<double>(r.first.bytes));
                scriptms[1].push_back(r.measured.ms);
                scriptbytes[1].push_back(static_cast<double>(r.measured.bytes));
            }
        }
        if (first[FLOOR] != first[TALVEX]) {
            if (*differing == 0)
                std::fprintf(stderr, "peers: FIRST FRAMES DIFFER in run %ld: %s\n", i + 1,
                             firstdifference(first[FLOOR], first[TALVEX]).c_str());
            ++*differing;
        }
        for (size_t s = 2; s < scripts.size(); ++s) {
            const RESULT r = runonce({o.talvex}, scripts[s]);
            const bool whole = scripts[s].tostore;
            scriptms[s].push_back(whole ? r.first.ms + r.measured.ms : r.measured.ms);
            scriptbytes[s].push_back(
                static_cast<double>(whole ? r.first.bytes + r.measured.bytes : r.measured.bytes));
            if (whole && r.stored)
                ++stored;
        }
    }
    return stored;
}

// strace's runs, interleaved: per program the calls per key of the run
// whose total is the median.
void countcalls(const std::vector<PEER>& peers, std::map<std::string, FIGURES>& figs, long runs)
{
    if (::access("/usr/bin/strace", X_OK) != 0) {
        std::printf("(no /usr/bin/strace: the system calls are left out)\n");
        return;
    }
    const SCRIPT letters = typing();
    std::map<std::string, std::vector<std::map<std::string, double>>> all;
    for (long i = 0; i < std::min<long>(runs, STRACE_RUNS); ++i) {
        for (const PEER& p : peers) {
            if (!p.types)
                continue;
            const CALLS typing = straced(p.argv, letters);
            const CALLS none = straced(p.argv, {});
            if (!typing.empty() && !none.empty())
                all[p.name].push_back(percall(typing, none, LETTER_COUNT));
        }
    }
    for (auto& [name, v] : all) {
        std::sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return total(a) < total(b); });
        figs[name].calls = v[v.size() / 2];
    }
}

void holdsessions(const std::vector<PEER>& peers, std::map<std::string, FIGURES>& figs, int count)
{
    if (count <= 0)
        return;
    if (::geteuid() != 0) {
        std::printf("(not root: the memory of %d idle sessions is left out)\n", count);
        return;
    }
    if (const std::string why = sessionlimits(count); !why.empty()) {
        std::printf("(the memory of idle sessions is left out: %s)\n", why.c_str());
        return;
    }
    for (const PEER& p : peers) {
        if (!p.types)
            continue;
        const SESSIONMEM m = idlesessions(p.argv, count);
        if (m.held < count)
            std::printf("(%s: %d of %d sessions reached their first frame)\n", p.name.c_str(), m.held, count);
        if (m.held > 0)
            figs[p.name].sessions = m;
    }
}

// ---- Instructions per key, by callgrind.

// The instructions talvex executes, counted by callgrind, over a run that
// takes `keys` and is then ended; -1 when the count cannot be read.
long instructions(const std::string& talvex, const std::vector<KEY>& keys)
{
    const std::string dir = tempfolder("instructions");
    const std::string out = dir + "/callgrind.out";
    quietms = 200;
    runonce({"/usr/bin/valgrind", "-q", "--tool=callgrind", "--callgrind-out-file=" + out, talvex},
            {.name = "instructions", .keys = keys});
    long count = -1;
    std::ifstream in(out);
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("totals:"))
            count = std::strtol(line.c_str() + 7, nullptr, 10);
    }
    fs::remove_all(dir);
    return count;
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

std::optional<OPTIONS> options(int argc, char** argv)
{
    OPTIONS o;
    std::vector<std::string> plain;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.starts_with("--sessions="))
            o.sessions = static_cast<int>(std::clamp(std::strtol(a.c_str() + 11, nullptr, 10), 0L, 1000000L));
        else
            plain.push_back(a);
    }
    if (plain.size() < 2 || plain.size() > 3)
        return std::nullopt;
    o.talvex = fs::absolute(plain[0]);
    o.minimal = fs::absolute(plain[1]);
    if (plain.size() == 3)
        o.runs = std::max(1L, std::strtol(plain[2].c_str(), nullptr, 10));
    return o;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--instructions") == 0)
        return perkey(fs::absolute(argv[2]),
                      argc > 3 ? std::max(1L, std::strtol(argv[3], nullptr, 10)) : 1000);
    const std::optional<OPTIONS> o = options(argc, argv);
    if (!o) {
        std::fprintf(stderr, "usage: peers TALVEX MINIMAL [RUNS] [--sessions=N]\n"
                             "       peers --instructions TALVEX [KEYS]\n");
        return 2;
    }
    const std::string place = tempfolder("compare-spool");
    std::vector<PEER> peers = {
        {TALVEX, {o->talvex}},
        {SEALED, sealedargs(o->talvex, place)},
        {FLOOR, {FLOOR_BIN}},
        {"minimal ncurses", {o->minimal}},
    };
    if (::access("/usr/bin/dialog", X_OK) == 0) {
        std::vector<std::string> form = {"/usr/bin/dialog", "--form", "Subscription", "25", "80", "17"};
        for (int i = 0; i < 17; ++i) {
            const std::string row = std::to_string(i + 1);
            form.insert(form.end(), {"Field " + row + ":", row, "1", "", row, "14", "25", "25"});
        }
        peers.push_back({"dialog --form", form});
    }
    peers.push_back({ECHO, {"/bin/echo", "talvex"}, false});

    const std::vector<std::string> talvexlibs = needed(o->talvex, place);
    const std::vector<std::string> floorlibs = needed(FLOOR_BIN, place);
    const bool samelibs = !talvexlibs.empty() && loaded(talvexlibs) == loaded(floorlibs);
    if (!samelibs)
        std::fprintf(stderr, "peers: THE FLOOR IS NOT LINKED AS TALVEX IS: %s | %s\n",
                     joined(floorlibs).c_str(), joined(talvexlibs).c_str());

    const std::vector<SCRIPT> scripts = talvexscripts();
    std::map<std::string, FIGURES> figs;
    std::vector<std::vector<double>> scriptms(scripts.size()), scriptbytes(scripts.size());
    long differing = 0;
    const long stored = runall(*o, peers, figs, scriptms, scriptbytes, &differing);
    countcalls(peers, figs, o->runs);
    holdsessions(peers, figs, o->sessions);
    fs::remove_all(place);

    std::printf(
        "%ld runs of each, interleaved; pseudo-terminal 80 x 25, TERM=xterm-256color, LANG=C.UTF-8; "
        "medians.\n"
        "In brackets: in talvex's columns talvex as a ratio to the floor; in the others talvex (plain) as a\n"
        "ratio to that program. Keys: the 12 letters \"%s\" into the first field, each sent once the\n"
        "output for the last has come; per key: the typing run less the run without keys, over 12.\n\n",
        o->runs, LETTERS.c_str());
    printtable(peers, figs, o->sessions);
    printranges(peers, figs);
    std::printf(
        "\ntalvex's scripts (time: start, or the measured keys' frames added up):\n\n| Script | ms | bytes "
        "|\n|---|---|---|\n");
    for (size_t s = 0; s < scripts.size(); ++s) {
        const STATS t = stats(scriptms[s]);
        const STATS b = stats(scriptbytes[s]);
        std::printf("| %s | %.2f [%.2f-%.2f] | %ld%s |\n", scripts[s].name.c_str(), t.median, t.low, t.high,
                    static_cast<long>(b.median), b.low == b.high ? "" : " (varied)");
    }
    std::printf("\nSystem calls per key, by call (strace -f -c, the median of %ld runs):\n\n",
                std::min<long>(o->runs, STRACE_RUNS));
    for (const PEER& p : peers) {
        if (figs[p.name].calls)
            std::printf("- %s: %s\n", p.name.c_str(), breakdown(*figs[p.name].calls).c_str());
    }
    std::printf("\nLibraries needed (readelf -d): talvex %s; floor %s%s\n", joined(talvexlibs).c_str(),
                joined(floorlibs).c_str(),
                samelibs ? " (the same, the dynamic loader aside)" : ": THEY DIFFER");
    const size_t framelen =
        figs[FLOOR].framebytes.empty() ? 0 : static_cast<size_t>(figs[FLOOR].framebytes[0]);
    if (differing == 0)
        std::printf("First frame: the floor's %zu bytes are talvex's, byte for byte, in all %ld runs.\n",
                    framelen, o->runs);
    else
        std::printf(
            "FIRST FRAME: THE FLOOR'S DIFFERS FROM TALVEX'S in %ld of %ld runs (see standard error).\n",
            differing, o->runs);

    int status = 0;
    if (stored != o->runs) {
        std::fprintf(stderr, "peers: the whole run stored its record in %ld of %ld runs\n", stored, o->runs);
        status = 1;
    }
    if (differing != 0 || !samelibs)
        status = 1;
    return status;
}
