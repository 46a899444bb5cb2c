// talvex-read: checks subscription record files and writes their answers
// as CSV or JSON on standard output, or imports them into a database.
#include <sodium.h>
#include <unistd.h>

#include <string>

#include "reader/options.h"
#include "reader/run.h"
#include "reader/unseal.h"

namespace {

int trouble(const std::string& what)
{
    writefd(STDERR_FILENO, "talvex-read: " + what + "\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    OPTIONS opt;
    if (const int status = parseoptions(argc, argv, opt); status >= 0)
        return status;
    if (sodium_init() < 0)
        return trouble("the hashing and sealing library could not start");
    std::string err;
    if (!opt.keygen.empty())
        return makekeypair(opt.keygen, err) ? 0 : trouble(err);
    // The secret key is loaded before any file is read, and wiped when the
    // run is over.
    SECRETHANDLE key{nullptr, nullptr};
    if (!opt.key.empty()) {
        key = loadsecretkey(opt.key, err);
        if (!key)
            return trouble(err);
        opt.secret = key.get();
    }
    return runreader(opt);
}
