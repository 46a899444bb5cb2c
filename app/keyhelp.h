// The keys of the form and what they do, as one table: --help lists it, and
// the legend under the form on a tall enough terminal is made from it. The
// manual page and the README name the same keys (tests/keyhelp_test.cpp
// checks that they name every key here).
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

// A row's words in the legend: on a terminal wide enough for the wide
// legend, and on an 80-column one. Both empty where the legend leaves the
// row out.
struct LEGENDWORDS {
    std::string_view wide;
    std::string_view narrow;
};

struct KEYHELP {
    std::string_view keys;    // as --help names them
    std::string_view action;  // as --help says it
    LEGENDWORDS legend;       // in the legend's run of keys, in the table's order
    LEGENDWORDS aside;        // after that run: a key that stands in for another
};

inline constexpr KEYHELP KEYHELPS[] = {
    {"Tab, Enter",
     "next field (from the last field to the first)",
     {"Tab/Enter next field", "Tab/Enter:next field"},
     {}},
    {"Shift-Tab", "previous field", {"Shift-Tab previous field", "S-Tab:previous"}, {}},
    {"PgDn, Ctrl-Enter (Ctrl-J)",
     "next page; on the last page, the confirmation",
     {"PgDn next page", "PgDn:next page"},
     {"Ctrl-J for Ctrl-Enter", "^J:Ctrl-Enter"}},
    {"PgUp", "previous page", {"PgUp previous page", "PgUp:prev page"}, {}},
    {"Left, Right, Backspace, Del", "move and delete inside the field", {}, {}},
};

namespace keylegend {

// Writes one width of the legend into out, when given, and returns its
// length: every row's words, then the asides, with two spaces between the
// wide legend's words and one between the narrow one's.
constexpr size_t compose(bool wide, char* out)
{
    const std::string_view gap = wide ? "  " : " ";
    size_t len = 0;
    const auto add = [&](const LEGENDWORDS& words) {
        const std::string_view text = wide ? words.wide : words.narrow;
        if (text.empty())
            return;
        if (len > 0) {
            if (out != nullptr)
                gap.copy(out + len, gap.size());
            len += gap.size();
        }
        if (out != nullptr)
            text.copy(out + len, text.size());
        len += text.size();
    };
    for (const KEYHELP& row : KEYHELPS)
        add(row.legend);
    for (const KEYHELP& row : KEYHELPS)
        add(row.aside);
    return len;
}

template <bool WIDE>
constexpr std::array<char, compose(WIDE, nullptr)> text()
{
    std::array<char, compose(WIDE, nullptr)> chars{};
    compose(WIDE, chars.data());
    return chars;
}

inline constexpr auto WIDE = text<true>();
inline constexpr auto NARROW = text<false>();

}  // namespace keylegend

// The legend, made when the program is compiled: the wide one where the
// terminal has the columns for it, the narrow one on 80 columns.
inline constexpr std::string_view KEYLEGEND{keylegend::WIDE.data(), keylegend::WIDE.size()};
inline constexpr std::string_view KEYLEGEND_SHORT{keylegend::NARROW.data(), keylegend::NARROW.size()};
// The narrow legend fits the bottom row of an 80-column terminal.
static_assert(KEYLEGEND_SHORT.size() <= 80);
