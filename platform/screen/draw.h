// Inside the screen writer: the cells of the buffer drawn into one of the
// writer's buffers, by a diff with what the terminal shows or afresh on a
// cleared screen, and the text of the rows around the buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/screen/writer.h"

// The part of the terminal the screen buffer covers: the terminal row of
// each buffer row, and the one cell that must never be written.
struct AREA {
    int at[SCREEN_ROWS];  // the terminal row of each buffer row; -1 for a row not shown
    int cols;
    int lastcol;  // the terminal's last column: writing there leaves the cursor unknown
    int skiprow;  // the bottom-right cell of a terminal that scrolls when it is written (buffer row)
    int skipcol;
};

AREA areaof(const FRAME& frame, const QUIRKS& quirks);

// One way of bringing the terminal up to date under way: its buffer, and
// the cursor and the attribute it leaves the terminal with.
struct DRAWING {
    DRAWBUF* buf = nullptr;
    int row = -1;
    int col = -1;
    int attr = -1;
    std::string& out() const { return buf->out; }
};

// A drawing into `buf`, from the terminal's cursor and attribute.
DRAWING begin(DRAWBUF& buf, int row, int col, int attr);

// Where a drawing of the buffer started: from the terminal as it was, or
// from a clear.
struct START {
    int row = -1;
    int col = -1;
    int attr = -1;
    bool fresh = false;
};

// Puts the cursor at (row, col) from where `d` has left it.
inline void putcursor(DRAWING& d, int row, int col, WRITER& w)
{
    if (d.row != row || d.col != col) {
        const std::string_view cup = cupto(w.cursor, row, col);
        putmove(d.out(), w.cursor, cheapest(w.cursor, d.row, d.col, row, col, cup.size()), cup);
        d.row = row;
        d.col = col;
    }
}

// The bytes of a drawing with the cursor put where `next` has it after it.
size_t withcursor(const DRAWING& d, const SCREEN& next, WRITER& w, const AREA& a);

// The cells that differ from what the terminal shows; sets bit r of `same`
// for each row r found unchanged.
DRAWING diffdraw(const TERMSTATE& shown, const SCREEN& next, WRITER& w, const AREA& a, DRAWBUF& buf,
                 uint32_t& same);

// Clears the terminal, then writes every cell that the clear did not
// already leave right.
DRAWING freshdraw(int attr, const SCREEN& next, WRITER& w, const AREA& a, DRAWBUF& buf);

// No fresh drawing is shorter than the clear and one byte for each cell it
// leaves wrong; counted up to `limit` only.
size_t freshfloor(const SCREEN& next, const WRITER& w, const AREA& a, size_t limit);

// Clears the terminal in light grey on black, where it can be cleared.
void putclear(DRAWING& d, WRITER& w);

// The runs of `d` drawn again in `buf` from the same start, run `last`
// moved to the end, after the legend where one was drawn.
DRAWING redraw(const DRAWING& d, const START& start, size_t last, const SCREEN& next, const FRAME& f,
               bool legend, WRITER& w, const AREA& a, DRAWBUF& buf);

// Text written straight onto a terminal row from its first column, clipped
// to the terminal's width; the cursor is not known after it.
void putrow(DRAWING& d, int row, std::string_view text, uint8_t attr, const FRAME& f, WRITER& w);
