#include "platform/screen/writer.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/screen/draw.h"

namespace {

// Room for the frames the form draws, so that they are drawn without
// allocating: its fullest page drawn afresh, every field filled, is under
// 2.5 kB and 30 runs. Only a terminal that has no way to erase a line but
// with spaces can need more, once the screen is large: the buffers then
// grow once, to the largest frame. Room reserved for frames that cannot
// occur would stay in every session's memory.
constexpr size_t FRAME_BYTES = 4096;
constexpr size_t FRAME_RUNS = 128;

// Appends the row-by-row erase of a terminal of rows x cols to `out`.
void puterase(std::string& out, const TERMCAPS& caps, const QUIRKS& quirks, int rows, int cols)
{
    const std::string el = nopadding(caps.el);
    for (int r = 0; r < rows; ++r) {
        putcup(out, caps.cup, r, 0);
        if (!el.empty()) {
            out += el;
            continue;
        }
        // Without el, spaces; never the last cell of a terminal that
        // scrolls when it is written.
        const bool scrolls = r == rows - 1 && quirks.lastcellscrolls;
        out.append(static_cast<size_t>(std::max(0, scrolls ? cols - 1 : cols)), ' ');
    }
    putcup(out, caps.cup, 0, 0);
}

// The cells of the buffer brought up to date by a diff or by a fresh draw,
// whichever is shorter once the cursor is put in place. Tells whether the
// terminal was cleared on the way.
//
// The frame is drawn in w.bufs[0]; w.bufs[1] holds the other drawing.
DRAWING drawbuffer(TERMSTATE& shown, const SCREEN& next, WRITER& w, const AREA& a, bool& cleared,
                   START& start)
{
    DRAWING d;
    bool fresh = !shown.known;
    uint32_t same = 0;  // rows the terminal shows as they are
    if (fresh) {
        d = freshdraw(-1, next, w, a, w.bufs[0]);
        start = {.fresh = true};
    } else {
        d = diffdraw(shown, next, w, a, w.bufs[0], same);
        start = {.row = shown.row, .col = shown.col, .attr = shown.attr};
        // Only a diff longer than the least a fresh draw can cost is
        // weighed against one.
        const size_t cost = withcursor(d, next, w, a);
        if (cost > w.frameclear.size() && cost > freshfloor(next, w, a, cost)) {
            DRAWING f = freshdraw(shown.attr, next, w, a, w.bufs[1]);
            if (withcursor(f, next, w, a) < cost) {
                std::swap(w.bufs[0], w.bufs[1]);
                d = f;
                d.buf = &w.bufs[0];
                fresh = true;
                start = {.attr = shown.attr, .fresh = true};
            }
        }
    }
    for (int r = 0; r < SCREEN_ROWS; ++r) {
        if ((same >> r & 1U) == 0)
            std::memcpy(shown.cells[r], next.cells[r], sizeof shown.cells[r]);
    }
    shown.known = true;
    cleared = fresh && !w.frameclear.empty();
    return d;
}

// The attribute of a run's first cell (or, `fromend`, its last) that is not
// a space, which it shows whatever pen is in force before it; -1 for a run
// of spaces.
int endattr(const RUN& run, const SCREEN& next, bool fromend)
{
    const CELL* line = next.cells[run.row];
    const int n = run.to - run.from;
    for (int i = 0; i < n; ++i) {
        const CELL cell = line[fromend ? run.to - 1 - i : run.from + i];
        if (!showsspace(cell.ch))
            return cell.attr;
    }
    return -1;
}

// The bytes of changing the pen from `from` to `to`; none for no `to`.
size_t changelen(int from, int to, WRITER& w) { return to < 0 ? 0 : penlen(from, to, w.pen); }

// Drawings tried at most for ending a frame in the pen of the cell under
// the cursor.
constexpr int REORDER_TRIES = 2;

// Of the runs of `d`, the one that saves the most colour changes drawn
// last, as far as they can be told from the runs' attributes: one in pen
// `want` that starts with a cursor move and is followed by one that does
// too (or by the legend), other than run `tried`; runs.size() for none.
size_t runtomove(const DRAWING& d, const SCREEN& next, bool legend, PEN want, size_t tried, WRITER& w)
{
    const std::vector<RUN>& runs = d.buf->runs;
    size_t best = runs.size();
    long saves = 0;
    for (size_t i = 0; i < runs.size(); ++i) {
        const RUN& run = runs[i];
        const bool followed = i + 1 < runs.size() ? runs[i + 1].moved : legend;
        if (i == tried || !run.moved || !followed || run.attr < 0 || penof(run.attr, w.pen) != want)
            continue;
        const int last = endattr(run, next, true);
        if (last < 0 || penof(last, w.pen) != want)
            continue;
        const int first = endattr(run, next, false);
        const int after = i + 1 < runs.size() ? endattr(runs[i + 1], next, false) : 0x07;
        const auto before = static_cast<long>(changelen(run.in, first, w) + changelen(run.attr, after, w));
        const auto moved = static_cast<long>(changelen(run.in, after, w) + changelen(d.attr, first, w));
        if (before - moved >= saves) {
            saves = before - moved;
            best = i;
        }
    }
    return best;
}

// The frame drawn so far, ending with the pen of the cell under the cursor
// in force where that costs nothing more: a run in that pen which starts
// with a cursor move, and is followed by one that does too, is drawn last.
// Typing into the cell then needs no change of colours. The run that looks
// best is tried first; the bytes of the drawing decide.
DRAWING endinpen(const DRAWING& d, const START& start, const SCREEN& next, const FRAME& f, bool legend,
                 WRITER& w, const AREA& a)
{
    const PEN want = penof(next.cells[next.currow][next.curcol].attr, w.pen);
    if (d.attr >= 0 && penof(d.attr, w.pen) == want)
        return d;
    const size_t runs = d.buf->runs.size();
    const size_t cost = withcursor(d, next, w, a);
    size_t tried = runs;  // the run drawn last in the last try
    for (int tries = 0; tries < REORDER_TRIES; ++tries) {
        const size_t best = runtomove(d, next, legend, want, tried, w);
        if (best == runs)
            break;
        tried = best;
        DRAWING e = redraw(d, start, best, next, f, legend, w, a, w.bufs[1]);
        if (e.attr >= 0 && penof(e.attr, w.pen) == want && withcursor(e, next, w, a) <= cost) {
            std::swap(w.bufs[0], w.bufs[1]);
            e.buf = &w.bufs[0];
            return e;
        }
    }
    return d;
}

// In place of the buffer: the terminal's size and the size it needs, on a
// cleared screen, without the cursor.
void drawnotice(DRAWING& d, const FRAME& f, WRITER& w)
{
    putclear(d, w);
    char line[SCREEN_COLS];
    putrow(d, 0, noticeline(line, f.words->termsize, f.cols, f.rows), 0x07, f, w);
    putrow(d, 1, noticeline(line, f.words->needsize, SCREEN_COLS, f.needrows), 0x07, f, w);
    putrow(d, 2, f.words->enlarge, 0x07, f, w);
}

// An update larger than this draws much of the screen: the cursor, racing
// across it meanwhile, is hidden for as long as that takes.
constexpr size_t REDRAW_BYTES = 256;

// The clear of this frame: the whole-screen clear, or where the terminal
// keeps what that clears, once the buffer has been shown, the row-by-row
// erase at the terminal's size. What the buffer showed (answers) must not
// reach the terminal's history.
std::string_view frameclearof(WRITER& w, const TERMSTATE& shown, const FRAME& frame)
{
    if (!w.quirks->rowclear || !shown.hadbuffer)
        return w.clear;
    if (w.eraserows != frame.rows || w.erasecols != frame.cols) {
        w.erase.clear();
        puterase(w.erase, *w.caps, *w.quirks, frame.rows, frame.cols);
        w.eraserows = frame.rows;
        w.erasecols = frame.cols;
    }
    return w.erase;
}

// The notice in place of the buffer, drawn once for the size it names.
std::string_view rendernotice(WRITER& w, TERMSTATE& shown, const FRAME& frame)
{
    if (shown.notice && shown.needrows == frame.needrows)
        return {};
    DRAWING d = begin(w.bufs[0], shown.row, shown.col, shown.attr);
    drawnotice(d, frame, w);
    if (shown.cursor != 0) {
        d.out() += w.civis;
        shown.cursor = 0;
    }
    shown.known = false;
    shown.notice = true;
    shown.needrows = frame.needrows;
    shown.legend = false;
    shown.row = d.row;
    shown.col = d.col;
    shown.attr = d.attr;
    return d.out();
}

// The frame drawn in w.bufs[0], of `bytes` bytes, with the cursor shown
// after it: hidden while it is drawn where it is large, shown again where
// it was hidden.
std::string_view withcursorshown(WRITER& w, TERMSTATE& shown, size_t bytes)
{
    if (bytes > REDRAW_BYTES && shown.cursor != 0 && !w.civis.empty()) {
        std::string& wrapped = w.bufs[1].out;
        wrapped.clear();
        wrapped += w.civis;
        wrapped += w.bufs[0].out;
        wrapped += w.cnorm;
        std::swap(w.bufs[0], w.bufs[1]);
        shown.cursor = 1;
    }
    std::string& out = w.bufs[0].out;
    if (shown.cursor != 1) {
        out += w.cnorm;
        shown.cursor = 1;
    }
    return out;
}

}  // namespace

WRITER writerof(const TERMCAPS& caps, const QUIRKS& quirks)
{
    WRITER w{.caps = &caps, .quirks = &quirks, .pen = pencapsof(caps, quirks), .cursor = cursorof(caps)};
    w.clear = nopadding(caps.clear);
    w.civis = nopadding(caps.civis);
    w.cnorm = nopadding(caps.cnorm);
    for (DRAWBUF& b : w.bufs) {
        b.out.reserve(FRAME_BYTES);
        b.runs.reserve(FRAME_RUNS);
    }
    return w;
}

std::string_view render(WRITER& w, TERMSTATE& shown, const FRAME& frame)
{
    w.frameclear = frameclearof(w, shown, frame);
    if (frame.notice)
        return rendernotice(w, shown, frame);
    // The notice left the cells unknown: the buffer is drawn afresh over it.
    shown.notice = false;
    // Other rows left out put every row below them elsewhere.
    if (shown.leftout != frame.leftout) {
        shown.known = false;
        shown.leftout = frame.leftout;
    }
    const SCREEN& next = *frame.screen;
    const AREA a = areaof(frame, *w.quirks);
    bool cleared = false;
    START start;
    DRAWING d = drawbuffer(shown, next, w, a, cleared, start);
    shown.hadbuffer = true;
    if (cleared)
        shown.legend = false;
    bool legend = false;
    if (!frame.legend.empty() && !shown.legend) {
        putrow(d, SCREEN_ROWS, frame.legend, 0x07, frame, w);
        shown.legend = true;
        legend = true;
    }
    d = endinpen(d, start, next, frame, legend, w, a);
    putcursor(d, a.at[next.currow], next.curcol, w);
    shown.row = d.row;
    shown.col = d.col;
    shown.attr = d.attr;
    return withcursorshown(w, shown, d.out().size());
}

std::string render(TERMSTATE& shown, const FRAME& frame, const TERMCAPS& caps, const QUIRKS& quirks)
{
    WRITER w = writerof(caps, quirks);
    return std::string(render(w, shown, frame));
}

std::string eraserows(const TERMCAPS& caps, const QUIRKS& quirks, int rows, int cols)
{
    std::string out;
    puterase(out, caps, quirks, rows, cols);
    return out;
}

void forget(TERMSTATE& shown)
{
    shown.known = false;
    shown.legend = false;
    shown.notice = false;
}
