// The subscription record file.
#pragma once

#include <cstddef>

#include "platform/platform.h"

constexpr const char* RECORD_FILE = "talvex.sub";
constexpr size_t RECORD_MAX = 2448;  // the record and its terminator
constexpr size_t OUTPUT_MAX = 2600;  // the file's text and its terminator
constexpr size_t LINE_WIDTH = 65;

// Creates the record file new. On failure shows the message on the screen,
// leaves it for standard error too, and returns non-zero.
int createrecord(HFILE* file);

// The file's whole text, built from the answer store; returns its length.
size_t buildrecord(char* out);

// Writes the text to the file, flushes and closes it. Until that succeeds it
// shows what failed and waits for a key, then writes the whole text again.
int storerecord(HFILE file, const char* text, size_t len);
