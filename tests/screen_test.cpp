// Teletype output on the screen buffer: the cursor, the wrap at the last
// column, carriage return, line feed, backspace, and scrolling at the bottom.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "platform/script.h"
#include "tests/casetable.h"

namespace {

// Every cell marked, so that a test can tell written cells from untouched ones.
void markscreen()
{
    script_reset();
    for (auto& row : screen.cells)
        for (CELL& c : row)
            c = CELL{'.', 0x1E};
}

std::string padded(const std::string& s, char fill = '.')
{
    return s + std::string(SCREEN_COLS - s.size(), fill);
}

// A row's attributes as screen_attrs() gives them, all `hex`.
std::string allattrs(const char* hex)
{
    std::string s;
    for (int c = 0; c < SCREEN_COLS; ++c)
        s += hex;
    return s;
}

struct SPOT {
    uint16_t row, col;
};

SPOT cursor()
{
    SPOT at{};
    VioGetCurPos(&at.row, &at.col, 0);
    return at;
}

void write(const std::string& text, SPOT from)
{
    VioSetCurPos(from.row, from.col, 0);
    VioWrtTTY(text.data(), static_cast<uint16_t>(text.size()), 0);
}

const std::string FULLROW(SCREEN_COLS, 'a');

struct TTYCASE {
    const char* name;
    std::string text;
    SPOT from;
    std::vector<std::pair<int, std::string>> rows;  // rows written, from column 0; the rest stays marked
    SPOT cursor;
};

TEST(Screen, TeletypeWritesAtTheCursor)
{
    const TTYCASE cases[] = {
        {"plain text", "abc", {3, 5}, {{3, ".....abc"}}, {3, 8}},
        {"CR goes back to column 0", "abc\rX", {0, 0}, {{0, "Xbc"}}, {0, 1}},
        {"LF goes down in the same column", "ab\ncd", {0, 0}, {{0, "ab"}, {1, "..cd"}}, {1, 4}},
        {"CR LF starts the next row", "ab\r\ncd", {0, 3}, {{0, "...ab"}, {1, "cd"}}, {1, 2}},
        {"BS steps back without erasing", "ab\bX", {0, 0}, {{0, "aX"}}, {0, 2}},
        {"BS at column 0 stays there", "\b\bx", {2, 0}, {{2, "x"}}, {2, 1}},
        {"BEL writes nothing", "a\ab", {0, 0}, {{0, "ab"}}, {0, 2}},
        {"the 81st character starts the next row", FULLROW + "b", {0, 0}, {{0, FULLROW}, {1, "b"}}, {1, 1}},
        {"from column 78", "xyz", {4, 78}, {{4, std::string(78, '.') + "xy"}, {5, "z"}}, {5, 1}},
    };
    forcases(cases, [&](const TTYCASE& c) {
        markscreen();
        write(c.text, c.from);
        for (int r = 0; r < SCREEN_ROWS; ++r) {
            std::string expected = padded("");
            for (const auto& [row, text] : c.rows)
                if (row == r)
                    expected = padded(text);
            EXPECT_EQ(screen_row(r), expected) << "row " << r;
            EXPECT_EQ(screen_attrs(r), allattrs("1E")) << "row " << r << ": the cells keep their attribute";
        }
        EXPECT_EQ(cursor().row, c.cursor.row);
        EXPECT_EQ(cursor().col, c.cursor.col);
    });
}

// Each row named by its number, the bottom row in an attribute of its own.
std::string label(int row)
{
    char name[16];
    std::snprintf(name, sizeof name, "row %02d", row);
    return padded(name);
}

void labelscreen()
{
    script_reset();
    const uint8_t grey = 0x07, bottom = 0x1E;
    for (int r = 0; r < SCREEN_ROWS; ++r)
        VioWrtCharStrAtt(label(r).data(), SCREEN_COLS, static_cast<uint16_t>(r), 0,
                         r == SCREEN_ROWS - 1 ? &bottom : &grey, 0);
}

struct SCROLLCASE {
    const char* name;
    std::string text;
    SPOT from;
    int lines;                                      // rows the screen moves up
    std::vector<std::pair<int, std::string>> rows;  // rows written to, whole
    SPOT cursor;
};

TEST(Screen, TeletypeScrollsAtTheBottomRow)
{
    // clang-format off
    const SCROLLCASE cases[] = {
        {"LF on the bottom row", "\n", {24, 3}, 1, {}, {24, 3}},
        {"CR LF twice on the bottom row", "\r\n\r\n", {24, 3}, 2, {}, {24, 0}},
        {"the wrap on the bottom row", "yz", {24, 79}, 1,
         {{23, label(24).substr(0, 79) + "y"}, {24, padded("z", ' ')}}, {24, 1}},
        {"LF on the row above stays on the screen", "\n", {23, 0}, 0, {}, {24, 0}},
    };
    // clang-format on
    forcases(cases, [&](const SCROLLCASE& c) {
        labelscreen();
        write(c.text, c.from);
        for (int r = 0; r < SCREEN_ROWS; ++r) {
            // The rows move up by `lines`: the top ones go, blank ones come in
            // at the bottom in the bottom row's attribute.
            std::string expected = r + c.lines < SCREEN_ROWS ? label(r + c.lines) : padded("", ' ');
            for (const auto& [row, text] : c.rows)
                if (row == r)
                    expected = text;
            EXPECT_EQ(screen_row(r), expected) << "row " << r;
            EXPECT_EQ(screen_attrs(r), allattrs(r + c.lines >= SCREEN_ROWS - 1 ? "1E" : "07")) << "row " << r;
        }
        EXPECT_EQ(cursor().row, c.cursor.row);
        EXPECT_EQ(cursor().col, c.cursor.col);
    });
}

}  // namespace

namespace {

// Each video service marks the rows it writes, and only those, for the
// terminal's writer; moving the cursor writes none.
TEST(Screen, TheServicesMarkTheRowsTheyWrite)
{
    static constexpr uint8_t grey = 0x07;
    static constexpr uint8_t blank[2] = {' ', 0x07};
    const struct {
        const char* name;
        void (*write)();
        uint32_t rows;
    } cases[] = {
        {"characters on one row", [] { VioWrtCharStrAtt("abc", 3, 3, 78, &grey, 0); }, 1U << 3},
        {"characters off the screen", [] { VioWrtCharStrAtt("abc", 3, 25, 0, &grey, 0); }, 0},
        {"a scroll of rows 5 to 7", [] { VioScrollUp(5, 0, 7, 79, 1, blank, 0); }, 7U << 5},
        {"a clear of the screen", [] { VioScrollUp(0, 0, 0xFFFF, 0xFFFF, 0xFFFF, blank, 0); }, ALL_ROWS},
        {"teletype wrapping to the next row",
         [] {
             VioSetCurPos(10, 78, 0);
             VioWrtTTY("abc", 3, 0);
         },
         3U << 10},
        {"teletype control characters alone",
         [] {
             VioSetCurPos(10, 5, 0);
             VioWrtTTY("\r\b\a", 3, 0);
         },
         0},
        {"the cursor moved", [] { VioSetCurPos(20, 5, 0); }, 0},
    };
    forcases(cases, [&](const auto& c) {
        script_reset();
        screen.written = 0;
        c.write();
        EXPECT_EQ(screen.written, c.rows);
    });
}

}  // namespace
