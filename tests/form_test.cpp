// The form engine on the scripted console: drawing, the value check, the
// acceptance of typed characters, the field editor and the field cycle.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "form/form.h"
#include "platform/platform.h"
#include "platform/script.h"
#include "tests/casetable.h"

namespace {

// Marks every cell so that a test can tell written cells from untouched ones.
void markscreen()
{
    script_reset();
    // The mark is a '.' with attribute 0x00. The formats used in these tests have other
    // attributes, so an untouched cell can be told by its character as well as by its attribute.
    for (auto& row : screen.cells)
        for (CELL& c : row)
            c = CELL{'.', 0x00};
}

// The text must be no longer than SCREEN_COLS: the subtraction is unsigned and would wrap to a
// huge count.
std::string padded(const std::string& s) { return s + std::string(SCREEN_COLS - s.size(), '.'); }

FIELDFMT fmt(const char* pic, int16_t just = JUST_LEFT, const char* valid = "", uint8_t attr = 0x0A)
{
    // The members come in another order than the parameters: picture, list of valid values,
    // attribute, justification. Swapping the last two would still compile, as both are small
    // integers.
    return FIELDFMT{pic, valid, attr, just};
}

// ---------------------------------------------------------------- drawing

struct DRAWCASE {
    const char* name;
    int16_t col;
    const char* text;
    uint32_t width;
    // 0 is left, 1 right and 2 centre; the cases also pin that an unknown number such as 7 draws
    // like left.
    int16_t just;
    // An offset into the text, not a screen column. Only its low 16 bits count, so 0x10001 means
    // 1.
    uint32_t curpos;
    const char* row;  // row 3 from column 0; the rest stays untouched ('.')
    int cursor;       // cursor column; -1: the cursor did not move
};

// The expected start of the text is col for left, col + width - length for right and col + (width
// - length) / 2 for centre. Right-justified "1234" in 7 cells from column 10 starts at 13, so
// offset 4 puts the cursor on 17. Centred "abcd" in 9 cells starts at 12, leaving the odd fill
// cell on the right.
TEST(WrtField, DrawsFillTextAndCursor)
{
    // clang-format off
    const DRAWCASE cases[] = {
        {.name = "left, 3 of 12, cursor 1", .col = 10, .text = "abc", .width = 12, .just = 0, .curpos = 1,
         .row = "..........abc_________", .cursor = 11},
        {.name = "right, 4 of 7, cursor after the last", .col = 10, .text = "1234", .width = 7, .just = 1,
         .curpos = 4, .row = "..........___1234", .cursor = 17},
        {.name = "right, 4 of 7, cursor 0", .col = 10, .text = "1234", .width = 7, .just = 1, .curpos = 0,
         .row = "..........___1234", .cursor = 13},
        {.name = "centre, odd column to the right", .col = 10, .text = "abcd", .width = 9, .just = 2,
         .curpos = 1, .row = "..........__abcd___", .cursor = 13},
        {.name = "empty, left", .col = 10, .text = "", .width = 5, .just = 0, .curpos = 0,
         .row = ".........._____", .cursor = 10},
        {.name = "empty, right", .col = 10, .text = "", .width = 5, .just = 1, .curpos = 0,
         .row = ".........._____", .cursor = 15},
        {.name = "empty, centre", .col = 10, .text = "", .width = 5, .just = 2, .curpos = 0,
         .row = ".........._____", .cursor = 12},
        {.name = "right, exactly the width", .col = 10, .text = "abcde", .width = 5, .just = 1, .curpos = 2,
         .row = "..........abcde", .cursor = 12},
        {.name = "left, cursor past the width: no fill", .col = 10, .text = "abc", .width = 3, .just = 0,
         .curpos = 3, .row = "..........abc", .cursor = 13},
        {.name = "left, longer than the width", .col = 10, .text = "abcdef", .width = 3, .just = 0,
         .curpos = 1, .row = "..........abcdef", .cursor = 11},
        {.name = "right, longer than the width ends on the last column", .col = 10, .text = "abcdef",
         .width = 3, .just = 1, .curpos = 0, .row = ".......abcdef", .cursor = 7},
        {.name = "right, longer than the width, left of the screen", .col = 1, .text = "abcdef",
         .width = 3, .just = 1, .curpos = 0, .row = "cdef", .cursor = -1},
        {.name = "centre, longer than the width: fill only, text off screen", .col = 10, .text = "abcde",
         .width = 4, .just = 2, .curpos = 0, .row = "..........____", .cursor = -1},
        {.name = "unknown justification is left", .col = 10, .text = "ab", .width = 4, .just = 7,
         .curpos = 2, .row = "..........ab__", .cursor = 12},
        {.name = "clipped at the last column", .col = 77, .text = "abcd", .width = 6, .just = 0, .curpos = 0,
         .row = ".............................................................................abc",
         .cursor = 77},
        {.name = "only the low 16 bits of width and cursor count", .col = 10, .text = "ab", .width = 0x10005,
         .just = 0, .curpos = 0x10001, .row = "..........ab___", .cursor = 11},
        {.name = "wider than the fill buffer", .col = 0, .text = "", .width = 300, .just = 0, .curpos = 0,
         .row = "________________________________________________________________________________",
         .cursor = 0},
    };
    // clang-format on
    forcases(cases, [](const DRAWCASE& c) {
        markscreen();
        // Parks the cursor where no case draws. If WrtField computes a cursor column off the
        // screen it must leave the cursor here, which the last two checks see as 20, 20.
        VioSetCurPos(20, 20, 0);
        WrtField(3, c.col, c.text, c.width, '_', fmt("A", c.just, "", 0x0E), c.curpos);
        EXPECT_EQ(screen_row(3), padded(c.row));
        // Ties each attribute to its character: a '.' must still have 0x00, and a drawn cell must
        // have 0x0E. This works because no text in the table contains a '.', and it covers the
        // fill cells too.
        for (int col = 0; col < SCREEN_COLS; ++col)
            EXPECT_EQ(screen.cells[3][col].attr, screen.cells[3][col].ch == '.' ? 0x00 : 0x0E) << col;
        EXPECT_EQ(screen_row(2), padded("")) << "nothing above";
        EXPECT_EQ(screen_row(4), padded("")) << "nothing wraps to the next row";
        EXPECT_EQ(screen.currow, c.cursor < 0 ? 20 : 3);
        EXPECT_EQ(screen.curcol, c.cursor < 0 ? 20 : c.cursor);
    });
}

TEST(setform, DrawsTextsFirstThenFieldsWithTheirValues)
{
    markscreen();
    char value[FIELD_BUF] = "xy";
    // FIELD holds a writable value pointer, so the literals need a cast. Texts must only be read:
    // writing through these pointers would be undefined behaviour.
    const FIELD texts[] = {
        {1, 0, 8, fmt("A", 0, "", 0x07), const_cast<char*>("Label: X")},
        {2, 0, 3, fmt("A", 0, "", 0x07), const_cast<char*>("abc")},
        {2, 4, 5, fmt("A", 0, "", 0x0E), const_cast<char*>("de")},
        {2, 10, 5, fmt("A", JUST_RIGHT, "", 0x07), const_cast<char*>("fg")},
    };
    // The field starts at column 7, on top of the "X" that ends the label. This overlap is what
    // proves the order: if the texts were drawn last, the row would show "X" where the value's "x"
    // belongs.
    const FIELD fields[] = {{1, 7, 4, fmt("A", 0, "", 0x0A), value}};
    EXPECT_EQ(setform(fields, 1, texts, 4), 0);
    EXPECT_EQ(screen_row(1), padded("Label: xy__"));
    // screen_attrs gives two hex digits per cell, so 24 digits cover 12 cells: seven of the label,
    // four of the field and one untouched.
    EXPECT_EQ(screen_attrs(1).substr(0, 24), "070707070707070A0A0A0A00");
    EXPECT_EQ(screen_row(2), padded("abc.de   .   fg")) << "texts narrower than their width: space fill";
    EXPECT_EQ(screen_attrs(2).substr(0, 32), "070707000E0E0E0E0E00070707070700");

    markscreen();
    // The two counts are tried together, 0 for the fields and -1 for the texts, with valid tables
    // behind both, so only the counts can stop the drawing.
    setform(fields, 0, texts, -1);
    EXPECT_EQ(screen_row(1), padded("")) << "counts of 0 or less draw nothing";
}

// ------------------------------------------------------------ value check

TEST(fldchk, MatchesWholeEntriesOnly)
{
    static char longlist[400];
    for (int i = 0; i < 130; ++i)
        std::strcat(longlist, "Q,");
    // The 130 short entries take 260 characters, so the last entry starts beyond offset 255 and
    // the search has to go further than an 8-bit index could.
    std::strcat(longlist, "LAST,");
    // The cases pin four rules. An empty value passes any list, and an empty list passes any
    // value. A list of bare commas is not empty, so it passes only the empty value. An entry must
    // match whole and in the same case, so "A" fails against "AB,C,", while the last entry needs
    // no comma after it.
    const struct {
        const char* value;
        const char* list;
        int16_t passes;
        // clang-format off
    } cases[] = {
        {"Y", "Y,N,", 1}, {"N", "Y,N,", 1}, {"", "Y,N,", 1}, {"y", "Y,N,", 0}, {"YN", "Y,N,", 0},
        {"Y,", "Y,N,", 0}, {"Y,N", "Y,N,", 0}, {"anything", "", 1}, {"", "", 1}, {"", ",,", 1},
        {"A", ",,", 0}, {"AB", "AB,C,", 1}, {"A", "AB,C,", 0}, {"B", "AB,C,", 0}, {"C", ",AB,,C", 1},
        {"D", "Y,N,D,", 1}, {"D", "Y,N,", 0}, {"G", "A,B,C,D,E,F,G,H,", 1},
        {"G", "A,B,C,D,E,F,H,I,J,L,M,N,", 0}, {"LAST", longlist, 1}, {"LAS", longlist, 0},
    };
    // clang-format on
    forcases(cases, [&](const auto& c) {
        EXPECT_EQ(fldchk(c.value, c.list), c.passes) << '"' << c.value << "\" in \"" << c.list << '"';
    });
}

// -------------------------------------------------- typed characters

struct STEP {
    // The state after one key: the value and the edit position in it. Comparing both at once
    // catches a key that leaves the text right but the cursor wrong.
    std::string value;
    uint32_t pos;
    bool operator==(const STEP&) const = default;
};

std::ostream& operator<<(std::ostream& os, const STEP& s) { return os << s.value << " (" << s.pos << ")"; }

// Feeds the keys straight to appchar, without the editor and so without a field width. The result
// has one step per key, refused keys included, so step i belongs to key i. Callers that use back()
// must pass at least one key.
std::vector<STEP> typeinto(const char* pic, std::string_view keys, const std::string& start = "",
                           uint32_t pos = 0)
{
    char value[FIELD_BUF] = {};
    std::strcpy(value, start.c_str());
    std::vector<STEP> steps;
    for (char k : keys) {
        // The position is passed by pointer and carried from key to key, because regrouping may
        // move it by more than one.
        appchar(value, fmt(pic), &pos, k);
        steps.push_back({value, pos});
    }
    return steps;
}

TEST(appchar, TypingFollowsThePicture)
{
    // In a numeric picture the character after N is the decimal sign and the next one the group
    // separator. With "N.,", the keys "1a ,2.3.4" give "12.34": the letter, the space, the typed
    // separator and the second point are refused. With plain "N", points and commas are ordinary
    // characters and may repeat.
    const struct {
        const char* pic;
        const char* keys;
        const char* value;
    } cases[] = {
        {"A", "ab c\x01", "AB C"},
        {"L", "ab c1Z", "ABCZ"},
        {"l", "ab c1Z", "abcZ"},
        {"a", "ab c1Z", "ab c1Z"},
        {"", "ab", "ab"},
        {"X", "ab", "ab"},
        {"A", "\x82\xe9", "\x82\xe9"},
        {"N.,", "1a ,2.3.4", "12.34"},
        {"N.,", "-1-", "-1"},
        {"N", "1.2,3.4", "1.2,3.4"},
        {"N.", "1,234.5.6", "1234.56"},
        {"N,.", "1.2,3,4.", "12,34"},
    };
    forcases(cases, [&](const auto& c) {
        std::vector<STEP> steps = typeinto(c.pic, c.keys);
        EXPECT_EQ(steps.back().value, c.value) << "picture \"" << c.pic << "\", keys \"" << c.keys << '"';
    });
}

TEST(appchar, NoPictureTakesAControlCharacter)
{
    // Codes 1 to 31 and 127, whether typed as control keys or as the code
    // page's symbols that share the codes (U+221F is 28, U+2192 is 26).
    std::string controls;
    for (int c = 1; c < 32; ++c)
        controls += static_cast<char>(c);
    controls += '\x7f';
    for (const char* pic : {"A", "a", "L", "l", "N", "N.", "N,", "N.,", "N,.", "", "X"}) {
        for (char c : controls) {
            // Step 0 is the state after "1", step 1 the state after the control character. The
            // letter pictures refuse the "1" itself, so there both steps are empty, and the
            // comparison still holds.
            std::vector<STEP> steps = typeinto(pic, std::string("1") + c + "2", "", 0);
            EXPECT_EQ(steps[1], steps[0]) << "picture \"" << pic << "\", code " << int(c);
        }
    }
    // The literal is split before the "b" because a hex escape takes every hex digit that follows,
    // and "\x7fb" would be read as one character.
    EXPECT_EQ(typeinto("A", "a\x1c\x1a\x04\x11\x13\x1f\x7f"
                            "b")
                  .back(),
              (STEP{"AB", 2}));
}

// Digits are grouped from the decimal sign leftwards, and a leading minus is not counted: "-123"
// becomes "-1,234" on the next digit. The position then jumps from 4 to 6, over the digit and the
// new separator. Digits after the decimal sign stay ungrouped. A refused key shows as the previous
// step repeated, as for the second comma in "1234,5,6.7".
TEST(appchar, GroupsDigitsWhileTyping)
{
    const struct {
        const char* pic;
        const char* keys;
        std::vector<STEP> steps;
        // clang-format off
    } cases[] = {
        {"N.,", "1234567", {{"1", 1}, {"12", 2}, {"123", 3}, {"1,234", 5}, {"12,345", 6}, {"123,456", 7},
                            {"1,234,567", 9}}},
        {"N.,", "12345.67", {{"1", 1}, {"12", 2}, {"123", 3}, {"1,234", 5}, {"12,345", 6}, {"12,345.", 7},
                             {"12,345.6", 8}, {"12,345.67", 9}}},
        {"N.,", "-1234567", {{"-", 1}, {"-1", 2}, {"-12", 3}, {"-123", 4}, {"-1,234", 6}, {"-12,345", 7},
                             {"-123,456", 8}, {"-1,234,567", 10}}},
        {"N.,", ".1234567", {{".", 1}, {".1", 2}, {".12", 3}, {".123", 4}, {".1234", 5}, {".12345", 6},
                             {".123456", 7}, {".1234567", 8}}},
        {"N,.", "1234,5,6.7", {{"1", 1}, {"12", 2}, {"123", 3}, {"1.234", 5}, {"1.234,", 6}, {"1.234,5", 7},
                               {"1.234,5", 7}, {"1.234,56", 8}, {"1.234,56", 8}, {"1.234,567", 9}}},
    };
    // clang-format on
    forcases(cases, [&](const auto& c) {
        EXPECT_EQ(typeinto(c.pic, c.keys), c.steps)
            << "picture \"" << c.pic << "\", keys \"" << c.keys << '"';
    });
}

TEST(appchar, TypingInsideAGroupedValue)
{
    // The key goes in first and then the value is regrouped. A point typed at 2 of "1,234" gives
    // "1,.234"; the separator goes and the cursor stays behind the point, at 2 of "1.234". A minus
    // is taken only at position 0, and one inside the value is not counted as a digit: "998-7"
    // groups its last three digits 9, 8 and 7, giving "9,98-7".
    const struct {
        const char* before{};
        uint32_t pos{};
        char key{};
        STEP after{};
        // clang-format off
    } cases[] = {
        {"1,234", 0, '9', {"91,234", 1}},    {"234", 0, '1', {"1,234", 2}},
        {"123", 1, '9', {"1,923", 3}},       {"1,234", 1, '5', {"15,234", 3}},
        {"15,234", 3, '6', {"156,234", 4}},  {"1,234", 2, '.', {"1.234", 2}},
        {"12,345", 3, '.', {"12.345", 3}},   {"1,234,567", 5, '.', {"1,234.567", 6}},
        {"1,234", 0, '-', {"-1,234", 1}},    {"-1,234", 0, '5', {"5-1,234", 1}},
        {"98-7", 0, '9', {"9,98-7", 2}},     {"123.4", 0, '9', {"9,123.4", 2}},
        {"1,234", 1, '-', {"1,234", 1}},     {"-", 0, '-', {"--", 1}},     {"1.5", 3, '.', {"1.5", 3}},
    };
    // clang-format on
    forcases(cases, [&](const auto& c) {
        EXPECT_EQ(typeinto("N.,", std::string(1, c.key), c.before, c.pos).back(), c.after)
            << c.key << " at " << c.pos << " of " << c.before;
    });
}

TEST(fmtcomma, RegroupsAndKeepsTheCursorBesideItsCharacter)
{
    // Old separators are dropped before new ones are set, and the cursor follows its neighbours.
    // In "1,234,56" at 8, dropping two separators gives "123456" at 6; adding one gives "123,456"
    // at 7. Stray separators vanish the same way.
    const struct {
        const char* before{};
        uint32_t pos{};
        STEP after{};
    } cases[] = {
        {"1,234,56", 8, {"123,456", 7}},  // the worked example: Backspace at the end of 1,234,567
        {"", 0, {"", 0}},
        {"-.", 1, {"-.", 1}},
        {",,,1,,2", 7, {"12", 2}},
        {"1234", 1, {"1,234", 2}},  // a separator inserted at the cursor lands on its left
        {"1234", 2, {"1,234", 3}},
        {"1234.5678", 9, {"1,234.5678", 10}},
    };
    forcases(cases, [&](const auto& c) {
        char value[FIELD_BUF];
        std::strcpy(value, c.before);
        uint32_t pos = c.pos;
        fmtcomma(&pos, value, "N.,");
        EXPECT_EQ((STEP{value, pos}), c.after) << c.before << " at " << c.pos;
    });
    // Grouping needs N followed by a point and a comma, in either order. The value mixes every
    // sign these pictures name, so any stripping or inserting would show.
    for (const char* pic : {"N", "N.", "N.x", "N,;", "A.,", ""}) {
        char value[FIELD_BUF] = "1234x5;6,7";
        uint32_t pos = 4;
        fmtcomma(&pos, value, pic);
        EXPECT_EQ((STEP{value, pos}), (STEP{"1234x5;6,7", 4})) << "not grouped: \"" << pic << '"';
    }
}

TEST(appchar, NeverOverflowsTheValueBuffer)
{
    std::string digits(200, '7');
    // The size is checked with "at most" because a digit can lengthen a grouped value by two
    // characters, as from "123,456" to "1,234,567". Typing may therefore stop one short of the
    // full buffer.
    std::vector<STEP> steps = typeinto("N.,", digits);
    EXPECT_LE(steps.back().value.size(), FIELD_BUF - 1);
    // Starting "7,77" means one digit stands before the first separator. If the refused digit had
    // been left in, or the separators stripped and not put back, the head would differ.
    EXPECT_EQ(steps.back().value.substr(0, 4), "7,77") << "the last digit refused keeps the grouping";

    // Without grouping each key adds one character, so the value fills the buffer exactly, up to
    // the place of its terminating null.
    steps = typeinto("A", std::string(200, 'x'));
    EXPECT_EQ(steps.back().value, std::string(FIELD_BUF - 1, 'X'));
}

// ------------------------------------------------------------ the editor

struct EDITED {
    int16_t code;
    std::string value;
    int cursor;  // column of the cursor when the last key was read
};

std::vector<KEYINFO> typed(std::string_view s, KEYINFO last)
{
    std::vector<KEYINFO> keys;
    for (char c : s)
        keys.push_back({static_cast<uint8_t>(c), 0});
    // The last key has to be one that ends the field, since infld goes on reading keys until it
    // meets such a key.
    keys.push_back(last);
    return keys;
}

// Edits a left-justified field at row 5, column 0, so the cursor column is
// the edit position. The keys must end the field.
EDITED edit(const char* pic, uint32_t maxlen, const std::string& start, const std::vector<KEYINFO>& keys)
{
    script_reset();
    for (KEYINFO k : keys)
        script_key(k);
    char value[FIELD_BUF] = {};
    std::strcpy(value, start.c_str());
    int16_t code = infld(5, 0, maxlen, fmt(pic), value);
    // Keys left in the script mean that an earlier key already ended the field, so the code and
    // value returned would belong to the wrong key.
    EXPECT_EQ(script_pending(), 0u) << "the field ended before its last key";
    return {code, value, screen.curcol};
}

TEST(infld, ExitKeysAndTheirCodes)
{
    // Several keys come twice, the second time with scan code 0 or with the other extended-key
    // mark, to pin which forms of a key count as the same.
    const struct {
        KEYINFO key{};
        int16_t code{};
        // clang-format off
    } cases[] = {
        {K_TAB, FX_NEXT}, {K_SHIFT_TAB, FX_PREV}, {{CHAR_EXT2, SCAN_TAB}, FX_PREV}, {K_ENTER, FX_ENTER},
        {{CHAR_ENTER, 0}, FX_ENTER}, {K_CTRL_ENTER, FX_ACCEPT}, {{CHAR_CTRL_ENTER, 0}, FX_ACCEPT},
        {K_PGDN, FX_PGDN}, {{CHAR_EXT, SCAN_PGDN}, FX_PGDN}, {K_PGUP, FX_PGUP}, {{CHAR_TAB, 0}, FX_NEXT},
    };
    // clang-format on
    forcases(cases, [&](const auto& c) {
        EDITED e = edit("A", 5, "ABC", {c.key});
        EXPECT_EQ(e.code, c.code) << int(c.key.ch) << '/' << int(c.key.scan);
        EXPECT_EQ(e.value, "ABC");
        EXPECT_EQ(e.cursor, 3) << "a field is entered with the cursor after its value";
    });
}

TEST(infld, KeysWithoutActionChangeNothing)
{
    for (KEYINFO k : {K_ESC, K_CTRL_C, K_UP, K_DOWN, K_HOME, K_END, K_INS, K_F1,
                      KEYINFO{CHAR_EXT2, SCAN_UNKNOWN}, KEYINFO{CHAR_EXT2, SCAN_F11}}) {
        // The Left puts the cursor at 2, inside the value, so that a stray move in either
        // direction would show in the final column. At the end of the value, a move to the right
        // would go unnoticed.
        EDITED e = edit("A", 5, "ABC", {K_LEFT, k, K_TAB});
        EXPECT_EQ(e.code, FX_NEXT) << int(k.ch) << '/' << int(k.scan);
        EXPECT_EQ(e.value, "ABC");
        EXPECT_EQ(e.cursor, 2);
    }
}

TEST(infld, ControlKeysWithoutActionTypeNothing)
{
    // Ctrl-\, Ctrl-Z, Ctrl-D, Ctrl-Q, Ctrl-S, Ctrl-_ and the rest, as the
    // keyboard gives them in raw mode; the editor's own keys keep their action.
    for (int c = 1; c < 128; ++c) {
        // Leaves out the printable characters and the four codes the editor acts on. Tab and the
        // Enter codes would end the field before the rest of the script was read.
        if ((c >= 32 && c < 127) || c == CHAR_BACKSPACE || c == CHAR_TAB || c == CHAR_CTRL_ENTER ||
            c == CHAR_ENTER)
            continue;
        // The "c" typed afterwards proves that the field is still open and the cursor still at 2:
        // any other outcome would not give "abc" with the cursor at 3.
        EDITED e = edit("a", 10, "ab", {{static_cast<uint8_t>(c), 0}, {'c', 0}, K_TAB});
        EXPECT_EQ(e.value, "abc") << "code " << c;
        EXPECT_EQ(e.cursor, 3) << "code " << c;
    }
}

TEST(infld, CursorAndDeletionAtTheEnds)
{
    EXPECT_EQ(edit("A", 5, "ABC", {K_RIGHT, K_DEL, K_TAB}).value, "ABC");
    // One Left more than there are characters: the cursor must stop at 0, where Backspace has
    // nothing to delete.
    EDITED e = edit("A", 5, "ABC", {K_LEFT, K_LEFT, K_LEFT, K_LEFT, K_BACKSPACE, K_TAB});
    EXPECT_EQ(e.value, "ABC");
    EXPECT_EQ(e.cursor, 0);
    // Two Lefts bring the cursor from 3 to 1. Backspace removes the "A" and moves to 0, then Del
    // removes the "B", leaving "C".
    e = edit("A", 5, "ABC", {{CHAR_EXT, SCAN_LEFT}, K_LEFT, K_BACKSPACE, K_DEL, K_TAB});
    EXPECT_EQ(e.value, "C") << "0xE0 and 0 mark the same extended keys";
    EXPECT_EQ(e.cursor, 0);
    e = edit("A", 5, "", {K_BACKSPACE, K_DEL, K_LEFT, K_RIGHT, K_TAB});
    EXPECT_EQ(e.value, "");
}

TEST(infld, TypedCharactersAreInsertedWhileThereIsRoom)
{
    EXPECT_EQ(edit("A", 3, "ABC", {{'d', 0}, K_TAB}).value, "ABC");
    EXPECT_EQ(edit("A", 4, "ABC", {K_LEFT, K_LEFT, {'x', 0}, {1, 0}, K_TAB}).value, "AXBC");
    EXPECT_EQ(edit("A", 5, "", {{1, 0}, {26, 0}, {28, 0}, {130, 0}, K_TAB}).value, "\x82")
        << "control characters are refused, whatever their scan code";
    EXPECT_EQ(edit("N.,", 1, "", {{'1', 0}, K_TAB}).value, "") << "a numeric field of width 1 takes none";
    EXPECT_EQ(edit("N.,", 2, "", {{'1', 0}, {'2', 0}, K_TAB}).value, "1");
    // The width of 300 is larger than the buffer, so here the buffer sets the limit and not the
    // field.
    EXPECT_EQ(edit("A", 300, "", typed(std::string(100, 'q'), K_TAB)).value.size(), FIELD_BUF - 1);
}

TEST(infld, NumericFieldTypingStopsOneShortOfTheWidth)
{
    // A numeric field takes a key only while the value is shorter than the width less one. At
    // width 7, "12345" becomes "12,345", six characters long, and the next digit is refused.
    const struct {
        const char* pic;
        uint32_t width;
        const char* keys;
        const char* value;
        int pos;
        // clang-format off
    } cases[] = {
        // the amount field
        {"N.,", 7, "1", "1", 1}, {"N.,", 7, "12", "12", 2}, {"N.,", 7, "123", "123", 3},
        {"N.,", 7, "1234", "1,234", 5}, {"N.,", 7, "12345", "12,345", 6}, {"N.,", 7, "123456", "12,345", 6},
        {"N.,", 7, "1234567", "12,345", 6},
        // numeric, not grouped
        {"N", 7, "1234567", "123456", 6}, {"N", 5, "1,2.3", "1,2.", 4}, {"N", 2, "12", "1", 1},
        {"N", 1, "1", "", 0}, {"N.", 7, "1234567", "123456", 6}, {"N.", 5, "1.2.34", "1.23", 4},
        {"N.x", 5, "12345", "1234", 4},
    };
    // clang-format on
    forcases(cases, [&](const auto& c) {
        EDITED e = edit(c.pic, c.width, "", typed(c.keys, K_TAB));
        EXPECT_EQ(e.value, c.value) << '"' << c.pic << "\" " << c.width << ": " << c.keys;
        EXPECT_EQ(e.cursor, c.pos) << '"' << c.pic << "\" " << c.width << ": " << c.keys;
    });
    // Room is judged by the length before the key, not after regrouping. "123.4" has five
    // characters, fewer than six, so the 9 is taken, and the separator it brings makes the value
    // seven long, the full width.
    std::vector<KEYINFO> keys(5, K_LEFT);
    keys.push_back({'9', 0});
    keys.push_back(K_TAB);
    EDITED e = edit("N.,", 7, "123.4", keys);
    EXPECT_EQ(e.value, "9,123.4");
    EXPECT_EQ(e.cursor, 2);
}

TEST(infld, DeletionInANumericField)
{
    // With N and two more characters in the picture, deletion steps over the third one, the
    // separator, and takes the digit behind it. Del at 1 of "1,234" removes the 2, and "1,34"
    // regroups to "134". Backspace at 2 removes the 1. For "N" and "N." there is no separator to
    // step over, so the comma itself is deleted.
    const struct {
        const char* pic{};
        const char* before{};
        int pos{};
        KEYINFO key{};
        const char* after{};
        int posafter{};
    } cases[] = {
        {"N.,", "1,234", 1, K_DEL, "134", 1},
        {"N.,", "1,234", 2, K_BACKSPACE, "234", 0},
        {"N.,", "1,234,567", 9, K_BACKSPACE, "123,456", 7},
        {"N.,", "12,345", 0, K_DEL, "2,345", 0},
        {"N.,", "1.2345", 1, K_DEL, "12,345", 1},
        {"N.,", "1,234.567890", 5, K_DEL, "1,234,567,890", 6},  // wider than 12, as a grouped value may get
        // beside a leading minus
        {"N.,", "-1,234", 0, K_DEL, "1,234", 0},
        {"N.,", "-1,234", 1, K_BACKSPACE, "1,234", 0},
        {"N.,", "-1,234", 1, K_DEL, "-234", 1},
        {"N.,", "-1,234", 2, K_BACKSPACE, "-234", 1},
        {"N.,", "-1,234", 2, K_DEL, "-134", 2},
        {"N.,", "-1,234", 3, K_BACKSPACE, "-234", 1},
        {"N.,", "-12,345", 3, K_DEL, "-1,245", 4},
        // not grouped: the third character is still stepped over, nothing is regrouped
        {"N.x", "1x2345", 1, K_DEL, "1x345", 2},
        {"N.x", "1x2345", 2, K_BACKSPACE, "x2345", 0},
        {"N.x", "1,2345", 2, K_BACKSPACE, "12345", 1},
        {"N", "1,234", 1, K_DEL, "1234", 1},
        {"N", "1,234", 2, K_BACKSPACE, "1234", 1},
        {"N.", "12,345", 2, K_DEL, "12345", 2},
    };
    forcases(cases, [&](const auto& c) {
        // A field opens with the cursor after its value and each Left moves one character,
        // separators included, so length minus position Lefts reach the wanted place.
        std::vector<KEYINFO> keys(std::strlen(c.before) - c.pos, K_LEFT);
        keys.push_back(c.key);
        keys.push_back(K_TAB);
        EDITED e = edit(c.pic, 12, c.before, keys);
        EXPECT_EQ(e.value, c.after) << '"' << c.pic << "\" " << c.before << " at " << c.pos;
        EXPECT_EQ(e.cursor, c.posafter) << '"' << c.pic << "\" " << c.before << " at " << c.pos;
    });
}

TEST(infld, ADeletionThatCannotBeRegroupedChangesNothing)
{
    // Joining 80 digits would need 26 separators: more than a value holds.
    const std::string value = "1." + std::string(79, '5');
    // The value is 81 characters long, so 79 Lefts stop at 2, just behind the point. Backspace
    // would remove the point and make all 80 digits one integer part to be grouped.
    std::vector<KEYINFO> keys(79, K_LEFT);
    keys.push_back(K_BACKSPACE);
    keys.push_back(K_TAB);
    EDITED e = edit("N.,", 200, value, keys);
    // The point must still be there: when the regrouped value does not fit, the deletion itself
    // has to be undone too, and the cursor must return to where it was.
    EXPECT_EQ(e.value, value);
    EXPECT_EQ(e.cursor, 2);
}

TEST(infld, RedrawsTheFieldBeforeEveryKey)
{
    script_reset();
    script_keys({{'a', 0}, {'b', 0}, K_LEFT, K_ENTER});
    char value[FIELD_BUF] = {};
    FIELDFMT f = fmt("A", JUST_RIGHT, "", 0x0E);
    EXPECT_EQ(infld(7, 34, 7, f, value), FX_ENTER);
    EXPECT_EQ(screen_row(7).substr(34, 7), "_____AB");
    // Two hex digits per cell: column 34 starts at digit 68, and seven cells take 14 digits.
    EXPECT_EQ(screen_attrs(7).substr(68, 14), "0E0E0E0E0E0E0E");
    // "AB" ends on column 40, the last of the seven cells from 34, so it starts at 39. The Left
    // puts the edit position at 1, which is column 40. It shows only if the field was drawn again
    // after the Left and before Enter.
    EXPECT_EQ(screen.curcol, 40) << "right-justified: the cursor on the B";
}

// --------------------------------------------------------- the field cycle

struct Form {
    // The fields point into this array of the same object. A copied Form would still edit the
    // buffers of the original, so each test builds its own in place.
    char values[3][FIELD_BUF] = {};
    FIELD fields[3];
    Form(const char* valid = "")
        : fields{{1, 0, 5, fmt("A", 0, valid), values[0]},
                 {2, 0, 5, fmt("A", 0, valid), values[1]},
                 {3, 0, 5, fmt("A", 0, valid), values[2]}}
    {
    }
};

// Runs a three-field form; after the keys, the current field gets an "M" so
// that the test sees where the cycle stands, and PgDn ends the form.
std::string markcurrent(std::initializer_list<KEYINFO> keys)
{
    script_reset();
    script_keys(keys);
    // These keys are added behind the ones already scripted. The picture "A" turns the "m" into
    // "M", and the empty list of valid values lets PgDn leave the field.
    script_keys({{'m', 0}, K_PGDN});
    Form f;
    EXPECT_EQ(cyclefld(f.fields, 3), FORM_PGDN);
    return std::string(f.values[0]) + "|" + f.values[1] + "|" + f.values[2];
}

TEST(cyclefld, MovesInTableOrderWithWrapAround)
{
    EXPECT_EQ(markcurrent({}), "M||") << "every form starts on its first field";
    EXPECT_EQ(markcurrent({K_TAB}), "|M|");
    EXPECT_EQ(markcurrent({K_ENTER, K_ENTER}), "||M");
    EXPECT_EQ(markcurrent({K_TAB, K_TAB, K_TAB}), "M||") << "Tab on the last field goes to the first";
    EXPECT_EQ(markcurrent({K_SHIFT_TAB}), "||M") << "Shift-Tab on the first goes to the last";
    EXPECT_EQ(markcurrent({K_TAB, K_SHIFT_TAB}), "M||");
}

TEST(cyclefld, EndsWithTheFormExitCodes)
{
    const struct {
        KEYINFO key{};
        int16_t code{};
    } cases[] = {{K_CTRL_ENTER, FORM_ACCEPT}, {K_PGDN, FORM_PGDN}, {K_PGUP, FORM_PGUP}};
    forcases(cases, [&](const auto& c) {
        script_reset();
        script_keys({K_TAB, c.key});
        // Tab can leave the first field because an empty value passes the check. The key under
        // test is then read in the second field, also empty, so the bad "Q" in the third is never
        // reached.
        Form f("Y,N,");
        std::strcpy(f.values[2], "Q");
        EXPECT_EQ(cyclefld(f.fields, 3), c.code) << "a field not visited is not checked";
    });
}

TEST(cyclefld, AFailingValueCannotLeaveItsField)
{
    script_reset();
    // "Q" is not in the list, so the six exit keys that follow must all be refused and leave the
    // cycle on the first field. Backspace then clears it, "y" makes it valid and Tab moves on. Had
    // one of the six moved the cycle, the later keys would have landed in another field.
    script_keys({{'q', 0},
                 K_TAB,
                 K_SHIFT_TAB,
                 K_ENTER,
                 K_PGDN,
                 K_PGUP,
                 K_CTRL_ENTER,
                 K_BACKSPACE,
                 {'y', 0},
                 K_TAB,
                 {'n', 0},
                 K_PGUP});
    Form f("Y,N,");
    EXPECT_EQ(cyclefld(f.fields, 3), FORM_PGUP);
    EXPECT_STREQ(f.values[0], "Y");
    EXPECT_STREQ(f.values[1], "N");

    script_reset();
    script_keys({{'q', 0}, K_PGDN, K_BACKSPACE, K_PGDN});
    Form g("Y,N,");
    EXPECT_EQ(cyclefld(g.fields, 3), FORM_PGDN) << "a cleared field can always be left";
}

TEST(cyclefld, OneFieldFormStaysOnItsField)
{
    script_reset();
    // With one field, next and previous both wrap to the same field. The "y" typed after the three
    // moves shows where the cycle stands.
    script_keys({K_TAB, K_SHIFT_TAB, K_ENTER, {'y', 0}, K_PGDN});
    Form f;
    // The count passed is 1 although the form has three fields: the cycle must go by the count and
    // never enter the other two.
    EXPECT_EQ(cyclefld(f.fields, 1), FORM_PGDN);
    EXPECT_STREQ(f.values[0], "Y");
}

TEST(cyclefld, NoFieldsReturnsAtOnce)
{
    // No keys are scripted, so the call has to return without asking for one.
    script_reset();
    Form f;
    EXPECT_EQ(cyclefld(f.fields, 0), 0);
    EXPECT_EQ(cyclefld(f.fields, -1), 0);
}

}  // namespace
