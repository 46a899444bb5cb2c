// A process's memory as /proc/PID/smaps_rollup gives it: its proportional
// set size and its private memory (USS), in kB; none for a process that is
// gone. Reading another user's process takes root.
#pragma once

#include <sys/types.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>

struct MEM {
    long usskb = 0;
    long psskb = 0;
};

inline std::optional<MEM> memory(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    if (!in)
        return std::nullopt;
    MEM m;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string key;
        long kb = 0;
        if (!(fields >> key >> kb))
            continue;
        if (key == "Pss:")
            m.psskb += kb;
        else if (key == "Private_Clean:" || key == "Private_Dirty:")
            m.usskb += kb;
    }
    return m;
}
