#include "app/record.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/app.h"
#include "model/recordformat.h"

namespace {

constexpr char CANTCREATE[] = "Could not create file, make sure TALVEX.SUB does not already exist";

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

// A text on the screen, from the first column of the row on.
void showline(uint16_t row, const char* s, uint8_t attr)
{
    VioWrtCharStrAtt(s, static_cast<uint16_t>(std::strlen(s)), row, 0, &attr, 0);
}

// The failure on a cleared screen, with the cursor after the request for a key.
void showfailure(int err)
{
    clearscreen();
    char line[SCREEN_COLS + 1];
    std::snprintf(line, sizeof line, "Could not write %s: %s", RECORD_FILE, std::strerror(err));
    showline(0, line, 0x07);
    showline(1, "Your answers are kept.", 0x07);
    static const char again[] = "Press any key to try again";
    showline(3, again, 0x0A);
    VioSetCurPos(3, sizeof again - 1, 0);
}

// Writes the whole text from the file's current position and flushes it to
// the disk. The result is 0 or the code of the first step that failed.
int writeall(HFILE file, const char* text, size_t len)
{
    size_t done = 0;
    while (done < len) {
        uint32_t n = 0;
        if (int err = DosWrite(file, text + done, static_cast<uint32_t>(len - done), &n))
            return err;
        if (n == 0)
            return EIO;  // no progress and no reason: never loop on it
        done += n;
    }
    return DosResetBuffer(file);
}

// The line for standard error that says why the file could not be created.
void whynotcreated(char* out, size_t size, int err)
{
    const int existing = err == EEXIST ? DosQueryExisting(RECORD_FILE) : EXISTING_NONE;
    if (existing == EXISTING_EMPTY)
        std::snprintf(
            out, size,
            "talvex: %s is empty: a run ended before its answers were stored; remove it to start again\n",
            RECORD_FILE);
    else if (existing == EXISTING_INUSE || err == EWOULDBLOCK)
        std::snprintf(out, size, "talvex: %s is in use by another run of talvex\n", RECORD_FILE);
    else if (existing == EXISTING_FILLED)
        std::snprintf(out, size, "talvex: %s holds a stored record; send or move it before starting again\n",
                      RECORD_FILE);
    else
        std::snprintf(out, size, "talvex: cannot create %s: %s\n", RECORD_FILE, std::strerror(err));
}

}  // namespace

int createrecord(HFILE* file)
{
    uint16_t action = 0;
    const int err =
        DosOpen(RECORD_FILE, file, &action, 0, 0, FILE_CREATE_NEW, OPEN_DENY_WRITE | OPEN_READ_WRITE, 0);
    if (err == 0)
        return 0;
    char msg[sizeof CANTCREATE + 2];
    std::snprintf(msg, sizeof msg, "%s\r\n", CANTCREATE);
    VioWrtTTY(msg, static_cast<uint16_t>(sizeof msg - 1), 0);
    // The terminal's own screen comes back when the program ends; the shell
    // should still show why nothing was asked, and what to do about it.
    std::snprintf(msg, sizeof msg, "%s\n", CANTCREATE);
    conlater(msg);
    char why[160];
    whynotcreated(why, sizeof why, err);
    conlater(why);
    return err;
}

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
    return o.len;
}

// Only a record that is written in full and flushed counts as stored. Until
// then every answer stays in memory: the user is told what failed, and each
// key empties the file and writes the whole text again.
void storerecord(HFILE file, const char* text, size_t len)
{
    int err = writeall(file, text, len);
    while (err != 0) {
        showfailure(err);
        KEYINFO key;
        KbdCharIn(&key, KBD_WAIT, 0);
        err = DosNewSize(file, 0);
        if (err == 0)
            err = writeall(file, text, len);
    }
    // The record is on the disk once the flush has succeeded, and closing
    // the file tells that it is to be kept. A close that fails after that
    // has lost nothing, and the handle is gone either way (closing it again
    // could close another file), so its result does not make the record any
    // less stored.
    DosClose(file);
}
