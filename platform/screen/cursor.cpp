#include "platform/screen/cursor.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <iterator>

#include "platform/screen.h"
#include "platform/terminfo.h"

namespace {

void putdecimal(std::string& out, int n)
{
    char digits[12];
    const auto end = std::to_chars(std::begin(digits), std::end(digits), n).ptr;
    out.append(digits, end);
}

void putform(std::string& out, const CUPFORM& f, int row, int col)
{
    out += f.before;
    putdecimal(out, f.colfirst ? col + f.colplus : row + f.rowplus);
    out += f.between;
    putdecimal(out, f.colfirst ? row + f.rowplus : col + f.colplus);
    out += f.after;
}

// The form that puts `one` and then `two` in place of the numbers found
// in `sample`, a cup expanded; not known where they are not found in turn.
CUPFORM formin(const std::string& sample, const std::string& one, const std::string& two)
{
    const size_t i = sample.find(one);
    const size_t j = i == std::string::npos ? i : sample.find(two, i + one.size());
    if (j == std::string::npos)
        return {};
    return {.known = true,
            .before = sample.substr(0, i),
            .between = sample.substr(i + one.size(), j - i - one.size()),
            .after = sample.substr(j + two.size())};
}

// Whether the form writes the cursor addresses that the library expands
// from `cup`, short and long numbers in either place.
bool writesas(const CUPFORM& f, const std::string& cup)
{
    constexpr int CHECKS[][2] = {{0, 0},   {9, 9}, {SCREEN_ROWS, SCREEN_COLS - 1}, {3, 57}, {17, 4},
                                 {99, 99}, {1, 10}};
    return std::all_of(std::begin(CHECKS), std::end(CHECKS), [&](const int(&at)[2]) {
        std::string mine;
        putform(mine, f, at[0], at[1]);
        return mine == nopadding(tiexpand(cup, at[0], at[1]));
    });
}

// The form of the description's cup, where it is the row and the column in
// decimal between fixed strings: found in one address, and checked against
// the library's expansion of others.
CUPFORM cupformof(const std::string& cup)
{
    if (cup.empty())
        return {};
    constexpr int ROW = 37;
    constexpr int COL = 54;
    const std::string sample = nopadding(tiexpand(cup, ROW, COL));
    for (const bool colfirst : {false, true}) {
        for (const int rowplus : {1, 0}) {
            for (const int colplus : {1, 0}) {
                const std::string one = std::to_string(colfirst ? COL + colplus : ROW + rowplus);
                const std::string two = std::to_string(colfirst ? ROW + rowplus : COL + colplus);
                CUPFORM f = formin(sample, one, two);
                f.colfirst = colfirst;
                f.rowplus = rowplus;
                f.colplus = colplus;
                if (f.known && writesas(f, cup))
                    return f;
            }
        }
    }
    return {};
}

// The form of a count move (cub, cuf): found in one move, and checked
// against the library's expansion of others.
STEPFORM stepformof(const std::string& cap)
{
    if (cap.empty())
        return {};
    const std::string sample = nopadding(tiexpand(cap, 37));
    const size_t i = sample.find("37");
    if (i == std::string::npos)
        return {};
    STEPFORM f{.known = true, .before = sample.substr(0, i), .after = sample.substr(i + 2)};
    for (const int n : {1, 9, 10, SCREEN_COLS - 1}) {
        std::string mine;
        putstep(mine, f, n);
        if (mine != nopadding(tiexpand(cap, n)))
            return {};
    }
    return f;
}

// The cursor address of (row, col) into c.cupbuf.
void expandcup(CURSOR& c, int row, int col)
{
    if (c.cuprow == row && c.cupcol == col)
        return;
    c.cuprow = row;
    c.cupcol = col;
    c.cupbuf.clear();
    if (c.cupform.known)
        putform(c.cupbuf, c.cupform, row, col);
    else
        putcup(c.cupbuf, c.cup, row, col);
}

}  // namespace

CURSOR cursorof(const TERMCAPS& caps)
{
    CURSOR c{.cup = caps.cup, .cub1 = nopadding(caps.cub1)};
    c.cupform = cupformof(caps.cup);
    c.cub = stepformof(caps.cub);
    c.cuf = stepformof(caps.cuf);
    if (!c.cupform.known)
        c.cups.resize(size_t{SCREEN_ROWS + 1} * SCREEN_COLS);
    c.cupbuf.reserve(64);
    return c;
}

void putcup(std::string& out, const std::string& cup, int row, int col)
{
    if (!cup.empty())
        putcap(out, tiexpand(cup, row, col));
}

void putstep(std::string& out, const STEPFORM& f, int steps)
{
    out += f.before;
    putdecimal(out, steps);
    out += f.after;
}

std::string_view cupto(CURSOR& c, int row, int col)
{
    if (!c.cups.empty() && row >= 0 && row <= SCREEN_ROWS && col >= 0 && col < SCREEN_COLS) {
        CUPSLOT& slot = c.cups[static_cast<size_t>(row) * SCREEN_COLS + static_cast<size_t>(col)];
        if (slot.len != 0 && slot.len != CUPSLOT_LONG)
            return {slot.s, slot.len};
        expandcup(c, row, col);
        if (slot.len == 0 && !c.cupbuf.empty() && c.cupbuf.size() <= sizeof slot.s) {
            std::memcpy(slot.s, c.cupbuf.data(), c.cupbuf.size());
            slot.len = static_cast<uint8_t>(c.cupbuf.size());
        } else if (!c.cupbuf.empty()) {
            slot.len = CUPSLOT_LONG;
        }
        return c.cupbuf;
    }
    expandcup(c, row, col);
    return c.cupbuf;
}
