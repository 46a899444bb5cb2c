// What the screen writer draws with: the terminal's capabilities, their
// strings as they go to the terminal, and the glyph each code-page byte is
// shown as.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/cp437.h"
#include "platform/quirks.h"

// The terminfo library's own header is included in platform/terminfo.cpp
// only: its SCREEN type and its capability macros (lines, columns ...) clash
// with ordinary names.

// What the writer needs of the terminal's description.
struct TERMCAPS {
    std::string cup;     // cursor address, with row and column parameters
    std::string cub1{};  // cursor one column left
    std::string cub{};   // cursor left by a count of columns, one parameter
    std::string cuf{};   // cursor right by a count of columns, the same
    std::string clear;   // clear the screen and home the cursor
    std::string el{};    // clear to the end of the line
    std::string sgr0;    // all attributes off
    std::string bold;
    std::string smul;     // underline on
    std::string rev;      // reverse video on
    std::string setaf;    // foreground colour, one parameter
    std::string setab;    // background colour, one parameter
    std::string civis{};  // cursor hidden
    std::string cnorm{};  // cursor shown
    int colors = 0;       // number of colours: 0 or fewer than 8 for none
    bool bce = false;     // clearing fills with the background colour in force
    bool am = false;      // writing the last column wraps
    bool xenl = false;    // ... but only once the next character comes
};

// A capability string without its padding ("$<5>"): the program writes
// capabilities straight to the terminal, not through the library's delays.
std::string nopadding(std::string_view cap);
// The same, appended to `out`.
void putcap(std::string& out, std::string_view s);

// Without UTF-8: printable ASCII as itself, 0 as a blank, "?" for the rest.
inline constexpr auto ASCII_GLYPHS = [] {
    std::array<char, 256> out{};
    for (int i = 0; i < 256; ++i)
        out[i] = i == 0 ? ' ' : i >= 0x20 && i < 0x7F ? static_cast<char>(i) : '?';
    return out;
}();

// A code-page byte as the terminal must receive it (UTF-8, or ASCII and "?").
inline std::string_view glyph(uint8_t ch, const QUIRKS& quirks)
{
    if (quirks.utf8)
        return cp437_utf8(ch);
    return {&ASCII_GLYPHS[ch], 1};
}

// A cell byte shown as a space: the space itself, and 0.
inline bool showsspace(uint8_t ch) { return ch == ' ' || ch == 0; }
