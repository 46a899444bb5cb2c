// Many idle sessions at once: copies of a program each in a pseudo-terminal
// and a folder of its own, all waiting at their first frame, and the memory
// each takes as /proc/PID/smaps_rollup shows it.
#pragma once

#include <string>
#include <vector>

struct SESSIONMEM {
    int held = 0;      // sessions that reached their first frame
    double usskb = 0;  // per held session: Private_Clean + Private_Dirty
    double psskb = 0;  // ... and Pss
};

// Raises what `count` sessions at once need: the open-file limit of this
// process, and the kernel's count of pseudo-terminals where it is too small
// for them (said on standard output). Empty, or why it cannot.
std::string sessionlimits(int count);

// Holds `count` copies of argv at once, started a few at a time, reads the
// memory of each once all are at their first frame, then ends and reaps
// every one of them.
SESSIONMEM idlesessions(const std::vector<std::string>& argv, int count);
