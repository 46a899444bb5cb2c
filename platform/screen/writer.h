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
// out from the description (the pen's strings, the colours expanded by the
// terminfo library's tiparm when first needed, the form of its cursor
// addresses) and the buffers the frames are drawn in, so that a frame
// allocates nothing. The bytes depend on the arguments alone. frameof is
// pure.
//
// The writer's parts: the capabilities and glyphs (caps.h), the frame
// (frame.h), the cursor's moves (cursor.h), the pen (pen.h), and the cells
// drawn by a diff or afresh (draw.h, inside the writer).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/screen.h"
#include "platform/screen/caps.h"
#include "platform/screen/cursor.h"
#include "platform/screen/frame.h"
#include "platform/screen/pen.h"

// What the terminal shows, as far as the program knows.
struct TERMSTATE {
    CELL cells[SCREEN_ROWS][SCREEN_COLS];
    bool known = false;  // false: the contents are not known; the next frame is drawn afresh
    int row = -1;        // the terminal's cursor; -1 when not known
    int col = -1;
    int attr = -1;           // the attribute in force; -1 when not known
    int cursor = 1;          // the cursor: shown (1), hidden (0), not known (-1); shown at the start
    bool legend = false;     // the key legend is on the terminal
    bool notice = false;     // the notice is on the terminal, in place of the buffer
    int needrows = 0;        // ... naming this many rows
    uint32_t leftout = 0;    // the buffer rows the terminal does not show
    bool hadbuffer = false;  // the buffer has been on the terminal (kept when the contents are forgotten)
};

// Cells of one terminal row written one after another: line[from..to-1] of
// buffer row `row`, shown on terminal row `at`.
struct RUN {
    int16_t row = 0;
    int16_t at = 0;
    int16_t from = 0;
    int16_t to = 0;
    int16_t in = -1;     // the attribute in force before it
    int16_t attr = -1;   // ... after it
    int16_t inrow = -1;  // the cursor before it
    int16_t incol = -1;
    uint32_t byte = 0;   // where its bytes begin
    bool moved = false;  // it starts with a cursor move
};

// The bytes of one way of bringing the terminal up to date, and its runs.
struct DRAWBUF {
    std::string out;
    std::vector<RUN> runs{};
};

// The screen writer for one terminal description. Made by writerof; render
// changes only its buffers and the strings it expands when first needed.
struct WRITER {
    const TERMCAPS* caps = nullptr;
    const QUIRKS* quirks = nullptr;  // the encoding, the clear and the last cell it draws with
    PENCAPS pen{};
    CURSOR cursor{};
    // The strings, without padding, ready to send.
    std::string clear{}, civis{}, cnorm{};
    // The row-by-row erase of a terminal of eraserows x erasecols.
    std::string erase{};
    int eraserows = -1;
    int erasecols = -1;
    std::string_view frameclear{};  // the clear of the frame being drawn
    std::array<DRAWBUF, 2> bufs{};  // the frame, and another way of drawing it weighed against it
};

WRITER writerof(const TERMCAPS& caps, const QUIRKS& quirks);

// Bytes that make the terminal show `frame`, all of it (cells, the rows
// around the buffer, the cursor and whether it is shown); updates `shown`.
// The bytes stay in `w` until its next render.
std::string_view render(WRITER& w, TERMSTATE& shown, const FRAME& frame);
// The same with a writer made for this frame alone, for tests and benchmarks.
std::string render(TERMSTATE& shown, const FRAME& frame, const TERMCAPS& caps, const QUIRKS& quirks);

// The terminal's contents are not known any more (it was resized, or another
// program had it): the next frame is drawn afresh, legend and notice too.
void forget(TERMSTATE& shown);

// Every row of a terminal of rows x cols erased, one by one from the top,
// in the colours in force, and the cursor home. Unlike the whole-screen
// clear, which some terminals keep in their history, this leaves nothing
// of what was shown.
std::string eraserows(const TERMCAPS& caps, const QUIRKS& quirks, int rows, int cols);
