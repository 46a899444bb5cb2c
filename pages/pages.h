// pages/ holds the question pages, one file a screen, each a table of texts
// and fields bound to the answer store's slots by name. A page includes the
// form engine (form/form.h), this header and app/answers.h, nothing else.
//
// The question pages, and the building blocks for the tables of a form screen.
#pragma once

#include <string>

#include "form/form.h"

// The three pages; each draws its screen, runs its form and returns the form
// exit code that ended it. The caller clears the screen before each.
int subscr1();
int subscr2();
int subscr3();

// A fixed text: drawn at exactly its own length, in its attribute. The
// engine never writes through a text's string.
constexpr FIELD text(int16_t row, int16_t col, uint8_t attr, const char* label)
{
    return FIELD{row, col, static_cast<uint32_t>(std::char_traits<char>::length(label)),
                 FIELDFMT{"A", "", attr, JUST_LEFT}, const_cast<char*>(label)};
}
