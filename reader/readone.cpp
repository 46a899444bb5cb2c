#include "reader/readone.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "reader/names.h"
#include "reader/readfile.h"
#include "reader/unseal.h"
#include "reader/valuecheck.h"

namespace {

void message(FILERESULT& r, std::string_view what)
{
    r.messages += messagename(r.found.path);
    r.messages += what;
    r.messages += '\n';
}

void warn(FILERESULT& r, std::string_view what) { message(r, ": warning: " + std::string(what)); }

void damaged(FILERESULT& r, std::string_view what)
{
    r.outcome = OUTCOME::DAMAGED;
    message(r, what);
}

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

// The record file's text read and checked, its output made; bytes are the
// file's as stored, which give the id.
void readtext(const OPTIONS& opt, WORKSPACE& ws, FILERESULT& r, std::string_view bytes, std::string_view text)
{
    READERROR err;
    if (!readrecord(text, ws.rec, err)) {
        std::string where(1, ':');
        where.append(std::to_string(err.line)).append(":").append(std::to_string(err.column)).append(": ");
        damaged(r, where.append(err.what));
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

void wipe(std::string& s)
{
    sodium_memzero(s.data(), s.size());
    s.clear();
}

// Wipes what the worker kept of a sealed file's record: the text it opened
// to and the values read from it.
void wipeopened(WORKSPACE& ws)
{
    sodium_memzero(ws.opened.data(), ws.opened.size());
    wipe(ws.rec.joined);
    for (std::string& c : ws.rec.columns)
        wipe(c);
    for (std::string& v : ws.row.values)
        wipe(v);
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
    if (!issealed(bytes)) {
        readtext(opt, ws, r, bytes, bytes);
        return;
    }
    std::string why = "sealed; give --key";
    size_t n = 0;
    if (opt.secret == nullptr || !unseal(*opt.secret, bytes, ws.opened, n, why))
        damaged(r, ": " + why);
    else
        readtext(opt, ws, r, bytes, {ws.opened.data(), n});
    wipeopened(ws);
}
