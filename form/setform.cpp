#include <cstring>

#include "form/form.h"
#include "platform/platform.h"

int16_t protocol = 0;
int16_t mode = 1;

int16_t setform(const FIELD* fields, int16_t nfields, const FIELD* texts, int16_t ntexts)
{
    for (int16_t i = 0; i < ntexts; ++i) {
        const FIELD& t = texts[i];
        WrtField(t.row, t.col, t.str, t.maxlen, ' ', t.fmt, 0);
    }
    for (int16_t i = 0; i < nfields; ++i) {
        const FIELD& f = fields[i];
        WrtField(f.row, f.col, f.str, f.maxlen, '_', f.fmt, 0);
    }
    return 0;
}

namespace {

// Writes count characters from column start on, which may lie left of the
// screen; what falls outside it is not written.
void writeat(int16_t row, int32_t start, const char* chars, size_t count, uint8_t attr)
{
    if (row < 0 || start >= SCREEN_COLS)
        return;
    if (start < 0) {
        size_t skip = static_cast<size_t>(-start);
        if (skip >= count)
            return;
        chars += skip;
        count -= skip;
        start = 0;
    }
    if (count > SCREEN_COLS)
        count = SCREEN_COLS;
    VioWrtCharStrAtt(chars, static_cast<uint16_t>(count), static_cast<uint16_t>(row),
                     static_cast<uint16_t>(start), &attr, 0);
}

}  // namespace

// Widths, offsets and the cursor are computed in 16 bits, as the screen's
// coordinates are: only the low 16 bits of the width and the offset count.
void WrtField(int16_t row, int16_t col, const char* text, uint32_t width, char fill, FIELDFMT fmt,
              uint32_t curpos)
{
    const uint16_t w = static_cast<uint16_t>(width);
    const uint16_t c = static_cast<uint16_t>(curpos);
    const size_t len = std::strlen(text);
    const uint16_t l = static_cast<uint16_t>(len);
    const int16_t just = fmt.just == JUST_RIGHT || fmt.just == JUST_CENTRE ? fmt.just : JUST_LEFT;

    int16_t n = 0;
    int32_t fillstart = 0;
    int32_t s = 0;
    switch (just) {
    case JUST_RIGHT:
        n = static_cast<int16_t>(w - l);
        fillstart = col;
        s = n;
        break;
    case JUST_CENTRE:
        n = static_cast<int16_t>(w);
        fillstart = col;
        s = static_cast<uint16_t>(w - l) >> 1;
        break;
    default:
        n = static_cast<int16_t>(w - c);
        fillstart = col + c;
        s = 0;
        break;
    }

    if (n > 0) {
        char buf[FIELD_BUF];
        size_t count = n < static_cast<int16_t>(FIELD_BUF) ? static_cast<size_t>(n) : FIELD_BUF;
        std::memset(buf, fill, count);
        writeat(row, fillstart, buf, count, fmt.attr);
    }
    writeat(row, col + s, text, len, fmt.attr);
    VioSetCurPos(static_cast<uint16_t>(row), static_cast<uint16_t>(col + s + c), 0);
}
