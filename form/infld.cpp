#include <cstring>

#include "form/picture.h"
#include "platform/platform.h"

namespace {

// Removes the character at index at, with the cursor at *pos afterwards;
// in a grouped value the digits are then regrouped. When the regrouped value
// would not fit its buffer (only a very wide grouped field can get there),
// the deletion is refused: nothing changes and the result is false.
bool removeat(char* str, uint32_t at, uint32_t* pos, const PICTURE& pic)
{
    char buf[FIELD_BUF];
    std::strcpy(buf, str);
    std::memmove(buf + at, buf + at + 1, std::strlen(buf + at));
    uint32_t p = *pos;
    if (!regroup(buf, &p, pic))
        return false;
    std::strcpy(str, buf);
    *pos = p;
    return true;
}

}  // namespace

// Edits one field's value in place until a key ends it; the result is the
// field exit code of that key. Every call starts with the cursor after the
// last character.
int16_t infld(int16_t row, int16_t col, uint32_t maxlen, FIELDFMT fmt, char* str)
{
    const PICTURE pic = readpic(fmt.pic);
    const bool numeric = pic.accepts == ACCEPTS::NUMERIC;
    const char sep = pic.sep;  // stepped over, so that no key deletes a separator itself
    uint32_t pos = static_cast<uint32_t>(std::strlen(str));

    for (;;) {
        WrtField(row, col, str, maxlen, '_', fmt, pos);
        KEYINFO key;
        // KbdCharIn returns only with a key: when none can come any more (the
        // terminal is gone), the run ends inside it. There is no failure here.
        KbdCharIn(&key, KBD_WAIT, 0);
        const uint32_t len = static_cast<uint32_t>(std::strlen(str));

        switch (key.ch) {
        case CHAR_TAB:
            return FX_NEXT;
        case CHAR_ENTER:
            return FX_ENTER;
        case CHAR_CTRL_ENTER:
            return FX_ACCEPT;
        case CHAR_CTRL_C:
        case CHAR_ESC:
            continue;
        case CHAR_BACKSPACE:
            if (sep != 0 && pos > 0 && str[pos - 1] == sep)
                --pos;
            if (pos > 0) {
                uint32_t p = pos - 1;
                if (removeat(str, p, &p, pic))
                    pos = p;
            }
            continue;
        case CHAR_EXT:
        case CHAR_EXT2:
            switch (key.scan) {
            case SCAN_TAB:
                return FX_PREV;
            case SCAN_PGUP:
                return FX_PGUP;
            case SCAN_PGDN:
                return FX_PGDN;
            case SCAN_LEFT:
                if (pos > 0)
                    --pos;
                break;
            case SCAN_RIGHT:
                if (pos < len)
                    ++pos;
                break;
            case SCAN_DEL:
                if (sep != 0 && pos < len && str[pos] == sep)
                    ++pos;
                if (pos < len)
                    removeat(str, pos, &pos, pic);
                break;
            default:
                break;
            }
            continue;
        default: {
            // Room for one more: a numeric field keeps one column for the
            // separator that regrouping may add.
            const uint32_t room = numeric ? maxlen - 1 : maxlen;
            if (maxlen > 0 && len < room && len + 1 < FIELD_BUF)
                appchar(str, fmt, &pos, static_cast<char>(key.ch));
            continue;
        }
        }
    }
}
