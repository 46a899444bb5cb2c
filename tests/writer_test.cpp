// The writer as a whole: frames after one another on one terminal, the
// choice between a diff and a fresh draw, the rows around the buffer, and a
// model terminal that must end up showing the buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "tests/casetable.h"
#include "tests/screenwriter.h"

namespace {

// clang-format off
const DIFFCASE diffcases[] = {
    // One typed character at the end of a field.
    {.name = "typed, all in place", .shows = FORM, .row = 3, .col = 12, .attr = 0x0A,
     .next = with(FORM, {{3, 12, "C", 0x0A}}), .currow = 3, .curcol = 13,
     .sent = {{&XTERM16, "C"}, {&LINUX8, "C"}, {&VT220, "C"}}},

    // What is already there is not sent again.
    {.name = "nothing changed", .shows = FORM, .row = 3, .col = 12, .attr = 0x0A, .next = FORM, .currow = 3,
     .curcol = 12, .sent = {{&XTERM16, ""}}},
    {.name = "0 and blank look the same", .shows = {}, .row = 0, .col = 0, .attr = 0x07,
     .next = {{10, 10, std::string("\0\0\0", 3), 0x07}}, .currow = 0, .curcol = 0, .sent = {{&XTERM16, ""}}},

    // The first render draws afresh: set light grey on black, clear, draw
    // what is not blank.
    {.name = "first render", .shows = {}, .row = 0, .col = 0, .attr = 0x07,
     .next = {{0, 0, "Hi", 0x07}, {2, 5, "ok", 0x0A}}, .currow = 2, .curcol = 7, .known = false,
     .sent = {{&XTERM16, ESC "[m" ESC "[37m" ESC "[40m" ESC "[H" ESC "[2J" "Hi" ESC "[3;6H" ESC "[92m" "ok"},
              {&VT220, ESC "[m" ESC "[H" ESC "[2J" "Hi" ESC "[3;6H" ESC "[1m" "ok"}}},
};
// clang-format on

TEST(Writer, SendsOnlyWhatTheTerminalDoesNotShow) { forcases(diffcases, expectsent); }

// Only the rows the video services wrote since the last frame are compared
// with what the terminal shows: the others are as it shows them.
TEST(Writer, OnlyRowsWrittenSinceTheLastFrameAreCompared)
{
    TERMSTATE shown;
    SCREEN s = paint({{3, 2, "Name:", 0x07}, {5, 2, "City:", 0x07}}, 3, 8);
    draw(shown, s, XTERM16);
    s.cells[3][8].ch = 'A';  // on row 3, marked as written
    s.cells[5][8].ch = 'B';  // on row 5, not marked: the terminal is taken to show it
    s.written = 1U << 3;
    s.curcol = 9;
    EXPECT_EQ(vis(draw(shown, s, XTERM16)), "A");
    EXPECT_EQ(shown.cells[3][8].ch, 'A');
}

// Typing a word into a field: after the first character has set the
// field's attribute, every character is one byte.
TEST(Writer, EachCharacterTypedAfterTheFirstIsOneByte)
{
    auto typed = [](const std::string& word) {
        std::string field = word + std::string(10 - word.size(), '_');
        return paint({{3, 2, "Name:", 0x07}, {3, 10, field, 0x0A}}, 3, 10 + static_cast<int>(word.size()));
    };
    for (const TERMCAPS* caps : DESCRIPTIONS) {
        // With blank rows left out, as without.
        for (int rows : {SCREEN_ROWS, 24, 2}) {
            SCOPED_TRACE(std::string(capsname(caps)) + " " + std::to_string(rows) + " rows");
            TERMSTATE shown;
            draw(shown, typed(""), *caps, rows);
            draw(shown, typed("S"), *caps, rows);
            std::string sent;
            for (std::string word : {"Sm", "Smi", "Smit", "Smith"})
                sent += draw(shown, typed(word), *caps, rows);
            EXPECT_EQ(vis(sent), "mith");
        }
    }
}

// A page like the form's: a field in bright green after a label, a
// right-justified field with a grey "-" after it, where its cursor stands,
// and a grey label drawn last; the cursor in the first field.
const std::vector<PAINT> FORMPAGE = {{2, 2, "Name:", 0x07}, {2, 20, "__________", 0x0A},
                                     {4, 2, "Zip:", 0x07},  {4, 20, "_____", 0x0A},
                                     {4, 25, "-", 0x07},    {6, 2, "Notes", 0x07}};
// The same page with `name` typed into the first field and `zip` into the
// second, the cursor after what was typed, or after the zip field.
SCREEN formpage(const std::string& name, const std::string& zip = "", bool inzip = false)
{
    return paint(with(FORMPAGE, {{2, 20, name, 0x0A}, {4, 25 - static_cast<int>(zip.size()), zip, 0x0A}}),
                 inzip ? 4 : 2, inzip ? 25 : 20 + static_cast<int>(name.size()));
}
// The first field in the label's colours: drawing it last would cost a
// colour change more.
const SCREEN GREENLABEL =
    paint({{2, 2, "Name:", 0x0A}, {2, 20, "__________", 0x0A}, {6, 2, "Notes", 0x0E}}, 2, 20);

// After a page is drawn, on every kind of terminal and with rows left out
// or the legend under the form: each letter typed costs a byte, the first
// included, and a digit typed into the right-justified field costs the
// digits that moved and one cursor move.
TEST(Writer, TypingAfterAPageCostsAByteALetterAndOneMoveADigit)
{
    for (const TERMCAPS* caps : DESCRIPTIONS) {
        for (int rows : {SCREEN_ROWS, 24, 26}) {
            SCOPED_TRACE(std::string(capsname(caps)) + " " + std::to_string(rows) + " rows");
            TERMSTATE shown;
            draw(shown, formpage(""), *caps, rows);
            std::string sent;
            for (std::string name : {"S", "Sm", "Smi", "Smit", "Smith"})
                sent += draw(shown, formpage(name), *caps, rows);
            EXPECT_EQ(vis(sent), "Smith");
            draw(shown, formpage("Smith", "", true), *caps, rows);
            // The zip field's row on the terminal: row 0, blank, is left
            // out of 24.
            const int at = rows == 24 ? 4 : 5;
            for (std::string zip : {"1", "12", "123", "1234", "12345"}) {
                const int n = static_cast<int>(zip.size());
                const std::string cup = ESC "[" + std::to_string(at) + ";" + std::to_string(26 - n) + "H";
                size_t move = cup.size();
                if (!caps->cub1.empty())
                    move = std::min(move, zip.size());
                if (!caps->cub.empty())
                    move = std::min(move, (ESC "[" + std::to_string(n) + "D").size());
                EXPECT_LE(draw(shown, formpage("Smith", zip, true), *caps, rows).size(), zip.size() + move)
                    << zip;
            }
        }
    }
}

// Every row full of one letter, in two colours by turns.
SCREEN fullpage()
{
    std::vector<PAINT> full;
    full.reserve(SCREEN_ROWS);
    for (int r = 0; r < SCREEN_ROWS; ++r)
        full.push_back({r, 0, std::string(79, static_cast<char>('a' + r % 26)),
                        static_cast<uint8_t>(r % 2 ? 0x0A : 0x07)});
    return paint(full, 0, 0);
}

// A page change sends the smaller of the diff and a fresh draw; the clear of
// a fresh draw takes the legend with it, so the legend comes again.
TEST(Writer, PageChangeSendsTheSmallerOfDiffAndFreshDraw)
{
    SCREEN before = fullpage();
    SCREEN after = paint({{1, 30, "Page 2", 0x0E}, {5, 2, "Title:", 0x07}, {5, 10, "_", 0x0A}}, 5, 10);
    const struct {
        const TERMCAPS* caps;
        std::string prefix;  // the attribute in force taken back to 0x07, before the clear
        // clang-format off
    } cases[] = {
        {&XTERM16, ESC "[m" ESC "[37m" ESC "[40m"},
        {&LINUX8, ESC "[m" ESC "[37m" ESC "[40m"},
        {&VT220, ESC "[m"},
    };
    // clang-format on
    for (const auto& t : cases) {
        const TERMCAPS& caps = *t.caps;
        SCOPED_TRACE(capsname(&caps));
        TERMSTATE fresh;
        std::string afresh = draw(fresh, after, caps, 26);
        ASSERT_EQ(vis(afresh.substr(0, t.prefix.size() + caps.clear.size())), vis(t.prefix + caps.clear));
        EXPECT_NE(afresh.find(LEGEND_SHORT), std::string::npos);

        TERMSTATE shown = showing(before, 0, 0, 0x07);
        shown.legend = true;
        EXPECT_EQ(vis(draw(shown, after, caps, 26)), vis(afresh.substr(t.prefix.size())));

        // A few changed cells are sent as a diff, and the legend stays; the
        // field was drawn after the legend, so its colours are in force.
        SCREEN typed = after;
        typed.cells[5][10].ch = 'D';
        typed.curcol = 11;
        EXPECT_EQ(vis(draw(shown, typed, caps, 26)), "D");
    }
}

// xterm's description with its cursor strings.
const TERMCAPS XTERMCUR = [] {
    TERMCAPS caps = XTERM16;
    caps.civis = ESC "[?25l";
    caps.cnorm = ESC "[?12l" ESC "[?25h";
    return caps;
}();
#define CIVIS ESC "[?25l"
#define CNORM ESC "[?12l" ESC "[?25h"

// One frame after another on the same terminal: the rows around the buffer
// and the cursor are drawn with the buffer, in the one output of each frame.
struct FRAMESTEP {
    const char* name;
    SCREEN next;
    int rows;
    int cols;
    bool resized = false;   // the terminal was resized before this frame
    bool shellhad = false;  // ... or another program had it, and may have hidden the cursor
    std::string bytes;
};

struct FRAMECASE {
    const char* name;
    const TERMCAPS* caps;
    bool blank = false;  // the terminal shows a blank buffer at first, rather than anything
    std::vector<FRAMESTEP> steps;
};

#define GREY ESC "[m" ESC "[37m" ESC "[40m"
#define CLEAR ESC "[H" ESC "[2J"
#define NOTICE(size, need)                          \
    CLEAR "Terminal: " size ESC "[2;1H"             \
          "talvex needs 80 x " need "." ESC "[3;1H" \
          "Please enlarge it."
#define X75 "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"

const SCREEN HIT = paint({{0, 0, "Hi", 0x07}, {2, 5, "okT", 0x0A}}, 2, 8);
const SCREEN LARGE = paint({{10, 0, X75, 0x07}, {11, 0, X75, 0x07}, {12, 0, X75, 0x07}}, 0, 0);
const SCREEN SMALLER = paint({{10, 0, X75, 0x07}, {11, 0, X75, 0x07}}, 0, 0);

const SCREEN TALLT = tall({{0, 1, "T", 0x07}});

// A fresh draw of TALL: an "x" on each of the given terminal rows after the first.
std::string tallrows(std::initializer_list<int> rows)
{
    std::string out = "x";
    for (int r : rows)
        out += ESC "[" + std::to_string(r + 1) + ";1Hx";
    return out;
}
const std::string TALL25 =
    tallrows({1, 2, 3, 4, 6, 7, 8, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24});
const std::string TALL24 =
    tallrows({1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23});
const std::string TALL23 =
    tallrows({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22});

// Each of so many rows of the terminal erased with el, and the cursor home.
std::string erased(int rows)
{
    std::string out;
    for (int r = 0; r < rows; ++r)
        out += ESC "[" + std::to_string(r + 1) + ";1H" ESC "[K";
    return out + ESC "[1;1H";
}

// clang-format off
const FRAMECASE framecases[] = {
    // The first clear removes only what was there before the run; once the
    // buffer has been shown, every clear is row by row.
    {.name = "no alternate screen", .caps = &VT220ROWS, .steps = {
        {.name = "first frame", .next = HI, .rows = 25, .cols = 80,
         .bytes = ESC "[m" CLEAR "Hi" ESC "[3;6H" ESC "[1m" "ok"},
        {.name = "drawn afresh", .next = HI, .rows = 26, .cols = 80, .resized = true,
         .bytes = ESC "[m" + erased(26) + "Hi" ESC "[3;6H" ESC "[1m" "ok" ESC "[26;1H" ESC "[m" + LEGEND_SHORT +
                  ESC "[3;8H"},
        {.name = "the notice", .next = HI, .rows = 25, .cols = 79, .resized = true,
         .bytes = erased(25) + "Terminal: 79 x 25" ESC "[2;1H" "talvex needs 80 x 2." ESC "[3;1H"
                  "Please enlarge it."},
    }},
    {.name = "legend with the buffer, cursor placed once after it", .caps = &LINUX8, .steps = {
        {.name = "first frame", .next = HI, .rows = 26, .cols = 80,
         .bytes = GREY CLEAR "Hi" ESC "[3;6H" ESC "[1m" ESC "[32m" "ok"
                  ESC "[26;1H" GREY + LEGEND_SHORT + ESC "[3;8H"},
        {.name = "typing leaves the legend alone", .next = HIT, .rows = 26, .cols = 80,
         .bytes = ESC "[1m" ESC "[32m" "T"},
        {.name = "nothing changed", .next = HIT, .rows = 26, .cols = 80, .bytes = ""},
    }},
    {.name = "legend on a wide terminal", .caps = &XTERM16, .steps = {
        {.name = "first frame", .next = HI, .rows = 40, .cols = 120,
         .bytes = GREY CLEAR "Hi" ESC "[3;6H" ESC "[92m" "ok" ESC "[26;1H" ESC "[37m" + LEGEND_LONG +
                  ESC "[3;8H"},
    }},
    {.name = "no legend at 25 rows", .caps = &XTERM16, .steps = {
        {.name = "first frame", .next = HI, .rows = 25, .cols = 120,
         .bytes = GREY CLEAR "Hi" ESC "[3;6H" ESC "[92m" "ok"},
    }},
    // The legend fills the bottom row of a terminal that wraps at once in the
    // last column: its last cell is left out, or the terminal would scroll.
    {.name = "legend in the bottom row, wraps at once", .caps = &ANSI8, .blank = true, .steps = {
        {.name = "the legend only", .next = SCREEN{}, .rows = 26, .cols = 105,
         .bytes = ESC "[26;1H" + LEGEND_LONG.substr(0, LEGEND_LONG.size() - 1) + ESC "[1;1H"},
    }},
    {.name = "too small, and back", .caps = &XTERMCUR, .steps = {
        {.name = "first frame", .next = TALL, .rows = 25, .cols = 80,
         .bytes = GREY CLEAR + TALL25 + ESC "[1;2H"},
        {.name = "one row short: the first blank row left out", .next = TALL, .rows = 24, .cols = 80,
         .resized = true, .bytes = GREY CLEAR + TALL24 + ESC "[1;2H"},
        {.name = "two rows short: both", .next = TALL, .rows = 23, .cols = 80, .resized = true,
         .bytes = GREY CLEAR + TALL23 + ESC "[1;2H"},
        {.name = "too few blank rows: the notice, without the cursor", .next = TALL, .rows = 22, .cols = 80,
         .resized = true, .bytes = NOTICE("80 x 22", "23") CIVIS},
        {.name = "the notice stays while the buffer changes", .next = TALLT, .rows = 22, .cols = 80,
         .bytes = ""},
        {.name = "smaller still: the notice names the new size", .next = TALLT, .rows = 20, .cols = 60,
         .resized = true, .bytes = NOTICE("60 x 20", "23")},
        {.name = "large enough again: all of it afresh, the cursor shown", .next = TALLT, .rows = 24,
         .cols = 80, .resized = true, .bytes = GREY CLEAR "xT" + TALL24.substr(1) + ESC "[1;2H" CNORM},
        {.name = "too narrow", .next = TALLT, .rows = 30, .cols = 79, .resized = true,
         .bytes = NOTICE("79 x 30", "23") CIVIS},
    }},
    // The rows left out follow the buffer: other rows left out draw it afresh.
    {.name = "rows left out change with the buffer", .caps = &XTERM16, .steps = {
        {.name = "row 0 left out", .next = paint({{2, 5, "ok", 0x0A}}, 2, 7), .rows = 24, .cols = 80,
         .bytes = GREY CLEAR ESC "[2;6H" ESC "[92m" "ok"},
        {.name = "typing moves no row", .next = paint({{2, 5, "okT", 0x0A}}, 2, 8), .rows = 24, .cols = 80,
         .bytes = "T"},
        {.name = "the cursor on row 0 keeps it: row 1 left out instead",
         .next = paint({{2, 5, "okT", 0x0A}}, 0, 0), .rows = 24, .cols = 80,
         .bytes = GREY CLEAR ESC "[2;6H" ESC "[92m" "okT" ESC "[1;1H"},
    }},
    // The bottom row of a terminal that wraps at once is the last row shown.
    {.name = "bottom right with a row left out", .caps = &ANSI8, .blank = true, .steps = {
        {.name = "the last cell is not written",
         .next = paint({{0, 0, "a", 0x07}, {24, 0, "y", 0x07}, {24, 79, "x", 0x07}}, 0, 1), .rows = 24,
         .cols = 80, .bytes = "a" ESC "[24;1H" "y" ESC "[1;2H"},
    }},
    {.name = "after another program had the terminal", .caps = &XTERMCUR, .steps = {
        {.name = "first frame", .next = HI, .rows = 25, .cols = 80,
         .bytes = GREY CLEAR "Hi" ESC "[3;6H" ESC "[92m" "ok"},
        {.name = "drawn afresh, the cursor shown", .next = HI, .rows = 25, .cols = 80, .shellhad = true,
         .bytes = GREY CLEAR "Hi" ESC "[3;6H" ESC "[92m" "ok" CNORM},
        {.name = "nothing changed", .next = HI, .rows = 25, .cols = 80, .bytes = ""},
    }},
    // A frame ends with the colours of the cell under the cursor in force
    // where drawing a run in them last costs nothing more: here the first
    // field, drawn after the last label, saves a colour change; then every
    // letter typed is one byte, and so is every digit that moves in the
    // right-justified field, plus one cursor move.
    {.name = "typing after a page is drawn", .caps = &XTERM16, .steps = {
        {.name = "the first field last", .next = formpage(""), .rows = 25, .cols = 80,
         .bytes = GREY CLEAR ESC "[3;3H" "Name:" ESC "[5;3H" "Zip:" ESC "[14C" ESC "[92m" "_____" ESC "[37m" "-"
                  ESC "[7;3H" "Notes" ESC "[3;21H" ESC "[92m" "__________" ESC "[10D"},
        {.name = "the first letter", .next = formpage("S"), .rows = 25, .cols = 80, .bytes = "S"},
        {.name = "the second", .next = formpage("Sm"), .rows = 25, .cols = 80, .bytes = "m"},
        {.name = "to the zip field", .next = formpage("Sm", "", true), .rows = 25, .cols = 80,
         .bytes = ESC "[5;26H"},
        {.name = "one digit", .next = formpage("Sm", "1", true), .rows = 25, .cols = 80, .bytes = "\b1"},
        {.name = "two", .next = formpage("Sm", "12", true), .rows = 25, .cols = 80, .bytes = "\b\b12"},
        {.name = "three", .next = formpage("Sm", "123", true), .rows = 25, .cols = 80, .bytes = "\b\b\b123"},
    }},
    {.name = "typing after a page is drawn with the legend", .caps = &XTERM16, .steps = {
        {.name = "the first field after the legend", .next = formpage(""), .rows = 26, .cols = 80,
         .bytes = GREY CLEAR ESC "[3;3H" "Name:" ESC "[5;3H" "Zip:" ESC "[14C" ESC "[92m" "_____" ESC "[37m" "-"
                  ESC "[7;3H" "Notes" ESC "[26;1H" + LEGEND_SHORT + ESC "[3;21H" ESC "[92m" "__________" ESC "[10D"},
        {.name = "the first letter", .next = formpage("S"), .rows = 26, .cols = 80, .bytes = "S"},
    }},
    {.name = "drawn in order where the field's colours would cost more", .caps = &XTERM16, .steps = {
        {.name = "first frame", .next = GREENLABEL, .rows = 25, .cols = 80,
         .bytes = GREY CLEAR ESC "[3;3H" ESC "[92m" "Name:" ESC "[13C" "__________" ESC "[7;3H" ESC "[93m" "Notes"
                  ESC "[3;21H"},
    }},
    // A large update hides the cursor while it is drawn.
    {.name = "large update", .caps = &XTERMCUR, .steps = {
        {.name = "first frame", .next = LARGE, .rows = 25, .cols = 80,
         .bytes = CIVIS GREY CLEAR ESC "[11;1H" X75 ESC "[12;1H" X75 ESC "[13;1H" X75 ESC "[1;1H" CNORM},
        {.name = "a small one after it does not", .next = SMALLER, .rows = 25, .cols = 80,
         .bytes = ESC "[13;1H" + std::string(75, ' ') + ESC "[1;1H"},
    }},
};
// clang-format on

// A page change costs no more than drawing the new page on a cleared
// screen, whatever was shown before it.
TEST(Writer, PageChangeCostsNoMoreThanAClearedScreen)
{
    const SCREEN lines = fullpage();
    const SCREEN form = formpage("");
    const SCREEN typed = formpage("Smith", "123", true);
    const struct {
        const char* name;
        const SCREEN* from;
        const SCREEN* to;
    } cases[] = {
        {"a full page to a form", &lines, &form},
        {"a form to a full page", &form, &lines},
        {"a form to one in other colours", &typed, &GREENLABEL},
        {"a form to the same one typed into", &GREENLABEL, &typed},
    };
    for (const TERMCAPS* caps : {&XTERM16, &LINUX8, &VT220, &ANSI8, &VT100, &XTERMCUR, &VT220ROWS}) {
        for (int rows : {SCREEN_ROWS, 26}) {
            SCOPED_TRACE(std::string(caps == &XTERMCUR ? "xterm16 with cursor strings" : capsname(caps)) +
                         " " + std::to_string(rows) + " rows");
            forcases(cases, [&](const auto& c) {
                TERMSTATE shown;
                draw(shown, *c.from, *caps, rows);
                TERMSTATE cleared = shown;
                forget(cleared);
                const std::string afresh = draw(cleared, *c.to, *caps, rows);
                EXPECT_LE(draw(shown, *c.to, *caps, rows).size(), afresh.size());
            });
        }
    }
}

TEST(Writer, EachFrameSendsTheRowsAroundTheBufferInItsOneOutput)
{
    forcases(framecases, [](const FRAMECASE& t) {
        TERMSTATE shown;
        if (t.blank) {
            shown = showing(SCREEN{}, 0, 0, 0x07);
            shown.leftout = frameof(t.steps[0].next, t.steps[0].rows, t.steps[0].cols, screenwords).leftout;
        }
        forcases(t.steps, [&](const FRAMESTEP& step) {
            if (step.resized || step.shellhad)
                forget(shown);
            if (step.shellhad)
                shown.cursor = -1;
            EXPECT_EQ(vis(draw(shown, step.next, *t.caps, step.rows, step.cols)), vis(step.bytes));
        });
    });
}

// A small terminal that understands the strings above: enough to check that
// the bytes sent make the terminal show the buffer.
struct VPEN {
    int fg = -1;  // -1: the terminal's default colour
    int bg = -1;
    bool bold = false;
    bool ul = false;
    bool rev = false;
    bool operator==(const VPEN&) const = default;
};

struct VCELL {
    std::string text = " ";
    VPEN pen;
};

struct MODEL {
    const TERMCAPS* caps;
    int rows = SCREEN_ROWS;
    int cols = SCREEN_COLS;
    std::vector<VCELL> cells = std::vector<VCELL>(size_t{SCREEN_ROWS} * SCREEN_COLS);
    int row = 0;
    int col = 0;
    bool pending = false;  // written in the last column, waiting to wrap
    VPEN pen{};
    bool scrolled = false;
    std::string faults{};
};

void linefeed(MODEL& m)
{
    if (m.row < m.rows - 1) {
        ++m.row;
        return;
    }
    m.scrolled = true;
    m.cells.erase(m.cells.begin(), m.cells.begin() + m.cols);
    m.cells.resize(m.cells.size() + m.cols);
}

void print(MODEL& m, std::string_view text)
{
    if (m.pending) {
        m.pending = false;
        m.col = 0;
        linefeed(m);
    }
    m.cells[m.row * m.cols + m.col] = VCELL{std::string(text), m.pen};
    if (m.col < m.cols - 1) {
        ++m.col;
    } else if (m.caps->xenl) {
        m.pending = true;
    } else {
        m.col = 0;
        linefeed(m);
    }
}

void csi(MODEL& m, const std::vector<int>& p, char final)
{
    auto arg = [&](size_t i, int dflt) { return i < p.size() && p[i] >= 0 ? p[i] : dflt; };
    if (final == 'H') {
        m.row = std::min(arg(0, 1), m.rows) - 1;
        m.col = std::min(arg(1, 1), m.cols) - 1;
        m.pending = false;
    } else if (final == 'D' || final == 'C') {
        const int by = final == 'D' ? -arg(0, 1) : arg(0, 1);
        m.col = std::clamp(m.col + by, 0, m.cols - 1);
        m.pending = false;
    } else if (final == 'J' && arg(0, 0) == 2) {
        VPEN blank;
        if (m.caps->bce)
            blank.bg = m.pen.bg;
        for (VCELL& c : m.cells)
            c = VCELL{" ", blank};
    } else if (final == 'm') {
        for (size_t i = 0; i < std::max<size_t>(p.size(), 1); ++i) {
            int n = arg(i, 0);
            if (n == 0)
                m.pen = VPEN{};
            else if (n == 1)
                m.pen.bold = true;
            else if (n == 4)
                m.pen.ul = true;
            else if (n == 7)
                m.pen.rev = true;
            else if (n >= 30 && n <= 37)
                m.pen.fg = n - 30;
            else if (n >= 40 && n <= 47)
                m.pen.bg = n - 40;
            else if (n >= 90 && n <= 97)
                m.pen.fg = n - 90 + 8;
            else if (n >= 100 && n <= 107)
                m.pen.bg = n - 100 + 8;
            else
                m.faults += "SGR " + std::to_string(n) + "; ";
        }
    } else {
        m.faults += std::string("CSI ") + final + "; ";
    }
}

void feed(MODEL& m, std::string_view s)
{
    size_t i = 0;
    while (i < s.size()) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        if (b == 0x1b && i + 1 < s.size() && s[i + 1] == '[') {
            std::vector<int> params;
            int n = -1;
            i += 2;
            while (i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == ';')) {
                if (s[i] == ';') {
                    params.push_back(n);
                    n = -1;
                } else {
                    n = (n < 0 ? 0 : n * 10) + (s[i] - '0');
                }
                ++i;
            }
            params.push_back(n);
            if (i < s.size())
                csi(m, params, s[i++]);
        } else if (b == '\b' && !m.caps->cub1.empty()) {
            if (m.pending)
                m.pending = false;
            else if (m.col > 0)
                --m.col;
            ++i;
        } else if (b < 0x20 || b == 0x7f) {
            m.faults += "control byte " + std::to_string(b) + "; ";
            ++i;
        } else {
            size_t len = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
            print(m, s.substr(i, len));
            i += len;
        }
    }
}

// How an attribute must look: bright colours where there are 16, bold for
// the bright bit where there are 8; without colours bold for bright,
// underline for red, magenta and brown, reverse for a background.
VPEN looks(uint8_t attr, const TERMCAPS& caps)
{
    static const int ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    int fg = attr & 7;
    bool bright = (attr & 8) != 0;
    int bg = (attr >> 4) & 7;
    if (caps.setaf.empty() || caps.colors < 8)
        return VPEN{.bold = bright, .ul = fg >= 4 && fg <= 6, .rev = bg != 0};
    if (caps.colors >= 16)
        return VPEN{.fg = ansi[fg] + (bright ? 8 : 0), .bg = ansi[bg]};
    return VPEN{.fg = ansi[fg], .bg = ansi[bg], .bold = bright};
}

// Differences between what the model terminal shows and the buffer.
std::string differences(const MODEL& m, const SCREEN& next, const TERMCAPS& caps)
{
    std::string out = m.faults;
    for (int r = 0; r < SCREEN_ROWS; ++r) {
        for (int c = 0; c < SCREEN_COLS; ++c) {
            if (caps.am && !caps.xenl && r == SCREEN_ROWS - 1 && c == SCREEN_COLS - 1)
                continue;  // never written
            const VCELL& got = m.cells[r * m.cols + c];
            CELL want = next.cells[r][c];
            VPEN wantpen = looks(want.attr, caps);
            VPEN gotpen = got.pen;
            bool same = got.text == glyph(want.ch, quirksfor(caps));
            if (same && got.text == " " && !wantpen.rev) {
                // A blank shows only its background, underline and reverse.
                wantpen.fg = gotpen.fg = -1;
                wantpen.bold = gotpen.bold = false;
            }
            if (!same || gotpen != wantpen) {
                char where[64];
                std::snprintf(where, sizeof where, "(%d,%d) ch %d attr %02X; ", r, c, want.ch, want.attr);
                out += where;
            }
        }
    }
    if (m.scrolled)
        out += "scrolled; ";
    if (m.pending || m.row != next.currow || m.col != next.curcol)
        out += "cursor at " + std::to_string(m.row) + "," + std::to_string(m.col) + "; ";
    return out.size() > 400 ? out.substr(0, 400) + "..." : out;
}

SCREEN dense()
{
    static const uint8_t attrs[] = {0x07, 0x0A, 0x0E, 0x1F, 0x70, 0x4C, 0x00, 0x0F, 0x35};
    SCREEN s;
    for (int r = 0; r < SCREEN_ROWS; ++r) {
        for (int c = 0; c < SCREEN_COLS; ++c)
            s.cells[r][c] = CELL{static_cast<uint8_t>((r * SCREEN_COLS + c) % 256),
                                 attrs[(r * 7 + c / 5) % std::size(attrs)]};
    }
    s.currow = 24;
    s.curcol = 79;
    return s;
}

// Through a sequence of screens, each render makes the model terminal show
// exactly the buffer, and sends no more than drawing it afresh would.
TEST(Writer, TheTerminalShowsTheBufferAfterEveryFrame)
{
    std::vector<PAINT> page1 = {
        {0, 30, "SUBSCRIPTION", 0x0E},
        {3, 2, "Name:", 0x07},
        {3, 20, std::string(30, '_'), 0x0A},
        {4, 2, "Company:", 0x07},
        {4, 20, std::string(30, '_'), 0x0A},
        {6, 2, "\xC9\xCD\xCD\xBB", 0x07},
        {7, 2, std::string("\0\x01\x02", 3), 0x07},
        {24, 70, "PgDn next", 0x07},
        {24, 79, "Z", 0x07},
    };
    std::vector<PAINT> page2 = {
        {0, 0, std::string(80, ' '), 0x1F},
        {0, 2, "Qualification", 0x1F},
        {5, 2, "Title:", 0x07},
        {5, 20, "_", 0x0A},
        {24, 0, std::string(80, ' '), 0x70},
        {24, 2, "PgUp back", 0x70},
        {12, 40, "\x1A here", 0x4C},
    };
    std::vector<SCREEN> screens = {
        paint(page1, 3, 20),
        paint(with(page1, {{3, 20, "S", 0x0A}}), 3, 21),
        paint(with(page1, {{3, 20, "Sm", 0x0A}}), 3, 22),
        paint(with(page1, {{3, 20, "Smith", 0x0A}, {4, 20, "X", 0x0A}}), 4, 21),
        paint(page2, 5, 20),
        dense(),
        paint(with(page1, {{3, 20, "Smith", 0x0A}}), 3, 25),
        paint(page2, 5, 21),
        SCREEN{},
    };
    for (const TERMCAPS* caps : DESCRIPTIONS) {
        MODEL m{.caps = caps};
        for (VCELL& c : m.cells)
            c = VCELL{"#", VPEN{.fg = 3, .bg = 5, .bold = true}};  // whatever was there before
        m.pen = VPEN{.fg = 1, .bg = 2, .bold = true, .ul = true};
        m.row = m.col = 7;
        TERMSTATE shown;
        for (size_t i = 0; i < screens.size(); ++i) {
            SCOPED_TRACE(std::string(capsname(caps)) + ", screen " + std::to_string(i));
            std::string sent = draw(shown, screens[i], *caps);
            feed(m, sent);
            EXPECT_EQ(differences(m, screens[i], *caps), "");
            EXPECT_EQ(shown.row, screens[i].currow);
            EXPECT_EQ(shown.col, screens[i].curcol);
            TERMSTATE unknown;
            EXPECT_LE(sent.size(), draw(unknown, screens[i], *caps).size());
        }
    }
}

}  // namespace
