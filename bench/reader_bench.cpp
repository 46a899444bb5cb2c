// The volume benchmark of talvex-read, from which the bureau's figures come.
// For each count of files it makes that many record files with the program's
// own record writer, spread over folders of at most 10,000 files, and
// measures, with the files warm in the page cache and the kinds of run taken
// in turns round after round (medians reported):
//
//   - CSV out of the files (talvex-read --quiet DIR to /dev/null) as a ratio
//     to cat of the same files (fed by xargs -0 from a NUL list, to /dev/null);
//   - the speed-up of the default --jobs over --jobs=1;
//   - --into a new SQLite file: records per second, as a ratio to CSV out into
//     a file and sqlite3's .import of it, and a second --into over the same
//     files as a ratio to the first;
//   - with --pg, --into PostgreSQL: records per second, against a server the
//     benchmark starts for itself (as root only);
//   - talvex-read's peak memory, and the bytes per file that follow from the
//     smallest and largest counts.
//
// Every figure is printed with the number of CPUs the benchmark may use, and
// a table of all of them at the end. A run that fails is shown with its exit
// status and standard error, and the benchmark goes on without its figure. A
// count whose files the disk has no room for is passed over with a message.
//
//   reader_bench [--files=N,...] [--rounds=N] [--pg] [--dir=DIR] [--reader=PATH]
//
// 100,000 and 1,000,000 files and 5 rounds by default; the work folder is made
// in DIR (the system's temporary folder by default) and removed at the end.
#include <fcntl.h>
#include <pwd.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/record.h"
#include "model/answers.h"

extern char** environ;  // NOLINT(readability-redundant-declaration): for posix_spawn

namespace fs = std::filesystem;

namespace {

constexpr long PER_FOLDER = 10000;
constexpr int STDERR_LINES = 12;  // of a failed run's standard error
constexpr double NONE = NAN;      // a figure not measured

// ---- Stopping on Ctrl-C, SIGTERM, a hang-up or a closed output: the work folder is removed and the
// database server stopped on the way out.

volatile std::sig_atomic_t stopping = 0;

void onsignal(int /*sig*/) { stopping = 1; }

struct STOPPED {};

void checkstop()
{
    if (stopping != 0)
        throw STOPPED{};
}

// ---- The command line.

struct OPTIONS {
    std::vector<long> counts{100000, 1000000};
    int rounds = 5;
    bool pg = false;
    fs::path base = fs::temp_directory_path();
    std::string reader = TALVEX_READ_BIN;
};

// A whole number from min to max, or -1.
long number(std::string_view s, long min, long max)
{
    const std::string text(s);
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0' && errno == 0 && n >= min && n <= max ? n : -1;
}

bool parsecounts(std::string_view s, std::vector<long>& counts)
{
    counts.clear();
    for (size_t at = 0; at <= s.size();) {
        const size_t comma = std::min(s.find(',', at), s.size());
        const long n = number(s.substr(at, comma - at), 10, 10000000);
        if (n < 0)
            return false;
        counts.push_back(n);
        at = comma + 1;
    }
    std::sort(counts.begin(), counts.end());
    return true;
}

bool parseargs(int argc, char** argv, OPTIONS& opt)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a.starts_with("--files=")) {
            if (!parsecounts(a.substr(8), opt.counts))
                return false;
        } else if (a.starts_with("--rounds=")) {
            opt.rounds = static_cast<int>(number(a.substr(9), 1, 1000));
            if (opt.rounds < 0)
                return false;
        } else if (a == "--pg") {
            opt.pg = true;
        } else if (a.starts_with("--dir=")) {
            opt.base = a.substr(6);
        } else if (a.starts_with("--reader=")) {
            opt.reader = a.substr(9);
        } else {
            return false;
        }
    }
    return true;
}

// The CPUs this process may run on, as the reader's default --jobs counts them.
int cpus()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

// ---- Folders of our own, removed with what is in them.

struct TEMPDIR {
    fs::path path;
    TEMPDIR(const fs::path& base, const char* prefix)
    {
        std::string tmpl = (fs::absolute(base) / (std::string(prefix) + "-XXXXXX")).string();
        if (mkdtemp(tmpl.data()) == nullptr)
            throw std::runtime_error(tmpl + ": " + std::strerror(errno));
        path = tmpl;
    }
    ~TEMPDIR()
    {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    TEMPDIR(const TEMPDIR&) = delete;
    TEMPDIR& operator=(const TEMPDIR&) = delete;
    TEMPDIR(TEMPDIR&&) = delete;
    TEMPDIR& operator=(TEMPDIR&&) = delete;
};

// ---- Running a program.

struct IO {
    fs::path cwd;
    fs::path in = "/dev/null";
    fs::path out = "/dev/null";
    fs::path err;  // standard error is kept here and shown when the run fails
};

struct RUN {
    bool ok = false;
    double seconds = 0;
    long rsskb = 0;  // the child's peak resident memory
};

std::string joined(const std::vector<std::string>& argv)
{
    std::string s;
    for (const std::string& a : argv)
        s += (s.empty() ? "" : " ") + a;
    return s;
}

std::string statustext(int status)
{
    if (WIFEXITED(status))
        return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return std::string("killed by ") + sigabbrev_np(WTERMSIG(status));
    return "status " + std::to_string(status);
}

void showfailure(const std::vector<std::string>& argv, const std::string& why, const fs::path& err)
{
    std::printf("  FAILED: %s: %s\n", joined(argv).c_str(), why.c_str());
    std::ifstream in(err);
    std::string line;
    for (int n = 0; n < STDERR_LINES && std::getline(in, line); ++n)
        std::printf("    | %s\n", line.c_str());
    if (std::getline(in, line))
        std::printf("    | ...\n");
}

// Starts argv[0] (looked up in PATH) with the given folder and files.
pid_t spawn(const std::vector<std::string>& argv, const IO& io, int& error)
{
    std::vector<char*> cargv;
    cargv.reserve(argv.size() + 1);
    for (const std::string& a : argv)
        cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addchdir_np(&fa, io.cwd.c_str());
    posix_spawn_file_actions_addopen(&fa, STDIN_FILENO, io.in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, STDOUT_FILENO, io.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, STDERR_FILENO, io.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    error = posix_spawnp(&pid, cargv[0], &fa, nullptr, cargv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    return error == 0 ? pid : -1;
}

// Runs the program to its end and times it; a failure is shown.
RUN run(const std::vector<std::string>& argv, const IO& io)
{
    const auto start = std::chrono::steady_clock::now();
    int error = 0;
    const pid_t pid = spawn(argv, io, error);
    int status = 0;
    rusage use{};
    if (pid < 0) {
        showfailure(argv, std::string("could not start: ") + std::strerror(error), io.err);
        return {};
    }
    while (wait4(pid, &status, 0, &use) < 0 && errno == EINTR) {}
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (stopping != 0)
        return {};
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        showfailure(argv, statustext(status), io.err);
        return {};
    }
    // The C library declares each field of rusage as a member of a union.
    return {true, took.count(), use.ru_maxrss};  // NOLINT(cppcoreguidelines-pro-type-union-access)
}

// Two runs one after the other, as `a && b`.
RUN both(const RUN& a, const std::vector<std::string>& argv, const IO& io)
{
    if (!a.ok)
        return a;
    const RUN b = run(argv, io);
    return {b.ok, a.seconds + b.seconds, std::max(a.rsskb, b.rsskb)};
}

// ---- The times of one kind of run over the rounds. After a run of it
// fails it is not run again.

struct SERIES {
    std::vector<double> seconds;
    long rsskb = 0;
    bool failed = false;
};

void take(SERIES& s, const RUN& r)
{
    if (!r.ok) {
        s.failed = true;
        return;
    }
    s.seconds.push_back(r.seconds);
    s.rsskb = std::max(s.rsskb, r.rsskb);
}

double median(const SERIES& s)
{
    if (s.failed || s.seconds.empty())
        return NONE;
    std::vector<double> v = s.seconds;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// ---- The record files.

// A card number of 16 digits in groups of four that passes the Luhn check,
// as a form's subscribers type them: the last digit is the check digit.
void cardnumber(char* out, int i)
{
    char digits[17];
    std::snprintf(digits, sizeof digits, "411111111%06d", i % 1000000);
    int sum = 0;
    for (int k = 14; k >= 0; --k) {
        int d = digits[k] - '0';
        if ((14 - k) % 2 == 0)
            d = d * 2 > 9 ? d * 2 - 9 : d * 2;
        sum += d;
    }
    digits[15] = static_cast<char>('0' + (10 - sum % 10) % 10);
    digits[16] = '\0';
    std::snprintf(out, ANSWER_BUF, "%.4s %.4s %.4s %.4s", digits, digits + 4, digits + 8, digits + 12);
}

// Answers that differ from file to file: names, quotes and commas,
// code-page letters, boxes, an amount and a card number.
void fill(ANSWERS& a, long n)
{
    const int i = static_cast<int>(n);
    std::memset(a, 0, sizeof a);
    std::snprintf(a[SLOT_LASTNAME], ANSWER_BUF, "O\"Neill-%d", i);
    std::snprintf(a[SLOT_FIRSTNAME], ANSWER_BUF, "J\x81rgen %d", i % 97);
    std::strcpy(a[SLOT_TITLE], "Systems programmer, networks");
    std::snprintf(a[SLOT_COMPANY], ANSWER_BUF, "Company %d, Inc.", i % 1000);
    std::strcpy(a[SLOT_ADDRESS], "1200 Main Street");
    std::strcpy(a[SLOT_CITY], "Springfield");
    std::strcpy(a[SLOT_STATE], "IL");
    std::snprintf(a[SLOT_ZIP], ANSWER_BUF, "%05d", i % 100000);
    std::strcpy(a[SLOT_COUNTRY], "USA");
    std::strcpy(a[SLOT_WORKPHONE], "(555) 555-0100");
    std::strcpy(a[SLOT_YES], "X");
    std::strcpy(a[SLOT_JOBLETTER], "A");
    std::strcpy(a[SLOT_INTEREST], "B");
    std::strcpy(a[SLOT_REGISTERED], "Y");
    std::strcpy(a[SLOT_PURCHASES], "Y");
    std::strcpy(a[SLOT_SYSTEMS], "C");
    for (int b = 0; b < HOSTBOXES; ++b)
        if ((i >> b & 1) != 0)
            std::strcpy(a[SLOT_HOSTBOX + b], "X");
    for (int b = 0; b < PLATBOXES; ++b)
        if ((i >> (b + 2) & 1) != 0)
            std::strcpy(a[SLOT_PLATBOX + b], "X");
    std::strcpy(a[SLOT_VERIFY], "Smith");
    std::strcpy(a[SLOT_DATE], "12/24/92");
    std::snprintf(a[SLOT_AMOUNT], ANSWER_BUF, "%d", 15 + i % 60);
    cardnumber(a[SLOT_CARD], i);
    std::strcpy(a[SLOT_EXPIRY], "12/94");
}

// The text of the n-th file.
std::string recordtext(long n)
{
    static ANSWERS answers;
    static char text[OUTPUT_MAX];
    fill(answers, n);
    return {text, buildrecord(answers, text)};
}

// Whether the file system of the work folder has room for count files and
// what is made of them (CSV, databases); says so when it has not.
bool roomfor(const fs::path& work, long count)
{
    struct statvfs st {};
    if (statvfs(work.c_str(), &st) != 0)
        throw std::runtime_error(work.string() + ": " + std::strerror(errno));
    const double block = static_cast<double>(st.f_frsize);
    const double len = static_cast<double>(recordtext(count - 1).size());
    const double need = static_cast<double>(count) * (std::ceil(len / block) * block + 3 * len);
    const long folders = count / PER_FOLDER + 1;
    const double inodes = static_cast<double>(count + folders + 16);
    const double space = static_cast<double>(st.f_bavail) * block;
    const double freeinodes = static_cast<double>(st.f_favail);
    // A file system that reports no inodes at all makes them as needed.
    if (space >= need && (st.f_files == 0 || freeinodes >= inodes))
        return true;
    std::printf(
        "%ld files: passed over: they need about %.2f GB and %.0f inodes free, and the work folder's\n"
        "  file system has %.2f GB and %.0f inodes free\n",
        count, need / 1e9, inodes, space / 1e9, freeinodes);
    return false;
}

void writefile(const fs::path& path, const std::string& text)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    const bool ok = fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (fd < 0 || close(fd) != 0 || !ok)
        throw std::runtime_error(path.string() + ": " + std::strerror(errno));
}

struct FILESET {
    long count = 0;
    size_t bytes = 0;
};

// Makes files/FOLDER/NUMBER.sub in the work folder and the NUL-ended list of
// their paths (relative to the work folder) in files.list.
FILESET makefiles(const fs::path& work, long count)
{
    std::ofstream list(work / "files.list", std::ios::binary);
    FILESET set{count, 0};
    char name[64];
    for (long i = 0; i < count; ++i) {
        if (i % PER_FOLDER == 0) {
            checkstop();
            std::snprintf(name, sizeof name, "files/%04ld", i / PER_FOLDER);
            fs::create_directories(work / name);
        }
        std::snprintf(name, sizeof name, "files/%04ld/%07ld.sub", i / PER_FOLDER, i);
        const std::string text = recordtext(i);
        writefile(work / name, text);
        list << name << '\0';
        set.bytes += text.size();
    }
    if (!list.flush())
        throw std::runtime_error((work / "files.list").string() + ": could not be written");
    sync();  // no write-back of the new files while the runs are timed
    return set;
}

// ---- The figures of one count.

struct FIGURES {
    long files = 0;
    double cat = NONE;     // seconds
    double csv = NONE;     // seconds, the default --jobs
    double jobs1 = NONE;   // seconds
    double into = NONE;    // seconds, --into a new SQLite file
    double again = NONE;   // seconds, the same --into a second time
    double import = NONE;  // seconds, CSV into a file and sqlite3 .import
    double pg = NONE;      // seconds, --into a new PostgreSQL database
    double rsskb = NONE;   // talvex-read's peak memory, CSV out
};

struct BENCH {
    OPTIONS opt;
    int cpus = 1;
    fs::path work;
    IO io;  // in the work folder, standard error to a file there

    std::vector<std::string> reader(std::vector<std::string> args) const
    {
        args.insert(args.begin(), opt.reader);
        args.emplace_back("files");
        return args;
    }
};

// A number in the given format, or "failed" when it was not measured.
std::string shown(const char* format, double v)
{
    if (std::isnan(v))
        return "failed";
    char s[64];
    std::snprintf(s, sizeof s, format, v);
    return s;
}

std::string ms(double seconds) { return shown("%.1f ms", seconds * 1e3); }

void figure(const BENCH& b, const char* what, const std::string& value)
{
    std::printf("  %-48s %s  (%d cores)\n", what, value.c_str(), b.cpus);
}

// A run of each kind once, for a warm page cache, then the kinds in turns.
void csvfigures(const BENCH& b, FIGURES& f)
{
    IO catio = b.io;
    catio.in = b.work / "files.list";
    const std::vector<std::string> cat = {"xargs", "-0", "cat"};
    const std::vector<std::string> csv = b.reader({"--quiet"});
    const std::vector<std::string> jobs1 = b.reader({"--quiet", "--jobs=1"});
    SERIES scat;
    SERIES scsv;
    SERIES sjobs1;
    scat.failed = !run(cat, catio).ok;
    scsv.failed = !run(csv, b.io).ok;
    sjobs1.failed = !run(jobs1, b.io).ok;
    for (int r = 0; r < b.opt.rounds; ++r) {
        checkstop();
        if (!scat.failed)
            take(scat, run(cat, catio));
        if (!scsv.failed)
            take(scsv, run(csv, b.io));
        if (!sjobs1.failed)
            take(sjobs1, run(jobs1, b.io));
    }
    f.cat = median(scat);
    f.csv = median(scsv);
    f.jobs1 = median(sjobs1);
    f.rsskb = scsv.failed ? NONE : static_cast<double>(scsv.rsskb);
    figure(b, "cat of the files (xargs -0 cat)", ms(f.cat));
    figure(b, "CSV out (talvex-read --quiet DIR)", ms(f.csv));
    figure(b, "CSV out as a ratio to cat", shown("%.2f", f.csv / f.cat));
    figure(b, "CSV out, --jobs=1", ms(f.jobs1));
    figure(b, "speed-up of the default --jobs over --jobs=1", shown("%.2f", f.jobs1 / f.csv));
    figure(b, "peak RSS of talvex-read, CSV out", shown("%.0f KiB", f.rsskb));
}

void removefiles(const fs::path& work, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        fs::remove(work / name);
        fs::remove(work / (std::string(name) + "-journal"));
        fs::remove(work / (std::string(name) + "-wal"));
        fs::remove(work / (std::string(name) + "-shm"));
    }
}

// Each round: --into a new file, the same again, then CSV into a file and
// sqlite3's .import of it into a new file.
void sqlitefigures(const BENCH& b, FIGURES& f)
{
    const std::vector<std::string> into =
        b.reader({"--quiet", "--into=sqlite:" + (b.work / "into.db").string()});
    const std::vector<std::string> csv = b.reader({});
    const std::vector<std::string> import = {"sqlite3", "x.db", ".import --csv x.csv t"};
    IO csvio = b.io;
    csvio.out = b.work / "x.csv";
    SERIES sinto;
    SERIES sagain;
    SERIES simport;
    for (int r = 0; r < b.opt.rounds; ++r) {
        checkstop();
        removefiles(b.work, {"into.db", "x.db", "x.csv"});
        if (!sinto.failed)
            take(sinto, run(into, b.io));
        sagain.failed = sagain.failed || sinto.failed;
        if (!sagain.failed)
            take(sagain, run(into, b.io));
        if (!simport.failed)
            take(simport, both(run(csv, csvio), import, b.io));
    }
    removefiles(b.work, {"into.db", "x.db", "x.csv"});
    f.into = median(sinto);
    f.again = median(sagain);
    f.import = median(simport);
    const double n = static_cast<double>(f.files);
    figure(b, "--into SQLite, records per second", shown("%.0f", n / f.into));
    figure(b, "CSV out and sqlite3 .import, records per second", shown("%.0f", n / f.import));
    figure(b, "--into SQLite as a ratio to CSV and .import", shown("%.2f", f.into / f.import));
    figure(b, "second --into over the same files, to the first", shown("%.2f", f.again / f.into));
}

// ---- A PostgreSQL server of the benchmark's own: in a folder of the
// postgres user's, trust for local users, only a Unix socket in that folder.

struct PGSERVER {
    IO base;
    TEMPDIR dir;
    std::string bindir;
    bool started = false;
    int databases = 0;

    PGSERVER(IO io, std::string bin)
        : base(std::move(io)), dir(fs::temp_directory_path(), "reader_bench-pg"), bindir(std::move(bin))
    {
    }
    ~PGSERVER()
    {
        if (started)
            run(aspostgres("pg_ctl", {"-D", (dir.path / "data").string(), "-m", "immediate", "stop"}), io());
    }
    PGSERVER(const PGSERVER&) = delete;
    PGSERVER& operator=(const PGSERVER&) = delete;
    PGSERVER(PGSERVER&&) = delete;
    PGSERVER& operator=(PGSERVER&&) = delete;

    std::vector<std::string> aspostgres(const char* program, std::vector<std::string> args) const
    {
        args.insert(args.begin(), {"runuser", "-u", "postgres", "--", bindir + "/" + program});
        return args;
    }
    IO io() const
    {
        IO r = base;
        r.cwd = dir.path;
        return r;
    }
    bool start();
    std::string newdatabase();
};

bool PGSERVER::start()
{
    const passwd* pw = getpwnam("postgres");
    if (pw == nullptr || chown(dir.path.c_str(), pw->pw_uid, pw->pw_gid) != 0) {
        std::printf("PostgreSQL: passed over: no user postgres to run the server as\n");
        return false;
    }
    const std::string data = (dir.path / "data").string();
    if (!run(aspostgres("initdb", {"-D", data, "-A", "trust", "-U", "postgres", "-E", "UTF8", "--locale=C",
                                   "--no-sync"}),
             io())
             .ok)
        return false;
    std::ofstream(dir.path / "data" / "postgresql.conf", std::ios::app)
        << "listen_addresses = ''\nunix_socket_directories = '" << dir.path.string() << "'\n";
    started = true;
    return run(aspostgres("pg_ctl", {"-D", data, "-l", (dir.path / "log").string(), "-w", "start"}), io()).ok;
}

// A new, empty database; its URI, or "" when it could not be made.
std::string PGSERVER::newdatabase()
{
    const std::string name = "bench" + std::to_string(++databases);
    if (!run(aspostgres("createdb", {"-h", dir.path.string(), name}), io()).ok)
        return "";
    return "postgresql://postgres@/" + name + "?host=" + dir.path.string();
}

// The folder of the PostgreSQL programs, or "".
std::string pgbindir(const BENCH& b)
{
    IO io = b.io;
    io.out = b.work / "pg_config.out";
    std::string dir;
    if (run({"pg_config", "--bindir"}, io).ok)
        std::getline(std::ifstream(io.out), dir);
    return dir;
}

// The server, started; none when it cannot be.
std::unique_ptr<PGSERVER> startpg(const BENCH& b)
{
    if (geteuid() != 0) {
        std::printf(
            "PostgreSQL: passed over: the server is started as the user postgres, which needs root\n");
        return nullptr;
    }
    const std::string bindir = pgbindir(b);
    if (bindir.empty())
        return nullptr;
    auto pg = std::make_unique<PGSERVER>(b.io, bindir);
    if (!pg->start())
        return nullptr;
    std::printf("PostgreSQL: a server of our own, on the socket in %s\n", pg->dir.path.c_str());
    return pg;
}

void pgfigures(const BENCH& b, PGSERVER& pg, FIGURES& f)
{
    SERIES s;
    for (int r = 0; r < b.opt.rounds && !s.failed; ++r) {
        checkstop();
        const std::string uri = pg.newdatabase();
        if (uri.empty())
            s.failed = true;
        else
            take(s, run(b.reader({"--quiet", "--into=" + uri}), b.io));
    }
    f.pg = median(s);
    figure(b, "--into PostgreSQL, records per second", shown("%.0f", static_cast<double>(f.files) / f.pg));
}

// ---- The whole benchmark.

void table(const BENCH& b, const std::vector<FIGURES>& all)
{
    std::printf("\ntalvex-read on %d cores, medians of %d rounds, files warm in the page cache\n", b.cpus,
                b.opt.rounds);
    std::printf("%9s %8s %8s %8s %9s %11s %9s %7s %11s %10s\n", "files", "cat ms", "CSV ms", "CSV/cat",
                "jobs gain", "SQLite r/s", "/.import", "2nd/1st", "PG r/s", "RSS KiB");
    for (const FIGURES& f : all) {
        const double n = static_cast<double>(f.files);
        std::printf("%9ld %8s %8s %8s %9s %11s %9s %7s %11s %10s\n", f.files,
                    shown("%.1f", f.cat * 1e3).c_str(), shown("%.1f", f.csv * 1e3).c_str(),
                    shown("%.2f", f.csv / f.cat).c_str(), shown("%.2f", f.jobs1 / f.csv).c_str(),
                    shown("%.0f", n / f.into).c_str(), shown("%.2f", f.into / f.import).c_str(),
                    shown("%.2f", f.again / f.into).c_str(), b.opt.pg ? shown("%.0f", n / f.pg).c_str() : "-",
                    shown("%.0f", f.rsskb).c_str());
    }
    if (all.size() >= 2) {
        const FIGURES& lo = all.front();
        const FIGURES& hi = all.back();
        const double perfile = (hi.rsskb - lo.rsskb) * 1024 / static_cast<double>(hi.files - lo.files);
        std::printf("peak RSS from %ld to %ld files: %s bytes per file\n", lo.files, hi.files,
                    shown("%.1f", perfile).c_str());
    }
}

FIGURES measure(const BENCH& b, PGSERVER* pg, long count)
{
    const auto start = std::chrono::steady_clock::now();
    const FILESET set = makefiles(b.work, count);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("%ld files, %.1f MB, made in %.1f s in %s:\n", count, static_cast<double>(set.bytes) / 1e6,
                took.count(), (b.work / "files").c_str());
    FIGURES f;
    f.files = count;
    csvfigures(b, f);
    sqlitefigures(b, f);
    if (pg != nullptr)
        pgfigures(b, *pg, f);
    fs::remove_all(b.work / "files");
    fs::remove(b.work / "files.list");
    return f;
}

void bench(const OPTIONS& opt)
{
    const TEMPDIR work(opt.base, "reader_bench");
    BENCH b{opt, cpus(), work.path, {}};
    b.io.cwd = work.path;
    b.io.err = work.path / "stderr";
    std::printf("reader_bench: %s on %d cores, %d rounds\n", opt.reader.c_str(), b.cpus, opt.rounds);
    const std::unique_ptr<PGSERVER> pg = opt.pg ? startpg(b) : nullptr;
    std::vector<FIGURES> all;
    for (const long count : opt.counts)
        if (roomfor(work.path, count))
            all.push_back(measure(b, pg.get(), count));
    table(b, all);
}

}  // namespace

int main(int argc, char** argv)
{
    OPTIONS opt;
    if (!parseargs(argc, argv, opt)) {
        std::fprintf(stderr,
                     "usage: reader_bench [--files=N,...] [--rounds=N] [--pg] [--dir=DIR] [--reader=PATH]\n");
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
        std::signal(sig, onsignal);
    try {
        bench(opt);
    } catch (const STOPPED&) {
        std::printf("reader_bench: stopped\n");
        return 130;
    } catch (const std::exception& e) {
        std::printf("reader_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
