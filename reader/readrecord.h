// reader/ is talvex-read, the bureau's reader of record files. It knows the
// record only through model/ (the answers' shape and the record's layout)
// and the code page (platform/cp437.h); nothing of the form program.
//
// Reading a subscription record file back: the framing of its lines, the
// columns of the record, and the constants and masks they must hold.
//
// Everything here works on a file's text in memory and keeps no state
// between files; a SUBRECORD is reused from file to file so that reading
// many files allocates nothing once the largest has been read.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "model/recordformat.h"

// The longest file a record can make.
constexpr size_t RECORD_FILE_MAX = outputlength(longestrecord());

struct SUBRECORD {
    // Every column's value as stored, in code page 437: quotes removed and
    // doubled quotes single, the amount without group separators.
    std::array<std::string, RECORD_NCOLUMNS> columns;
    // The mask columns as numbers, at their column's index; 0 elsewhere.
    std::array<unsigned long, RECORD_NCOLUMNS> masks{};
    // The file is of the older form whose amount held a group separator.
    bool older = false;
    std::string joined;  // the record's lines joined, marker included
};

// Where a file fails a check, counted from 1, and what is wrong.
struct READERROR {
    size_t line = 0;
    size_t column = 0;
    std::string what;
};

// Reads one record file's whole text into rec. A NUL byte anywhere, or
// more than RECORD_FILE_MAX bytes, fails the file before anything else. Returns true for a good
// file; otherwise fills err with the first fault in the file and leaves rec
// unspecified.
bool readrecord(std::string_view text, SUBRECORD& rec, READERROR& err);
