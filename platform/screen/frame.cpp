#include "platform/screen/frame.h"

#include <algorithm>
#include <bit>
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

// The row under the form on terminals with room for it.
constexpr std::string_view LEGEND =
    "Tab/Enter next field  Shift-Tab previous field  PgDn next page  PgUp previous page  "
    "Ctrl-J for Ctrl-Enter";
constexpr std::string_view LEGEND_SHORT =
    "Tab/Enter:next field S-Tab:previous PgDn:next page PgUp:prev page ^J:Ctrl-Enter";

}  // namespace

FRAME frameof(const SCREEN& buffer, int rows, int cols)
{
    FRAME f{.screen = &buffer, .rows = rows, .cols = cols};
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
        f.legend = cols >= static_cast<int>(LEGEND.size()) ? LEGEND : LEGEND_SHORT;
    return f;
}
