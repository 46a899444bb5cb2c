#include <cstring>

#include "form/form.h"

// A value passes when it is empty, when the list is empty, or when it equals
// one entry of the list exactly. Entries are runs of characters other than
// a comma; empty entries are skipped. Lists of any length are read in place.
int16_t fldchk(const char* value, const char* list)
{
    if (*list == '\0' || *value == '\0')
        return 1;
    const size_t vlen = std::strlen(value);
    for (const char* p = list; *p != '\0';) {
        size_t n = std::strcspn(p, ",");
        if (n == vlen && std::memcmp(p, value, n) == 0)
            return 1;
        p += n;
        if (*p == ',')
            ++p;
    }
    return 0;
}
