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
// The same string as the library keeps it, or nullptr when the terminal has
// none; valid until tirelease.
const char* tilookup(const char* name);
// A numeric capability, -1 when the terminal has none.
int tinum(const char* name);
bool tiflag(const char* name);

// A parameterised capability with its parameters filled in; only for one
// that expandable (platform/capcheck.h) accepts with the parameters passed.
std::string tiexpand(const std::string& cap, int p1, int p2 = 0);

// Lets go of the library's copy of the description once everything needed
// is read from it; tiexpand does without it.
void tirelease();
