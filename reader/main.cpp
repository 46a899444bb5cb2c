// talvex-read: checks subscription record files and writes their answers
// as CSV or JSON on standard output, or imports them into a database.
#include <sodium.h>
#include <unistd.h>

#include "reader/options.h"
#include "reader/run.h"

int main(int argc, char** argv)
{
    OPTIONS opt;
    if (const int status = parseoptions(argc, argv, opt); status >= 0)
        return status;
    if (sodium_init() < 0) {
        writefd(STDERR_FILENO, "talvex-read: the hashing library could not start\n");
        return 2;
    }
    return runreader(opt);
}
