#include "reader/feed.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "reader/walk.h"

namespace {

// Files a worker takes at a time.
constexpr size_t BATCH_FILES = 256;

// The walks over the names given, then over the list.
struct WALKS {
    std::vector<std::unique_ptr<WALK, void (*)(WALK*)>> each;
    size_t at = 0;
    FOUND found;
    std::string trouble;
};

WALKS walksof(const OPTIONS& opt)
{
    WALKS w;
    std::vector<std::string> names = opt.names;
    if (names.empty() && opt.list == nullptr)
        names.emplace_back("-");
    w.each.push_back(walkof(std::move(names), nullptr, false));
    if (opt.list != nullptr)
        w.each.push_back(walkof({}, opt.list, opt.nul));
    return w;
}

FILERESULT& next(BATCH& b)
{
    if (b.count == b.files.size())
        b.files.emplace_back();
    return b.files[b.count++];
}

// Fills the batch with the next files of the walks, and the trouble met on
// the way in its place among them; false when there is nothing left.
bool fill(WALKS& w, BATCH& b)
{
    b.count = 0;
    while (b.count < BATCH_FILES && w.at < w.each.size()) {
        w.trouble.clear();
        const bool found = nextfile(*w.each[w.at], w.found, w.trouble);
        if (!w.trouble.empty()) {
            FILERESULT& t = next(b);
            t.toread = false;
            t.outcome = OUTCOME::TROUBLE;
            t.messages = w.trouble;
        }
        if (!found) {
            ++w.at;
            continue;
        }
        FILERESULT& r = next(b);
        r.toread = true;
        std::swap(r.found.path, w.found.path);
        r.found.rel = w.found.rel;
    }
    return b.count > 0;
}

size_t foundcount(const WALKS& w)
{
    size_t n = 0;
    for (const auto& walk : w.each)
        n += foundsofar(*walk);
    return n;
}

bool allfound(const WALKS& w) { return w.at == w.each.size(); }

}  // namespace

struct FEED {
    explicit FEED(const OPTIONS& opt) : walks(walksof(opt)) {}
    WALKS walks;  // the walking thread's alone
    POOL* pool = nullptr;
    size_t most = 0;
    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::unique_ptr<BATCH>> given;  // to the workers, oldest first
    std::vector<std::unique_ptr<BATCH>> spare;
    bool ended = false;     // the walk has found every file
    bool stopping = false;  // the run wants no more
    std::atomic<size_t> found{0};
    std::atomic<bool> all{false};
    std::thread walker;
};

namespace {

std::unique_ptr<BATCH> sparebatch(FEED& f)
{
    std::unique_lock<std::mutex> hold(f.lock);
    f.changed.wait(hold, [&] { return f.stopping || f.given.size() < f.most; });
    if (f.stopping)
        return nullptr;
    if (f.spare.empty())
        return std::make_unique<BATCH>();
    std::unique_ptr<BATCH> b = std::move(f.spare.back());
    f.spare.pop_back();
    return b;
}

void walk(FEED& f)
{
    for (;;) {
        std::unique_ptr<BATCH> b = sparebatch(f);
        if (!b)
            return;
        const bool more = fill(f.walks, *b);
        f.found = foundcount(f.walks);
        f.all = allfound(f.walks);
        const std::lock_guard<std::mutex> hold(f.lock);
        if (!more) {
            f.ended = true;
            f.changed.notify_all();
            return;
        }
        poolput(*f.pool, *b);
        f.given.push_back(std::move(b));
        f.changed.notify_all();
    }
}

void feedstop(FEED* f)
{
    {
        const std::lock_guard<std::mutex> hold(f->lock);
        f->stopping = true;
    }
    f->changed.notify_all();
    f->walker.join();
    // Batches still with the workers are read before they are let go.
    for (const std::unique_ptr<BATCH>& b : f->given)
        poolwait(*f->pool, *b);
    delete f;  // NOLINT(cppcoreguidelines-owning-memory): the feed's own deleter
}

}  // namespace

FEEDHANDLE feedstart(const OPTIONS& opt, POOL& pool, size_t inflight)
{
    // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): owned by the handle returned
    FEEDHANDLE f(new FEED(opt), feedstop);
    f->pool = &pool;
    f->most = inflight;
    f->walker = std::thread(walk, std::ref(*f));
    return f;
}

BATCH* nextbatch(FEED& f)
{
    std::unique_lock<std::mutex> hold(f.lock);
    f.changed.wait(hold, [&] { return f.ended || !f.given.empty(); });
    return f.given.empty() ? nullptr : f.given.front().get();
}

void batchdone(FEED& f)
{
    {
        const std::lock_guard<std::mutex> hold(f.lock);
        f.spare.push_back(std::move(f.given.front()));
        f.given.pop_front();
    }
    f.changed.notify_all();
}

FEEDCOUNT feedcount(const FEED& f) { return {f.found.load(), f.all.load()}; }
