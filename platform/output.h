// Output to the terminal. Writes never block, so that a terminal that stops
// reading cannot hold the run; once the terminal has hung up or stalled,
// nothing more is sent.
#pragma once

#include <string_view>

// Opens the terminal on standard output again, without blocking, for the
// run's writes: the shell's open terminal keeps its modes. Without it the
// writes go to standard output.
void outopen();

// Where the run's writes go.
int outfd();

// Writes everything, or marks the terminal as hung up or stalled.
void emit(std::string_view bytes);
// One write of what the terminal takes at once, without waiting for room:
// the last bytes of a run that must not wait for the terminal.
void emitnow(std::string_view bytes);
// Drops what the terminal has not taken yet.
void outdrop();

// The terminal is gone, or stopped taking output while the run was ending.
bool outgone();
bool outstalled();
