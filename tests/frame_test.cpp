// The frame: which of the buffer's rows a terminal shows, and the words
// around them, as the program hands them in.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "tests/casetable.h"
#include "tests/screenwriter.h"

namespace {

// Which rows a terminal shows: the topmost blank rows left out, as many as
// it lacks; never the cursor's row; the notice where too few are blank.
TEST(Frame, TheTopmostBlankRowsAreLeftOutAsManyAsTheTerminalLacks)
{
    auto rowsof = [](std::initializer_list<int> rows) {
        uint32_t bits = 0;
        for (int r : rows)
            bits |= 1U << r;
        return bits;
    };
    SCREEN oncursor = TALL;
    oncursor.currow = 9;  // a blank row with the cursor on it is shown
    const SCREEN blue = tall({{5, 0, std::string(80, ' '), 0x17}});   // spaces on blue
    const SCREEN nuls = tall({{5, 0, std::string(80, '\0'), 0x0A}});  // nothing, green on black
    const SCREEN spaced = tall({{5, 79, "y", 0x07}});                 // text in the last column
    // What the last frame found holds for the rows not written since; the
    // rows written are looked at again.
    SCREEN filled = spaced;  // row 5 was blank at the last frame
    filled.written = rowsof({5});
    filled.lastempty = rowsof({5, 9});
    SCREEN unwritten = TALL;  // the last frame found only row 9 blank
    unwritten.written = 0;
    unwritten.lastempty = rowsof({9});
    const struct {
        const char* name;
        const SCREEN* screen;
        int rows, cols;
        bool notice;
        int needrows;
        uint32_t leftout;
        // clang-format off
    } cases[] = {
        {"25 rows",               &TALL,     25, 80,  false, 23, 0},
        {"24 rows",               &TALL,     24, 80,  false, 23, rowsof({5})},
        {"23 rows",               &TALL,     23, 80,  false, 23, rowsof({5, 9})},
        {"22 rows",               &TALL,     22, 80,  true,  23, 0},
        {"narrow",                &TALL,     30, 79,  true,  23, 0},
        {"tall and wide",         &TALL,     40, 120, false, 23, 0},
        {"the cursor's row",      &oncursor, 24, 80,  false, 24, rowsof({5})},
        {"the cursor's row, 23",  &oncursor, 23, 80,  true,  24, 0},
        {"spaces on blue",        &blue,     24, 80,  false, 24, rowsof({9})},
        {"nothing, on black",     &nuls,     24, 80,  false, 23, rowsof({5})},
        {"text in the last column", &spaced, 24, 80,  false, 24, rowsof({9})},
        {"written since the last frame", &filled, 24, 80, false, 24, rowsof({9})},
        {"not written since",     &unwritten, 24, 80, false, 24, rowsof({9})},
        {"few rows",              &HI,       3,  80,  false, 2,  rowsof({1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13,
                                                                         14, 15, 16, 17, 18, 19, 20, 21, 22, 23})},
    };
    // clang-format on
    forcases(cases, [](const auto& c) {
        const FRAME f = frameof(*c.screen, c.rows, c.cols, screenwords);
        EXPECT_EQ(f.notice, c.notice);
        EXPECT_EQ(f.needrows, c.needrows);
        EXPECT_EQ(f.leftout, c.leftout);
    });
}

// The legend under the buffer where the terminal has a row for it: the
// long one where it fits, else the short one; none with the notice.
TEST(Frame, TheLongLegendWhereItFitsElseTheShort)
{
    const struct {
        int rows, cols;
        std::string_view legend;
    } cases[] = {
        {25, 120, ""},
        {26, 80, screenwords.shortlegend},
        {26, static_cast<int>(screenwords.legend.size()) - 1, screenwords.shortlegend},
        {26, static_cast<int>(screenwords.legend.size()), screenwords.legend},
        {40, 79, ""},
    };
    for (const auto& c : cases) {
        const FRAME f = frameof(TALL, c.rows, c.cols, screenwords);
        EXPECT_EQ(f.legend, c.legend) << c.rows << " x " << c.cols;
    }
    // Without words handed in, nothing around the buffer.
    const CONWORDS none{};
    EXPECT_EQ(frameof(TALL, 26, 120, none).legend, "");
}

// The notice's lines take the two numbers for their first two "%d" and keep
// every other byte as it is: a text handed in is never a format.
TEST(Frame, NoticeLinesTakeTwoNumbersAndKeepEveryOtherByte)
{
    // The text handed in, and its line for a terminal of 79 x 25.
    const CASE<std::string_view, std::string_view> cases[] = {
        {.in = "Terminal: %d x %d", .want = "Terminal: 79 x 25"},
        {.in = "%d%d", .want = "7925"},
        {.in = "only %d", .want = "only 79"},
        {.in = "none", .want = "none"},
        {.in = "%s %n %x %% %d %d %d", .want = "%s %n %x %% 79 25 %d"},
        {.in = "trailing %", .want = "trailing %"},
        {.in = "", .want = ""},
    };
    forcases(cases, [](const auto& c) {
        char line[SCREEN_COLS];
        EXPECT_EQ(noticeline(line, c.in, 79, 25), c.want);
    });
    // As much as fits in a row but its last cell.
    char line[SCREEN_COLS];
    EXPECT_EQ(noticeline(line, std::string(100, 'x'), 1, 2), std::string(SCREEN_COLS - 1, 'x'));
    EXPECT_EQ(noticeline(line, std::string(SCREEN_COLS - 3, 'x') + "%d", 12345, 2),
              std::string(SCREEN_COLS - 3, 'x') + "12");
}

// The words handed in are the ones the terminal receives.
TEST(Frame, TheTerminalReceivesTheWordsHandedIn)
{
    const CONWORDS words = {
        .legend = "long legend",
        .shortlegend = "short",
        .termsize = "%d cols, %d rows %s",
        .needsize = "need %d/%d",
        .enlarge = "bigger",
    };
    TERMSTATE shown;
    EXPECT_EQ(vis(render(shown, frameof(HI, 26, 80, words), XTERM16, quirksfor(XTERM16))),
              vis(ESC "[m" ESC "[37m" ESC "[40m" ESC "[H" ESC "[2J"
                      "Hi" ESC "[3;6H" ESC "[92m"
                      "ok" ESC "[26;1H" ESC "[37m"
                      "long legend" ESC "[3;8H"));
    forget(shown);
    EXPECT_EQ(vis(render(shown, frameof(TALL, 20, 60, words), XTERM16, quirksfor(XTERM16))),
              vis(ESC "[H" ESC "[2J"
                      "60 cols, 20 rows %s" ESC "[2;1H"
                      "need 80/23" ESC "[3;1H"
                      "bigger"));
}

}  // namespace
