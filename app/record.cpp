#include "app/record.h"

#include <cstdio>
#include <cstring>

#include "model/recordformat.h"

namespace {

// Appends to a buffer sized for the longest text the column table can give;
// the bound is kept all the same, so that a slip can cut a record short but
// never write past the buffer.
struct TEXT {
    char* buf = nullptr;
    size_t size = 0;
    size_t len = 0;
};

void put(TEXT& t, char ch)
{
    if (t.len + 1 < t.size)
        t.buf[t.len++] = ch;
}

void put(TEXT& t, const char* s, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        put(t, s[i]);
}

void put(TEXT& t, const char* s) { put(t, s, std::strlen(s)); }

// An answer's length; never more than a slot can hold, even when a slot
// lacks its terminator.
size_t valuelength(const char* answer) { return strnlen(answer, ANSWER_MAX); }

// One bit per box of the group whose slot begins with "X", the first box
// the lowest bit.
unsigned long maskof(const ANSWERS& answers, int first, int count)
{
    unsigned long m = 0;
    for (int i = 0; i < count; ++i)
        if (answers[first + i][0] == 'X')
            m |= 1ul << i;
    return m;
}

void putcolumn(TEXT& t, const ANSWERS& answers, const COLUMN& c)
{
    switch (c.kind) {
    case COLKIND::BARE:
        put(t, c.text);
        break;
    case COLKIND::QUOTED:
        // A quote inside the value is doubled, so the value cannot end its
        // column early. Commas stay as typed.
        put(t, QUOTE);
        if (c.slot != NO_SLOT) {
            const char* value = answers[c.slot];
            const size_t n = valuelength(value);
            for (size_t i = 0; i < n; ++i) {
                if (value[i] == QUOTE)
                    put(t, QUOTE);
                put(t, value[i]);
            }
        }
        put(t, QUOTE);
        break;
    case COLKIND::AMOUNT: {
        // The column is unquoted: a group separator left in it would split
        // it in two. The minus sign and the decimal mark stay.
        const char* value = answers[c.slot];
        const size_t n = valuelength(value);
        for (size_t i = 0; i < n; ++i)
            if (value[i] != AMOUNT_GROUP)
                put(t, value[i]);
        break;
    }
    case COLKIND::MASK: {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%lu", maskof(answers, c.slot, c.count));
        put(t, digits);
        break;
    }
    }
}

}  // namespace

size_t buildrecord(const ANSWERS& answers, char* out)
{
    char record[RECORD_MAX];
    TEXT r{record, sizeof record};
    put(r, RECORD_MARKER);
    for (size_t i = 0; i < RECORD_NCOLUMNS; ++i) {
        if (i > 0)
            put(r, COLUMN_SEP);
        putcolumn(r, answers, RECORD_COLUMNS[i]);
    }

    // Cut by count alone, wherever the line width falls.
    TEXT o{out, OUTPUT_MAX};
    for (size_t at = 0; at < r.len; at += LINE_WIDTH) {
        put(o, record + at, r.len - at < LINE_WIDTH ? r.len - at : LINE_WIDTH);
        put(o, LINE_END);
    }
    put(o, RECORD_MARKER);
    put(o, LINE_END);
    put(o, LINE_END);
    out[o.len] = '\0';
    wipe(record, sizeof record);
    return o.len;
}
