#include "platform/screen/frame.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <iterator>

#include "platform/screen/caps.h"

namespace {

// A row whose every cell shows a space on black.
bool emptyrow(const CELL (&line)[SCREEN_COLS])
{
    // Most empty rows are spaces in 0x07, which one comparison finds.
    static const SCREEN spaces;
    if (std::memcmp(line, spaces.cells[0], sizeof line) == 0)
        return true;
    return std::all_of(std::begin(line), std::end(line),
                       [](CELL c) { return showsspace(c.ch) && (c.attr & 0x70) == 0; });
}

}  // namespace

FRAME frameof(const SCREEN& buffer, int rows, int cols, const CONWORDS& words)
{
    FRAME f{.screen = &buffer, .rows = rows, .cols = cols, .words = &words};
    // Only the rows written since the last frame can have changed.
    f.emptyrows = buffer.lastempty & ~buffer.written;
    for (uint32_t w = buffer.written & ALL_ROWS; w != 0; w &= w - 1) {
        const int r = std::countr_zero(w);
        if (emptyrow(buffer.cells[r]))
            f.emptyrows |= 1U << r;
    }
    const uint32_t droppable = f.emptyrows & ~(1U << buffer.currow);
    f.needrows = SCREEN_ROWS - std::popcount(droppable);
    f.notice = rows < f.needrows || cols < SCREEN_COLS;
    // The topmost empty rows go first, as many as the terminal lacks.
    for (int r = 0, lack = SCREEN_ROWS - rows; !f.notice && r < SCREEN_ROWS && lack > 0; ++r) {
        if (droppable >> r & 1U) {
            f.leftout |= 1U << r;
            --lack;
        }
    }
    if (!f.notice && rows > SCREEN_ROWS)
        f.legend = cols >= static_cast<int>(words.legend.size()) ? words.legend : words.shortlegend;
    return f;
}

std::string_view noticeline(char (&line)[SCREEN_COLS], std::string_view text, int one, int two)
{
    // The text is written as it is, never read as a format: only the two
    // numbers are put in.
    constexpr size_t ROOM = sizeof line - 1;
    size_t n = 0;
    int numbers = 0;
    for (size_t i = 0; i < text.size() && n < ROOM; ++i) {
        if (numbers < 2 && text.substr(i).starts_with("%d")) {
            char digits[12] = {};
            const auto end =
                std::to_chars(std::begin(digits), std::end(digits), numbers++ == 0 ? one : two).ptr;
            for (const char* d = digits; d != end && n < ROOM; ++d)
                line[n++] = *d;
            ++i;
            continue;
        }
        line[n++] = text[i];
    }
    return {line, n};
}
