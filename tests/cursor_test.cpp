// The cursor's moves: the cheapest way to the next cell written, the
// cursor addresses in the forms descriptions have them, and the cells a
// terminal must never write.
#include <gtest/gtest.h>

#include <string>

#include "tests/casetable.h"
#include "tests/screenwriter.h"

namespace {

// clang-format off
const DIFFCASE cursorcases[] = {
    {.name = "typed, cursor elsewhere", .shows = FORM, .row = 0, .col = 0, .attr = 0x0A,
     .next = with(FORM, {{3, 12, "C", 0x0A}}), .currow = 3, .curcol = 13,
     .sent = {{&XTERM16, ESC "[4;13H" "C"}}},
    {.name = "typed, cursor not known", .shows = FORM, .row = -1, .col = -1, .attr = 0x0A,
     .next = with(FORM, {{3, 12, "C", 0x0A}}), .currow = 3, .curcol = 13,
     .sent = {{&XTERM16, ESC "[4;13H" "C"}}},
    {.name = "only the cursor moves", .shows = FORM, .row = 3, .col = 12, .attr = 0x0A, .next = FORM,
     .currow = 3, .curcol = 10, .sent = {{&XTERM16, "\b\b"}, {&LINUX8, ESC "[4;11H"}}},
    {.name = "cursor far left", .shows = FORM, .row = 3, .col = 12, .attr = 0x0A, .next = FORM, .currow = 3,
     .curcol = 2, .sent = {{&XTERM16, ESC "[10D"}, {&LINUX8, ESC "[4;3H"}}},
    {.name = "far left, the count not in decimal", .shows = FORM, .row = 12, .col = 60, .attr = 0x07,
     .next = FORM, .currow = 12, .curcol = 20, .sent = {{&XTERM16, ESC "[40D"}, {&OFFSETCUB, ESC "[13;21H"}}},
    {.name = "Backspace at the end of a field", .shows = FORM, .row = 3, .col = 12, .attr = 0x0A,
     .next = with(FORM, {{3, 11, "_", 0x0A}}), .currow = 3, .curcol = 11, .sent = {{&XTERM16, "\b_\b"}}},

    // A short unchanged run between two changes is rewritten when that is
    // cheaper than moving the cursor; a long one is skipped with a move
    // along the row (a count where the terminal has one, else a cup).
    {.name = "short gap rewritten", .shows = FORM, .row = 3, .col = 10, .attr = 0x0A,
     .next = with(FORM, {{3, 10, "XB_Y", 0x0A}}), .currow = 3, .curcol = 14, .sent = {{&XTERM16, "XB_Y"}}},
    {.name = "short gap across an attribute change", .shows = FORM, .row = 3, .col = 8, .attr = 0x07,
     .next = with(FORM, {{3, 8, "x", 0x07}, {3, 11, "Q", 0x0A}}), .currow = 3, .curcol = 12,
     .sent = {{&XTERM16, "x " ESC "[92m" "AQ"}}},
    {.name = "short gap in changing attributes skipped",
     .shows = {{3, 20, "xAbCy", 0x07}, {3, 21, "A", 0x0A}, {3, 23, "C", 0x0A}}, .row = 3, .col = 20,
     .attr = 0x07, .next = {{3, 20, "XAbCY", 0x07}, {3, 21, "A", 0x0A}, {3, 23, "C", 0x0A}}, .currow = 3,
     .curcol = 25, .sent = {{&XTERM16, "X" ESC "[3C" "Y"}, {&LINUX8, "X" ESC "[4;25H" "Y"}}},
    {.name = "long gap skipped", .shows = FORM, .row = 3, .col = 2, .attr = 0x07,
     .next = with(FORM, {{3, 2, "n", 0x07}, {3, 14, "Z", 0x0A}}), .currow = 3, .curcol = 2,
     .sent = {{&XTERM16, "n" ESC "[11C" ESC "[92m" "Z" ESC "[13D"}}},

    // After the last column the cursor is not known.
    {.name = "last column", .shows = {}, .row = 3, .col = 79, .attr = 0x07,
     .next = {{3, 79, "x", 0x07}, {4, 0, "y", 0x07}}, .currow = 4, .curcol = 1,
     .sent = {{&XTERM16, "x" ESC "[5;1H" "y"}}},
    // The bottom-right cell of an 80 x 25 terminal that wraps at once is
    // never written: the terminal would scroll.
    {.name = "bottom right", .shows = {}, .row = 0, .col = 0, .attr = 0x07,
     .next = {{24, 0, "y", 0x07}, {24, 79, "x", 0x07}}, .currow = 0, .curcol = 0,
     .sent = {{&ANSI8, ESC "[25;1H" "y" ESC "[1;1H"},
              {&LINUX8, ESC "[25;1H" "y" ESC "[25;80H" "x" ESC "[1;1H"}}},
    {.name = "bottom right, taller terminal", .shows = {}, .row = 0, .col = 0, .attr = 0x07,
     .next = {{24, 0, "y", 0x07}, {24, 79, "x", 0x07}}, .currow = 0, .curcol = 0, .rows = 30,
     .sent = {{&ANSI8, ESC "[25;1H" "y" ESC "[25;80H" "x" ESC "[26;1H" + LEGEND_SHORT + ESC "[1;1H"}}},
};
// clang-format on

TEST(Cursor, TakesTheCheapestWayAndNeverWritesACellThatScrolls) { forcases(cursorcases, expectsent); }

// In a right-justified field grouped by commas a digit moves every digit
// before it, and the separator with them: the cells from the first that
// changed are written after one move back along the row, where a count is
// shorter than a step per column, and an unchanged separator among them is
// rewritten, which costs less than moving over it.
TEST(Cursor, TypingIntoAGroupedAmountWritesFromTheFirstChangeAfterOneMove)
{
    const auto amount = [](const std::string& value) {
        return paint({{18, 2, "Amount:", 0x07},
                      {18, 52, "_______", 0x0E},
                      {18, 59 - static_cast<int>(value.size()), value, 0x0E}},
                     18, 59);
    };
    TERMSTATE shown;
    draw(shown, amount(""), XTERM16);
    // The amount after each digit, and the bytes sent for it.
    // clang-format off
    const CASE<std::string, std::string> steps[] = {
        {.in = "1", .want = "\b1"},
        {.in = "12", .want = "\b\b12"},
        {.in = "123", .want = "\b\b\b123"},
        {.in = "1,234", .want = ESC "[5D" "1,234"},
        {.in = "12,345", .want = ESC "[6D" "12,345"},
    };
    // clang-format on
    forcases(steps, [&](const auto& step) {
        EXPECT_EQ(vis(draw(shown, amount(step.in), XTERM16)), vis(step.want));
    });
}

// Cursor addresses as the description has them: in decimal, with or without
// %i, the column first, zero-padded, or as characters.
TEST(Cursor, AddressesAreInTheFormTheDescriptionHas)
{
    const struct {
        const char* cup;
        const char* sent;  // an "x" at (3, 12), then one at (20, 5)
    } cases[] = {
        {ESC "[%i%p1%d;%p2%dH", ESC "[4;13Hx" ESC "[21;6Hx"},
        {ESC "[%p1%d;%p2%dH", ESC "[3;12Hx" ESC "[20;5Hx"},
        {ESC "&a%p2%dc%p1%dY", ESC "&a12c3Yx" ESC "&a5c20Yx"},
        {ESC "[%i%p1%02d;%p2%02dH", ESC "[04;13Hx" ESC "[21;06Hx"},
        {ESC "Y%p1%' '%+%c%p2%' '%+%c", ESC "Y#,x" ESC "Y4%x"},
    };
    for (const auto& c : cases) {
        TERMCAPS caps = VT220;
        caps.cup = c.cup;
        TERMSTATE shown = showing(SCREEN{}, 0, 0, 0x07);
        std::string sent = draw(shown, paint({{3, 12, "x", 0x07}}, 3, 13), caps);
        sent += draw(shown, paint({{3, 12, "x", 0x07}, {20, 5, "x", 0x07}}, 20, 6), caps);
        EXPECT_EQ(vis(sent), vis(c.sent)) << vis(c.cup);
    }
}

}  // namespace
