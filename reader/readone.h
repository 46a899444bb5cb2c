// One record file read, checked and turned into its output, as a worker
// thread does it: everything the run writes or stores for the file, kept
// until the run takes it, in the files' order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "reader/options.h"
#include "reader/readout.h"
#include "reader/readrecord.h"
#include "reader/walk.h"

enum class OUTCOME {
    GOOD,     // a record: its output, row and warnings
    DAMAGED,  // failed a check: its message
    TROUBLE,  // could not be opened or read, or a folder or list could not: its message
};

struct FILERESULT {
    FOUND found;
    bool toread = true;  // false: the walk's trouble, told in messages
    OUTCOME outcome = OUTCOME::GOOD;
    std::string id;        // the SHA-256 of the file's bytes, hex
    bool older = false;    // of the older form
    size_t warnings = 0;   // warnings other than the older form's
    std::string text;      // the CSV row or JSON line; empty with --check or --into
    std::string messages;  // the lines for standard error, in order
    OUTROW row;            // with --into: the values to store
    int64_t received = 0;  // with --into: when the file was last changed
};

// What a worker keeps from file to file so that reading allocates little.
struct WORKSPACE {
    std::vector<char> buf;
    std::vector<char> opened;  // a sealed file's record file, wiped once read
    SUBRECORD rec;
    OUTROW row;
    std::vector<std::string> warnings;
};

// Reads the file r.found names ("-": standard input) and fills the rest of r.
// A sealed file is opened with opt.secret and its record file read; the id
// is still that of the bytes as stored.
void readone(const OPTIONS& opt, WORKSPACE& ws, FILERESULT& r);
