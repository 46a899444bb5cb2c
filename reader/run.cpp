#include "reader/run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <utility>
#include <vector>

#include "reader/done.h"
#include "reader/feed.h"
#include "reader/into.h"
#include "reader/names.h"
#include "reader/pool.h"
#include "reader/progress.h"

namespace {

constexpr char PROGRAM[] = "talvex-read";

// Standard output is written in pieces of about this size.
constexpr size_t FLUSH_AT = 1 << 16;
// Batches in flight a worker.
constexpr size_t BATCHES_A_WORKER = 4;

// A record's id as the run's set of those seen holds it: its first 128 bits,
// which no two different files share in practice.
struct SEENID {
    uint64_t high = 0;
    uint64_t low = 0;
    bool operator==(const SEENID&) const = default;
};

// The ids seen in the run: an open-addressed table of SEENIDs, at most half
// full, where an all-zero slot is free (and the all-zero id is kept aside).
// A million ids take 32 MB at most, a third of what a node-based set takes,
// and an insert touches one place in memory.
struct SEENSET {
    std::vector<SEENID> slots;
    size_t count = 0;
    bool zero = false;
};

bool placeseen(SEENSET& s, const SEENID& id)
{
    const size_t mask = s.slots.size() - 1;
    for (size_t i = id.low & mask;; i = (i + 1) & mask) {
        if (s.slots[i] == id)
            return false;
        if (s.slots[i] == SEENID{}) {
            s.slots[i] = id;
            ++s.count;
            return true;
        }
    }
}

// Adds the id; false when it was there already.
bool insertseen(SEENSET& s, const SEENID& id)
{
    if (id == SEENID{})
        return !std::exchange(s.zero, true);
    if (2 * (s.count + 1) > s.slots.size()) {
        std::vector<SEENID> old(std::max<size_t>(1024, 2 * s.slots.size()));
        old.swap(s.slots);
        s.count = 0;
        for (const SEENID& o : old)
            if (o != SEENID{})
                placeseen(s, o);
    }
    return placeseen(s, id);
}

SEENID seenid(const std::string& hex)
{
    SEENID id;
    std::from_chars(hex.data(), hex.data() + 16, id.high, 16);
    std::from_chars(hex.data() + 16, hex.data() + 32, id.low, 16);
    return id;
}

struct COUNTS {
    size_t records = 0;
    size_t damaged = 0;
    size_t older = 0;
    size_t duplicates = 0;
    size_t stored = 0;
    size_t warnings = 0;
    bool trouble = false;
};

// A row waiting for its transaction, and the file to move once it commits.
struct PENDING {
    OUTROW row;
    int64_t received = 0;
    FOUND found;
};

struct RUNSTATE {
    explicit RUNSTATE(const OPTIONS& o) : opt(o) {}
    const OPTIONS& opt;
    std::string out;
    // Messages wait here for the end of their batch, unless standard output
    // and standard error are one file, where each must come right after the
    // rows before it.
    std::string err;
    bool onefile = false;
    COUNTS counts;
    SEENSET seen;
    PROGRESS progress;
    size_t taken = 0;  // files taken back from the workers
    INTOHANDLE db{nullptr, nullptr};
    std::vector<PENDING> pending;  // the first npending of them
    size_t npending = 0;
    std::vector<FOUND> duplicates;  // to move with the pending rows
    std::vector<INTOROW> rows;
    std::vector<char> isnew;
    bool failed = false;  // the database refused a transaction: the run stops
};

void flush(RUNSTATE& s)
{
    writefd(STDOUT_FILENO, s.out);
    s.out.clear();
    if (s.err.empty())
        return;
    progressclear(s.progress);
    writefd(STDERR_FILENO, s.err);
    s.err.clear();
}

// Lines for standard error, after the output that came before them.
void tostderr(RUNSTATE& s, std::string_view lines)
{
    if (lines.empty())
        return;
    s.err += lines;
    if (s.onefile || s.err.size() >= FLUSH_AT)
        flush(s);
}

// Whether standard output and standard error are the same file.
bool samefile()
{
    struct stat out {};
    struct stat err {};
    return fstat(STDOUT_FILENO, &out) == 0 && fstat(STDERR_FILENO, &err) == 0 && out.st_dev == err.st_dev &&
           out.st_ino == err.st_ino;
}

void movedone(RUNSTATE& s, const FOUND& f)
{
    std::string err;
    if (::movedone(f.path, std::string_view(f.path).substr(f.rel), s.opt.done, err))
        return;
    s.counts.trouble = true;
    tostderr(s, messagename(f.path) + ": " + err + "\n");
}

// Stores the rows waiting, in one transaction, then moves their files.
void commit(RUNSTATE& s)
{
    if (s.npending == 0 && s.duplicates.empty())
        return;
    s.rows.clear();
    for (size_t i = 0; i < s.npending; ++i)
        s.rows.push_back({&s.pending[i].row, s.pending[i].received});
    std::string err;
    if (!s.rows.empty() && !intostore(*s.db, s.rows, s.isnew, err)) {
        s.failed = true;
        s.counts.trouble = true;
        tostderr(s, std::string(PROGRAM) + ": the database: " + err + "\n");
        return;
    }
    for (size_t i = 0; i < s.npending; ++i)
        s.counts.stored += s.isnew[i] == 0 ? 1 : 0;
    if (!s.opt.done.empty()) {
        for (size_t i = 0; i < s.npending; ++i)
            movedone(s, s.pending[i].found);
        for (const FOUND& f : s.duplicates)
            movedone(s, f);
    }
    s.npending = 0;
    s.duplicates.clear();
}

// A good record, new to the run: written out, or set to be stored.
void takerecord(RUNSTATE& s, FILERESULT& r)
{
    ++s.counts.records;
    s.counts.older += r.older ? 1 : 0;
    s.counts.warnings += r.warnings;
    tostderr(s, r.messages);
    if (!s.db) {
        s.out += r.text;
        if (s.out.size() >= FLUSH_AT)
            flush(s);
        return;
    }
    if (s.npending == s.pending.size())
        s.pending.emplace_back();
    PENDING& p = s.pending[s.npending++];
    std::swap(p.row, r.row);
    p.received = r.received;
    p.found = r.found;
    if (s.npending == INTO_BATCH)
        commit(s);
}

void take(RUNSTATE& s, FILERESULT& r)
{
    ++s.taken;
    if (r.outcome == OUTCOME::TROUBLE) {
        s.counts.trouble = true;
        tostderr(s, r.messages);
    } else if (r.outcome == OUTCOME::DAMAGED) {
        ++s.counts.damaged;
        tostderr(s, r.messages);
    } else if (!insertseen(s.seen, seenid(r.id))) {
        ++s.counts.duplicates;
        if (s.db && !s.opt.done.empty())
            s.duplicates.push_back(r.found);
    } else {
        takerecord(s, r);
    }
}

void summary(RUNSTATE& s)
{
    progressclear(s.progress);
    if (s.opt.quiet)
        return;
    const COUNTS& c = s.counts;
    writefd(STDERR_FILENO, std::string(PROGRAM) + ": " + std::to_string(c.records) + " records, " +
                               std::to_string(c.damaged) + " damaged, " + std::to_string(c.older) +
                               " older form, " + std::to_string(c.duplicates) + " duplicates, " +
                               std::to_string(c.stored) + " already stored, " + std::to_string(c.warnings) +
                               " warnings\n");
}

// Takes every file back from the workers, in the order the walk found them.
void readall(RUNSTATE& s)
{
    const unsigned jobs = s.opt.jobs == 0 ? cpusallowed() : s.opt.jobs;
    const POOLHANDLE pool = poolstart(s.opt, jobs);
    const FEEDHANDLE feed = feedstart(s.opt, *pool, jobs * BATCHES_A_WORKER);
    while (!s.failed) {
        BATCH* b = nextbatch(*feed);
        if (b == nullptr)
            break;
        poolwait(*pool, *b);
        for (size_t i = 0; i < b->count && !s.failed; ++i)
            take(s, b->files[i]);
        batchdone(*feed);
        if (!s.err.empty())
            flush(s);
        const FEEDCOUNT found = feedcount(*feed);
        progressdraw(s.progress, s.taken, found.files, found.all);
    }
}

}  // namespace

int runreader(const OPTIONS& opt)
{
    RUNSTATE s(opt);
    if (!opt.into.empty()) {
        std::string err;
        s.db = intoopen(opt.into, err);
        if (!s.db) {
            writefd(STDERR_FILENO, std::string(PROGRAM) + ": the database: " + err + "\n");
            return 2;
        }
    }
    // The done folder itself is made when missing; the folders above it
    // must be there, so that a mistyped path does not make a tree.
    if (!opt.done.empty() && mkdir(opt.done.c_str(), 0777) != 0 && errno != EEXIST) {
        writefd(STDERR_FILENO, messagename(opt.done) + ": " + std::strerror(errno) + "\n");
        return 2;
    }
    s.out.reserve(FLUSH_AT * 2);
    if (opt.format == FORMAT::CSV && opt.header && !opt.check && opt.into.empty())
        csvheader(s.out);
    s.onefile = samefile();
    s.progress.on = !opt.quiet && isatty(STDERR_FILENO) == 1;
    s.progress.start = std::chrono::steady_clock::now();
    readall(s);
    if (s.db && !s.failed)
        commit(s);
    flush(s);
    summary(s);
    return s.counts.trouble ? 2 : s.counts.damaged > 0 ? 1 : 0;
}
