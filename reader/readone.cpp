#include "reader/readone.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "reader/names.h"
#include "reader/readfile.h"
#include "reader/valuecheck.h"

namespace {

void message(FILERESULT& r, std::string_view what)
{
    r.messages += messagename(r.found.path);
    r.messages += what;
    r.messages += '\n';
}

void warn(FILERESULT& r, std::string_view what) { message(r, ": warning: " + std::string(what)); }

// Opens and reads the file into ws.buf; returns the length, or -1 with the
// trouble told in r.
ssize_t readin(WORKSPACE& ws, FILERESULT& r)
{
    const bool stdinput = r.found.path == "-";
    const int fd = stdinput ? STDIN_FILENO : open(r.found.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    ssize_t len = fd < 0 ? -1 : readbounded(fd, ws.buf);
    struct stat st {};
    if (len >= 0 && fstat(fd, &st) != 0)
        len = -1;
    const int why = errno;
    if (fd >= 0 && !stdinput)
        close(fd);
    if (len < 0) {
        r.outcome = OUTCOME::TROUBLE;
        message(r, std::string(": ") + std::strerror(why));
        return -1;
    }
    r.received = st.st_mtim.tv_sec;
    return len;
}

// The warnings of a good record, counted, in the order they are found.
void warnings(WORKSPACE& ws, FILERESULT& r, bool nameok)
{
    if (ws.rec.older)
        warn(r, "the older form of " + std::to_string(OLDER_NCOLUMNS) +
                    " columns; the amount is read without its group separator");
    if (!nameok) {
        warn(r, "the name holds bytes that are not UTF-8; the output shows each as U+FFFD");
        ++r.warnings;
    }
    ws.warnings.clear();
    valuewarnings(ws.rec, ws.warnings);
    for (const std::string& w : ws.warnings)
        warn(r, w);
    r.warnings += ws.warnings.size();
}

}  // namespace

void readone(const OPTIONS& opt, WORKSPACE& ws, FILERESULT& r)
{
    r.outcome = OUTCOME::GOOD;
    r.older = false;
    r.warnings = 0;
    r.text.clear();
    r.messages.clear();
    const ssize_t len = readin(ws, r);
    if (len < 0)
        return;
    const std::string_view bytes(ws.buf.data(), static_cast<size_t>(len));
    READERROR err;
    if (!readrecord(bytes, ws.rec, err)) {
        r.outcome = OUTCOME::DAMAGED;
        std::string where(1, ':');
        where.append(std::to_string(err.line)).append(":").append(std::to_string(err.column)).append(": ");
        message(r, where.append(err.what));
        return;
    }
    recordid(bytes, r.id);
    r.older = ws.rec.older;
    OUTROW& row = opt.into.empty() ? ws.row : r.row;
    const bool nameok = outrowof(ws.rec, r.id, r.found.path, opt.card, row);
    warnings(ws, r, nameok);
    if (opt.check || !opt.into.empty())
        return;
    if (opt.format == FORMAT::CSV)
        csvrow(r.text, row, opt.formulas);
    else
        jsonline(r.text, row);
}
