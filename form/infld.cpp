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

// Backspace: removes the character left of the cursor, stepping over a
// separator first, so that no key deletes a separator itself.
void backspace(char* str, uint32_t* pos, const PICTURE& pic)
{
    if (pic.sep != 0 && *pos > 0 && str[*pos - 1] == pic.sep)
        --*pos;
    if (*pos > 0) {
        uint32_t p = *pos - 1;
        if (removeat(str, p, &p, pic))
            *pos = p;
    }
}

// A key of the extended set: the result is the field exit code it ends the
// field with, or 0 when it moves the cursor or deletes (or does nothing).
int16_t extendedkey(uint8_t scan, char* str, uint32_t* pos, const PICTURE& pic)
{
    const uint32_t len = static_cast<uint32_t>(std::strlen(str));
    switch (scan) {
    case SCAN_TAB:
        return FX_PREV;
    case SCAN_PGUP:
        return FX_PGUP;
    case SCAN_PGDN:
        return FX_PGDN;
    case SCAN_LEFT:
        if (*pos > 0)
            --*pos;
        break;
    case SCAN_RIGHT:
        if (*pos < len)
            ++*pos;
        break;
    case SCAN_DEL:
        if (pic.sep != 0 && *pos < len && str[*pos] == pic.sep)
            ++*pos;
        if (*pos < len)
            removeat(str, *pos, pos, pic);
        break;
    default:
        break;
    }
    return 0;
}

// A typed character, where the field has room for one more: a numeric field
// keeps one column for the separator that regrouping may add.
void typed(char* str, uint32_t maxlen, FIELDFMT fmt, const PICTURE& pic, uint32_t* pos, uint8_t ch)
{
    const uint32_t len = static_cast<uint32_t>(std::strlen(str));
    const uint32_t room = pic.accepts == ACCEPTS::NUMERIC ? maxlen - 1 : maxlen;
    if (maxlen > 0 && len < room && len + 1 < FIELD_BUF)
        appchar(str, fmt, pos, static_cast<char>(ch));
}

}  // namespace

// Edits one field's value in place until a key ends it; the result is the
// field exit code of that key. Every call starts with the cursor after the
// last character.
int16_t infld(int16_t row, int16_t col, uint32_t maxlen, FIELDFMT fmt, char* str)
{
    const PICTURE pic = readpic(fmt.pic);
    uint32_t pos = static_cast<uint32_t>(std::strlen(str));

    for (;;) {
        WrtField(row, col, str, maxlen, '_', fmt, pos);
        KEYINFO key;
        // KbdCharIn returns only with a key: when none can come any more (the
        // terminal is gone), the run ends inside it. There is no failure here.
        KbdCharIn(&key, KBD_WAIT, 0);

        switch (key.ch) {
        case CHAR_TAB:
            return FX_NEXT;
        case CHAR_ENTER:
            return FX_ENTER;
        case CHAR_CTRL_ENTER:
            return FX_ACCEPT;
        case CHAR_CTRL_C:
        case CHAR_ESC:
            break;
        case CHAR_BACKSPACE:
            backspace(str, &pos, pic);
            break;
        case CHAR_EXT:
        case CHAR_EXT2:
            if (const int16_t fx = extendedkey(key.scan, str, &pos, pic); fx != 0)
                return fx;
            break;
        default:
            typed(str, maxlen, fmt, pic, &pos, key.ch);
            break;
        }
    }
}
