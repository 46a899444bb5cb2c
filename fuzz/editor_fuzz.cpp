// Arbitrary key records into the field editor, over fields of every
// picture the engine knows and widths 1 to 81. The first byte picks the
// picture, the second the width, the third how many of the bytes after it
// are typed into the empty field to make the starting value; the rest are
// key records of two bytes, a character code and a scan code. The field is
// entered again after every exit key until the keys are used up.
//
// After every key (the editor draws the field before it reads the next):
// the edit position never passes the value's length; the value never passes
// its width (but a grouped field wider than 11, where joining the digits
// after a deleted decimal mark may) nor a value buffer; every character is
// one the picture accepts; no character is a control character; a grouped
// value has its separators where grouping from scratch puts them.

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "form/form.h"
#include "platform/cp437.h"
#include "platform/platform.h"

namespace {

constexpr const char* PICTURES[] = {"A", "a", "L", "l", "N", "N.", "N,", "N.,", "N,.", ""};

struct RUN {
    const char* pic = "";
    uint32_t width = 1;
    std::vector<KEYINFO> keys;
    size_t next = 0;
};
RUN run;

void check(bool ok)
{
    if (!ok)
        std::abort();
}

bool digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }
bool capital(char c) { return c >= 'A' && c <= 'Z'; }
bool small(char c) { return c >= 'a' && c <= 'z'; }

// The value with its separators placed from scratch: every separator taken
// out, then one after each digit that has three more digits (counting only
// digits) between it and the end of the integer part, which ends at the
// first decimal mark.
std::string grouped(const std::string& value, char sep, char point)
{
    std::string bare;
    for (char c : value) {
        if (c != sep)
            bare += c;
    }
    const size_t k = std::min(bare.find(point), bare.size());
    std::string out = bare.substr(k);
    int digits = 0;
    for (size_t j = k; j-- > 0;) {
        if (digit(bare[j])) {
            if (++digits == 4) {
                out.insert(out.begin(), sep);
                digits = 1;
            }
        }
        out.insert(out.begin(), bare[j]);
    }
    return out;
}

void checkvalue(const char* str, uint32_t pos)
{
    const std::string value(str);
    const char* pic = run.pic;
    const bool numeric = pic[0] == 'N';
    const char mark = numeric && (pic[1] == '.' || pic[1] == ',') ? pic[1] : '\0';
    const char sep = numeric && pic[1] != '\0' && (pic[2] == ',' || pic[2] == '.') ? pic[2] : '\0';

    check(pos <= value.size());
    check(value.size() <= FIELD_BUF - 1);
    check(value.size() <= run.width || (sep != 0 && run.width > 11));
    size_t marks = 0;
    for (char c : value) {
        check(!cp437_control(static_cast<uint8_t>(c)));
        switch (pic[0]) {
        case 'A':
            check(!small(c));
            break;
        case 'L':
            check(capital(c));
            break;
        case 'l':
            check(capital(c) || small(c));
            break;
        case 'N':
            check(digit(c) || c == '-' || c == '.' || c == ',');
            if (mark != 0 && c == mark)
                ++marks;
            // The other of the two stands only as the separator.
            if (mark != 0 && c != mark && (c == '.' || c == ','))
                check(c == sep);
            break;
        default:
            break;
        }
    }
    check(marks <= 1);
    if (sep != 0)
        check(value == grouped(value, sep, sep == ',' ? '.' : ','));
}

}  // namespace

// The editor draws the field before every key: the place to look at the
// value and the edit position the last key left.
void WrtField(int16_t, int16_t, const char* text, uint32_t width, char, FIELDFMT, uint32_t curpos)
{
    check(width == run.width);
    checkvalue(text, curpos);
}

// The keys of the run; once they are used up, Tab ends the field.
int KbdCharIn(KEYINFO* key, uint16_t, uint16_t)
{
    *key = run.next < run.keys.size() ? run.keys[run.next++] : K_TAB;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    run = RUN{};
    run.pic = PICTURES[data[0] % std::size(PICTURES)];
    run.width = 1 + data[1] % 81;
    const FIELDFMT fmt{.pic = run.pic, .valid = "", .attr = 0x0A, .just = JUST_LEFT};
    char value[FIELD_BUF] = {};

    // The starting value: characters typed into the empty field. Codes the
    // editor gives an action are not characters.
    size_t at = 3;
    const size_t typed = std::min<size_t>(data[2], size - at);
    for (size_t i = 0; i < typed; ++i, ++at) {
        const uint8_t c = data[at];
        if (c != CHAR_EXT && c != CHAR_BACKSPACE && c != CHAR_TAB && c != CHAR_CTRL_ENTER &&
            c != CHAR_ENTER && c != CHAR_EXT2)
            run.keys.push_back({.ch = c, .scan = 0});
    }
    infld(2, 14, run.width, fmt, value);
    checkvalue(value, 0);
    run.keys.clear();
    run.next = 0;

    for (; at + 1 < size; at += 2)
        run.keys.push_back({.ch = data[at], .scan = data[at + 1]});
    while (run.next < run.keys.size()) {
        const int16_t code = infld(2, 14, run.width, fmt, value);
        check(code == FX_NEXT || code == FX_PREV || code == FX_ENTER || code == FX_ACCEPT ||
              code == FX_PGDN || code == FX_PGUP);
        checkvalue(value, 0);
    }
    return 0;
}
