#include "platform/keys/keyinput.h"

#include <algorithm>
#include <climits>

#include "platform/cp437.h"

void inputadd(KEYINPUT& in, std::string_view bytes, long now)
{
    if (bytes.empty())
        return;
    if (in.bytes.empty())
        in.since = now;
    in.bytes.append(bytes);
    in.lastbyte = now;
}

bool typedchar(KEYINFO key) { return key.scan == 0 && !cp437_control(key.ch) && key.ch != CHAR_EXT2; }

NEXTKEY inputkey(KEYINPUT& in, long now, bool utf8, const std::vector<KEYSTRING>& termkeys)
{
    for (;;) {
        if (in.bytes.empty()) {
            if (in.paste && now - in.lastbyte < PASTE_WAIT_MS)
                return {.wakeat = in.lastbyte + PASTE_WAIT_MS};
            in.paste = false;
            return {};
        }
        if (utf8 && in.bytes.size() < TAKEIN_BELOW && !in.takenin) {
            in.takenin = true;
            return {.takein = true};
        }
        const long waited = std::clamp(now - in.since, 0L, static_cast<long>(INT_MAX));
        const DECODED d = decodekey(in.bytes, static_cast<int>(waited), utf8, termkeys);
        if (d.status == keystatus::more) {
            if (in.bytes.size() >= INPUT_MAX) {
                in.bytes.erase(2, in.bytes.size() - 3);
                in.cut = true;
            }
            return {.wakeat = in.since + (waited < ESC_WAIT_MS ? ESC_WAIT_MS : SEQUENCE_WAIT_MS)};
        }
        const bool sequence = escapestart(in.bytes, utf8);
        in.bytes.erase(0, d.used);
        // What is left came with the last read at the latest: it waits from then.
        in.since = in.lastbyte;
        const bool cut = in.cut;
        in.cut = false;
        if (d.status != keystatus::key || cut)
            continue;
        if (d.key == K_PASTESTART) {
            in.paste = true;
            continue;
        }
        if (d.key == K_PASTEEND) {
            in.paste = false;
            continue;
        }
        // The application keypad types its characters with escape
        // sequences: in a paste they are dropped whole like every other.
        if (in.paste && (sequence || !typedchar(d.key)))
            continue;
        in.takenin = false;
        return {.have = true, .key = d.key};
    }
}
