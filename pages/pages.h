// Building blocks for the tables of a form screen.
#pragma once

#include <string>

#include "form/form.h"

// A fixed text: drawn at exactly its own length, in its attribute. The
// engine never writes through a text's string.
constexpr FIELD text(int16_t row, int16_t col, uint8_t attr, const char* label)
{
    return FIELD{row, col, static_cast<uint32_t>(std::char_traits<char>::length(label)),
                 FIELDFMT{"A", "", attr, JUST_LEFT}, const_cast<char*>(label)};
}
