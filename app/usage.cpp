/*
 * Settles the command line into an exit status, or into -1 when the form is to run. The first
 * argument alone chooses between the delivery options, the usage, the version and the form. The
 * delivery path takes the arguments in turn and leaves the spool folder and the key in the global
 * delivery, where the storing code finds them. The usage text takes its keys from the same table
 * as the legend.
 */
#include "app/usage.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/keyhelp.h"
#include "app/record.h"
#include "app/seal.h"

namespace {

// Before and after the keys; each with the record file's name for its %s.
// clang-format off
constexpr char USAGE_HEAD[] =
    "Usage: talvex [--help | --version]\n"
    "       talvex [--spool=DIR] [--seal=KEYFILE]\n"
    "\n"
    "A full-screen form with which a reader applies for a subscription to the\n"
    "magazine: three pages of questions and a confirmation. The answers go into\n"
    "one record in a new file, %s, in the current directory; a file of\n"
    "that name that is already there is never overwritten, and the program then\n"
    "stops before the first page.\n"
    "\n"
    "  --spool=DIR     deliver the record into the spool folder DIR instead:\n"
    "                  written in DIR/tmp/, then moved into DIR/new/ once whole\n"
    "  --seal=KEYFILE  seal the record to the public key in KEYFILE, so that\n"
    "                  only the bureau's secret key opens it\n"
    "\n"
    "Keys:\n";
constexpr char USAGE_TAIL[] =
    "The form cannot be quit: Ctrl-C and Ctrl-\\ are ignored. The run ends after\n"
    "\"Y\" on the confirmation screen, with the record written.\n"
    "\n"
    "Exit status:\n"
    "  0        the record was written\n"
    "  1        the record file could not be created, or --help or --version\n"
    "           could not write its output\n"
    "  2        a wrong argument or key file, no terminal, or one the form\n"
    "           cannot run in\n"
    "  128+N    ended from outside by signal N (a hang-up, SIGTERM)\n"
    "\n"
    "Without --spool and --seal other arguments are ignored; with either of\n"
    "them no other argument is taken. See talvex(1).\n";
constexpr char USAGE_LINE[] = "usage: talvex [--spool=DIR] [--seal=KEYFILE]";
// clang-format on

// The keys' column: as wide as the longest keys and three spaces.
constexpr int KEYS_WIDTH = [] {
    size_t widest = 0;
    for (const KEYHELP& row : KEYHELPS)
        widest = std::max(widest, row.keys.size());
    // The longest keys, "Left, Right, Backspace, Del", have 27 characters, so the column is 30
    // wide and, after the indent of two, the actions start 32 characters in.
    return static_cast<int>(widest) + 3;
}();

void printusage()
{
    std::printf(USAGE_HEAD, RECORD_FILE);
    for (const KEYHELP& row : KEYHELPS) {
        // A string_view need not end in a terminator, so the precisions bound what printf reads.
        std::printf("  %-*.*s%.*s\n", KEYS_WIDTH, static_cast<int>(row.keys.size()), row.keys.data(),
                    static_cast<int>(row.action.size()), row.action.data());
    }
    std::printf("%s", USAGE_TAIL);
}

// What was printed on standard output reached it: status 0, else 1 with
// the reason on standard error.
int printed(const char* what)
{
    // Output is buffered, so a full disk may show only at the flush; ferror also catches a write
    // that failed earlier.
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0)
        return 0;
    std::fprintf(stderr, "talvex: cannot write the %s: %s\n", what, std::strerror(errno));
    return 1;
}

// The value of `arg` when it is `name` followed by a value, else null.
const char* valueof(const char* arg, const char* name)
{
    const size_t n = std::strlen(name);
    // For "--spool=/a" the result is "/a"; for a bare "--spool=" it points to an empty string, not
    // null, so the caller can tell a missing value from another argument.
    return std::strncmp(arg, name, n) == 0 ? arg + n : nullptr;
}

int usageerror(const char* arg, const char* why)
{
    std::fprintf(stderr, "talvex: %s: %s; %s\n", arg, why, USAGE_LINE);
    return 2;
}

// --spool=DIR and --seal=KEYFILE, each at most once and with a value, in
// either order, and nothing else.
int deliveryoptions(int argc, char** argv)
{
    const char* keyfile = nullptr;
    for (int i = 1; i < argc; ++i) {
        const char* spool = valueof(argv[i], "--spool=");
        const char* seal = valueof(argv[i], "--seal=");
        const char* value = spool != nullptr ? spool : seal;
        // A reference, so the checks and the assignment below serve both options. An argument that
        // is neither binds to keyfile, but returns before slot is used.
        const char*& slot = spool != nullptr ? delivery.spool : keyfile;
        if (value == nullptr)
            return usageerror(argv[i], "not taken with --spool or --seal");
        if (*value == '\0')
            return usageerror(argv[i], "needs a value");
        if (slot != nullptr)
            return usageerror(argv[i], "given twice");
        // Keeps a pointer into argv, not a copy.
        slot = value;
    }
    // The key file is opened only after every argument has been accepted.
    if (keyfile != nullptr) {
        std::string err;
        if (!loadsealkey(keyfile, delivery.seal, err)) {
            std::fprintf(stderr, "talvex: %s\n", err.c_str());
            return 2;
        }
    }
    return -1;
}

}  // namespace

int commandline(int argc, char** argv)
{
    if (argc < 2)
        return -1;
    // Order matters: "--spool=d --help" is refused with status 2, while "--help --spool=d" prints
    // the usage.
    if (valueof(argv[1], "--spool=") != nullptr || valueof(argv[1], "--seal=") != nullptr)
        return deliveryoptions(argc, argv);
    if (std::strcmp(argv[1], "--help") == 0) {
        printusage();
        return printed("usage");
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        std::fputs("talvex " TALVEX_VERSION "\n", stdout);
        return printed("version");
    }
    return -1;
}
