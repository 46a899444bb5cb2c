/*
 * Checks which quirks quirksof() derives from a terminal description. Each row of quirkcases holds
 * a change and the full set of quirks wanted after it; the test makes a fresh plain() description,
 * applies the change and compares the result with the row's set. Both sides go through shown()
 * first, so a failure prints the names of the quirks that are on. Because the plain description
 * asks for no quirk, whatever a row wants comes from its change alone.
 */
#include "platform/quirks.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "platform/termdesc.h"
#include "tests/casetable.h"

namespace {

#define ESC "\x1b"

// A description that needs none of the quirks: an alternate screen, an
// 8-bit locale, an ADM-3a's cursor addresses, no attributes, no colours,
// and no wrap at the last column.
TERMDESC plain()
{
    TERMDESC d;
    // In terminfo's language %' '%+%c adds the code of a space, 32, to a number and sends the sum
    // as one byte, so row 0 goes out as a space. The ECMA-48 rows replace this string, and with it
    // modifykeys comes on.
    d.caps.cup = ESC "=%p1%' '%+%c%p2%' '%+%c";
    d.caps.clear = "\x1a";
    d.smcup = ESC "[?1049h";
    d.codeset = CODESET::eightbit;
    return d;
}

// %i adds one to both parameters, so the home position 0,0 is sent as ESC[1;1H.
constexpr const char* ECMACUP = ESC "[%i%p1%d;%p2%dH";
constexpr const char* SETAF = ESC "[3%p1%dm";
constexpr const char* SETAB = ESC "[4%p1%dm";

struct QUIRKCASE {
    const char* name = nullptr;
    void (*change)(TERMDESC& d) = nullptr;  // what the plain description gets
    // A quirk left out of a row is wanted off, so an extra one fails the case just as a missing
    // one does.
    QUIRKS want;
};

// clang-format off
const QUIRKCASE quirkcases[] = {
    {"none", [](TERMDESC&) {}, {}},
    {"no alternate screen", [](TERMDESC& d) { d.smcup.clear(); }, {.rowclear = true}},
    {"a UTF-8 locale", [](TERMDESC& d) { d.codeset = CODESET::utf8; }, {.utf8 = true, .keysutf8 = true}},
    {"an ASCII locale", [](TERMDESC& d) { d.codeset = CODESET::ascii; }, {.keysutf8 = true}},
    {"ECMA-48", [](TERMDESC& d) { d.caps.cup = ECMACUP; }, {.modifykeys = true, .pastemarks = true}},
    {"ECMA-48 and its own paste strings",
     [](TERMDESC& d) { d.caps.cup = ECMACUP; d.pasteon = ESC "[?2004h"; d.pasteoff = ESC "[?2004l"; },
     {.modifykeys = true, .ownpaste = true}},
    {"ECMA-48 and half its own paste strings",
     [](TERMDESC& d) { d.caps.cup = ECMACUP; d.pasteon = ESC "[?2004h"; },
     {.modifykeys = true, .pastemarks = true}},
    {"own paste strings", [](TERMDESC& d) { d.pasteon = "\x02"; d.pasteoff = "\x03"; }, {.ownpaste = true}},
    {"bold", [](TERMDESC& d) { d.caps.sgr0 = ESC "[m"; d.caps.bold = ESC "[1m"; }, {.bold = true}},
    {"underline", [](TERMDESC& d) { d.caps.sgr0 = ESC "[m"; d.caps.smul = ESC "[4m"; }, {.ul = true}},
    {"reverse", [](TERMDESC& d) { d.caps.sgr0 = ESC "[m"; d.caps.rev = ESC "[7m"; }, {.rev = true}},
    {"modes without sgr0",
     [](TERMDESC& d) { d.caps.bold = ESC "[1m"; d.caps.smul = ESC "[4m"; d.caps.rev = ESC "[7m"; }, {}},
    {"256 colours", [](TERMDESC& d) { d.caps.setaf = SETAF; d.caps.setab = SETAB; d.caps.colors = 256; },
     {.colours = 16}},
    {"16 colours", [](TERMDESC& d) { d.caps.setaf = SETAF; d.caps.setab = SETAB; d.caps.colors = 16; },
     {.colours = 16}},
    {"8 colours", [](TERMDESC& d) { d.caps.setaf = SETAF; d.caps.setab = SETAB; d.caps.colors = 8; },
     {.colours = 8}},
    {"fewer than 8 colours", [](TERMDESC& d) { d.caps.setaf = SETAF; d.caps.setab = SETAB; d.caps.colors = 4; },
     {}},
    {"a foreground alone", [](TERMDESC& d) { d.caps.setaf = SETAF; d.caps.colors = 256; }, {}},
    {"a background alone", [](TERMDESC& d) { d.caps.setab = SETAB; d.caps.colors = 256; }, {}},
    {"wraps at the last column", [](TERMDESC& d) { d.caps.am = true; }, {.lastcellscrolls = true}},
    {"wraps when the next character comes", [](TERMDESC& d) { d.caps.am = true; d.caps.xenl = true; }, {}},
};
// clang-format on

std::string shown(const QUIRKS& q)
{
    std::string s;
    // The first element is spelled out as std::pair to give the list its type; the braces after it
    // are then read as the same pair. A quirk that is not listed here would not be compared.
    for (const auto& [on, name] : {std::pair{q.rowclear, "rowclear"},
                                   {q.utf8, "utf8"},
                                   {q.keysutf8, "keysutf8"},
                                   {q.modifykeys, "modifykeys"},
                                   {q.pastemarks, "pastemarks"},
                                   {q.ownpaste, "ownpaste"},
                                   {q.bold, "bold"},
                                   {q.ul, "ul"},
                                   {q.rev, "rev"},
                                   {q.lastcellscrolls, "lastcellscrolls"}}) {
        if (on)
            s += std::string(name) + " ";
    }
    // The colour count is printed whatever its value, so 256 colours cut to 16 and 8 left at 8
    // show as different texts.
    return s + "colours " + std::to_string(q.colours);
}

TEST(Quirks, EachIsDecidedFromTheDescriptionAlone)
{
    forcases(quirkcases, [](const QUIRKCASE& c) {
        TERMDESC d = plain();
        c.change(d);
        EXPECT_EQ(shown(quirksof(d)), shown(c.want));
    });
}

}  // namespace
