// The pen: the bytes that set an attribute on each kind of terminal, and
// what a space shows of it.
#include <gtest/gtest.h>

#include "tests/casetable.h"
#include "tests/screenwriter.h"

namespace {

// clang-format off
const DIFFCASE pencases[] = {
    {.name = "typed, other attribute in force", .shows = FORM, .row = 3, .col = 12, .attr = 0x07,
     .next = with(FORM, {{3, 12, "C", 0x0A}}), .currow = 3, .curcol = 13,
     .sent = {{&XTERM16, ESC "[92m" "C"}, {&LINUX8, ESC "[1m" ESC "[32m" "C"}, {&VT220, ESC "[1m" "C"}}},
    {.name = "typed, attribute not known", .shows = FORM, .row = 3, .col = 12, .attr = -1,
     .next = with(FORM, {{3, 12, "C", 0x0A}}), .currow = 3, .curcol = 13,
     .sent = {{&XTERM16, ESC "[m" ESC "[92m" ESC "[40m" "C"}}},

    // Turning bold or underline off takes sgr0 and setting what remains.
    {.name = "bold off", .shows = FORM, .row = 3, .col = 7, .attr = 0x0A,
     .next = with(FORM, {{3, 7, "x", 0x07}}), .currow = 3, .curcol = 8,
     .sent = {{&LINUX8, ESC "[m" ESC "[37m" ESC "[40m" "x"}}},
    {.name = "bright off", .shows = FORM, .row = 3, .col = 7, .attr = 0x0A,
     .next = with(FORM, {{3, 7, "x", 0x07}}), .currow = 3, .curcol = 8, .sent = {{&XTERM16, ESC "[37m" "x"}}},
    {.name = "underline off", .shows = FORM, .row = 3, .col = 12, .attr = 0x0E,
     .next = with(FORM, {{3, 12, "C", 0x0A}}), .currow = 3, .curcol = 13,
     .sent = {{&VT220, ESC "[m" ESC "[1m" "C"}}},
    {.name = "no colours, yellow", .shows = FORM, .row = 3, .col = 12, .attr = 0x07,
     .next = with(FORM, {{3, 12, "C", 0x0E}}), .currow = 3, .curcol = 13,
     .sent = {{&VT220, ESC "[1m" ESC "[4m" "C"}}},
    {.name = "no colours, background", .shows = FORM, .row = 3, .col = 12, .attr = 0x07,
     .next = with(FORM, {{3, 12, "C", 0x70}}), .currow = 3, .curcol = 13, .sent = {{&VT220, ESC "[7m" "C"}}},
    {.name = "16 colours, background", .shows = FORM, .row = 3, .col = 12, .attr = 0x0A,
     .next = with(FORM, {{3, 12, "C", 0x1E}}), .currow = 3, .curcol = 13,
     .sent = {{&XTERM16, ESC "[93m" ESC "[44m" "C"}}},
    {.name = "blanks with another foreground look the same", .shows = {}, .row = 0, .col = 0, .attr = 0x07,
     .next = {{10, 10, "   ", 0x0A}}, .currow = 0, .curcol = 0, .sent = {{&LINUX8, ""}}},
    {.name = "blanks with another background differ", .shows = {}, .row = 10, .col = 10, .attr = 0x07,
     .next = {{10, 10, "  ", 0x10}}, .currow = 10, .curcol = 12, .sent = {{&XTERM16, ESC "[44m" "  "}}},
    {.name = "a blank is written in the attribute in force", .shows = FORM, .row = 3, .col = 12,
     .attr = 0x0A, .next = {{3, 2, "Name:", 0x07}, {3, 10, "AB", 0x0A}, {3, 12, "    ", 0x07}},
     .currow = 3, .curcol = 12, .sent = {{&LINUX8, "    " ESC "[4;13H"}}},
};
// clang-format on

TEST(Pen, SetsEachAttributeAsTheTerminalCanShowIt) { forcases(pencases, expectsent); }

}  // namespace
