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

// How long the input waits for the rest of a key, counted from its last
// byte, so that keys survive a slow or jittery line. A lone ESC is taken as
// the Esc key after ESC_WAIT_MS; a sequence once begun (ESC [, ESC O, a
// control string, CSI or SS3 as one character, a character of several UTF-8
// bytes) waits up to SEQUENCE_WAIT_MS after each of its bytes, and is given
// up when none comes by then. The editor has no use for Esc, so waiting
// costs nothing. (The key input takes an ESC given as Esc up again when a
// byte that continues it comes within SEQUENCE_WAIT_MS: see escapecontinues.)
constexpr int ESC_WAIT_MS = 100;
constexpr int SEQUENCE_WAIT_MS = 1000;

// The markers around a paste (CSI 200 ~ and CSI 201 ~), keys of the
// decoder's own that never reach the editor.
constexpr uint8_t SCAN_PASTESTART = 0xF0;
constexpr uint8_t SCAN_PASTEEND = 0xF1;
constexpr KEYINFO K_PASTESTART{CHAR_EXT, SCAN_PASTESTART};
constexpr KEYINFO K_PASTEEND{CHAR_EXT, SCAN_PASTEEND};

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
// A pure function, with no clock of its own: idle_ms is how long it has
// been since the last byte of the input came, and a key that may still go
// on waits while that is below its limit (above). utf8 tells whether the
// terminal's encoding is UTF-8; otherwise bytes of 128 and more are taken as
// Latin-1. A combining mark that follows a letter in the input is composed
// with it.
DECODED decodekey(std::string_view input, int idle_ms, bool utf8, const std::vector<KEYSTRING>& termkeys);

// Whether the input begins with an escape sequence: ESC, or CSI or SS3 as
// one character in the terminal's encoding.
bool escapestart(std::string_view input, bool utf8);

// Whether a byte that follows ESC makes an escape sequence of it rather than
// Alt with a key: [ and O, and ] P _ ^ X, which open a control string.
bool escapecontinues(char c);

// The key strings of a terminal description: lookup(capname) gives the
// string of a key capability such as "kcuu1", or nullptr when it has none.
// Each string is copied into the table before the next lookup. A string that
// would take a byte from the editor's own keys (Tab, Enter, Ctrl-J,
// Backspace as ^H, a lone Esc), or from typing, is left out.
std::vector<KEYSTRING> terminalkeys(const char* (*lookup)(const char* capname));
