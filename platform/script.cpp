/*
 * Stands in for the console with state in memory. The script_ functions queue keys that KbdCharIn
 * takes from the front, while conlater and DosSetSigHandler record what the program asked for.
 * This state and the global screen outlive a run, so script_reset must come between independent
 * runs.
 */
#include "platform/script.h"

#include <deque>

namespace {

std::deque<KEYINFO> keys;
std::string later;
KBDSTATUS status{};
uint32_t ignored = 0;

}  // namespace

void script_reset()
{
    keys.clear();
    later.clear();
    status = KBDSTATUS{};
    ignored = 0;
    screen = SCREEN{};
}

void script_key(KEYINFO key) { keys.push_back(key); }

void script_keys(std::initializer_list<KEYINFO> list)
{
    for (KEYINFO k : list)
        keys.push_back(k);
}

void script_type(std::string_view text)
{
    // The cast keeps bytes above 127 positive: where char is signed, -23 becomes 233.
    for (char c : text)
        keys.push_back(KEYINFO{static_cast<uint8_t>(c), 0});
}

size_t script_pending() { return keys.size(); }
const std::string& script_later() { return later; }
uint32_t script_ignored() { return ignored; }

std::string screen_row(int row)
{
    std::string s;
    for (const CELL& c : screen.cells[row])
        s += static_cast<char>(c.ch);
    return s;
}

std::string screen_attrs(int row)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string s;
    for (const CELL& c : screen.cells[row]) {
        // High half first, so attribute 0x1F reads "1F".
        s += hex[c.attr >> 4];
        s += hex[c.attr & 15];
    }
    return s;
}

int conopen(const char**) { return 0; }
void conclose() {}
void conlater(const char* text) { later += text; }
// The scripted console shows the buffer alone.
void conwords(const CONWORDS&) {}

int KbdGetStatus(KBDSTATUS* st, uint16_t)
{
    *st = status;
    return 0;
}

int KbdSetStatus(const KBDSTATUS* st, uint16_t)
{
    status = *st;
    return 0;
}

int KbdCharIn(KEYINFO* key, uint16_t, uint16_t)
{
    // Tested first because front() on an empty deque is undefined.
    if (keys.empty())
        throw script_exhausted{};
    *key = keys.front();
    keys.pop_front();
    return 0;
}

int DosSetSigHandler(void (*)(), void (**)(), uint16_t*, uint16_t action, uint16_t signal)
{
    // Shifting a 32-bit value by 32 or more is undefined, hence the bound; signal 3 sets 8.
    if (action == SIGA_IGNORE && signal < 32)
        ignored |= 1u << signal;
    return 0;
}
