// Worker threads that read batches of files, each batch by one worker,
// while the run takes the finished batches back in the order it gave them.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "reader/options.h"
#include "reader/readone.h"

struct BATCH {
    std::vector<FILERESULT> files;  // the first count of them are the batch's
    size_t count = 0;
    bool done = false;  // read by a worker; guarded by the pool
};

struct POOL;
using POOLHANDLE = std::unique_ptr<POOL, void (*)(POOL*)>;

// Starts jobs workers (at least one) that read files as opt says. The
// handle's end stops them once they have finished what they hold.
POOLHANDLE poolstart(const OPTIONS& opt, unsigned jobs);

// Gives the batch to the workers.
void poolput(POOL& p, BATCH& b);

// Waits until a worker has read the batch.
void poolwait(POOL& p, BATCH& b);

// The CPUs the process may run on.
unsigned cpusallowed();
