// The screen buffer to terminal bytes.
//
// A pure function: given what the terminal shows now and the new screen, it
// produces the bytes that bring the terminal up to date, and records that it
// did. Only changed cells are sent; the cursor is moved and the colours are
// changed only where they differ from what is in force.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/screen.h"

// Parameterised capabilities (cup, setaf, setab) are expanded with tiexpand
// from platform/terminfo.h. The terminfo library's own header is included in
// platform/terminfo.cpp only: its SCREEN type and its capability macros
// (lines, columns ...) clash with ordinary names.

// What the renderer needs of the terminal's description.
struct TERMCAPS {
    std::string cup;    // cursor address, with row and column parameters
    std::string cub1{}; // cursor one column left
    std::string clear;  // clear the screen and home the cursor
    std::string sgr0;   // all attributes off
    std::string bold;
    std::string smul;   // underline on
    std::string rev;    // reverse video on
    std::string setaf;  // foreground colour, one parameter
    std::string setab;  // background colour, one parameter
    int colors = 0;     // number of colours: 0 or fewer than 8 for none
    bool bce = false;   // clearing fills with the background colour in force
    bool am = false;    // writing the last column wraps
    bool xenl = false;  // ... but only once the next character comes
    bool utf8 = true;   // the terminal's encoding is UTF-8
};

// What the terminal shows, as far as the program knows.
struct TERMSTATE {
    CELL cells[SCREEN_ROWS][SCREEN_COLS];
    bool known = false;  // false: nothing is known; the next render draws afresh
    int row = -1;        // the terminal's cursor; -1 when not known
    int col = -1;
    int attr = -1;       // the attribute in force; -1 when not known
    int rows = SCREEN_ROWS;  // the terminal's size
    int cols = SCREEN_COLS;
    bool cleared = false;    // set by render when it cleared the whole terminal
};

// Bytes that make the terminal show `next`, cells and cursor; updates `shown`.
std::string render(TERMSTATE& shown, const SCREEN& next, const TERMCAPS& caps);

// Pieces for text drawn outside the screen buffer (the key legend, notices).
// Each updates shown.row, shown.col and shown.attr as the terminal will have them.
std::string movecursor(TERMSTATE& shown, int row, int col, const TERMCAPS& caps);
std::string setattr(TERMSTATE& shown, uint8_t attr, const TERMCAPS& caps);
// A capability string without its padding ("$<5>"): the program writes
// capabilities straight to the terminal, not through the library's delays.
std::string nopadding(std::string_view cap);
// A code-page byte as the terminal must receive it (UTF-8, or ASCII and "?").
std::string_view glyph(uint8_t ch, const TERMCAPS& caps);
