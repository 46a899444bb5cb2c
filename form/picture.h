// A field's picture, read once into a record that the editor's source files
// share: which typed characters it lets in, how it converts them, and how a
// numeric value is marked and grouped.
#pragma once

#include <cstdint>

#include "form/form.h"

// Which typed characters a picture lets into a value.
enum class ACCEPTS : uint8_t {
    ANY,      // every character
    LETTERS,  // A to Z and a to z only
    NUMERIC,  // the digits, "." and ",", and "-" at edit position 0
};

struct PICTURE {
    ACCEPTS accepts;
    bool upper;    // a to z become A to Z
    char mark;     // numeric: the decimal mark, "." or ",", which may stand once while the other
                   // never does; 0: neither is limited
    char sep;      // numeric: the group separator, which deletions step over; 0: the picture has none
    bool grouped;  // the separator is "," or ".": the digits are kept in groups of three
    char point;    // grouped: the decimal mark that grouping stops at, the other one of "," and "."
};

// The first character decides what is accepted and converted; in a numeric
// picture the second is the decimal mark and the third the group separator.
// A null picture reads as the empty one, which accepts everything unchanged.
PICTURE readpic(const char* pic);

// Regroups the digits of a grouped value in place and moves *pos so that the
// cursor stays beside the same character; a value of a picture that is not
// grouped is left as it is. When the grouped value would not fit in a value
// buffer, nothing changes and the result is false.
bool regroup(char* str, uint32_t* pos, const PICTURE& pic);
