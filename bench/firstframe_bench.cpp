// The first frame beside its floor. Page 1 as the form draws it (run on the
// scripted console) is sent by the screen writer to xterm-256color, and set
// against the least any program must send to show it: each visible
// character once, one cursor move per gap of six columns or more (and to
// the first character of each row), one colour change per run of one
// colour, and the mode strings the program sends (the alternate screen, the
// keypad, the modified-key reports, the cursor hidden while drawing and
// shown after). Also a page change, PgDn from page 1, beside page 2 drawn
// on a cleared screen. The figures are counters; the time is the writer's.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "app/words.h"
#include "bench/drawnpage.h"
#include "bench/xtermdesc.h"
#include "pages/pages.h"
#include "platform/screen.h"
#include "platform/screen/writer.h"
#include "platform/script.h"
#include "platform/termdesc.h"
#include "platform/terminfo.h"

namespace {

const TERMDESC& xterm() { return xtermdesc("firstframe_bench"); }

// The mode strings the program sends at start, before its first frame.
std::string modeson(const TERMDESC& d) { return runmodes(d, termquirks()).on; }

// The bytes that change the colours in force from `from` to `to`, as the
// writer sends them; from -1 none are known.
size_t colourchange(int from, int to, const TERMCAPS& caps)
{
    SCREEN next;
    next.cells[0][0] = CELL{'x', static_cast<uint8_t>(to)};
    next.curcol = 1;
    TERMSTATE shown;
    shown.known = true;
    shown.row = 0;
    shown.col = 0;
    shown.attr = from;
    return render(shown, frameof(next, SCREEN_ROWS, SCREEN_COLS, screenwords), caps, termquirks()).size() - 1;
}

bool visible(CELL c) { return (c.ch != ' ' && c.ch != 0) || (c.attr & 0x70) != 0; }

// The least that shows `s` on a cleared terminal of 80 x 25.
size_t floorof(const SCREEN& s, const TERMDESC& d)
{
    const TERMCAPS& caps = d.caps;
    size_t n = modeson(d).size() + caps.civis.size() + caps.cnorm.size();
    int attr = -1;
    for (int r = 0; r < SCREEN_ROWS; ++r) {
        int last = -1;  // the last visible column of the row
        for (int c = 0; c < SCREEN_COLS; ++c) {
            const CELL cell = s.cells[r][c];
            if (!visible(cell))
                continue;
            const int gap = c - last - 1;
            if (last < 0 || gap >= 6)
                n += nopadding(tiexpand(caps.cup, r, c)).size();
            else
                n += static_cast<size_t>(gap);
            if (cell.attr != attr) {
                // The first colours set both colours; later runs change
                // only what differs.
                n += colourchange(attr < 0 ? cell.attr ^ 0x11 : attr, cell.attr, caps);
                attr = cell.attr;
            }
            n += glyph(cell.ch, termquirks()).size();
            last = c;
        }
    }
    return n;
}

void first_frame(benchmark::State& state)
{
    const TERMDESC& d = xterm();
    const SCREEN page1 = drawnpage(subscr1);
    WRITER writer = writerof(d.caps, termquirks());
    size_t bytes = 0;
    // The benchmark library's loop: its variable is never read.
    for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
        TERMSTATE shown;
        const std::string_view out =
            render(writer, shown, frameof(page1, SCREEN_ROWS, SCREEN_COLS, screenwords));
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    const size_t frame = modeson(d).size() + bytes;
    const size_t floor = floorof(page1, d);
    state.counters["floor"] = static_cast<double>(floor);
    state.counters["frame"] = static_cast<double>(frame);
    state.counters["over_floor_%"] = 100.0 * (static_cast<double>(frame) / static_cast<double>(floor) - 1);
}
BENCHMARK(first_frame);

// PgDn from page 1, drawn as the console draws it, beside page 2 drawn on a
// cleared screen from the same state.
void page_change(benchmark::State& state)
{
    const TERMDESC& d = xterm();
    const SCREEN page1 = drawnpage(subscr1);
    const SCREEN page2 = drawnpage(subscr2);
    WRITER writer = writerof(d.caps, termquirks());
    TERMSTATE before;
    render(writer, before, frameof(page1, SCREEN_ROWS, SCREEN_COLS, screenwords));
    size_t bytes = 0;
    for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
        TERMSTATE shown = before;
        const std::string_view out =
            render(writer, shown, frameof(page2, SCREEN_ROWS, SCREEN_COLS, screenwords));
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    TERMSTATE cleared = before;
    forget(cleared);
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["page2_on_cleared"] = static_cast<double>(
        render(writer, cleared, frameof(page2, SCREEN_ROWS, SCREEN_COLS, screenwords)).size());
}
BENCHMARK(page_change);

}  // namespace
