// Code page 437, the character set of the screen cells and the answers.
#pragma once

#include <cstdint>
#include <string_view>

// Codes 0 to 31 and 127: the control characters, and the code page's symbols
// that share their codes. No answer holds one, and a record file holds them
// as the control characters they are.
constexpr bool cp437_control(uint8_t ch) { return ch < 32 || ch == 127; }

// The character shown for a code-page byte, encoded as UTF-8 (one to three
// bytes): the PC's symbols for 1 to 31 and 127, a blank for 0.
std::string_view cp437_utf8(uint8_t ch);

// The code-page byte for a Unicode character, or -1 when code page 437 has
// no such character. Code points below 128 map to themselves.
int cp437_from_unicode(char32_t cp);

// The code-page byte a typed character becomes: the character itself when
// the code page has it; otherwise the Latin letter it is made from, with its
// marks taken off one by one until the code page has it ("ã" as "a", "ǖ" as
// "ü", "ł" as "l"); -1 when there is none (the euro sign, CJK, emoji).
int cp437_typed(char32_t cp);

// Whether cp is a combining mark, which a terminal may send after the letter
// it belongs to.
bool unicode_combining(char32_t cp);

// The letter that a Latin letter and a combining mark make together, as
// Unicode composes them ("e" and U+0301 make "é"); 0 when they make none.
char32_t unicode_compose(char32_t letter, char32_t mark);
