// The 80 x 25 screen buffer behind the video services, shared by the
// terminal backends. Nothing outside platform/ includes this.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/platform.h"

struct CELL {
    uint8_t ch = ' ';
    uint8_t attr = 0x07;
    bool operator==(const CELL&) const = default;
};
static_assert(sizeof(CELL) == 2, "cells are compared as bytes");

// Every row, as a set of row bits.
constexpr uint32_t ALL_ROWS = (1U << SCREEN_ROWS) - 1;

struct SCREEN {
    CELL cells[SCREEN_ROWS][SCREEN_COLS];
    uint16_t currow = 0;
    uint16_t curcol = 0;
    // The rows the video services have written since the terminal's writer
    // last drew this buffer (bit r for row r): the writer compares only
    // these with what the terminal shows. Not part of what the screen shows.
    uint32_t written = ALL_ROWS;
    // The empty rows (every cell a space on black) among those not written
    // since then, as the writer's last frame found them, so that a frame
    // looks again only at the rows written. Not part of what the screen shows.
    uint32_t lastempty = 0;
    bool operator==(const SCREEN& o) const
    {
        return currow == o.currow && curcol == o.curcol && std::memcmp(cells, o.cells, sizeof cells) == 0;
    }
};

// The screen as the program has drawn it.
extern SCREEN screen;
