#include "app/usage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/keyhelp.h"
#include "app/record.h"

namespace {

// Before and after the keys; each with the record file's name for its %s.
// clang-format off
constexpr char USAGE_HEAD[] =
    "Usage: talvex [--help | --version]\n"
    "\n"
    "A full-screen form with which a reader applies for a subscription to the\n"
    "magazine: three pages of questions and a confirmation. The answers go into\n"
    "one record in a new file, %s, in the current directory; a file of\n"
    "that name that is already there is never overwritten, and the program then\n"
    "stops before the first page.\n"
    "\n"
    "Keys:\n";
constexpr char USAGE_TAIL[] =
    "The form cannot be quit: Ctrl-C and Ctrl-\\ are ignored. The run ends after\n"
    "\"Y\" on the confirmation screen, with the record written.\n"
    "\n"
    "Exit status:\n"
    "  0        the record was written\n"
    "  1        %s could not be created\n"
    "  2        no terminal, or one the form cannot run in\n"
    "  128+N    ended from outside by signal N (a hang-up, SIGTERM)\n"
    "\n"
    "Other arguments are ignored. See talvex(1).\n";
// clang-format on

// The keys' column: as wide as the longest keys and three spaces.
constexpr int KEYS_WIDTH = [] {
    size_t widest = 0;
    for (const KEYHELP& row : KEYHELPS)
        widest = std::max(widest, row.keys.size());
    return static_cast<int>(widest) + 3;
}();

void printusage()
{
    std::printf(USAGE_HEAD, RECORD_FILE);
    for (const KEYHELP& row : KEYHELPS) {
        std::printf("  %-*.*s%.*s\n", KEYS_WIDTH, static_cast<int>(row.keys.size()), row.keys.data(),
                    static_cast<int>(row.action.size()), row.action.data());
    }
    std::printf(USAGE_TAIL, RECORD_FILE);
}

}  // namespace

int commandline(int argc, char** argv)
{
    if (argc < 2)
        return -1;
    if (std::strcmp(argv[1], "--help") == 0) {
        printusage();
        return 0;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        std::fputs("talvex " TALVEX_VERSION "\n", stdout);
        return 0;
    }
    return -1;
}
