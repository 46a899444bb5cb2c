// What the program does differently from one terminal to another, decided
// once from the terminal's description as read (platform/termdesc.h) and
// the locale's encoding. The screen writer, the run's modes and the key
// decoder take these decisions as they are and make none of their own.
//
// Each decision is one row of the table in platform/quirks.cpp: when it
// applies, what it does, and the terminals that need it. A new one is a
// row there and a case in tests/quirks_test.cpp.
#pragma once

struct TERMDESC;

struct QUIRKS {
    // The terminal has no alternate screen to draw on, and may keep what the
    // whole-screen clear removes in its history: once the form has been
    // shown, the terminal is erased row by row instead.
    bool rowclear = false;
    bool utf8 = false;      // cells are sent in UTF-8, else as ASCII and "?"
    bool keysutf8 = false;  // keys arrive in UTF-8, else in an 8-bit code
    // The terminal speaks ECMA-48 control sequences: the modified-key
    // reports (which tell Ctrl-Enter from Ctrl-J) are asked for, and
    // bracketed paste with ECMA-48's strings where the description has none.
    bool modifykeys = false;
    bool pastemarks = false;
    bool ownpaste = false;  // bracketed paste with the description's strings (BE, BD)
    // The modes turned on, each only where sgr0 can turn it off again.
    bool bold = false;
    bool ul = false;
    bool rev = false;
    int colours = 0;               // 16, 8 or 0
    bool lastcellscrolls = false;  // writing the bottom-right cell scrolls the terminal
    bool operator==(const QUIRKS&) const = default;
};

// The decisions for a description: every row of the table whose condition
// holds, applied. A pure function.
QUIRKS quirksof(const TERMDESC& d);
