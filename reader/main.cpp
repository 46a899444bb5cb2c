// talvex-read: checks subscription record files and writes their answers as
// CSV or JSON on standard output.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "reader/readout.h"
#include "reader/readrecord.h"

namespace {

constexpr char PROGRAM[] = "talvex-read";

constexpr char USAGE[] = "Usage: talvex-read [--format=csv|json] [--check] [--card=last4|full] [FILE...]\n";

constexpr char HELP[] = "Checks subscription record files written by talvex and writes their answers\n"
                        "on standard output in UTF-8: as CSV with a header row, or as JSON Lines.\n"
                        "With no FILE, or when FILE is -, standard input holds one record file.\n"
                        "\n"
                        "  --format=csv    one RFC 4180 row per file, CR LF line ends (the default)\n"
                        "  --format=json   one JSON object per line and file\n"
                        "  --check         check the files only; print nothing for a good one\n"
                        "  --card=last4    show only the card number's last four characters (the default)\n"
                        "  --card=full     show the whole card number\n"
                        "  --help          show this help and exit\n"
                        "  --version       show the version and exit\n"
                        "\n"
                        "A file that fails a check gets one line FILE:LINE:COLUMN: on standard error\n"
                        "and no output. Exit status: 0 when every file was read, 1 when any failed a\n"
                        "check or could not be opened, 2 for a usage error.\n";

enum class FORMAT { CSV, JSON };

struct OPTIONS {
    FORMAT format = FORMAT::CSV;
    CARDSHOW card = CARDSHOW::LAST4;
    bool check = false;
    std::vector<const char*> files{};  // in order; none: standard input
};

// Whether a command-line word names a file: "-" does, and after "--" every
// word does. Walks the words in order, keeping track of "--" in options.
bool isfile(std::string_view a, bool& options)
{
    if (options && a == "--") {
        options = false;
        return false;
    }
    return !options || a == "-" || !a.starts_with('-');
}

// Standard output is written in pieces of about this size. A failed write
// ends the run: output that is not stored is not a result.
constexpr size_t FLUSH_AT = 1 << 16;

void writefd(int fd, std::string_view s)
{
    while (!s.empty()) {
        const ssize_t n = write(fd, s.data(), s.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (fd != STDERR_FILENO) {
                const std::string msg =
                    std::string(PROGRAM) + ": standard output: " + std::strerror(errno) + "\n";
                writefd(STDERR_FILENO, msg);
            }
            _exit(1);
        }
        s.remove_prefix(static_cast<size_t>(n));
    }
}

void flush(std::string& out)
{
    writefd(STDOUT_FILENO, out);
    out.clear();
}

// A message on standard error, after the rows that came before it.
void tostderr(std::string& out, const std::string& msg)
{
    flush(out);
    writefd(STDERR_FILENO, msg);
}

int usage(const std::string& why)
{
    const std::string msg =
        std::string(PROGRAM) + ": " + why + "\n" + USAGE + "Try 'talvex-read --help' for more.\n";
    writefd(STDERR_FILENO, msg);
    return 2;
}

// Parses the command line; returns -1 to go on, or the exit status.
int parseargs(int argc, char** argv, OPTIONS& opt)
{
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (isfile(a, options)) {
            opt.files.push_back(argv[i]);
        } else if (!options) {
            continue;  // the "--" that ends the options
        } else if (a == "--help") {
            writefd(STDOUT_FILENO, std::string(USAGE) + HELP);
            return 0;
        } else if (a == "--version") {
            writefd(STDOUT_FILENO, std::string(PROGRAM) + " " + TALVEX_VERSION + "\n");
            return 0;
        } else if (a == "--check") {
            opt.check = true;
        } else if (a == "--format=csv") {
            opt.format = FORMAT::CSV;
        } else if (a == "--format=json") {
            opt.format = FORMAT::JSON;
        } else if (a == "--card=last4") {
            opt.card = CARDSHOW::LAST4;
        } else if (a == "--card=full") {
            opt.card = CARDSHOW::FULL;
        } else if (a.starts_with("--format")) {
            return usage("--format takes csv or json");
        } else if (a.starts_with("--card")) {
            return usage("--card takes last4 or full");
        } else {
            return usage("unknown option '" + std::string(a) + "'");
        }
    }
    return -1;
}

// Reads the whole file into buf, which keeps its size for the next file.
// Returns the length read, or -1 with errno set.
ssize_t readall(int fd, std::vector<char>& buf)
{
    size_t len = 0;
    for (;;) {
        if (len == buf.size())
            buf.resize(buf.size() * 2);
        const ssize_t n = read(fd, buf.data() + len, buf.size() - len);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            return static_cast<ssize_t>(len);
        len += static_cast<size_t>(n);
    }
}

// Reads, checks and writes out one file ("-" for standard input); returns 0
// when it was read, 1 when it failed a check or could not be read.
int readone(const char* file, const OPTIONS& opt, std::vector<char>& buf, SUBRECORD& rec, OUTROW& row,
            std::string& out)
{
    const std::string_view name = file;
    const bool stdinput = name == "-";
    const int fd = stdinput ? STDIN_FILENO : open(file, O_RDONLY | O_CLOEXEC);
    const ssize_t len = fd < 0 ? -1 : readall(fd, buf);
    const int why = errno;
    if (fd >= 0 && !stdinput)
        close(fd);
    if (len < 0) {
        tostderr(out, std::string(name) + ": " + std::strerror(why) + "\n");
        return 1;
    }
    READERROR err;
    if (!readrecord(std::string_view(buf.data(), static_cast<size_t>(len)), rec, err)) {
        tostderr(out, std::string(name) + ":" + std::to_string(err.line) + ":" + std::to_string(err.column) +
                          ": " + err.what + "\n");
        return 1;
    }
    if (rec.older)
        tostderr(out, std::string(name) + ": warning: the older form of " + std::to_string(OLDER_NCOLUMNS) +
                          " columns; the amount is read without its group separator\n");
    if (opt.check)
        return 0;
    outrowof(rec, "", name, opt.card, row);
    if (opt.format == FORMAT::CSV)
        csvrow(out, row, FORMULAS::GUARD);
    else
        jsonline(out, row);
    if (out.size() >= FLUSH_AT)
        flush(out);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    OPTIONS opt;
    if (const int status = parseargs(argc, argv, opt); status >= 0)
        return status;

    std::string out;
    out.reserve(FLUSH_AT * 2);
    if (!opt.check && opt.format == FORMAT::CSV)
        csvheader(out);

    std::vector<char> buf(1 << 16);
    SUBRECORD rec;
    OUTROW row;
    int status = 0;
    if (opt.files.empty())
        status = readone("-", opt, buf, rec, row, out);
    for (const char* name : opt.files)
        status |= readone(name, opt, buf, rec, row, out);
    flush(out);
    return status;
}
