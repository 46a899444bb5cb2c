// The pen: how an attribute byte is shown on a terminal (its colours, or
// bold, underline and reverse video where it has none), and the bytes that
// change the pen in force.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/screen.h"
#include "platform/screen/caps.h"

// PC colour number (0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta,
// 6 brown, 7 grey) to the terminal's colour number (0 black, 1 red, 2 green,
// 3 yellow, 4 blue, 5 magenta, 6 cyan, 7 white).
inline constexpr int8_t ANSI_COLOUR[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The terminal's drawing state: colours (-1 is the terminal's own default,
// which sgr0 brings back) and the three modes that only sgr0 turns off.
struct PEN {
    int8_t fg = -1;
    int8_t bg = -1;
    bool bold = false;
    bool ul = false;
    bool rev = false;
    bool operator==(const PEN&) const = default;
};

// What the pen can do on one terminal, and its strings without padding.
struct PENCAPS {
    const QUIRKS* quirks = nullptr;  // its colours and the modes it can turn on and off again
    std::string sgr0{}, boldon{}, ulon{}, revon{};
    std::string setaf{}, setab{};  // as the description has them, one parameter
    // setaf of each colour (0 to 15), then setab of each (16 to 23),
    // expanded when first needed.
    std::array<std::string, 24> colourstrs{};
    uint32_t expanded = 0;  // bit n: colourstrs[n]
};
constexpr int BG_STRS = 16;  // where the backgrounds' strings begin in colourstrs

PENCAPS pencapsof(const TERMCAPS& caps, const QUIRKS& quirks);

// The pen that shows an attribute byte. Bit 7 (blink) is not shown.
// - 16 colours: the foreground's bright bit picks the bright half of the
//   palette (0x0E is colour 11).
// - 8 colours: the bright bit is bold.
// - No colours: the bright bit is bold, a warm foreground (red, magenta,
//   brown; bright or not) is underlined, and any background but black is
//   reverse video. So 0x07 is normal, 0x0A bold, 0x0E bold and underlined,
//   and the three attributes the pages use stay apart.
inline PEN penof(int attr, const PENCAPS& pen)
{
    int fg = attr & 0x07;
    bool bright = (attr & 0x08) != 0;
    int bg = (attr >> 4) & 0x07;
    PEN p;
    if (pen.quirks->colours == 16) {
        p.fg = static_cast<int8_t>(ANSI_COLOUR[fg] + (bright ? 8 : 0));
        p.bg = ANSI_COLOUR[bg];
    } else if (pen.quirks->colours == 8) {
        p.fg = ANSI_COLOUR[fg];
        p.bg = ANSI_COLOUR[bg];
        p.bold = bright && pen.quirks->bold;
    } else {
        p.bold = bright && pen.quirks->bold;
        p.ul = fg >= 4 && fg <= 6 && pen.quirks->ul;
        p.rev = bg != 0 && pen.quirks->rev;
    }
    return p;
}

// What a space shows of a pen: only its background, underline and reverse
// video; its foreground and boldness are invisible.
inline PEN spacepen(PEN p)
{
    if (!p.rev) {
        p.fg = -1;
        p.bold = false;
    }
    return p;
}

// Changes the attribute in force from `from` (-1: not known) to `to`, and
// returns the bytes that takes; `out` may be null to only count them. Bold,
// underline and reverse video can only be turned off by sgr0, which also
// takes the colours back to the terminal's defaults: then whatever of `to`
// remains is set again.
size_t putpen(std::string* out, int from, int to, PENCAPS& pen);

inline size_t penlen(int from, int to, PENCAPS& pen) { return putpen(nullptr, from, to, pen); }

// The attribute to have in force for writing `cell` when `attr` is: the
// cell's own, unless the cell looks the same in `attr`. A space shows only
// its background, so for a space the attribute in force with just the
// background changed does as well, and is taken when that is cheaper.
int penfor(int attr, CELL cell, PENCAPS& pen);
