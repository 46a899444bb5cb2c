// The terminal's description, read through the terminfo library. This is
// the one file that includes the library's header, whose capability macros
// (lines, columns ...) would clash with ordinary names everywhere else.
#pragma once

#include <string>

// Reads the description of the terminal named by TERM for the terminal on
// fd, printing nothing. Returns 0, or non-zero with a one-line reason.
int tiload(int fd, std::string* why);

// A string capability, "" when the terminal has none.
std::string tistr(const char* name);
// A numeric capability, -1 when the terminal has none.
int tinum(const char* name);
bool tiflag(const char* name);

// A parameterised capability with its parameters filled in.
std::string tiexpand(const std::string& cap, int p1, int p2 = 0);
