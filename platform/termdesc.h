// The terminal's description: its capabilities, key strings and encoding,
// read once when the console opens and unchanged for the rest of the run.
#pragma once

#include <string>
#include <vector>

#include "platform/keys/keydecode.h"
#include "platform/locale.h"
#include "platform/quirks.h"
#include "platform/screen/caps.h"

struct TERMDESC {
    TERMCAPS caps;                      // what the screen writer draws with
    std::string smcup{}, rmcup{};       // the alternate screen, on and off
    std::string smkx{}, rmkx{};         // the keypad sends its key strings, and stops
    std::string pasteon{}, pasteoff{};  // bracketed paste on and off (BE, BD), where described
    std::vector<KEYSTRING> keys{};      // the decoder's table of the terminal's key strings
    CODESET codeset = CODESET::utf8;    // the locale's encoding
};

// Reads the description of the terminal on fd (named by TERM) and the
// locale's encoding, printing nothing. Returns 0, or non-zero with *why
// pointed at a one-line reason; a terminal that cannot place the cursor or
// clear its screen is refused.
int descread(int fd, const char** why);

// The description as read.
const TERMDESC& termdesc();
// What was decided from it (quirksof), once.
const QUIRKS& termquirks();

// The terminal's modes for the run (the alternate screen, the keypad's key
// strings, the modified-key reports, bracketed paste), and the strings that
// turn them off again, in the order that undoes them.
struct MODES {
    std::string on;
    std::string off;
};
MODES runmodes(const TERMDESC& d, const QUIRKS& q);
