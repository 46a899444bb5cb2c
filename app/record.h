// The subscription record file.
#pragma once

#include <cstddef>

#include "app/answers.h"
#include "model/recordformat.h"
#include "platform/platform.h"

constexpr const char* RECORD_FILE = "talvex.sub";
// Room for the longest record any answers can give and for the file's text
// made of it, each with its terminator.
constexpr size_t RECORD_MAX = longestrecord() + 1;
constexpr size_t OUTPUT_MAX = outputlength(longestrecord()) + 1;

// Creates the record file new. On failure shows the message on the screen,
// leaves it for standard error too, and returns non-zero.
int createrecord(HFILE* file);

// The file's whole text, built from the given answers into out (OUTPUT_MAX
// bytes) and terminated; returns its length.
size_t buildrecord(const ANSWERS& answers, char* out);

// Writes the text to the file, flushes and closes it. Until that succeeds it
// shows what failed and waits for a key, then writes the whole text again;
// it returns once the text is stored.
void storerecord(HFILE file, const char* text, size_t len);
