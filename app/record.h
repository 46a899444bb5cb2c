// The subscription record file.
#pragma once

#include <cstddef>

#include "platform/platform.h"

constexpr const char* RECORD_FILE = "talvex.sub";
// Room for the longest record any answers can give (every slot full, every
// character a doubled quote: 4101 characters) and for the file's text made
// of it (64 lines, the marker line and the empty line: 4249); record.cpp
// checks both at compile time.
constexpr size_t RECORD_MAX = 4102;  // the record and its terminator
constexpr size_t OUTPUT_MAX = 4250;  // the file's text and its terminator
constexpr size_t LINE_WIDTH = 65;

// Creates the record file new. On failure shows the message on the screen,
// leaves it for standard error too, and returns non-zero.
int createrecord(HFILE* file);

// The file's whole text, built from the answer store into out (OUTPUT_MAX
// bytes) and terminated; returns its length.
size_t buildrecord(char* out);

// Writes the text to the file, flushes and closes it. Until that succeeds it
// shows what failed and waits for a key, then writes the whole text again.
// Returns 0 once the text is stored; the code of the failure only when no
// key can be read any more.
int storerecord(HFILE file, const char* text, size_t len);
