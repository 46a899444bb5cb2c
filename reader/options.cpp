/*
 * Turns the command line into an OPTIONS, and gives the program its way of writing a text whole to
 * a file descriptor. parseoptions takes the options one by one from getopt_long and hands them to
 * takeoption, which leaves the ones with fixed words or a number to takevalue; then it gathers the
 * names, and checkcombination judges the whole. Throughout, -1 means go on, while 0 or 2 is the
 * status to exit with at once. The parsing rests on getopt's global variables (optind, optarg,
 * optopt), so each must be read before the next call changes it.
 */
#include "reader/options.h"

#include <getopt.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <string_view>

namespace {

constexpr char PROGRAM[] = "talvex-read";

// Kept apart from HELP because a usage error prints this part alone, on standard error, while
// --help prints both on standard output.
constexpr char USAGE[] = "Usage: talvex-read [OPTION...] [FILE|DIR...]\n"
                         "  or:  talvex-read --keygen=PREFIX\n";

constexpr char HELP[] =
    "Checks subscription record files written by talvex and writes their answers\n"
    "on standard output in UTF-8: as CSV with a header row, or as JSON Lines; or\n"
    "imports them into a database, each record once. A DIR is searched for the\n"
    "files whose names end in .sub. With no FILE, or when FILE is -, standard\n"
    "input holds one record file. A file the form sealed for the bureau is read\n"
    "with --key.\n"
    "\n"
    "  --format=csv         one RFC 4180 row per record, CR LF line ends (the default)\n"
    "  --format=json        one JSON object per line and record; also --format=jsonl\n"
    "  --no-header          no CSV header row\n"
    "  --formulas=keep      leave CSV values a spreadsheet would run as formulas as\n"
    "                       they are (by default they get a leading ')\n"
    "  --card=last4         show only the card number's last four characters (the default)\n"
    "  --card=full          show the whole card number\n"
    "  --check              check the files only; write no records\n"
    "  --files-from=FILE    read the names of the files from FILE (- for standard\n"
    "                       input), one a line\n"
    "  -0, --null           the names in --files-from end in NUL, as find -print0 writes\n"
    "  --into=DATABASE      import into the table subscribers of a SQLite file\n"
    "                       (PATH or sqlite:PATH) or of PostgreSQL (postgresql://...)\n"
    "  --done=DIR           with --into: move each file, once stored, into DIR\n"
    "  --key=FILE           open sealed files with the bureau's secret key in FILE\n"
    "  --keygen=PREFIX      make a new key pair, PREFIX.key (secret, for --key) and\n"
    "                       PREFIX.pub (for the form's --seal), and exit\n"
    "  -j, --jobs=N         read with N threads (by default one a CPU)\n"
    "  -q, --quiet          no progress and no summary on standard error\n"
    "  --help               show this help and exit\n"
    "  --version            show the version and exit\n"
    "\n"
    "A damaged file gets one line FILE:LINE:COLUMN: on standard error and no\n"
    "record. Exit status: 0 when every file was good, 1 when any was damaged,\n"
    "2 for trouble: a usage error, or a file or folder that could not be read.\n";

// Starting at 256 keeps these clear of the short options' characters, and lets parseoptions tell
// by optopt > 255 that an option known only by its long name was meant.
enum : int {
    OPT_FORMAT = 256,
    OPT_CARD,
    OPT_FORMULAS,
    OPT_CHECK,
    OPT_NOHEADER,
    OPT_FILESFROM,
    OPT_INTO,
    OPT_DONE,
    OPT_KEY,
    OPT_KEYGEN,
    OPT_HELP,
    OPT_VERSION
};

// The null third field makes getopt_long return the fourth, so --jobs and -j arrive as the same
// 'j'. The entry of nulls ends the table for getopt_long and must stay last.
constexpr option LONGOPTS[] = {
    {"format", required_argument, nullptr, OPT_FORMAT},
    {"card", required_argument, nullptr, OPT_CARD},
    {"formulas", required_argument, nullptr, OPT_FORMULAS},
    {"check", no_argument, nullptr, OPT_CHECK},
    {"no-header", no_argument, nullptr, OPT_NOHEADER},
    {"files-from", required_argument, nullptr, OPT_FILESFROM},
    {"null", no_argument, nullptr, '0'},
    {"into", required_argument, nullptr, OPT_INTO},
    {"done", required_argument, nullptr, OPT_DONE},
    {"key", required_argument, nullptr, OPT_KEY},
    {"keygen", required_argument, nullptr, OPT_KEYGEN},
    {"jobs", required_argument, nullptr, 'j'},
    {"quiet", no_argument, nullptr, 'q'},
    {"help", no_argument, nullptr, OPT_HELP},
    {"version", no_argument, nullptr, OPT_VERSION},
    {nullptr, 0, nullptr, 0},
};

// Returns the exit status for a usage error, so that a caller can report and leave in one
// statement.
int usage(const std::string& why)
{
    writefd(STDERR_FILENO,
            std::string(PROGRAM) + ": " + why + "\n" + USAGE + "Try 'talvex-read --help' for more.\n");
    return 2;
}

// The option as the command line spelled it, for a message.
std::string spelled(int c, char** argv)
{
    // The search goes by value, so -j without its number is reported as --jobs. The test of the
    // name passes over the entry that ends the table.
    for (const option& o : LONGOPTS)
        if (o.name != nullptr && o.val == c)
            return std::string("--") + o.name;
    return std::string(argv[optind - 1]);
}

// An option that takes one of a few words, or a number.
int takevalue(int c, std::string_view a, OPTIONS& opt)
{
    switch (c) {
    case OPT_FORMAT:
        if (a != "csv" && a != "json" && a != "jsonl")
            return usage("--format takes csv, json or jsonl");
        opt.format = a == "csv" ? FORMAT::CSV : FORMAT::JSON;
        return -1;
    case OPT_CARD:
        if (a != "last4" && a != "full")
            return usage("--card takes last4 or full");
        opt.card = a == "full" ? CARDSHOW::FULL : CARDSHOW::LAST4;
        return -1;
    case OPT_FORMULAS:
        if (a != "keep" && a != "guard")
            return usage("--formulas takes keep or guard");
        opt.formulas = a == "keep" ? FORMULAS::KEEP : FORMULAS::GUARD;
        return -1;
    // Only 'j' comes here. The whole argument must be the number: "8x" stops before its end, "-1"
    // and an empty text give no unsigned number, and one too large for unsigned sets ec.
    default: {
        unsigned n = 0;
        const auto [end, ec] = std::from_chars(a.data(), a.data() + a.size(), n);
        if (ec != std::errc() || end != a.data() + a.size() || n < 1 || n > 1024)
            return usage("--jobs takes a number from 1 to 1024");
        opt.jobs = n;
        return -1;
    }
    }
}

// One option with its argument; returns -1 to go on, or the exit status.
int takeoption(int c, const char* arg, OPTIONS& opt)
{
    // getopt_long leaves optarg null for an option without a value, and a string_view must not be
    // made from a null pointer.
    const std::string_view a = arg == nullptr ? "" : arg;
    switch (c) {
    case OPT_FORMAT:
    case OPT_CARD:
    case OPT_FORMULAS:
    case 'j':
        return takevalue(c, a, opt);
    case OPT_CHECK:
        opt.check = true;
        return -1;
    case OPT_NOHEADER:
        opt.header = false;
        return -1;
    case 'q':
        opt.quiet = true;
        return -1;
    case '0':
        opt.nul = true;
        return -1;
    case OPT_FILESFROM:
        // Keeps a pointer into argv, which lasts as long as the program. A null list means that
        // --files-from was not given, which checkcombination relies on.
        opt.list = arg;
        return -1;
    case OPT_INTO:
    case OPT_DONE:
        if (a.empty())
            return usage(c == OPT_INTO ? "--into takes a database" : "--done takes a folder");
        (c == OPT_INTO ? opt.into : opt.done) = a;
        return -1;
    case OPT_KEY:
    case OPT_KEYGEN:
        if (a.empty())
            return usage(c == OPT_KEY ? "--key takes a key file" : "--keygen takes the prefix of the files");
        (c == OPT_KEY ? opt.key : opt.keygen) = a;
        return -1;
    default:
        return usage("unknown option");
    }
}

// Options that do not go together; given counts the options.
int checkcombination(const OPTIONS& opt, int given)
{
    // --keygen itself counts as one, so --keygen=k alone gives 1 and passes, while -q --keygen=k
    // gives 2 and is refused, as is --keygen given twice.
    if (!opt.keygen.empty() && (given > 1 || !opt.names.empty()))
        return usage("--keygen goes with no other option or file");
    if (!opt.done.empty() && opt.into.empty())
        return usage("--done goes with --into only");
    if (!opt.into.empty() && opt.check)
        return usage("--check and --into do not go together");
    // Standard input can be read to its end only once, so "-" may be the list or one of the files,
    // but not both.
    if (opt.list != nullptr && std::string_view(opt.list) == "-")
        for (const std::string& n : opt.names)
            if (n == "-")
                return usage("standard input cannot hold both the list of files and a file");
    if (opt.nul && opt.list == nullptr)
        return usage("--null goes with --files-from only");
    return -1;
}

// The 0 stands for text written in full, since writefd does not return after a failed write.
int printed(const std::string& text)
{
    writefd(STDOUT_FILENO, text);
    return 0;
}

}  // namespace

// Writes all of s or ends the process with status 2, so callers have no result to check.
void writefd(int fd, std::string_view s)
{
    while (!s.empty()) {
        // write may take only part of the text, as a pipe can; what it took is cut from the front
        // and the loop sends the rest. A signal that interrupts it before any byte is written only
        // means another try.
        const ssize_t n = write(fd, s.data(), s.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // The call below passes STDERR_FILENO, so it goes one level deep at most: when
            // standard error fails too, this test skips the message and the process just ends.
            if (fd != STDERR_FILENO) {
                const std::string msg =
                    std::string(PROGRAM) + ": standard output: " + std::strerror(n < 0 ? errno : EIO) + "\n";
                writefd(STDERR_FILENO, msg);
            }
            // Ends at once, without running destructors or exit handlers.
            _exit(2);
        }
        s.remove_prefix(static_cast<size_t>(n));
    }
}

int parseoptions(int argc, char** argv, OPTIONS& opt)
{
    // Silences getopt_long's own messages, as the ones below take their place.
    opterr = 0;
    int given = 0;
    for (;; ++given) {
        // The leading colon makes a missing value come back as ':' instead of '?', so the two get
        // different messages.
        const int c = getopt_long(argc, argv, ":0qj:", LONGOPTS, nullptr);
        if (c == -1)
            break;
        // Acts as soon as it is met: --help before a wrong option still prints the help and gives
        // 0, while a wrong option before it gives 2.
        if (c == OPT_HELP)
            return printed(std::string(USAGE) + HELP);
        if (c == OPT_VERSION)
            return printed(std::string(PROGRAM) + " " + TALVEX_VERSION + "\n");
        if (c == ':')
            return usage(spelled(optopt, argv) + " takes a value");
        // For --check=yes, getopt_long returns '?' with optopt set to OPT_CHECK.
        if (c == '?' && optopt > 255)
            return usage(spelled(optopt, argv) + " takes no value");
        // The letter is taken from optopt because in a group such as -xq optind has not yet moved
        // past the word, so argv[optind - 1] would be the one before.
        if (c == '?' && optopt != 0)
            return usage("unknown option '-" + std::string(1, static_cast<char>(optopt)) + "'");
        // An unknown long name leaves optopt at 0, and so does a shortened one that fits several
        // options, such as --for; optind is already past the word.
        if (c == '?')
            return usage("unknown option '" + std::string(argv[optind - 1]) + "'");
        if (const int status = takeoption(c, optarg, opt); status >= 0)
            return status;
    }
    // GNU getopt_long moves the names behind the options as it goes, so they all stand from optind
    // on, with whatever followed "--".
    for (int i = optind; i < argc; ++i)
        opt.names.emplace_back(argv[i]);
    // Checked only now, so that the order of the options does not matter: --done may come before
    // --into.
    return checkcombination(opt, given);
}
