// The subscription record file.
#pragma once

#include <cstddef>

#include "app/answers.h"
#include "app/seal.h"
#include "model/recordformat.h"
#include "platform/platform.h"

constexpr const char* RECORD_FILE = "talvex.sub";
// Room for the longest record any answers can give and for the file's text
// made of it, each with its terminator.
constexpr size_t RECORD_MAX = longestrecord() + 1;
constexpr size_t OUTPUT_MAX = outputlength(longestrecord()) + 1;

// Where the record goes and in what form: into the spool folder `spool`
// (null: RECORD_FILE in the current directory), sealed to `seal` where that
// key is set. Set from the command line before the run.
struct DELIVERY {
    const char* spool = nullptr;
    SEALKEY seal;
};
extern DELIVERY delivery;

// Creates the record file new, by name or in the spool. On failure shows the
// message on the screen, leaves it and the reason for standard error, and
// returns non-zero.
int createrecord(HFILE* file);

// The file's whole text, built from the given answers into out (OUTPUT_MAX
// bytes) and terminated; returns its length.
size_t buildrecord(const ANSWERS& answers, char* out);

// Writes the text to the file and flushes it; in the spool, then moves it
// into new/ and flushes that. It counts as stored only once the file's name
// still leads to the file written; then the file is closed. Until then it
// shows what failed and waits for a key, then tries again from where it
// failed: a file that was removed is created anew (file changes), a name
// that another file holds or a folder that is gone is waited out. It
// returns once the text is stored.
void storerecord(HFILE& file, const char* text, size_t len);

// The record's text (OUTPUT_MAX bytes at text) stored as storerecord does,
// sealed first where delivery's key is set. Every buffer that held the
// answers, text among them, is wiped once it is no longer needed.
void keeprecord(HFILE& file, char* text, size_t len);
