// The line of progress on standard error while files are read, when that is
// a terminal.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

// The line for files done out of those found so far (all of them when
// known), at the rate since the start; the time left once the count is
// known. Plain digits, no control characters.
std::string progressline(size_t done, size_t found, bool known, double seconds);

struct PROGRESS {
    bool on = false;
    std::chrono::steady_clock::time_point start{};
    std::chrono::steady_clock::time_point drawn{};
    size_t width = 0;  // of the line on the screen now; 0: none
};

// Draws the line anew, at most ten times a second.
void progressdraw(PROGRESS& p, size_t done, size_t found, bool known);

// Clears the line, so that a message or the summary takes its place.
void progressclear(PROGRESS& p);
