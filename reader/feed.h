// The walk over the files in a thread of its own, ahead of the run: it
// fills batches with the files in the order it finds them and gives them to
// the workers, at most so many at a time, and the run takes them back in
// that same order.
#pragma once

#include <cstddef>
#include <memory>

#include "reader/options.h"
#include "reader/pool.h"

struct FEED;
using FEEDHANDLE = std::unique_ptr<FEED, void (*)(FEED*)>;

// Starts walking the files the options name, with at most inflight batches
// given out and not yet done. The handle's end stops the walk.
FEEDHANDLE feedstart(const OPTIONS& opt, POOL& pool, size_t inflight);

// The oldest batch given to the workers (perhaps still being read), once
// there is one; nullptr when the walk has ended and every batch was taken.
BATCH* nextbatch(FEED& f);

// The run is done with the batch nextbatch gave.
void batchdone(FEED& f);

struct FEEDCOUNT {
    size_t files = 0;  // found so far
    bool all = false;  // and that is all of them
};

FEEDCOUNT feedcount(const FEED& f);
