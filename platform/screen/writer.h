// The terminal frame to terminal bytes.
//
// Given what the terminal shows now and the frame it must show, render
// produces the bytes that bring the terminal up to date, and records in
// `shown` what it did. Only changed cells are sent; the cursor is moved and
// the colours are changed only where they differ from what is in force, and
// the frame ends, where that costs nothing more, with the colours of the
// cell under the cursor in force, so that the next letter typed there is
// one byte.
//
// A WRITER is made once for a terminal description: it keeps what is worked
// out from the description (the attribute strings, the colours expanded by
// the terminfo library's tiparm when first needed, the form of its cursor
// addresses) and the buffers the frames are drawn in, so that a frame
// allocates nothing. The bytes depend on the arguments alone. frameof is
// pure.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/screen.h"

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
    bool utf8 = true;     // the terminal's encoding is UTF-8
    // The terminal has no alternate screen to draw on, and may keep what the
    // whole-screen clear removes in its history: once the buffer has been
    // shown, the terminal is erased row by row instead.
    bool rowclear = false;
};

// The whole terminal as one frame: the screen buffer at the terminal's
// top-left corner, its rows on the terminal's rows in order, with the key
// legend on the row under it where the terminal has that row; or, on a
// terminal too small for the buffer, a notice in its place. A terminal with
// fewer rows than the buffer shows it with as many of its blank rows left
// out as it lacks, the topmost first (a blank row: every cell a space on
// black; the cursor's row is never one). Where the buffer's rows go on the
// terminal is decided here, in frameof, and nowhere else.
struct FRAME {
    const SCREEN* screen = nullptr;
    int rows = SCREEN_ROWS;  // the terminal's size
    int cols = SCREEN_COLS;
    bool notice = false;         // the terminal is too small: the notice instead of the buffer
    int needrows = SCREEN_ROWS;  // the rows the buffer needs: all but its blank rows
    uint32_t leftout = 0;        // buffer rows not shown, bit n for row n
    uint32_t blank = 0;  // the buffer's blank rows, whether or not the cursor is on one (SCREEN::blank)
    std::string_view legend{};  // the text of terminal row SCREEN_ROWS; empty for none
};

// The frame that shows `buffer` on a terminal of rows x cols. Of the rows
// not in buffer.written it takes buffer.blank as found by the last frame:
// whoever clears `written` after drawing a frame stores its `blank` there.
FRAME frameof(const SCREEN& buffer, int rows, int cols);

// What the terminal shows, as far as the program knows.
struct TERMSTATE {
    CELL cells[SCREEN_ROWS][SCREEN_COLS];
    bool known = false;  // false: the contents are not known; the next frame is drawn afresh
    int row = -1;        // the terminal's cursor; -1 when not known
    int col = -1;
    int attr = -1;         // the attribute in force; -1 when not known
    int cursor = 1;        // the cursor: shown (1), hidden (0), not known (-1); shown at the start
    bool legend = false;   // the key legend is on the terminal
    bool notice = false;   // the notice is on the terminal, in place of the buffer
    int needrows = 0;      // ... naming this many rows
    uint32_t leftout = 0;  // the buffer rows the terminal does not show
    bool drawn = false;    // the buffer has been on the terminal (kept when the contents are forgotten)
};

// One cursor address as the terminal receives it, expanded when first used.
struct CUPSLOT {
    uint8_t len = 0;  // 0: not expanded yet; CUPSLOT_LONG: too long to keep here
    char s[15] = {};
};
constexpr uint8_t CUPSLOT_LONG = 0xFF;

// Cells of one terminal row written one after another: line[from..to-1] of
// buffer row `row`, shown on terminal row `at`.
struct RUN {
    int16_t row = 0;
    int16_t at = 0;
    int16_t from = 0;
    int16_t to = 0;
    int16_t in = -1;     // the attribute in force before it
    int16_t attr = -1;   // ... after it
    bool moved = false;  // it starts with a cursor move
};

// The bytes of one way of bringing the terminal up to date, and its runs.
struct DRAWN {
    std::string out;
    std::vector<RUN> runs{};
};

// A cursor address that is the row and the column in decimal between fixed
// strings, as ECMA-48's is; known when the description's cup was found to
// be one. Such addresses are written without the terminfo library.
struct CUPFORM {
    bool known = false;
    bool colfirst = false;  // the column comes first
    int rowplus = 0;        // added to the row and the column (%i)
    int colplus = 0;
    std::string before{}, between{}, after{};
};

// A cursor move along the row by a count of columns that is the count in
// decimal between fixed strings, as ECMA-48's CUB and CUF are; known when
// the description's string was found to be one.
struct STEPFORM {
    bool known = false;
    std::string before{}, after{};
};

// The screen writer for one terminal description. Made by writerof; render
// changes only its buffers and the strings it expands when first needed.
struct WRITER {
    const TERMCAPS* caps = nullptr;
    int colours = 0;    // 16, 8 or 0
    bool bold = false;  // the modes it can turn on and off again
    bool ul = false;
    bool rev = false;
    // The strings, without padding, ready to send.
    std::string cub1{}, clear{}, sgr0{}, boldon{}, ulon{}, revon{}, civis{}, cnorm{};
    std::array<std::string, 16> fg{};  // setaf of each colour, expanded when first needed
    std::array<std::string, 8> bg{};   // setab of each colour, the same
    uint32_t expanded = 0;             // bit n: fg[n]; bit 16 + n: bg[n]
    CUPFORM cupform{};
    STEPFORM cub{}, cuf{};
    // Other cursor addresses of the buffer's rows and the legend's, row by
    // row, kept as expanded; empty where cupform is known.
    std::vector<CUPSLOT> cups{};
    std::string cupbuf{};  // the cursor address last written or not kept in cups
    int cuprow = -1;       // ... of this cell
    int cupcol = -1;
    // The row-by-row erase of a terminal of eraserows x erasecols.
    std::string erase{};
    int eraserows = -1;
    int erasecols = -1;
    std::string_view frameclear{};  // the clear of the frame being drawn
    std::array<DRAWN, 2> drawn{};   // the frame, and another way of drawing it weighed against it
};

WRITER writerof(const TERMCAPS& caps);

// Bytes that make the terminal show `frame`, all of it (cells, the rows
// around the buffer, the cursor and whether it is shown); updates `shown`.
// The bytes stay in `w` until its next render.
std::string_view render(WRITER& w, TERMSTATE& shown, const FRAME& frame);
// The same with a writer made for this frame alone, for tests and benchmarks.
std::string render(TERMSTATE& shown, const FRAME& frame, const TERMCAPS& caps);

// The terminal's contents are not known any more (it was resized, or another
// program had it): the next frame is drawn afresh, legend and notice too.
void forget(TERMSTATE& shown);

// Every row of a terminal of rows x cols erased, one by one from the top,
// in the colours in force, and the cursor home. Unlike the whole-screen
// clear, which some terminals keep in their history, this leaves nothing
// of what was shown.
std::string eraserows(const TERMCAPS& caps, int rows, int cols);

// A capability string without its padding ("$<5>"): the program writes
// capabilities straight to the terminal, not through the library's delays.
std::string nopadding(std::string_view cap);
// A code-page byte as the terminal must receive it (UTF-8, or ASCII and "?").
std::string_view glyph(uint8_t ch, const TERMCAPS& caps);
