// System calls counted by strace (-f -c) over a run in a pseudo-terminal,
// by the call's name.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "bench/ptyrun.h"

using CALLS = std::map<std::string, long>;

// The calls of argv and every process it starts, over `script` and the end
// by SIGTERM; empty when strace gave no count.
CALLS straced(const std::vector<std::string>& argv, const SCRIPT& script);

// The calls of `a` over those of `b`, by name, divided by `n`, and their sum.
std::map<std::string, double> percall(const CALLS& a, const CALLS& b, int n);
double total(const std::map<std::string, double>& calls);

// "ppoll 1, read 1, write 1": the calls, most first, with whole or decimal counts.
std::string breakdown(const std::map<std::string, double>& calls);
