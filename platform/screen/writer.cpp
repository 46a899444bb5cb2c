#include "platform/screen/writer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/cp437.h"
#include "platform/terminfo.h"

namespace {

// PC colour number (0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta,
// 6 brown, 7 grey) to the terminal's colour number (0 black, 1 red, 2 green,
// 3 yellow, 4 blue, 5 magenta, 6 cyan, 7 white).
constexpr int8_t ANSI_COLOUR[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Without UTF-8: printable ASCII as itself, 0 as a blank, "?" for the rest.
constexpr auto ascii_glyphs = [] {
    std::array<char, 256> out{};
    for (int i = 0; i < 256; ++i)
        out[i] = i == 0 ? ' ' : i >= 0x20 && i < 0x7F ? static_cast<char>(i) : '?';
    return out;
}();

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

// Appends a capability string without its padding ("$<5>"): the bytes go
// to the terminal as they are, not through tputs, and the terminals this
// program runs in need no delays.
void putcap(std::string& out, std::string_view s)
{
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '$' && i + 1 < s.size() && s[i + 1] == '<') {
            size_t e = i + 2;
            while (e < s.size() &&
                   ((s[e] >= '0' && s[e] <= '9') || s[e] == '.' || s[e] == '*' || s[e] == '/'))
                ++e;
            if (e < s.size() && s[e] == '>' && e > i + 2) {
                i = e;
                continue;
            }
        }
        out += s[i];
    }
}

}  // namespace

std::string nopadding(std::string_view cap)
{
    std::string out;
    putcap(out, cap);
    return out;
}

namespace {

void putcup(std::string& out, const TERMCAPS& caps, int row, int col)
{
    if (!caps.cup.empty())
        putcap(out, tiexpand(caps.cup, row, col));
}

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

// The form of the description's cup, where it is the row and the column in
// decimal between fixed strings: found in one address, and checked against
// the library's expansion of others, short and long numbers in either place.
CUPFORM cupformof(const TERMCAPS& caps)
{
    if (caps.cup.empty())
        return {};
    constexpr int ROW = 37;
    constexpr int COL = 54;
    const std::string sample = nopadding(tiexpand(caps.cup, ROW, COL));
    constexpr int CHECKS[][2] = {{0, 0},   {9, 9}, {SCREEN_ROWS, SCREEN_COLS - 1}, {3, 57}, {17, 4},
                                 {99, 99}, {1, 10}};
    for (const bool colfirst : {false, true}) {
        for (const int rowplus : {1, 0}) {
            for (const int colplus : {1, 0}) {
                const std::string one = std::to_string(colfirst ? COL + colplus : ROW + rowplus);
                const std::string two = std::to_string(colfirst ? ROW + rowplus : COL + colplus);
                const size_t i = sample.find(one);
                const size_t j = i == std::string::npos ? i : sample.find(two, i + one.size());
                if (j == std::string::npos)
                    continue;
                CUPFORM f{.known = true,
                          .colfirst = colfirst,
                          .rowplus = rowplus,
                          .colplus = colplus,
                          .before = sample.substr(0, i),
                          .between = sample.substr(i + one.size(), j - i - one.size()),
                          .after = sample.substr(j + two.size())};
                const bool same = std::all_of(std::begin(CHECKS), std::end(CHECKS), [&](const int(&at)[2]) {
                    std::string mine;
                    putform(mine, f, at[0], at[1]);
                    return mine == nopadding(tiexpand(caps.cup, at[0], at[1]));
                });
                if (same)
                    return f;
            }
        }
    }
    return {};
}

// The cursor address of (row, col) into k.cupbuf.
void expandcup(WRITER& k, int row, int col)
{
    if (k.cuprow == row && k.cupcol == col)
        return;
    k.cuprow = row;
    k.cupcol = col;
    k.cupbuf.clear();
    if (k.cupform.known)
        putform(k.cupbuf, k.cupform, row, col);
    else
        putcup(k.cupbuf, *k.caps, row, col);
}

// The cursor address of (row, col): written from the form where it is
// known, else expanded once for the cells of the buffer and the legend's
// row; valid until the next call.
std::string_view cupto(WRITER& k, int row, int col)
{
    if (!k.cups.empty() && row >= 0 && row <= SCREEN_ROWS && col >= 0 && col < SCREEN_COLS) {
        CUPSLOT& slot = k.cups[static_cast<size_t>(row) * SCREEN_COLS + static_cast<size_t>(col)];
        if (slot.len != 0 && slot.len != CUPSLOT_LONG)
            return {slot.s, slot.len};
        expandcup(k, row, col);
        if (slot.len == 0 && !k.cupbuf.empty() && k.cupbuf.size() <= sizeof slot.s) {
            std::memcpy(slot.s, k.cupbuf.data(), k.cupbuf.size());
            slot.len = static_cast<uint8_t>(k.cupbuf.size());
        } else if (!k.cupbuf.empty()) {
            slot.len = CUPSLOT_LONG;
        }
        return k.cupbuf;
    }
    expandcup(k, row, col);
    return k.cupbuf;
}

// Appends the row-by-row erase of a terminal of rows x cols to `out`.
void puterase(std::string& out, const TERMCAPS& caps, int rows, int cols)
{
    const std::string el = nopadding(caps.el);
    for (int r = 0; r < rows; ++r) {
        putcup(out, caps, r, 0);
        if (!el.empty()) {
            out += el;
            continue;
        }
        // Without el, spaces; never the last cell of a terminal that
        // scrolls when it is written.
        const bool scrolls = r == rows - 1 && caps.am && !caps.xenl;
        out.append(static_cast<size_t>(std::max(0, scrolls ? cols - 1 : cols)), ' ');
    }
    putcup(out, caps, 0, 0);
}

void putstep(std::string& out, const STEPFORM& f, int steps)
{
    out += f.before;
    putdecimal(out, steps);
    out += f.after;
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

enum class HOW : uint8_t { cup, back1, back, forward };

struct MOVE {
    HOW how;
    size_t len;     // its bytes
    int steps = 0;  // the columns it goes along the row
};

// The shortest way of moving the cursor from (fromrow, fromcol) to
// (row, col), given the length of the cup that goes there: along the row, a
// few steps left cost a byte each (cub1), farther ones a count (cub, cuf).
MOVE cheapest(const WRITER& k, int fromrow, int fromcol, int row, int col, size_t cuplen)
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
        if (!k.cub1.empty())
            consider(HOW::back1, static_cast<size_t>(steps) * k.cub1.size());
        if (k.cub.known)
            consider(HOW::back, k.cub.before.size() + digits + k.cub.after.size());
    } else if (k.cuf.known) {
        consider(HOW::forward, k.cuf.before.size() + digits + k.cuf.after.size());
    }
    return best;
}

void putmove(std::string& out, const WRITER& k, const MOVE& m, std::string_view cup)
{
    switch (m.how) {
    case HOW::cup:
        out += cup;
        break;
    case HOW::back1:
        for (int i = 0; i < m.steps; ++i)
            out += k.cub1;
        break;
    case HOW::back:
        putstep(out, k.cub, m.steps);
        break;
    case HOW::forward:
        putstep(out, k.cuf, m.steps);
        break;
    }
}

// Room for the bytes of a page drawn afresh and for the runs of any frame
// (a run is at least one cell, and one cell apart from the next), so that
// frames are drawn without allocating.
constexpr size_t FRAME_BYTES = 16384;
constexpr size_t FRAME_RUNS = SCREEN_ROWS * (SCREEN_COLS / 2) + 1;

const std::string& fgstr(WRITER& k, int colour)
{
    if ((k.expanded & 1U << colour) == 0) {
        k.fg[colour] = nopadding(tiexpand(k.caps->setaf, colour));
        k.expanded |= 1U << colour;
    }
    return k.fg[colour];
}

const std::string& bgstr(WRITER& k, int colour)
{
    if ((k.expanded & 1U << (16 + colour)) == 0) {
        k.bg[colour] = nopadding(tiexpand(k.caps->setab, colour));
        k.expanded |= 1U << (16 + colour);
    }
    return k.bg[colour];
}

// The pen that shows an attribute byte. Bit 7 (blink) is not shown.
// - 16 colours: the foreground's bright bit picks the bright half of the
//   palette (0x0E is colour 11).
// - 8 colours: the bright bit is bold.
// - No colours: the bright bit is bold, a warm foreground (red, magenta,
//   brown; bright or not) is underlined, and any background but black is
//   reverse video. So 0x07 is normal, 0x0A bold, 0x0E bold and underlined,
//   and the three attributes the pages use stay apart.
PEN penof(int attr, const WRITER& k)
{
    int fg = attr & 0x07;
    bool bright = (attr & 0x08) != 0;
    int bg = (attr >> 4) & 0x07;
    PEN p;
    if (k.colours == 16) {
        p.fg = static_cast<int8_t>(ANSI_COLOUR[fg] + (bright ? 8 : 0));
        p.bg = ANSI_COLOUR[bg];
    } else if (k.colours == 8) {
        p.fg = ANSI_COLOUR[fg];
        p.bg = ANSI_COLOUR[bg];
        p.bold = bright && k.bold;
    } else {
        p.bold = bright && k.bold;
        p.ul = fg >= 4 && fg <= 6 && k.ul;
        p.rev = bg != 0 && k.rev;
    }
    return p;
}

bool blank(uint8_t ch) { return ch == ' ' || ch == 0; }

// A row whose every cell shows a space on black.
bool blankrow(const CELL (&line)[SCREEN_COLS])
{
    // Most blank rows are spaces in 0x07, which one comparison finds.
    static const SCREEN blanks;
    if (std::memcmp(line, blanks.cells[0], sizeof line) == 0)
        return true;
    return std::all_of(std::begin(line), std::end(line),
                       [](CELL c) { return blank(c.ch) && (c.attr & 0x70) == 0; });
}

// A blank shows only its background, underline and reverse video: its
// foreground and boldness are invisible.
PEN blankpen(PEN p)
{
    if (!p.rev) {
        p.fg = -1;
        p.bold = false;
    }
    return p;
}

// What a cell looks like on the terminal, as one number: cells with the same
// number look the same (0 and 0x20 in the same background are both a blank;
// without UTF-8 every byte shown as "?" is the same).
uint32_t lookof(CELL cell, const WRITER& k)
{
    uint8_t g = k.caps->utf8 ? (cell.ch == 0 ? ' ' : cell.ch) : static_cast<uint8_t>(ascii_glyphs[cell.ch]);
    PEN p = penof(cell.attr, k);
    if (g == ' ')
        p = blankpen(p);
    return static_cast<uint32_t>(g) << 16 | static_cast<uint32_t>(p.fg + 1) |
           static_cast<uint32_t>(p.bg + 1) << 5 | static_cast<uint32_t>(p.bold) << 10 |
           static_cast<uint32_t>(p.ul) << 11 | static_cast<uint32_t>(p.rev) << 12;
}

// Changes the attribute in force from `from` (-1: not known) to `to`, and
// returns the bytes that takes; `out` may be null to only count them. Bold,
// underline and reverse video can only be turned off by sgr0, which also
// takes the colours back to the terminal's defaults: then whatever of `to`
// remains is set again.
size_t putpen(std::string* out, int from, int to, WRITER& k)
{
    PEN want = penof(to, k);
    PEN have;
    bool reset = from < 0;
    if (!reset) {
        have = penof(from, k);
        if (have == want)
            return 0;
        reset = (have.bold && !want.bold) || (have.ul && !want.ul) || (have.rev && !want.rev);
    }
    size_t n = 0;
    auto put = [&](const std::string& s) {
        n += s.size();
        if (out != nullptr)
            *out += s;
    };
    if (reset) {
        put(k.sgr0);
        have = PEN{};
    }
    if (want.bold && !have.bold)
        put(k.boldon);
    if (want.ul && !have.ul)
        put(k.ulon);
    if (want.rev && !have.rev)
        put(k.revon);
    // A pen without colours (-1) has none to set.
    if (want.fg >= 0 && want.fg != have.fg)
        put(fgstr(k, want.fg));
    if (want.bg >= 0 && want.bg != have.bg)
        put(bgstr(k, want.bg));
    return n;
}

size_t penlen(int from, int to, WRITER& k) { return putpen(nullptr, from, to, k); }

// The attribute to have in force for writing `cell` when `attr` is: the
// cell's own, unless the cell looks the same in `attr`. A blank shows only
// its background, so for a blank the attribute in force with just the
// background changed does as well, and is taken when that is cheaper.
int penfor(int attr, CELL cell, WRITER& k)
{
    if (attr < 0)
        return cell.attr;
    if (attr == cell.attr)
        return attr;
    PEN have = penof(attr, k);
    PEN want = penof(cell.attr, k);
    if (have == want)
        return attr;
    if (!blank(cell.ch))
        return cell.attr;
    if (blankpen(have) == blankpen(want))
        return attr;
    int mixed = (attr & 0x0F) | (cell.attr & 0x70);
    if (blankpen(penof(mixed, k)) == blankpen(want) && penlen(attr, mixed, k) < penlen(attr, cell.attr, k))
        return mixed;
    return cell.attr;
}

size_t penswitch(int attr, CELL cell, WRITER& k)
{
    int want = penfor(attr, cell, k);
    return want == attr ? 0 : penlen(attr, want, k);
}

// The part of the terminal the screen buffer covers: the terminal row of
// each buffer row, and the one cell that must never be written.
struct AREA {
    int at[SCREEN_ROWS];  // the terminal row of each buffer row; -1 for a row not shown
    int cols;
    int lastcol;  // the terminal's last column: writing there leaves the cursor unknown
    int skiprow;  // the bottom-right cell of a terminal that scrolls when it is written (buffer row)
    int skipcol;
};

AREA areaof(const FRAME& frame, const TERMCAPS& caps)
{
    AREA a{{}, std::clamp(frame.cols, 0, SCREEN_COLS), frame.cols - 1, -1, -1};
    int next = 0;
    for (int r = 0; r < SCREEN_ROWS; ++r) {
        const bool shown = (frame.leftout >> r & 1U) == 0 && next < frame.rows;
        a.at[r] = shown ? next++ : -1;
        if (shown && next == frame.rows && caps.am && !caps.xenl && frame.cols == SCREEN_COLS) {
            a.skiprow = r;
            a.skipcol = SCREEN_COLS - 1;
        }
    }
    return a;
}

// One way of bringing the terminal up to date, with the state it leaves.
struct DRAW {
    DRAWN* buf = nullptr;
    int row = -1;
    int col = -1;
    int attr = -1;
    std::string& out() const { return buf->out; }
};

// A draw into `buf`, from the terminal's cursor and attribute.
DRAW begin(DRAWN& buf, int row, int col, int attr)
{
    buf.out.clear();
    buf.runs.clear();
    return {&buf, row, col, attr};
}

// Where a draw of the buffer started: from the terminal as it was, or
// from a clear.
struct START {
    int row = -1;
    int col = -1;
    int attr = -1;
    bool fresh = false;
};

void putcell(DRAW& d, int row, int col, CELL cell, WRITER& k, const AREA& a)
{
    int want = penfor(d.attr, cell, k);
    if (want != d.attr) {
        putpen(&d.out(), d.attr, want, k);
        d.attr = want;
    }
    d.out() += glyph(cell.ch, *k.caps);
    // Past the last column the terminal either wraps or waits to wrap.
    d.row = col == a.lastcol ? -1 : row;
    d.col = col == a.lastcol ? -1 : col + 1;
}

// Bytes needed to rewrite the unchanged cells line[from..to-1] and then
// write line[to]'s attribute; stops counting at `limit`.
size_t gapcost(const DRAW& d, const CELL* line, int from, int to, size_t limit, WRITER& k)
{
    int attr = d.attr;
    size_t n = 0;
    for (int c = from; c <= to && n < limit; ++c) {
        int want = penfor(attr, line[c], k);
        if (want != attr) {
            n += penlen(attr, want, k);
            attr = want;
        }
        if (c < to)
            n += glyph(line[c].ch, *k.caps).size();
    }
    return n;
}

// Brings the cursor to (row, col) for writing line[col]: nothing when it is
// there, a rewrite of the unchanged cells in between when the cell is a
// little to the right on the same row and that is cheaper, else the
// shortest move there. Tells whether the cursor was moved (rather than
// cells written).
bool moveto(DRAW& d, int row, int col, const CELL* line, WRITER& k, const AREA& a)
{
    if (d.row == row && d.col == col)
        return false;
    const std::string_view cup = cupto(k, row, col);
    const MOVE move = cheapest(k, d.row, d.col, row, col, cup.size());
    if (d.row == row && d.col >= 0 && d.col < col && static_cast<size_t>(col - d.col) < move.len + 1) {
        size_t viamove = move.len + penswitch(d.attr, line[col], k);
        if (gapcost(d, line, d.col, col, viamove, k) < viamove) {
            for (int c = d.col; c < col; ++c)
                putcell(d, row, c, line[c], k, a);
            return false;
        }
    }
    putmove(d.out(), k, move, cup);
    d.row = row;
    d.col = col;
    return true;
}

// Writes every cell of `next` for which same(row, col) is false, of the
// columns from..to-1 that rowspan(row) gives, and records the runs written.
template <class ROWSPAN, class SAME>
void drawcells(DRAW& d, const SCREEN& next, WRITER& k, const AREA& a, ROWSPAN rowspan, SAME same)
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
            const auto in = static_cast<int16_t>(d.attr);
            const bool moved = moveto(d, at, c, line, k, a);
            const bool starts = moved || runs.empty();
            if (starts)
                runs.push_back({.row = static_cast<int16_t>(r),
                                .at = static_cast<int16_t>(at),
                                .from = static_cast<int16_t>(moved ? c : start),
                                .in = in,
                                .moved = moved});
            putcell(d, at, c, line[c], k, a);
            RUN& run = runs.back();
            run.to = static_cast<int16_t>(c + 1);
            run.attr = static_cast<int16_t>(d.attr);
        }
    }
}

// Puts the cursor at (row, col) from where `d` has left it.
void putcursor(DRAW& d, int row, int col, WRITER& k)
{
    if (d.row != row || d.col != col) {
        const std::string_view cup = cupto(k, row, col);
        putmove(d.out(), k, cheapest(k, d.row, d.col, row, col, cup.size()), cup);
        d.row = row;
        d.col = col;
    }
}

// The bytes of a draw with the cursor put where `next` has it after it.
size_t withcursor(const DRAW& d, const SCREEN& next, WRITER& k, const AREA& a)
{
    const int row = a.at[next.currow];
    const int col = next.curcol;
    if (d.row == row && d.col == col)
        return d.out().size();
    return d.out().size() + cheapest(k, d.row, d.col, row, col, cupto(k, row, col).size()).len;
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

// Sets bit r of `same` for each row r found unchanged.
DRAW diffdraw(const TERMSTATE& shown, const SCREEN& next, WRITER& k, const AREA& a, DRAWN& buf,
              uint32_t& same)
{
    DRAW d = begin(buf, shown.row, shown.col, shown.attr);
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
    drawcells(d, next, k, a, rowspan, [&](int r, int c) {
        CELL was = shown.cells[r][c];
        CELL now = next.cells[r][c];
        return was == now || lookof(was, k) == lookof(now, k);
    });
    return d;
}

// Whether the clear leaves the cell as it must be: a blank in light grey
// on black. Without bce the cleared cells have the terminal's own default
// colours, unknown to us, so with colours none is; without colours 0x07 is
// the default look.
struct CLEARED {
    bool known;
    PEN blank;
};

CLEARED clearedof(const WRITER& k)
{
    PEN grey = penof(0x07, k);
    return {!k.frameclear.empty() && (k.caps->bce || grey == PEN{}), blankpen(grey)};
}

bool leftright(CLEARED cl, CELL cell, const WRITER& k)
{
    return cl.known && blank(cell.ch) && (cell.attr == 0x07 || blankpen(penof(cell.attr, k)) == cl.blank);
}

// No fresh draw is shorter than the clear and one byte for each cell it
// leaves wrong; counted up to `limit` only.
size_t freshfloor(const SCREEN& next, const WRITER& k, const AREA& a, size_t limit)
{
    CLEARED cl = clearedof(k);
    size_t n = k.frameclear.size();
    for (int r = 0; r < SCREEN_ROWS && n < limit; ++r) {
        for (int c = 0; a.at[r] >= 0 && c < a.cols; ++c)
            n += leftright(cl, next.cells[r][c], k) ? 0 : 1;
    }
    return n;
}

// Clears the terminal in light grey on black, where it can be cleared.
void clearscreen(DRAW& d, WRITER& k)
{
    putpen(&d.out(), d.attr, 0x07, k);
    d.attr = 0x07;
    if (!k.frameclear.empty()) {
        d.out() += k.frameclear;
        d.row = 0;
        d.col = 0;
    }
}

// Clears the terminal, then writes every cell that the clear did not
// already leave right.
DRAW freshdraw(int attr, const SCREEN& next, WRITER& k, const AREA& a, DRAWN& buf)
{
    DRAW d = begin(buf, -1, -1, attr);
    clearscreen(d, k);
    CLEARED cl = clearedof(k);
    drawcells(
        d, next, k, a,
        [&](int) {
            return std::pair{0, a.cols};
        },
        [&](int r, int c) { return leftright(cl, next.cells[r][c], k); });
    return d;
}

// Text written straight onto a terminal row from its first column, clipped
// to the terminal's width; the cursor is not known after it.
void putrow(DRAW& d, int row, std::string_view text, uint8_t attr, const FRAME& f, WRITER& k)
{
    putcursor(d, row, 0, k);
    putpen(&d.out(), d.attr, attr, k);
    d.attr = attr;
    size_t n = std::min(text.size(), static_cast<size_t>(std::max(f.cols, 0)));
    // The last cell of a terminal that wraps at once would scroll it.
    if (row == f.rows - 1 && n == static_cast<size_t>(f.cols) && k.caps->am && !k.caps->xenl)
        --n;
    for (size_t i = 0; i < n; ++i)
        d.out() += glyph(static_cast<uint8_t>(text[i]), *k.caps);
    d.row = -1;
    d.col = -1;
}

// The cells of the buffer brought up to date by a diff or by a fresh draw,
// whichever is shorter once the cursor is put in place. Tells whether the
// terminal was cleared on the way.
//
// The frame is drawn in k.drawn[0]; k.drawn[1] holds the other draw.
DRAW drawbuffer(TERMSTATE& shown, const SCREEN& next, WRITER& k, const AREA& a, bool& cleared, START& start)
{
    DRAW d;
    bool fresh = !shown.known;
    uint32_t same = 0;  // rows the terminal shows as they are
    if (fresh) {
        d = freshdraw(-1, next, k, a, k.drawn[0]);
        start = {.fresh = true};
    } else {
        d = diffdraw(shown, next, k, a, k.drawn[0], same);
        start = {.row = shown.row, .col = shown.col, .attr = shown.attr};
        // Only a diff longer than the least a fresh draw can cost is
        // weighed against one.
        const size_t cost = withcursor(d, next, k, a);
        if (cost > k.frameclear.size() && cost > freshfloor(next, k, a, cost)) {
            DRAW f = freshdraw(shown.attr, next, k, a, k.drawn[1]);
            if (withcursor(f, next, k, a) < cost) {
                std::swap(k.drawn[0], k.drawn[1]);
                d = f;
                d.buf = &k.drawn[0];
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
    cleared = fresh && !k.frameclear.empty();
    return d;
}

// The runs of `d` drawn again in `buf` from the same start, run `last`
// moved to the end, after the legend where one was drawn.
DRAW redraw(const DRAW& d, const START& start, size_t last, const SCREEN& next, const FRAME& f, bool legend,
            WRITER& k, const AREA& a, DRAWN& buf)
{
    DRAW e = begin(buf, start.row, start.col, start.attr);
    if (start.fresh)
        clearscreen(e, k);
    const std::vector<RUN>& runs = d.buf->runs;
    auto put = [&](const RUN& run) {
        const CELL* line = next.cells[run.row];
        moveto(e, run.at, run.from, line, k, a);
        for (int c = run.from; c < run.to; ++c)
            putcell(e, run.at, c, line[c], k, a);
    };
    for (size_t i = 0; i < runs.size(); ++i) {
        if (i != last)
            put(runs[i]);
    }
    if (legend)
        putrow(e, SCREEN_ROWS, f.legend, 0x07, f, k);
    put(runs[last]);
    return e;
}

// The attribute of a run's first and last cells that are not blanks, which
// it shows whatever pen is in force before it; -1 for a run of blanks.
int firstattr(const RUN& run, const SCREEN& next)
{
    const CELL* line = next.cells[run.row];
    for (int c = run.from; c < run.to; ++c) {
        if (!blank(line[c].ch))
            return line[c].attr;
    }
    return -1;
}

int lastattr(const RUN& run, const SCREEN& next)
{
    const CELL* line = next.cells[run.row];
    for (int c = run.to - 1; c >= run.from; --c) {
        if (!blank(line[c].ch))
            return line[c].attr;
    }
    return -1;
}

// The bytes of changing the pen from `from` to `to`; none for no `to`.
size_t changelen(int from, int to, WRITER& k) { return to < 0 ? 0 : penlen(from, to, k); }

// Draws tried at most for ending a frame in the pen of the cell under the
// cursor.
constexpr int REORDER_TRIES = 2;

// The frame drawn so far, ending with the pen of the cell under the cursor
// in force where that costs nothing more: a run in that pen which starts
// with a cursor move, and is followed by one that does too, is drawn last.
// Typing into the cell then needs no change of colours. The run whose move
// saves the most colour changes, as far as they can be told from the runs'
// attributes, is drawn last first; the bytes of the draw decide.
DRAW endinpen(const DRAW& d, const START& start, const SCREEN& next, const FRAME& f, bool legend, WRITER& k,
              const AREA& a)
{
    const PEN want = penof(next.cells[next.currow][next.curcol].attr, k);
    if (d.attr >= 0 && penof(d.attr, k) == want)
        return d;
    const std::vector<RUN>& runs = d.buf->runs;
    const size_t cost = withcursor(d, next, k, a);
    size_t tried = runs.size();  // the run drawn last in the last try
    for (int tries = 0; tries < REORDER_TRIES; ++tries) {
        size_t best = runs.size();
        long saves = 0;
        for (size_t i = 0; i < runs.size(); ++i) {
            const RUN& run = runs[i];
            const bool followed = i + 1 < runs.size() ? runs[i + 1].moved : legend;
            if (i == tried || !run.moved || !followed || run.attr < 0 || penof(run.attr, k) != want)
                continue;
            const int last = lastattr(run, next);
            if (last < 0 || penof(last, k) != want)
                continue;
            const int first = firstattr(run, next);
            const int after = i + 1 < runs.size() ? firstattr(runs[i + 1], next) : 0x07;
            const auto before =
                static_cast<long>(changelen(run.in, first, k) + changelen(run.attr, after, k));
            const auto moved = static_cast<long>(changelen(run.in, after, k) + changelen(d.attr, first, k));
            if (before - moved >= saves) {
                saves = before - moved;
                best = i;
            }
        }
        if (best == runs.size())
            break;
        tried = best;
        DRAW e = redraw(d, start, best, next, f, legend, k, a, k.drawn[1]);
        if (e.attr >= 0 && penof(e.attr, k) == want && withcursor(e, next, k, a) <= cost) {
            std::swap(k.drawn[0], k.drawn[1]);
            e.buf = &k.drawn[0];
            return e;
        }
    }
    return d;
}

// In place of the buffer: the terminal's size and the size it needs, on a
// cleared screen, without the cursor.
void drawnotice(DRAW& d, const FRAME& f, WRITER& k)
{
    clearscreen(d, k);
    char line[SCREEN_COLS];
    std::snprintf(line, sizeof line, "Terminal: %d x %d", f.cols, f.rows);
    putrow(d, 0, line, 0x07, f, k);
    std::snprintf(line, sizeof line, "talvex needs %d x %d.", SCREEN_COLS, f.needrows);
    putrow(d, 1, line, 0x07, f, k);
    putrow(d, 2, "Please enlarge it.", 0x07, f, k);
}

// The row under the form on terminals with room for it.
constexpr std::string_view LEGEND =
    "Tab/Enter next field  Shift-Tab previous field  PgDn next page  PgUp previous page  "
    "Ctrl-J for Ctrl-Enter";
constexpr std::string_view LEGEND_SHORT =
    "Tab/Enter:next field S-Tab:previous PgDn:next page PgUp:prev page ^J:Ctrl-Enter";

// An update larger than this draws much of the screen: the cursor, racing
// across it meanwhile, is hidden for as long as that takes.
constexpr size_t REDRAW_BYTES = 256;

}  // namespace

FRAME frameof(const SCREEN& buffer, int rows, int cols)
{
    FRAME f{.screen = &buffer, .rows = rows, .cols = cols};
    // Only the rows written since the last frame can have changed.
    f.blank = buffer.blank & ~buffer.written;
    for (uint32_t w = buffer.written & ALL_ROWS; w != 0; w &= w - 1) {
        const int r = std::countr_zero(w);
        if (blankrow(buffer.cells[r]))
            f.blank |= 1U << r;
    }
    const uint32_t blanks = f.blank & ~(1U << buffer.currow);
    f.needrows = SCREEN_ROWS - std::popcount(blanks);
    f.notice = rows < f.needrows || cols < SCREEN_COLS;
    // The topmost blank rows go first, as many as the terminal lacks.
    for (int r = 0, lack = SCREEN_ROWS - rows; !f.notice && r < SCREEN_ROWS && lack > 0; ++r) {
        if (blanks >> r & 1U) {
            f.leftout |= 1U << r;
            --lack;
        }
    }
    if (!f.notice && rows > SCREEN_ROWS)
        f.legend = cols >= static_cast<int>(LEGEND.size()) ? LEGEND : LEGEND_SHORT;
    return f;
}

WRITER writerof(const TERMCAPS& caps)
{
    WRITER k{.caps = &caps};
    if (!caps.setaf.empty() && !caps.setab.empty())
        k.colours = caps.colors >= 16 ? 16 : caps.colors >= 8 ? 8 : 0;
    // A mode that cannot be turned off again is never turned on.
    bool off = !caps.sgr0.empty();
    k.bold = off && !caps.bold.empty();
    k.ul = off && !caps.smul.empty();
    k.rev = off && !caps.rev.empty();
    k.cub1 = nopadding(caps.cub1);
    k.clear = nopadding(caps.clear);
    k.sgr0 = nopadding(caps.sgr0);
    k.boldon = nopadding(caps.bold);
    k.ulon = nopadding(caps.smul);
    k.revon = nopadding(caps.rev);
    k.civis = nopadding(caps.civis);
    k.cnorm = nopadding(caps.cnorm);
    k.cupform = cupformof(caps);
    k.cub = stepformof(caps.cub);
    k.cuf = stepformof(caps.cuf);
    if (!k.cupform.known)
        k.cups.resize(size_t{SCREEN_ROWS + 1} * SCREEN_COLS);
    k.cupbuf.reserve(64);
    for (DRAWN& d : k.drawn) {
        d.out.reserve(FRAME_BYTES);
        d.runs.reserve(FRAME_RUNS);
    }
    return k;
}

std::string_view render(WRITER& k, TERMSTATE& shown, const FRAME& frame)
{
    const TERMCAPS& caps = *k.caps;
    k.frameclear = k.clear;
    // What the buffer showed (answers) must not reach the terminal's history.
    if (caps.rowclear && shown.drawn) {
        if (k.eraserows != frame.rows || k.erasecols != frame.cols) {
            k.erase.clear();
            puterase(k.erase, caps, frame.rows, frame.cols);
            k.eraserows = frame.rows;
            k.erasecols = frame.cols;
        }
        k.frameclear = k.erase;
    }
    if (frame.notice) {
        if (shown.notice && shown.needrows == frame.needrows)
            return {};
        DRAW d = begin(k.drawn[0], shown.row, shown.col, shown.attr);
        drawnotice(d, frame, k);
        if (shown.cursor != 0) {
            d.out() += k.civis;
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
    // The notice left the cells unknown: the buffer is drawn afresh over it.
    shown.notice = false;
    // Other rows left out put every row below them elsewhere.
    if (shown.leftout != frame.leftout) {
        shown.known = false;
        shown.leftout = frame.leftout;
    }
    const SCREEN& next = *frame.screen;
    const AREA a = areaof(frame, caps);
    bool cleared = false;
    START start;
    DRAW d = drawbuffer(shown, next, k, a, cleared, start);
    shown.drawn = true;
    if (cleared)
        shown.legend = false;
    bool legend = false;
    if (!frame.legend.empty() && !shown.legend) {
        putrow(d, SCREEN_ROWS, frame.legend, 0x07, frame, k);
        shown.legend = true;
        legend = true;
    }
    d = endinpen(d, start, next, frame, legend, k, a);
    putcursor(d, a.at[next.currow], next.curcol, k);
    shown.row = d.row;
    shown.col = d.col;
    shown.attr = d.attr;
    if (d.out().size() > REDRAW_BYTES && shown.cursor != 0 && !k.civis.empty()) {
        std::string& wrapped = k.drawn[1].out;
        wrapped.clear();
        wrapped += k.civis;
        wrapped += d.out();
        wrapped += k.cnorm;
        std::swap(k.drawn[0], k.drawn[1]);
        shown.cursor = 1;
    }
    std::string& out = k.drawn[0].out;
    if (shown.cursor != 1) {
        out += k.cnorm;
        shown.cursor = 1;
    }
    return out;
}

std::string render(TERMSTATE& shown, const FRAME& frame, const TERMCAPS& caps)
{
    WRITER k = writerof(caps);
    return std::string(render(k, shown, frame));
}

std::string eraserows(const TERMCAPS& caps, int rows, int cols)
{
    std::string out;
    puterase(out, caps, rows, cols);
    return out;
}

void forget(TERMSTATE& shown)
{
    shown.known = false;
    shown.legend = false;
    shown.notice = false;
}

std::string_view glyph(uint8_t ch, const TERMCAPS& caps)
{
    if (caps.utf8)
        return cp437_utf8(ch);
    return {&ascii_glyphs[ch], 1};
}
