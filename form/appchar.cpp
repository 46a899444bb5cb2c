#include <cctype>
#include <cstring>

#include "form/picture.h"
#include "platform/cp437.h"

namespace {

bool isletter(char ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'); }
char upper(char ch) { return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch; }

// Whether the picture lets ch in at edit position pos of value. No picture
// lets a control character in: a control byte in a record cuts or breaks the
// bureau's import of it (26 ends a DOS text file).
bool takes(const PICTURE& pic, const char* value, uint32_t pos, char ch)
{
    if (cp437_control(static_cast<uint8_t>(ch)))
        return false;
    switch (pic.accepts) {
    case ACCEPTS::ANY:
        return true;
    case ACCEPTS::LETTERS:
        return isletter(ch);
    case ACCEPTS::NUMERIC:
        if (ch == '-')
            return pos == 0;
        if (std::isdigit(static_cast<unsigned char>(ch)) != 0)
            return true;
        if (ch != '.' && ch != ',')
            return false;
        // The decimal mark may stand once; the other of the two never.
        return pic.mark == 0 || (ch == pic.mark && std::strchr(value, ch) == nullptr);
    }
    return false;
}

}  // namespace

// Inserts ch at the edit position if the picture takes it, and regroups a
// grouped value. A character that would make the value overflow its buffer
// is refused like any other, and so is a NUL, which cannot stand in a value.
void appchar(char* str, FIELDFMT fmt, uint32_t* pos, char ch)
{
    const PICTURE pic = readpic(fmt.pic);
    const size_t len = std::strlen(str);
    if (!takes(pic, str, *pos, ch) || len + 1 >= FIELD_BUF || *pos > len)
        return;

    char buf[FIELD_BUF];
    std::memcpy(buf, str, *pos);
    buf[*pos] = pic.upper ? upper(ch) : ch;
    std::memcpy(buf + *pos + 1, str + *pos, len - *pos + 1);
    uint32_t p = *pos + 1;
    if (!regroup(buf, &p, pic))
        return;
    std::memcpy(str, buf, std::strlen(buf) + 1);
    *pos = p;
}
