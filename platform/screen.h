// The 80 x 25 screen buffer behind the video services, shared by the
// terminal backends. Nothing outside platform/ includes this.
#pragma once

#include <cstdint>

#include "platform/platform.h"

struct CELL {
    uint8_t ch = ' ';
    uint8_t attr = 0x07;
    bool operator==(const CELL&) const = default;
};

struct SCREEN {
    CELL cells[SCREEN_ROWS][SCREEN_COLS];
    uint16_t currow = 0;
    uint16_t curcol = 0;
    bool operator==(const SCREEN&) const = default;
};

// The screen as the program has drawn it.
extern SCREEN screen;
