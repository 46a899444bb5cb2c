#include "app/usage.h"

#include <cstdio>
#include <cstring>

#include "app/record.h"

namespace {

// With the record file's name for both %s.
// clang-format off
constexpr char USAGE[] =
    "Usage: talvex [--help | --version]\n"
    "\n"
    "A full-screen form with which a reader applies for a subscription to the\n"
    "magazine: three pages of questions and a confirmation. The answers go into\n"
    "one record in a new file, %s, in the current directory; a file of\n"
    "that name that is already there is never overwritten, and the program then\n"
    "stops before the first page.\n"
    "\n"
    "Keys:\n"
    "  Tab, Enter                    next field (from the last field to the first)\n"
    "  Shift-Tab                     previous field\n"
    "  PgDn, Ctrl-Enter (Ctrl-J)     next page; on the last page, the confirmation\n"
    "  PgUp                          previous page\n"
    "  Left, Right, Backspace, Del   move and delete inside the field\n"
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

}  // namespace

int commandline(int argc, char** argv)
{
    if (argc < 2)
        return -1;
    if (std::strcmp(argv[1], "--help") == 0) {
        std::printf(USAGE, RECORD_FILE, RECORD_FILE);
        return 0;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        std::fputs("talvex " TALVEX_VERSION "\n", stdout);
        return 0;
    }
    return -1;
}
