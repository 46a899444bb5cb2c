/*
 * Strips the separators from a value and sets them again from right to left in a local copy, so
 * that str and the cursor stay untouched until the result is known to fit.
 */
#include <cstring>

#include "form/picture.h"

bool regroup(char* str, uint32_t* pos, const PICTURE& pic)
{
    if (!pic.grouped)
        return true;
    const char sep = pic.sep;
    char buf[FIELD_BUF];
    size_t len = 0;
    uint32_t removed = 0;  // separators taken out before the cursor
    for (size_t i = 0; str[i] != '\0'; ++i) {
        if (str[i] == sep) {
            if (i < *pos)
                ++removed;
            continue;
        }
        buf[len++] = str[i];
    }
    buf[len] = '\0';

    // Everything from the first decimal mark on is never grouped.
    const char* mark = std::strchr(buf, pic.point);
    const size_t k = mark ? static_cast<size_t>(mark - buf) : len;

    const int64_t cursor = static_cast<int64_t>(*pos) - removed;
    uint32_t inserted = 0;
    int digits = 0;
    for (int64_t j = static_cast<int64_t>(k); j >= 0; --j) {
        if (buf[j] < '0' || buf[j] > '9')
            continue;
        // The fourth digit from the right gets a separator after it and counts as the first of the
        // next group: 1234 becomes 1,234 with separator ",", and a cursor at 4 moves to 5.
        if (++digits < 4)
            continue;
        if (len + 1 >= FIELD_BUF)
            return false;
        // The bytes moved include the terminator.
        std::memmove(buf + j + 2, buf + j + 1, len - static_cast<size_t>(j));
        buf[j + 1] = sep;
        ++len;
        if (cursor + inserted > j)
            ++inserted;
        digits = 1;
    }
    std::memcpy(str, buf, len + 1);
    *pos = static_cast<uint32_t>(cursor + inserted);
    return true;
}

void fmtcomma(uint32_t* pos, char* str, const char* pic) { regroup(str, pos, readpic(pic)); }
