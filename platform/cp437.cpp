/*
 * Translates between code-page 437 bytes and Unicode through tables derived from one 256-entry
 * glyph list. Towards the screen, a byte indexes a ready-made UTF-8 form. Towards the code page, a
 * code point is searched for in a sorted reverse table, which also takes look-alikes, so several
 * characters may give one byte. Typed characters missing there are reduced through the Latin
 * letter table, mark by mark, and searched for again. Composition runs the other way, over a copy
 * of that table sorted by base and mark.
 */
#include "platform/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/keys/latinletters.h"

namespace {

// The glyph of every byte, in code-page order, 16 to a row.
// clang-format off
constexpr std::array<char32_t, 256> glyphs = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    ' ', '!', '"', '#', '$', '%', '&', '\'', '(', ')', '*', '+', ',', '-', '.', '/',
    '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', ':', ';', '<', '=', '>', '?',
    '@', 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O',
    'P', 'Q', 'R', 'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'Z', '[', '\\', ']', '^', '_',
    '`', 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o',
    'p', 'q', 'r', 's', 't', 'u', 'v', 'w', 'x', 'y', 'z', '{', '|', '}', '~', 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};
// clang-format on

// Characters that look the same as a code-page glyph and are often typed
// in its place (Greek beta for the sharp s, micro sign, ohm sign, n-ary sum).
// clang-format off
constexpr std::pair<char32_t, uint8_t> aliases[] = {
    {0x03B2, 0xE1}, {0x03BC, 0xE6}, {0x2126, 0xEA}, {0x2211, 0xE4},
};
// clang-format on

struct utf8glyph {
    char bytes[4];
    uint8_t len;
};

// Handles code points up to U+FFFF only, which covers the glyph table; a larger one would need a
// fourth byte. U+2302 gives E2 8C 82: the top 4 bits, then two groups of 6.
constexpr utf8glyph encode(char32_t cp)
{
    utf8glyph g{};
    if (cp < 0x80) {
        g.bytes[0] = static_cast<char>(cp);
        g.len = 1;
    } else if (cp < 0x800) {
        g.bytes[0] = static_cast<char>(0xC0 | (cp >> 6));
        g.bytes[1] = static_cast<char>(0x80 | (cp & 0x3F));
        g.len = 2;
    } else {
        g.bytes[0] = static_cast<char>(0xE0 | (cp >> 12));
        g.bytes[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        g.bytes[2] = static_cast<char>(0x80 | (cp & 0x3F));
        g.len = 3;
    }
    return g;
}

constexpr auto utf8 = [] {
    std::array<utf8glyph, 256> out{};
    for (size_t i = 0; i < glyphs.size(); ++i)
        out[i] = encode(glyphs[i]);
    return out;
}();

// Unicode to code page for everything above ASCII, sorted for lookup.
const auto reverse = [] {
    // The 160 are codes 1 to 31, code 127 and codes 128 to 255; a change to the loop's bounds must
    // change this size too.
    std::array<std::pair<char32_t, uint8_t>, 160 + std::size(aliases)> out{};
    size_t n = 0;
    // Code 0 stays out: its glyph is a space, which belongs to code 32.
    for (int i = 1; i < 256; ++i) {
        // Printable ASCII is answered before the table is searched, but 127 stays in, as its glyph
        // U+2302 lies above ASCII.
        if (i >= 0x20 && i < 0x7F)
            continue;
        out[n++] = {glyphs[i], static_cast<uint8_t>(i)};
    }
    for (auto a : aliases)
        out[n++] = a;
    std::sort(out.begin(), out.end());
    return out;
}();

// The Latin letters sorted by what they are made of, for composing.
constexpr auto composing = [] {
    std::array<LATINLETTER, LATINLETTERS.size()> out = LATINLETTERS;
    std::sort(out.begin(), out.end(), [](const LATINLETTER& a, const LATINLETTER& b) {
        return a.base != b.base ? a.base < b.base : a.mark < b.mark;
    });
    return out;
}();

// The binary search relies on LATINLETTERS being in ascending order of letter, which is why
// composing sorts a copy.
const LATINLETTER* latinletter(char32_t cp)
{
    const auto* it = std::lower_bound(LATINLETTERS.begin(), LATINLETTERS.end(), cp,
                                      [](const LATINLETTER& l, char32_t c) { return l.letter < c; });
    return it != LATINLETTERS.end() && it->letter == cp ? it : nullptr;
}

}  // namespace

// The view points into the static table, so it stays valid after the call; its length counts, not
// a terminating NUL.
std::string_view cp437_utf8(uint8_t ch) { return {utf8[ch].bytes, utf8[ch].len}; }

int cp437_from_unicode(char32_t cp)
{
    if (cp < 0x80)
        return static_cast<int>(cp);
    // Pairs compare by code point first, so the lowest second value, 0, lands on the first entry
    // for cp.
    auto it = std::lower_bound(reverse.begin(), reverse.end(), std::pair<char32_t, uint8_t>{cp, 0});
    if (it != reverse.end() && it->first == cp)
        return it->second;
    return -1;
}

int cp437_typed(char32_t cp)
{
    for (;;) {
        // The code page is tried before any mark comes off, so é keeps its own code 130, while ã
        // fails once and returns as "a", 97.
        const int code = cp437_from_unicode(cp);
        if (code >= 0)
            return code;
        const LATINLETTER* l = latinletter(cp);
        if (l == nullptr)
            return -1;
        cp = l->base;  // each step takes off one mark, so the walk ends
    }
}

// Tests block ranges only: a true result does not promise that unicode_compose has a letter for
// the mark.
bool unicode_combining(char32_t cp)
{
    // The blocks of combining diacritical marks.
    return (cp >= 0x0300 && cp <= 0x036F) || (cp >= 0x1AB0 && cp <= 0x1AFF) ||
           (cp >= 0x1DC0 && cp <= 0x1DFF) || (cp >= 0x20D0 && cp <= 0x20FF) || (cp >= 0xFE20 && cp <= 0xFE2F);
}

char32_t unicode_compose(char32_t letter, char32_t mark)
{
    // Without this, a table entry whose mark is 0 could be returned as a composition.
    if (mark == 0)
        return 0;
    const auto* it = std::lower_bound(composing.begin(), composing.end(), std::pair{letter, mark},
                                      [](const LATINLETTER& l, std::pair<char32_t, char32_t> k) {
                                          // Must order exactly as the sort of composing does, or
                                          // the search misses entries.
                                          return l.base != k.first ? l.base < k.first : l.mark < k.second;
                                      });
    return it != composing.end() && it->base == letter && it->mark == mark ? it->letter : 0;
}
