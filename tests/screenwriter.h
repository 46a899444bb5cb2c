// Shared by the screen writer's tests: terminal descriptions in the forms
// of the terminals the program runs in, screens painted with texts, and a
// table of updates with the bytes each description must receive.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "app/words.h"
#include "platform/screen/writer.h"
#include "platform/termdesc.h"
#include "tests/casetable.h"

#define ESC "\x1b"

// Terminal descriptions in xterm's forms, one for each way of showing colours.
inline const TERMCAPS XTERM16 = {
    .cup = ESC "[%i%p1%d;%p2%dH",
    .cub1 = "\b",
    .cub = ESC "[%p1%dD",
    .cuf = ESC "[%p1%dC",
    .clear = ESC "[H" ESC "[2J",
    .sgr0 = ESC "[m",
    .bold = ESC "[1m",
    .smul = ESC "[4m",
    .rev = ESC "[7m",
    .setaf = ESC "[%?%p1%{8}%<%t3%p1%d%e9%p1%{8}%-%d%;m",
    .setab = ESC "[%?%p1%{8}%<%t4%p1%d%e10%p1%{8}%-%d%;m",
    .colors = 256,
    .bce = true,
    .am = true,
    .xenl = true,
};
// A count move that is not the count in decimal: never used.
inline const TERMCAPS OFFSETCUB = [] {
    TERMCAPS caps = XTERM16;
    caps.cub = ESC "[%p1%{100}%+%dD";
    return caps;
}();
inline const TERMCAPS LINUX8 = {
    .cup = ESC "[%i%p1%d;%p2%dH",
    .clear = ESC "[H" ESC "[2J",
    .sgr0 = ESC "[m",
    .bold = ESC "[1m",
    .smul = ESC "[4m",
    .rev = ESC "[7m",
    .setaf = ESC "[3%p1%dm",
    .setab = ESC "[4%p1%dm",
    .colors = 8,
    .bce = true,
    .am = true,
    .xenl = true,
};
inline const TERMCAPS VT220 = {
    .cup = ESC "[%i%p1%d;%p2%dH",
    .clear = ESC "[H" ESC "[2J",
    .sgr0 = ESC "[m",
    .bold = ESC "[1m",
    .smul = ESC "[4m",
    .rev = ESC "[7m",
    .setaf = "",
    .setab = "",
    .colors = -1,
    .am = true,
    .xenl = true,
};
// 8 colours, no bce, and writing the last column wraps at once.
inline const TERMCAPS ANSI8 = {
    .cup = ESC "[%i%p1%d;%p2%dH",
    .clear = ESC "[H" ESC "[2J",
    .sgr0 = ESC "[m",
    .bold = ESC "[1m",
    .smul = ESC "[4m",
    .rev = ESC "[7m",
    .setaf = ESC "[3%p1%dm",
    .setab = ESC "[4%p1%dm",
    .colors = 8,
    .am = true,
};
// Padding in the strings, no colours, not UTF-8.
inline const TERMCAPS VT100 = {
    .cup = ESC "[%i%p1%d;%p2%dH$<5>",
    .clear = ESC "[H" ESC "[2J$<50>",
    .sgr0 = ESC "[m$<2>",
    .bold = ESC "[1m$<2>",
    .smul = ESC "[4m$<2>",
    .rev = ESC "[7m$<2>",
    .setaf = "",
    .setab = "",
    .colors = -1,
    .am = true,
    .xenl = true,
};

// The key legend under the form, as the program hands it to the console.
// screenwords is constinit, so it is there before either of these is made.
// NOLINTBEGIN(cppcoreguidelines-interfaces-global-init)
inline const std::string LEGEND_SHORT(screenwords.shortlegend);
inline const std::string LEGEND_LONG(screenwords.legend);
// NOLINTEND(cppcoreguidelines-interfaces-global-init)

// vt220 as its description has it: no alternate screen, so whatever the
// clear removes may be kept in the terminal's history.
inline const TERMCAPS VT220ROWS = [] {
    TERMCAPS caps = VT220;
    caps.el = ESC "[K";
    return caps;
}();

// The descriptions, one for each way of showing colours.
inline const TERMCAPS* const DESCRIPTIONS[] = {&XTERM16, &LINUX8, &VT220, &ANSI8, &VT100};

inline const char* capsname(const TERMCAPS* caps)
{
    return caps == &XTERM16     ? "xterm16"
           : caps == &LINUX8    ? "linux8"
           : caps == &VT220     ? "vt220"
           : caps == &ANSI8     ? "ansi8"
           : caps == &OFFSETCUB ? "offset cub"
           : caps == &VT220ROWS ? "vt220 without an alternate screen"
                                : "vt100";
}

// Bytes with the escape shown as \e, for readable failures.
inline std::string vis(std::string_view bytes)
{
    std::string out;
    for (unsigned char b : bytes) {
        if (b == 0x1b) {
            out += "\\e";
        } else if (b < 0x20 || b == 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", b);
            out += hex;
        } else {
            out += static_cast<char>(b);
        }
    }
    return out;
}

struct PAINT {
    int row;
    int col;
    std::string text;
    uint8_t attr;
};

// A screen of blanks in 0x07 with texts written on it.
inline SCREEN paint(const std::vector<PAINT>& items, int currow, int curcol)
{
    SCREEN s;
    for (const PAINT& p : items) {
        for (size_t i = 0; i < p.text.size(); ++i)
            s.cells[p.row][p.col + static_cast<int>(i)] = CELL{static_cast<uint8_t>(p.text[i]), p.attr};
    }
    s.currow = static_cast<uint16_t>(currow);
    s.curcol = static_cast<uint16_t>(curcol);
    return s;
}

inline TERMSTATE showing(const SCREEN& s, int row, int col, int attr)
{
    TERMSTATE t;
    std::memcpy(t.cells, s.cells, sizeof t.cells);
    t.known = true;
    t.row = row;
    t.col = col;
    t.attr = attr;
    return t;
}

// A label in grey and a field in bright green, two characters typed.
inline const std::vector<PAINT> FORM = {{3, 2, "Name:", 0x07}, {3, 10, "AB____", 0x0A}};

inline std::vector<PAINT> with(std::vector<PAINT> items, const std::vector<PAINT>& more)
{
    items.insert(items.end(), more.begin(), more.end());
    return items;
}

// The bytes one description of the terminal must receive.
struct SENT {
    const TERMCAPS* caps;
    std::string bytes;
};

struct DIFFCASE {
    const char* name;
    std::vector<PAINT> shows;  // what the terminal shows, its cursor and attribute
    int row;
    int col;
    int attr;
    std::vector<PAINT> next;  // the new buffer and its cursor
    int currow;
    int curcol;
    int rows = SCREEN_ROWS;  // the terminal's height
    bool known = true;       // whether the terminal's contents are known
    std::vector<SENT> sent;  // per description
};

// What the quirks table decides for a test terminal: each is described with
// an alternate screen and runs in a UTF-8 locale, but VT100 runs in an ASCII
// one and VT220ROWS has no alternate screen.
inline QUIRKS quirksfor(const TERMCAPS& caps)
{
    const TERMDESC d{.caps = caps,
                     .smcup = &caps == &VT220ROWS ? "" : ESC "[?1049h",
                     .codeset = &caps == &VT100 ? CODESET::ascii : CODESET::utf8};
    return quirksof(d);
}

// The frame of `next` on a terminal of rows x cols.
inline std::string draw(TERMSTATE& shown, const SCREEN& next, const TERMCAPS& caps, int rows = SCREEN_ROWS,
                        int cols = SCREEN_COLS)
{
    return render(shown, frameof(next, rows, cols, screenwords), caps, quirksfor(caps));
}

// The bytes each description receives for one update; then the same
// screen again costs nothing. Run by forcases(), which names the case.
inline void expectsent(const DIFFCASE& t)
{
    for (const SENT& want : t.sent) {
        SCOPED_TRACE(std::string("on ") + capsname(want.caps));
        SCREEN next = paint(t.next, t.currow, t.curcol);
        TERMSTATE shown = showing(paint(t.shows, 0, 0), t.row, t.col, t.attr);
        shown.known = t.known;
        EXPECT_EQ(vis(draw(shown, next, *want.caps, t.rows)), vis(want.bytes));
        EXPECT_EQ(shown.row, t.currow);
        EXPECT_EQ(shown.col, t.curcol);
        EXPECT_TRUE(shown.known);
        EXPECT_EQ(vis(draw(shown, next, *want.caps, t.rows)), "");
    }
}

inline const SCREEN HI = paint({{0, 0, "Hi", 0x07}, {2, 5, "ok", 0x0A}}, 2, 7);

// An "x" in every row but the blank rows 5 and 9, the cursor after the first.
inline SCREEN tall(const std::vector<PAINT>& more = {})
{
    std::vector<PAINT> rows;
    for (int r = 0; r < SCREEN_ROWS; ++r) {
        if (r != 5 && r != 9)
            rows.push_back({r, 0, "x", 0x07});
    }
    return paint(with(rows, more), 0, 1);
}
inline const SCREEN TALL = tall();
