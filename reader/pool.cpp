#include "reader/pool.h"

#include <sched.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

struct POOL {
    const OPTIONS* opt = nullptr;
    std::mutex lock;
    std::condition_variable work;  // a batch to read, or the end
    std::condition_variable read;  // a batch read
    std::deque<BATCH*> queue;
    bool stopping = false;
    std::vector<std::thread> workers;
};

namespace {

void worker(POOL& p)
{
    // Each worker opens and closes a file for every record it reads: with a
    // table of descriptors of its own, the workers do not wait on each
    // other's opens and closes. (The table starts as a copy of the
    // process's, standard input included; without it they share.)
    unshare(CLONE_FILES);
    WORKSPACE ws;
    for (;;) {
        BATCH* b = nullptr;
        {
            std::unique_lock<std::mutex> hold(p.lock);
            p.work.wait(hold, [&] { return p.stopping || !p.queue.empty(); });
            if (p.queue.empty())
                return;
            b = p.queue.front();
            p.queue.pop_front();
        }
        for (size_t i = 0; i < b->count; ++i)
            if (b->files[i].toread)
                readone(*p.opt, ws, b->files[i]);
        {
            const std::lock_guard<std::mutex> hold(p.lock);
            b->done = true;
        }
        p.read.notify_all();
    }
}

void poolstop(POOL* p)
{
    {
        const std::lock_guard<std::mutex> hold(p->lock);
        p->stopping = true;
    }
    p->work.notify_all();
    for (std::thread& t : p->workers)
        t.join();
    delete p;  // NOLINT(cppcoreguidelines-owning-memory): the pool's own deleter
}

}  // namespace

POOLHANDLE poolstart(const OPTIONS& opt, unsigned jobs)
{
    // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): owned by the handle returned
    POOLHANDLE p(new POOL, poolstop);
    p->opt = &opt;
    for (unsigned i = 0; i < (jobs == 0 ? 1 : jobs); ++i)
        p->workers.emplace_back(worker, std::ref(*p));
    return p;
}

void poolput(POOL& p, BATCH& b)
{
    {
        const std::lock_guard<std::mutex> hold(p.lock);
        b.done = false;
        p.queue.push_back(&b);
    }
    p.work.notify_one();
}

void poolwait(POOL& p, BATCH& b)
{
    std::unique_lock<std::mutex> hold(p.lock);
    p.read.wait(hold, [&] { return b.done; });
}

unsigned cpusallowed()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    const int n = CPU_COUNT(&set);
    return n < 1 ? 1 : static_cast<unsigned>(n);
}
