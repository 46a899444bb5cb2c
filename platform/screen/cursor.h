// The cursor's moves and what they cost: the cursor addresses, written from
// their form where the description's is a known one and otherwise expanded
// by the terminfo library once, and the moves along a row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/screen/caps.h"

// One cursor address as the terminal receives it, expanded when first used.
struct CUPSLOT {
    uint8_t len = 0;  // 0: not expanded yet; CUPSLOT_LONG: too long to keep here
    char s[15] = {};
};
constexpr uint8_t CUPSLOT_LONG = 0xFF;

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

// The cursor's moves on one terminal description, and the addresses
// expanded so far.
struct CURSOR {
    std::string cup{};   // the description's cursor address, for the library to expand
    std::string cub1{};  // without padding
    CUPFORM cupform{};
    STEPFORM cub{}, cuf{};
    // Other cursor addresses of the buffer's rows and the legend's, row by
    // row, kept as expanded; empty where cupform is known.
    std::vector<CUPSLOT> cups{};
    std::string cupbuf{};  // the cursor address last written or not kept in cups
    int cuprow = -1;       // ... of this cell
    int cupcol = -1;
};

CURSOR cursorof(const TERMCAPS& caps);

// The cursor address `cup` (the description's) of (row, col), expanded by
// the library; nothing where there is none.
void putcup(std::string& out, const std::string& cup, int row, int col);

// The cursor address of (row, col): written from the form where it is
// known, else expanded once for the cells of the buffer and the legend's
// row; valid until the next call.
std::string_view cupto(CURSOR& c, int row, int col);

enum class HOW : uint8_t { cup, back1, back, forward };

struct MOVE {
    HOW how;
    size_t len;     // its bytes
    int steps = 0;  // the columns it goes along the row
};

// The shortest way of moving the cursor from (fromrow, fromcol) to
// (row, col), given the length of the cup that goes there: along the row, a
// few steps left cost a byte each (cub1), farther ones a count (cub, cuf).
inline MOVE cheapest(const CURSOR& c, int fromrow, int fromcol, int row, int col, size_t cuplen)
{
    MOVE best{HOW::cup, cuplen};
    if (fromrow != row || fromcol < 0 || fromcol == col)
        return best;
    const int steps = std::abs(fromcol - col);
    const size_t digits = steps < 10 ? 1 : steps < 100 ? 2 : 3;
    auto consider = [&best, steps](HOW how, size_t len) {
        if (len < best.len)
            best = {how, len, steps};
    };
    if (fromcol > col) {
        if (!c.cub1.empty())
            consider(HOW::back1, static_cast<size_t>(steps) * c.cub1.size());
        if (c.cub.known)
            consider(HOW::back, c.cub.before.size() + digits + c.cub.after.size());
    } else if (c.cuf.known) {
        consider(HOW::forward, c.cuf.before.size() + digits + c.cuf.after.size());
    }
    return best;
}

// A count move of `steps` columns.
void putstep(std::string& out, const STEPFORM& f, int steps);

// Appends the move; `cup` is the cursor address it goes to.
inline void putmove(std::string& out, const CURSOR& c, const MOVE& m, std::string_view cup)
{
    switch (m.how) {
    case HOW::cup:
        out += cup;
        break;
    case HOW::back1:
        for (int i = 0; i < m.steps; ++i)
            out += c.cub1;
        break;
    case HOW::back:
        putstep(out, c.cub, m.steps);
        break;
    case HOW::forward:
        putstep(out, c.cuf, m.steps);
        break;
    }
}
