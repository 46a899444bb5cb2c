// A run of talvex-read: the files walked in order, read by the workers,
// and their records written out or imported, each once.
#pragma once

#include "reader/options.h"

// Reads every file the options name and returns the exit status: 0 when
// every file was good, 1 when any was damaged, 2 for trouble.
int runreader(const OPTIONS& opt);
