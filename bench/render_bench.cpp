// Time and bytes of bringing a terminal up to date: one typed character, a
// page change, and the first draw of a page.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "app/words.h"
#include "platform/screen/writer.h"
#include "platform/termdesc.h"

namespace {

const TERMCAPS XTERM = {
    .cup = "\x1b[%i%p1%d;%p2%dH",
    .cub1 = "\b",
    .clear = "\x1b[H\x1b[2J",
    .sgr0 = "\x1b(B\x1b[m",
    .bold = "\x1b[1m",
    .smul = "\x1b[4m",
    .rev = "\x1b[7m",
    .setaf = "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m",
    .setab = "\x1b[%?%p1%{8}%<%t4%p1%d%e%p1%{16}%<%t10%p1%{8}%-%d%e48;5;%p1%d%;m",
    .colors = 256,
    .bce = true,
    .am = true,
    .xenl = true,
};

// What the quirks table decides for it, on the alternate screen in a UTF-8
// locale.
const QUIRKS XTERMQUIRKS = quirksof(TERMDESC{.caps = XTERM, .smcup = "\x1b[?1049h"});

void text(SCREEN& s, int row, int col, const std::string& t, uint8_t attr)
{
    for (size_t i = 0; i < t.size() && col + static_cast<int>(i) < SCREEN_COLS; ++i)
        s.cells[row][col + static_cast<int>(i)] = CELL{static_cast<uint8_t>(t[i]), attr};
}

// A page like the form's: labels in grey, fields in bright green with "_"
// fill, a yellow title.
SCREEN page(int n)
{
    SCREEN s;
    text(s, 0, 25, "Subscription page " + std::to_string(n), 0x0E);
    for (int r = 0; r < 20; ++r) {
        text(s, 2 + r, 2, "Question " + std::to_string(n * 100 + r) + ":", 0x07);
        text(s, 2 + r, 20 + 2 * n, std::string(30, '_'), 0x0A);
    }
    text(s, 23, 2, "PgDn next page  PgUp previous page", 0x07);
    s.currow = 2;
    s.curcol = static_cast<uint16_t>(20 + 2 * n);
    return s;
}

// The frame of a screen on an 80 x 25 terminal.
FRAME frame(const SCREEN& s) { return frameof(s, SCREEN_ROWS, SCREEN_COLS, screenwords); }

TERMSTATE showing(const SCREEN& s)
{
    TERMSTATE t;
    render(t, frame(s), XTERM, XTERMQUIRKS);
    return t;
}

// Renders with one writer kept across the iterations, as the console does.
void run(benchmark::State& state, const TERMSTATE& from, const SCREEN& next)
{
    size_t bytes = 0;
    WRITER writer = writerof(XTERM, XTERMQUIRKS);
    // The benchmark library's loop: its variable is never read.
    for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
        TERMSTATE shown = from;
        std::string_view out = render(writer, shown, frame(next));
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

// The second character typed into a field: the field's attribute is in
// force and the cursor stands where the character goes.
void typed_character(benchmark::State& state)
{
    SCREEN before = page(1);
    before.cells[2][22].ch = 'A';
    before.curcol = 23;
    TERMSTATE shown = showing(page(1));
    render(shown, frame(before), XTERM, XTERMQUIRKS);
    SCREEN after = before;
    after.cells[2][23].ch = 'B';
    after.curcol = 24;
    run(state, shown, after);
}
BENCHMARK(typed_character);

void page_change(benchmark::State& state) { run(state, showing(page(1)), page(2)); }
BENCHMARK(page_change);

void fresh_draw(benchmark::State& state) { run(state, TERMSTATE{}, page(1)); }
BENCHMARK(fresh_draw);

}  // namespace
