#include "app/record.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/app.h"

namespace {

constexpr char MARKER[] = "**@@KOR DATA@@**";
constexpr char CANTCREATE[] = "Could not create file, make sure TALVEX.SUB does not already exist";

// The columns of the record, in order.
enum class KIND {
    BARE,      // a fixed unquoted text
    QUOTED,    // an answer slot in double quotes; a slot of -1 gives ""
    AMOUNT,    // the amount, unquoted, without its group separators
    HOSTMASK,  // the sum of the marked host and network boxes
    PLATMASK,  // the sum of the marked platform boxes
};

struct COLUMN {
    KIND kind;
    int slot;
    const char* text;
};

constexpr int NONE = -1;
constexpr COLUMN Q(int slot) { return {KIND::QUOTED, slot, nullptr}; }
constexpr COLUMN B(const char* text) { return {KIND::BARE, NONE, text}; }

constexpr COLUMN columns[] = {
    B("0"), B("1"), Q(NONE), Q(NONE),
    Q(1), Q(0), Q(2), Q(3), Q(4), Q(5), Q(6), Q(7), Q(8), Q(9), Q(10), Q(11), Q(12),  // 5 to 17
    Q(NONE), Q(41), Q(NONE), Q(NONE), Q(NONE), Q(NONE),                              // 18 to 23
    B("B"), B("A"), {KIND::AMOUNT, 42, nullptr}, Q(NONE), Q(40), B("M"), Q(NONE),     // 24 to 30
    Q(13), Q(15), Q(16), Q(20), Q(21), Q(22), Q(23),                                  // 31 to 37
    {KIND::HOSTMASK, 24, nullptr}, {KIND::PLATMASK, 30, nullptr},                     // 38, 39
    Q(43), Q(44),                                                                     // 40, 41
};
static_assert(sizeof columns / sizeof columns[0] == 41);

constexpr int HOSTBOXES = 6;  // slots 24 to 29, bits 1 to 32
constexpr int PLATBOXES = 8;  // slots 30 to 37, bits 1 to 128
constexpr size_t SLOT_MAX = FIELD_BUF - 1;

constexpr size_t length(const char* s) { return std::char_traits<char>::length(s); }

// The longest record any answers can give: every slot holds its full 81
// characters, every character of a quoted column is a doubled quote, and
// both masks have all their bits set.
constexpr size_t longestrecord()
{
    size_t n = length(MARKER) + (sizeof columns / sizeof columns[0] - 1);  // marker, commas
    for (const COLUMN& c : columns) {
        switch (c.kind) {
        case KIND::BARE: n += length(c.text); break;
        case KIND::QUOTED: n += 2 + (c.slot == NONE ? 0 : 2 * SLOT_MAX); break;
        case KIND::AMOUNT: n += SLOT_MAX; break;
        case KIND::HOSTMASK: n += length("63"); break;
        case KIND::PLATMASK: n += length("255"); break;
        }
    }
    return n;
}

// The file's text for a record of n characters: its lines with CR LF, the
// marker line and the empty line.
constexpr size_t outputlength(size_t n)
{
    return n + (n + LINE_WIDTH - 1) / LINE_WIDTH * 2 + length(MARKER) + 2 + 2;
}

static_assert(longestrecord() == 4101 && outputlength(longestrecord()) == 4249);
static_assert(longestrecord() < RECORD_MAX, "the longest record must fit its buffer");
static_assert(outputlength(longestrecord()) < OUTPUT_MAX, "the longest file text must fit its buffer");

// Appends to a buffer whose size is proven large enough above; the bound is
// kept all the same, so that a slip can cut a record short but never write
// past the buffer.
struct TEXT {
    char* buf;
    size_t size;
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

// A slot's value; never more than a slot can hold, even when a slot lacks
// its terminator.
size_t valuelength(int slot) { return strnlen(istr[slot], SLOT_MAX); }

// One bit per box of the group whose slot begins with "X", the first box
// the lowest bit.
unsigned mask(int first, int count)
{
    unsigned m = 0;
    for (int i = 0; i < count; ++i)
        if (istr[first + i][0] == 'X')
            m |= 1u << i;
    return m;
}

void putcolumn(TEXT& t, const COLUMN& c)
{
    switch (c.kind) {
    case KIND::BARE:
        put(t, c.text);
        break;
    case KIND::QUOTED:
        // A quote inside the value is doubled, so the value cannot end its
        // column early. Commas stay as typed.
        put(t, '"');
        if (c.slot != NONE) {
            const size_t n = valuelength(c.slot);
            for (size_t i = 0; i < n; ++i) {
                if (istr[c.slot][i] == '"')
                    put(t, '"');
                put(t, istr[c.slot][i]);
            }
        }
        put(t, '"');
        break;
    case KIND::AMOUNT: {
        // The column is unquoted: a group separator left in it would split
        // it in two. The minus sign and the decimal mark stay.
        const size_t n = valuelength(c.slot);
        for (size_t i = 0; i < n; ++i)
            if (istr[c.slot][i] != ',')
                put(t, istr[c.slot][i]);
        break;
    }
    case KIND::HOSTMASK:
    case KIND::PLATMASK: {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%u",
                      mask(c.slot, c.kind == KIND::HOSTMASK ? HOSTBOXES : PLATBOXES));
        put(t, digits);
        break;
    }
    }
}

void say(uint16_t row, const char* s, uint8_t attr)
{
    VioWrtCharStrAtt(s, static_cast<uint16_t>(std::strlen(s)), row, 0, &attr, 0);
}

// The failure on a cleared screen, with the cursor after the request for a key.
void showfailure(int err)
{
    clearscreen();
    char line[SCREEN_COLS + 1];
    std::snprintf(line, sizeof line, "Could not write %s: %s", RECORD_FILE, std::strerror(err));
    say(0, line, 0x07);
    say(1, "Your answers are kept.", 0x07);
    static const char again[] = "Press any key to try again";
    say(3, again, 0x0A);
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

}  // namespace

int createrecord(HFILE* file)
{
    uint16_t action = 0;
    const int err = DosOpen(RECORD_FILE, file, &action, 0, 0, FILE_CREATE_NEW,
                            OPEN_DENY_WRITE | OPEN_READ_WRITE, 0);
    if (err == 0)
        return 0;
    char msg[sizeof CANTCREATE + 2];
    std::snprintf(msg, sizeof msg, "%s\r\n", CANTCREATE);
    VioWrtTTY(msg, static_cast<uint16_t>(sizeof msg - 1), 0);
    // The terminal's own screen comes back when the program ends; the shell
    // should still show why nothing was asked.
    std::snprintf(msg, sizeof msg, "%s\n", CANTCREATE);
    conlater(msg);
    return err;
}

size_t buildrecord(char* out)
{
    char record[RECORD_MAX];
    TEXT r{record, sizeof record};
    put(r, MARKER);
    for (size_t i = 0; i < sizeof columns / sizeof columns[0]; ++i) {
        if (i > 0)
            put(r, ',');
        putcolumn(r, columns[i]);
    }

    // Cut by count alone, wherever the line width falls.
    TEXT o{out, OUTPUT_MAX};
    for (size_t at = 0; at < r.len; at += LINE_WIDTH) {
        put(o, record + at, r.len - at < LINE_WIDTH ? r.len - at : LINE_WIDTH);
        put(o, "\r\n");
    }
    put(o, MARKER);
    put(o, "\r\n\r\n");
    out[o.len] = '\0';
    return o.len;
}

// Only a record that is written in full and flushed counts as stored. Until
// then every answer stays in memory: the user is told what failed, and each
// key empties the file and writes the whole text again. Without a keyboard
// to wait on there is no one to retry for, so the failure is returned.
int storerecord(HFILE file, const char* text, size_t len)
{
    int err = writeall(file, text, len);
    while (err != 0) {
        showfailure(err);
        KEYINFO key;
        if (KbdCharIn(&key, KBD_WAIT, 0) != 0) {
            DosClose(file);
            return err;
        }
        err = DosNewSize(file, 0);
        if (err == 0)
            err = writeall(file, text, len);
    }
    // The record is on the disk once the flush has succeeded. A close that
    // fails after that has lost nothing, and the handle is gone either way
    // (closing it again could close another file), so its result does not
    // make the record any less stored.
    DosClose(file);
    return 0;
}
