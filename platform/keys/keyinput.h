// The keyboard's input on a terminal: the bytes read and not yet decoded,
// and the paste under way, turned into keys one at a time.
//
// Pure: the bytes and the time are given by the caller. A terminal in
// bracketed-paste mode marks a paste with CSI 200 ~ and CSI 201 ~. What
// comes between the markers is typed into the current field and acts as no
// key: its typed characters come out; each run of Tab, CR and LF between two
// of them comes out as one space, so that pasted words and lines stay apart,
// and such a run at the paste's start or end is dropped; everything else in
// it (Backspace, other control characters, every escape sequence) is dropped
// whole. So a paste of any bytes can change the field's value, but never
// move through the form or submit it.
//
// Over a slow line a key's bytes may come far apart: a sequence waits a
// second after each of its bytes (see keydecode.h), and so do the paste's
// markers. A lone ESC is the Esc key after its brief wait all the same, but
// when a byte that continues an escape sequence comes within a second of it,
// the ESC is taken up again as if it had just come: ESC and, 400 ms later,
// [D is Left (after an Esc, which the editor ignores).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keys/keydecode.h"

// A paste whose closing marker does not come ends after this long without
// a byte.
constexpr int PASTE_WAIT_MS = 1000;
// Bytes kept of one unfinished sequence: one that goes on and on keeps only
// its introducer and its last byte. It still waits for its end, in bounded
// memory, and is swallowed whole when the end comes, whatever its shortened
// form would mean.
constexpr size_t INPUT_MAX = 4096;
// The key loop reads the terminal this many bytes at a time at the most.
constexpr size_t READ_BYTES = 256;

// In UTF-8, fewer bytes than this are topped up with what has come already
// before they are decoded, where the last read filled its buffer (a read of
// fewer bytes took all there were): a combining mark that came right after
// its letter is then decoded with it, even when the letter ended the read.
// (In an 8-bit encoding nothing is composed.)
constexpr size_t TAKEIN_BELOW = 16;

struct KEYINPUT {
    std::string bytes;        // read and not yet decoded
    long lastbyte = 0;        // when the last byte came, in ms
    long escat = 0;           // when the lone ESC given as Esc came
    bool lateesc = false;     // that ESC may still begin a sequence
    bool paste = false;       // between the paste markers
    bool pastetyped = false;  // the paste has typed a character
    bool pastebreak = false;  // a Tab, CR or LF has come in it since
    bool cut = false;         // the sequence at the front has been shortened
    bool takenin = false;     // what had come was taken in for the next key
    bool fullread = false;    // the last read filled its buffer: more may have come
};

// Takes bytes read at time now; READ_BYTES of them filled the read's buffer.
void inputadd(KEYINPUT& in, std::string_view bytes, long now);

struct NEXTKEY {
    bool have = false;  // key holds the next key
    KEYINFO key{};
    long wakeat = -1;     // no key yet: ask again at this time if no byte comes first; -1: wait for bytes
    bool takein = false;  // no key yet: take in the bytes that have come, without waiting, and ask again
};

// The next key of the input at time now, or when to ask again.
NEXTKEY inputkey(KEYINPUT& in, long now, bool utf8, const std::vector<KEYSTRING>& termkeys);

// Whether a key is a typed character, the only keys a paste gives.
bool typedchar(KEYINFO key);
