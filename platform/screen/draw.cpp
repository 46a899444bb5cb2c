#include "platform/screen/draw.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// What a cell looks like on the terminal, as one number: cells with the same
// number look the same (0 and 0x20 in the same background are both a space;
// without UTF-8 every byte shown as "?" is the same).
uint32_t lookof(CELL cell, const WRITER& w)
{
    uint8_t g = w.quirks->utf8 ? (cell.ch == 0 ? ' ' : cell.ch) : static_cast<uint8_t>(ASCII_GLYPHS[cell.ch]);
    PEN p = penof(cell.attr, w.pen);
    if (g == ' ')
        p = spacepen(p);
    return static_cast<uint32_t>(g) << 16 | static_cast<uint32_t>(p.fg + 1) |
           static_cast<uint32_t>(p.bg + 1) << 5 | static_cast<uint32_t>(p.bold) << 10 |
           static_cast<uint32_t>(p.ul) << 11 | static_cast<uint32_t>(p.rev) << 12;
}

size_t penswitch(int attr, CELL cell, WRITER& w)
{
    int want = penfor(attr, cell, w.pen);
    return want == attr ? 0 : penlen(attr, want, w.pen);
}

// Bytes needed to rewrite the unchanged cells line[from..to-1] and then
// write line[to]'s attribute; stops counting at `limit`.
size_t gapcost(const DRAWING& d, const CELL* line, int from, int to, size_t limit, WRITER& w)
{
    int attr = d.attr;
    size_t n = 0;
    for (int c = from; c <= to && n < limit; ++c) {
        int want = penfor(attr, line[c], w.pen);
        if (want != attr) {
            n += penlen(attr, want, w.pen);
            attr = want;
        }
        if (c < to)
            n += glyph(line[c].ch, *w.quirks).size();
    }
    return n;
}

// Writes one cell at terminal (row, col), where the cursor is.
void putcell(DRAWING& d, int row, int col, CELL cell, WRITER& w, const AREA& a)
{
    int want = penfor(d.attr, cell, w.pen);
    if (want != d.attr) {
        putpen(&d.out(), d.attr, want, w.pen);
        d.attr = want;
    }
    d.out() += glyph(cell.ch, *w.quirks);
    // Past the last column the terminal either wraps or waits to wrap.
    d.row = col == a.lastcol ? -1 : row;
    d.col = col == a.lastcol ? -1 : col + 1;
}

// Brings the cursor to (row, col) for writing line[col]: nothing when it is
// there, a rewrite of the unchanged cells in between when the cell is a
// little to the right on the same row and that is cheaper, else the
// shortest move there. Tells whether the cursor was moved (rather than
// cells written).
bool moveto(DRAWING& d, int row, int col, const CELL* line, WRITER& w, const AREA& a)
{
    if (d.row == row && d.col == col)
        return false;
    const std::string_view cup = cupto(w.cursor, row, col);
    const MOVE move = cheapest(w.cursor, d.row, d.col, row, col, cup.size());
    if (d.row == row && d.col >= 0 && d.col < col && static_cast<size_t>(col - d.col) < move.len + 1) {
        size_t viamove = move.len + penswitch(d.attr, line[col], w);
        if (gapcost(d, line, d.col, col, viamove, w) < viamove) {
            for (int c = d.col; c < col; ++c)
                putcell(d, row, c, line[c], w, a);
            return false;
        }
    }
    putmove(d.out(), w.cursor, move, cup);
    d.row = row;
    d.col = col;
    return true;
}

// Writes every cell of `next` for which same(row, col) is false, of the
// columns from..to-1 that rowspan(row) gives, and records the runs written.
template <class ROWSPAN, class SAME>
void drawcells(DRAWING& d, const SCREEN& next, WRITER& w, const AREA& a, ROWSPAN rowspan, SAME same)
{
    for (int r = 0; r < SCREEN_ROWS; ++r) {
        const int at = a.at[r];
        if (at < 0)
            continue;
        const auto [from, to] = rowspan(r);
        const CELL* line = next.cells[r];
        for (int c = from; c < to; ++c) {
            if ((r == a.skiprow && c == a.skipcol) || same(r, c))
                continue;
            std::vector<RUN>& runs = d.buf->runs;
            // The first run may begin with unchanged cells rewritten.
            const int start = d.row == at && d.col >= 0 && d.col < c ? d.col : c;
            const DRAWING before = d;
            const size_t byte = d.out().size();
            const bool moved = moveto(d, at, c, line, w, a);
            const bool starts = moved || runs.empty();
            if (starts)
                runs.push_back({.row = static_cast<int16_t>(r),
                                .at = static_cast<int16_t>(at),
                                .from = static_cast<int16_t>(moved ? c : start),
                                .in = static_cast<int16_t>(before.attr),
                                .inrow = static_cast<int16_t>(before.row),
                                .incol = static_cast<int16_t>(before.col),
                                .byte = static_cast<uint32_t>(byte),
                                .moved = moved});
            putcell(d, at, c, line[c], w, a);
            RUN& run = runs.back();
            run.to = static_cast<int16_t>(c + 1);
            run.attr = static_cast<int16_t>(d.attr);
        }
    }
}

// The columns from the first to the last cell in which two rows of `cols`
// cells differ, as from..to-1; empty for rows the same. Compared four
// cells at a time.
std::pair<int, int> changed(const CELL* was, const CELL* now, int cols)
{
    constexpr int STEP = sizeof(uint64_t) / sizeof(CELL);
    auto words = [&](int c) {
        uint64_t x = 0;
        uint64_t y = 0;
        std::memcpy(&x, was + c, sizeof x);
        std::memcpy(&y, now + c, sizeof y);
        return x == y;
    };
    int from = 0;
    while (from + STEP <= cols && words(from))
        from += STEP;
    while (from < cols && was[from] == now[from])
        ++from;
    int to = cols;
    while (to - STEP >= from && words(to - STEP))
        to -= STEP;
    while (to > from && was[to - 1] == now[to - 1])
        --to;
    return {from, to};
}

// Whether the clear leaves the cell as it must be: a space in light grey
// on black. Without bce the cleared cells have the terminal's own default
// colours, unknown to us, so with colours none is; without colours 0x07 is
// the default look.
struct CLEARED {
    bool known;
    PEN space;  // the pen a space shows after the clear
};

CLEARED clearedof(const WRITER& w)
{
    PEN grey = penof(0x07, w.pen);
    return {!w.frameclear.empty() && (w.caps->bce || grey == PEN{}), spacepen(grey)};
}

bool leftright(CLEARED cl, CELL cell, const WRITER& w)
{
    return cl.known && showsspace(cell.ch) &&
           (cell.attr == 0x07 || spacepen(penof(cell.attr, w.pen)) == cl.space);
}

}  // namespace

AREA areaof(const FRAME& frame, const QUIRKS& quirks)
{
    AREA a{{}, std::clamp(frame.cols, 0, SCREEN_COLS), frame.cols - 1, -1, -1};
    int next = 0;
    for (int r = 0; r < SCREEN_ROWS; ++r) {
        const bool shown = (frame.leftout >> r & 1U) == 0 && next < frame.rows;
        a.at[r] = shown ? next++ : -1;
        if (shown && next == frame.rows && quirks.lastcellscrolls && frame.cols == SCREEN_COLS) {
            a.skiprow = r;
            a.skipcol = SCREEN_COLS - 1;
        }
    }
    return a;
}

DRAWING begin(DRAWBUF& buf, int row, int col, int attr)
{
    buf.out.clear();
    buf.runs.clear();
    return {&buf, row, col, attr};
}

size_t withcursor(const DRAWING& d, const SCREEN& next, WRITER& w, const AREA& a)
{
    const int row = a.at[next.currow];
    const int col = next.curcol;
    if (d.row == row && d.col == col)
        return d.out().size();
    return d.out().size() + cheapest(w.cursor, d.row, d.col, row, col, cupto(w.cursor, row, col).size()).len;
}

DRAWING diffdraw(const TERMSTATE& shown, const SCREEN& next, WRITER& w, const AREA& a, DRAWBUF& buf,
                 uint32_t& same)
{
    DRAWING d = begin(buf, shown.row, shown.col, shown.attr);
    same = 0;
    // Most rows have not changed at all, and most changes are a few cells. A
    // row the video services have not written since the last frame is as
    // the terminal shows it.
    auto rowspan = [&](int r) {
        const bool whole = a.cols == SCREEN_COLS;
        if (whole && (next.written >> r & 1U) == 0) {
            same |= 1U << r;
            return std::pair{0, 0};
        }
        const auto span = changed(shown.cells[r], next.cells[r], a.cols);
        if (whole && span.first == span.second)
            same |= 1U << r;
        return span;
    };
    drawcells(d, next, w, a, rowspan, [&](int r, int c) {
        CELL was = shown.cells[r][c];
        CELL now = next.cells[r][c];
        return was == now || lookof(was, w) == lookof(now, w);
    });
    return d;
}

size_t freshfloor(const SCREEN& next, const WRITER& w, const AREA& a, size_t limit)
{
    CLEARED cl = clearedof(w);
    size_t n = w.frameclear.size();
    for (int r = 0; r < SCREEN_ROWS && n < limit; ++r) {
        for (int c = 0; a.at[r] >= 0 && c < a.cols; ++c)
            n += leftright(cl, next.cells[r][c], w) ? 0 : 1;
    }
    return n;
}

void putclear(DRAWING& d, WRITER& w)
{
    putpen(&d.out(), d.attr, 0x07, w.pen);
    d.attr = 0x07;
    if (!w.frameclear.empty()) {
        d.out() += w.frameclear;
        d.row = 0;
        d.col = 0;
    }
}

DRAWING freshdraw(int attr, const SCREEN& next, WRITER& w, const AREA& a, DRAWBUF& buf)
{
    DRAWING d = begin(buf, -1, -1, attr);
    putclear(d, w);
    CLEARED cl = clearedof(w);
    drawcells(
        d, next, w, a,
        [&](int) {
            return std::pair{0, a.cols};
        },
        [&](int r, int c) { return leftright(cl, next.cells[r][c], w); });
    return d;
}

void putrow(DRAWING& d, int row, std::string_view text, uint8_t attr, const FRAME& f, WRITER& w)
{
    putcursor(d, row, 0, w);
    putpen(&d.out(), d.attr, attr, w.pen);
    d.attr = attr;
    size_t n = std::min(text.size(), static_cast<size_t>(std::max(f.cols, 0)));
    // The last cell of a terminal that wraps at once would scroll it.
    if (row == f.rows - 1 && n == static_cast<size_t>(f.cols) && w.quirks->lastcellscrolls)
        --n;
    for (size_t i = 0; i < n; ++i)
        d.out() += glyph(static_cast<uint8_t>(text[i]), *w.quirks);
    d.row = -1;
    d.col = -1;
}

DRAWING redraw(const DRAWING& d, const START& start, size_t last, const SCREEN& next, const FRAME& f,
               bool legend, WRITER& w, const AREA& a, DRAWBUF& buf)
{
    DRAWING e = begin(buf, start.row, start.col, start.attr);
    const std::vector<RUN>& runs = d.buf->runs;
    const RUN& moved = runs[last];
    // Up to run `last`, the drawing is d's, from the same start.
    if (last > 0) {
        e.out().assign(d.out(), 0, moved.byte);
        e.row = moved.inrow;
        e.col = moved.incol;
        e.attr = moved.in;
    } else if (start.fresh) {
        putclear(e, w);
    }
    auto put = [&](const RUN& run) {
        const CELL* line = next.cells[run.row];
        moveto(e, run.at, run.from, line, w, a);
        for (int c = run.from; c < run.to; ++c)
            putcell(e, run.at, c, line[c], w, a);
    };
    for (size_t i = last + 1; i < runs.size(); ++i)
        put(runs[i]);
    if (legend)
        putrow(e, SCREEN_ROWS, f.legend, 0x07, f, w);
    put(moved);
    return e;
}
