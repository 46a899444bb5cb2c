#include <cstring>

#include "form/group.h"

namespace {

bool isletter(char ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'); }
bool isdigit(char ch) { return ch >= '0' && ch <= '9'; }
char upper(char ch) { return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch; }

// The character as the picture takes it, or 0 when the picture refuses it.
char bypicture(const char* pic, const char* value, uint32_t pos, char ch)
{
    switch (pic[0]) {
    case 'A': return upper(ch);
    case 'L': return isletter(ch) ? upper(ch) : 0;
    case 'l': return isletter(ch) ? ch : 0;
    case 'N': {
        if (ch == '-')
            return pos == 0 ? ch : 0;
        if (isdigit(ch))
            return ch;
        if (ch != '.' && ch != ',')
            return 0;
        // The decimal mark may stand once; the other of the two never.
        const char mark = pic[1];
        if (mark != '.' && mark != ',')
            return ch;
        return ch == mark && std::strchr(value, mark) == nullptr ? ch : 0;
    }
    default: return ch;
    }
}

}  // namespace

// Inserts ch at the edit position if the picture takes it, and regroups a
// grouped value. A character that would make the value overflow its buffer
// is refused like any other.
void appchar(char* str, FIELDFMT fmt, uint32_t* pos, char ch)
{
    const char* pic = fmt.pic ? fmt.pic : "";
    const char taken = bypicture(pic, str, *pos, ch);
    const size_t len = std::strlen(str);
    if (taken == 0 || len + 1 >= FIELD_BUF || *pos > len)
        return;

    char buf[FIELD_BUF];
    std::memcpy(buf, str, *pos);
    buf[*pos] = taken;
    std::memcpy(buf + *pos + 1, str + *pos, len - *pos + 1);
    uint32_t p = *pos + 1;
    if (char sep = groupsep(pic); sep != 0 && !regroup(buf, &p, sep))
        return;
    std::memcpy(str, buf, std::strlen(buf) + 1);
    *pos = p;
}
