#include "platform/keys/keyinput.h"

#include <algorithm>
#include <climits>

#include "platform/cp437.h"

namespace {

constexpr KEYINFO SPACE{.ch = ' ', .scan = 0};

void setpaste(KEYINPUT& in, bool on)
{
    in.paste = on;
    in.pastetyped = false;
    in.pastebreak = false;
}

// Whether a decoded key goes on to the editor. The markers start and end a
// paste; inside one only typed characters go on, and the Tabs, CRs and LFs
// (as single bytes, not from a sequence) between them are noted.
bool giveskey(KEYINPUT& in, KEYINFO key, bool sequence)
{
    if (key == K_PASTESTART || key == K_PASTEEND) {
        setpaste(in, key == K_PASTESTART);
        return false;
    }
    if (!in.paste)
        return true;
    // The application keypad types its characters with escape sequences: in
    // a paste they are dropped whole like every other.
    if (!sequence && typedchar(key)) {
        in.pastetyped = true;
        return true;
    }
    if (!sequence && in.pastetyped && (key == K_TAB || key == K_ENTER || key == K_CTRL_ENTER))
        in.pastebreak = true;
    return false;
}

}  // namespace

void inputadd(KEYINPUT& in, std::string_view bytes, long now)
{
    if (bytes.empty())
        return;
    // What continues a sequence soon after an ESC that was given as Esc
    // takes that ESC up again, as if it had come just now.
    if (in.lateesc && in.bytes.empty() && now - in.escat < SEQUENCE_WAIT_MS && escapecontinues(bytes[0]))
        in.bytes.push_back('\x1b');
    in.lateesc = false;
    in.bytes.append(bytes);
    in.lastbyte = now;
    in.fullread = bytes.size() >= READ_BYTES;
}

bool typedchar(KEYINFO key) { return key.scan == 0 && !cp437_control(key.ch) && key.ch != CHAR_EXT2; }

NEXTKEY inputkey(KEYINPUT& in, long now, bool utf8, const std::vector<KEYSTRING>& termkeys)
{
    for (;;) {
        if (in.bytes.empty()) {
            if (in.paste && now - in.lastbyte < PASTE_WAIT_MS)
                return {.wakeat = in.lastbyte + PASTE_WAIT_MS};
            setpaste(in, false);
            return {};
        }
        if (utf8 && in.fullread && in.bytes.size() < TAKEIN_BELOW && !in.takenin) {
            in.takenin = true;
            return {.takein = true};
        }
        // Every byte of the input came by the last one: a key waits from then.
        const long idle = std::clamp(now - in.lastbyte, 0L, static_cast<long>(INT_MAX));
        const DECODED d = decodekey(in.bytes, static_cast<int>(idle), utf8, termkeys);
        if (d.status == keystatus::more) {
            if (in.bytes.size() >= INPUT_MAX) {
                in.bytes.erase(2, in.bytes.size() - 3);
                in.cut = true;
            }
            return {.wakeat = in.lastbyte + (idle < ESC_WAIT_MS ? ESC_WAIT_MS : SEQUENCE_WAIT_MS)};
        }
        const bool sequence = escapestart(in.bytes, utf8);
        const bool key = d.status == keystatus::key && !in.cut;
        // A paste's typed character after a run of Tabs and line ends: the
        // space first, the character (still in the input) next time.
        if (key && in.pastebreak && !sequence && typedchar(d.key)) {
            in.pastebreak = false;
            return {.have = true, .key = SPACE};
        }
        if (key && d.key == K_ESC && in.bytes.size() == 1) {
            in.lateesc = true;
            in.escat = in.lastbyte;
        }
        in.bytes.erase(0, d.used);
        in.cut = false;
        if (!key || !giveskey(in, d.key, sequence))
            continue;
        in.takenin = false;
        return {.have = true, .key = d.key};
    }
}
