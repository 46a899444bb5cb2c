// The capability strings as they reach the terminal, and the glyphs the
// code page's bytes are shown as.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "tests/casetable.h"
#include "tests/screenwriter.h"

namespace {

// clang-format off
const DIFFCASE capscases[] = {
    {.name = "typed, padding dropped", .shows = FORM, .row = 0, .col = 0, .attr = 0x07,
     .next = with(FORM, {{3, 12, "C", 0x0A}}), .currow = 3, .curcol = 13,
     .sent = {{&VT100, ESC "[4;13H" ESC "[1m" "C"}}},
    {.name = "same glyph without UTF-8", .shows = {{0, 0, "\x01", 0x07}}, .row = 0, .col = 0, .attr = 0x07,
     .next = {{0, 0, "\x02", 0x07}}, .currow = 0, .curcol = 0, .sent = {{&VT100, ""}}},

    // Code page 437.
    {.name = "glyphs", .shows = {}, .row = 0, .col = 0, .attr = 0x07,
     .next = {{0, 0, "A\x01\x1a\xb3\x82", 0x07}}, .currow = 0, .curcol = 5,
     .sent = {{&XTERM16, "A☺→│é"}, {&VT100, "A????"}}},
};
// clang-format on

TEST(Caps, PaddingIsDroppedAndEachByteIsSentAsItsGlyph) { forcases(capscases, expectsent); }

// The table pins exact glyphs for chosen bytes; the sweep after it takes all 256 bytes in both
// modes and checks only that the output is neither empty nor a control.
TEST(Glyph, EachByteShowsAsItsCodePageCharacterNeverAsAControl)
{
    struct GLYPHCASE {
        uint8_t ch;
        bool utf8;
        const char* shown;
    };
    // Byte 0 is a blank in both modes. Byte 127 has a picture in the code page but is DEL in
    // ASCII, so without UTF-8 it becomes a question mark, as 1 and 0x82 do.
    const GLYPHCASE cases[] = {
        {.ch = 1, .utf8 = true, .shown = "☺"},    {.ch = 26, .utf8 = true, .shown = "→"},
        {.ch = 0, .utf8 = true, .shown = " "},    {.ch = 'A', .utf8 = true, .shown = "A"},
        {.ch = 127, .utf8 = true, .shown = "⌂"},  {.ch = 0xC9, .utf8 = true, .shown = "╔"},
        {.ch = 0xE1, .utf8 = true, .shown = "ß"}, {.ch = 1, .utf8 = false, .shown = "?"},
        {.ch = 0, .utf8 = false, .shown = " "},   {.ch = '~', .utf8 = false, .shown = "~"},
        {.ch = 127, .utf8 = false, .shown = "?"}, {.ch = 0x82, .utf8 = false, .shown = "?"},
    };
    for (const GLYPHCASE& t : cases) {
        const QUIRKS quirks{.utf8 = t.utf8};
        // Widened to int so that a failure prints the byte's number, not a raw character.
        EXPECT_EQ(glyph(t.ch, quirks), t.shown) << int{t.ch} << (t.utf8 ? " utf8" : " ascii");
    }
    // No cell byte reaches the terminal as a control character.
    for (bool utf8 : {true, false}) {
        const QUIRKS quirks{.utf8 = utf8};
        // An int counter, since a uint8_t would wrap from 255 to 0 and the loop would never end.
        for (int ch = 0; ch < 256; ++ch) {
            std::string_view g = glyph(static_cast<uint8_t>(ch), quirks);
            // An empty glyph would pass the loop below unchecked.
            ASSERT_FALSE(g.empty()) << ch;
            // Unsigned, because UTF-8 bytes are 0x80 and up: as a signed char 0xE2 would be -30
            // and fail the comparison with 0x20.
            for (unsigned char b : g)
                EXPECT_TRUE(b >= 0x20 && b != 0x7f) << ch << (utf8 ? " utf8" : " ascii");
        }
    }
}

}  // namespace
