#include "platform/quirks.h"

#include "platform/termdesc.h"

namespace {

// One decision: when it applies, what it sets, and the terminals that need
// it. Rows that set the same member never both apply.
struct QUIRK {
    bool (*when)(const TERMDESC& d) = nullptr;
    void (*then)(QUIRKS& q) = nullptr;
    const char* needs = "";
};

bool ecma48(const TERMDESC& d) { return d.caps.cup.starts_with("\x1b["); }
bool ownpaste(const TERMDESC& d) { return !d.pasteon.empty() && !d.pasteoff.empty(); }
bool colours(const TERMDESC& d) { return !d.caps.setaf.empty() && !d.caps.setab.empty(); }

constexpr QUIRK QUIRKTABLE[] = {
    {.when = [](const TERMDESC& d) { return d.smcup.empty(); },
     .then = [](QUIRKS& q) { q.rowclear = true; },
     .needs = "no alternate screen: vt100, vt220, the Linux console, ansi"},
    {.when = [](const TERMDESC& d) { return d.codeset == CODESET::utf8; },
     .then = [](QUIRKS& q) { q.utf8 = true; },
     .needs = "a UTF-8 locale: the code page's line drawing and letters as themselves"},
    // Terminals send UTF-8 even where the locale says nothing of it (the C
    // locale's plain ASCII); an 8-bit locale has its keys sent as such.
    {.when = [](const TERMDESC& d) { return d.codeset != CODESET::eightbit; },
     .then = [](QUIRKS& q) { q.keysutf8 = true; },
     .needs = "every terminal but one in an 8-bit locale"},
    {.when = ecma48,
     .then = [](QUIRKS& q) { q.modifykeys = true; },
     .needs = "xterm and its kin, which send Ctrl-Enter apart from Ctrl-J once asked"},
    {.when = [](const TERMDESC& d) { return ecma48(d) && !ownpaste(d); },
     .then = [](QUIRKS& q) { q.pastemarks = true; },
     .needs = "ECMA-48 terminals whose description does not name bracketed paste"},
    {.when = ownpaste,
     .then = [](QUIRKS& q) { q.ownpaste = true; },
     .needs = "descriptions that name bracketed paste (BE, BD)"},
    // A mode that cannot be turned off again is never turned on.
    {.when = [](const TERMDESC& d) { return !d.caps.sgr0.empty() && !d.caps.bold.empty(); },
     .then = [](QUIRKS& q) { q.bold = true; },
     .needs = "all but terminals without sgr0"},
    {.when = [](const TERMDESC& d) { return !d.caps.sgr0.empty() && !d.caps.smul.empty(); },
     .then = [](QUIRKS& q) { q.ul = true; },
     .needs = "all but terminals without sgr0"},
    {.when = [](const TERMDESC& d) { return !d.caps.sgr0.empty() && !d.caps.rev.empty(); },
     .then = [](QUIRKS& q) { q.rev = true; },
     .needs = "all but terminals without sgr0"},
    {.when = [](const TERMDESC& d) { return colours(d) && d.caps.colors >= 16; },
     .then = [](QUIRKS& q) { q.colours = 16; },
     .needs = "xterm-256color, tmux-256color, rxvt-unicode: bright colours without bold"},
    {.when = [](const TERMDESC& d) { return colours(d) && d.caps.colors >= 8 && d.caps.colors < 16; },
     .then = [](QUIRKS& q) { q.colours = 8; },
     .needs = "xterm, screen, the Linux console: bold for the bright half"},
    // Fewer than 8 colours, or no way of setting both: none, and the
    // attributes are told apart by bold, underline and reverse video.
    {.when = [](const TERMDESC& d) { return d.caps.am && !d.caps.xenl; },
     .then = [](QUIRKS& q) { q.lastcellscrolls = true; },
     .needs = "terminals that wrap as soon as the last column is written: ansi, cons25, sun"},
};

}  // namespace

QUIRKS quirksof(const TERMDESC& d)
{
    QUIRKS q;
    for (const QUIRK& quirk : QUIRKTABLE) {
        if (quirk.when(d))
            quirk.then(q);
    }
    return q;
}
