// Code page 437, the character set of the screen cells and the answers.
#pragma once

#include <cstdint>
#include <string_view>

// The Unicode character shown for a code-page byte: the PC's symbols for
// 1 to 31 and 127, a blank for 0.
char32_t cp437_unicode(uint8_t ch);

// The same glyph already encoded as UTF-8 (one to three bytes).
std::string_view cp437_utf8(uint8_t ch);

// The code-page byte for a Unicode character, or -1 when code page 437 has
// no such character. Code points below 128 map to themselves.
int cp437_from_unicode(char32_t cp);
