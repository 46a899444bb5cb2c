// Pictures and digit grouping, shared by the editor's source files.
#pragma once

#include <cstdint>

#include "form/form.h"

inline bool isnumeric(const char* pic) { return pic[0] == 'N'; }

// The group separator of a grouped numeric picture ("," or "."), else 0.
inline char groupsep(const char* pic)
{
    if (!isnumeric(pic) || pic[1] == '\0')
        return 0;
    return pic[2] == ',' || pic[2] == '.' ? pic[2] : 0;
}

// Regroups the digits of str in place, with separator sep, and moves *pos so
// that the cursor stays beside the same character. When the grouped value
// would not fit in a value buffer, nothing changes and the result is false.
bool regroup(char* str, uint32_t* pos, char sep);
