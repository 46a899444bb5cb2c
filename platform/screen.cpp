/*
 * Changes the shared screen buffer in memory and sends nothing to the terminal. Calls that alter
 * cells also set their rows' bits in screen.written, which the drawing code uses to pick the rows
 * it compares. Block writes and scrolls take explicit positions and leave the cursor alone, while
 * teletype output starts at the cursor, moves it and scrolls through VioScrollUp.
 */
#include "platform/screen.h"

#include <algorithm>

SCREEN screen;

int VioScrollUp(uint16_t top, uint16_t left, uint16_t bottom, uint16_t right, uint16_t lines,
                const uint8_t* cell, uint16_t)
{
    if (top >= SCREEN_ROWS || left >= SCREEN_COLS || top > bottom || left > right)
        return 1;
    int last_row = std::min<int>(bottom, SCREEN_ROWS - 1);
    int last_col = std::min<int>(right, SCREEN_COLS - 1);
    int height = last_row - top + 1;
    // A shift of the full height or more leaves no source row, so the whole rectangle is filled.
    int shift = std::min<int>(lines, height);
    CELL fill{cell[0], cell[1]};
    // Top to bottom, since each source row lies below its target: scrolling 0..24 by 1, row 23
    // takes row 24 before row 24 is filled.
    for (int r = top; r <= last_row; ++r) {
        screen.written |= 1U << r;
        for (int c = left; c <= last_col; ++c)
            screen.cells[r][c] = r + shift <= last_row ? screen.cells[r + shift][c] : fill;
    }
    return 0;
}

int VioWrtCharStrAtt(const char* chars, uint16_t count, uint16_t row, uint16_t col, const uint8_t* attr,
                     uint16_t)
{
    if (row >= SCREEN_ROWS || col >= SCREEN_COLS)
        return 1;
    // Text past the right edge is dropped, not wrapped: from column 78, 5 characters become 2.
    int n = std::min<int>(count, SCREEN_COLS - col);
    screen.written |= 1U << row;
    for (int i = 0; i < n; ++i)
        screen.cells[row][col + i] = CELL{static_cast<uint8_t>(chars[i]), *attr};
    return 0;
}

// A position off the screen is refused and the cursor stays where it was.
int VioSetCurPos(uint16_t row, uint16_t col, uint16_t)
{
    if (row >= SCREEN_ROWS || col >= SCREEN_COLS)
        return 1;
    screen.currow = row;
    screen.curcol = col;
    return 0;
}

int VioGetCurPos(uint16_t* row, uint16_t* col, uint16_t)
{
    *row = screen.currow;
    *col = screen.curcol;
    return 0;
}

// Teletype output: CR and LF act as such, BS steps back, BEL is silent, and
// the screen scrolls up in its current attribute at the bottom.
int VioWrtTTY(const char* chars, uint16_t count, uint16_t)
{
    int row = screen.currow;
    int col = screen.curcol;
    auto newline = [&] {
        if (++row == SCREEN_ROWS) {
            uint8_t blank[2] = {' ', screen.cells[SCREEN_ROWS - 1][0].attr};
            VioScrollUp(0, 0, SCREEN_ROWS - 1, SCREEN_COLS - 1, 1, blank, 0);
            row = SCREEN_ROWS - 1;
        }
    };
    for (uint16_t i = 0; i < count; ++i) {
        uint8_t ch = static_cast<uint8_t>(chars[i]);
        switch (ch) {
        case '\r':
            col = 0;
            break;
        case '\n':
            newline();
            break;
        case '\b':
            if (col > 0)
                --col;
            break;
        case '\a':
            break;
        default:
            // The wrap waits for the next ordinary character, so exactly filling the bottom row
            // does not scroll.
            if (col == SCREEN_COLS) {
                col = 0;
                newline();
            }
            // The cell keeps its attribute.
            screen.cells[row][col].ch = ch;
            screen.written |= 1U << row;
            ++col;
        }
    }
    screen.currow = static_cast<uint16_t>(row);
    // With a wrap still waiting col is 80, so 79 is stored.
    screen.curcol = static_cast<uint16_t>(std::min(col, SCREEN_COLS - 1));
    return 0;
}
