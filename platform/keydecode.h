// Terminal input bytes to PC key records.
//
// A pure function: it looks only at the bytes it is given, how long the
// input has been idle, and the terminal's own key strings. Unknown escape
// sequences are consumed whole and never turn into typed characters.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

// After this long without a further byte, an Esc is a key of its own and an
// unfinished sequence is given up.
constexpr int ESC_TIMEOUT_MS = 50;

// A key string from the terminal's description and the key it stands for.
struct KEYSTRING {
    std::string bytes;
    KEYINFO key;
};

enum class keystatus : uint8_t {
    key,      // `key` holds the key; `used` bytes were consumed
    dropped,  // `used` bytes were consumed and give no key
    more,     // the bytes may start a longer sequence: wait for more, consume nothing
};

struct DECODED {
    keystatus status{};
    size_t used{};
    KEYINFO key{};
};

// Decodes the first key at the front of `input` (which must not be empty).
// idle_ms is the time since the last byte arrived; once it reaches
// ESC_TIMEOUT_MS nothing is left waiting. utf8 tells whether the terminal's
// encoding is UTF-8; otherwise bytes of 128 and more are taken as Latin-1.
DECODED decodekey(std::string_view input, int idle_ms, bool utf8, const std::vector<KEYSTRING>& termkeys);

// The key strings of a terminal description: lookup(capname) gives the
// string of a key capability such as "kcuu1", or nullptr when it has none.
// Each string is copied into the table before the next lookup.
std::vector<KEYSTRING> terminalkeys(const char* (*lookup)(const char* capname));
