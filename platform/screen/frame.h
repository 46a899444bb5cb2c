// The whole terminal as one frame: where the screen buffer's rows go on the
// terminal's, and what is shown around them.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/screen.h"

// The whole terminal as one frame: the screen buffer at the terminal's
// top-left corner, its rows on the terminal's rows in order, with the key
// legend on the row under it where the terminal has that row; or, on a
// terminal too small for the buffer, a notice in its place. A terminal with
// fewer rows than the buffer shows it with as many of its empty rows left
// out as it lacks, the topmost first (an empty row: every cell a space on
// black; the cursor's row is never one). Where the buffer's rows go on the
// terminal is decided here, in frameof, and nowhere else.
struct FRAME {
    const SCREEN* screen = nullptr;
    int rows = SCREEN_ROWS;  // the terminal's size
    int cols = SCREEN_COLS;
    bool notice = false;              // the terminal is too small: the notice instead of the buffer
    int needrows = SCREEN_ROWS;       // the rows the buffer needs: all but its empty rows
    uint32_t leftout = 0;             // buffer rows not shown, bit n for row n
    uint32_t emptyrows = 0;           // the buffer's empty rows, whether or not the cursor is on one
    std::string_view legend{};        // the text of terminal row SCREEN_ROWS; empty for none
    const CONWORDS* words = nullptr;  // the legend's and the notice's
};

// The frame that shows `buffer` on a terminal of rows x cols, with the
// legend and the notice in `words`, which the frame keeps a pointer to. Of
// the rows not in buffer.written it takes buffer.lastempty as found by the
// last frame: whoever clears `written` after drawing a frame stores its
// `emptyrows` there.
FRAME frameof(const SCREEN& buffer, int rows, int cols, const CONWORDS& words);
// The frame points at the buffer and the words: neither may be a temporary.
FRAME frameof(const SCREEN& buffer, int rows, int cols, CONWORDS&& words) = delete;

// A line of the notice: `text` with its first "%d" written as `one` and its
// second as `two`, the rest as it is; as much of it as fits in `line`.
std::string_view noticeline(char (&line)[SCREEN_COLS], std::string_view text, int one, int two);
