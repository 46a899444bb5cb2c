#include "platform/termdesc.h"

#include <cstdlib>

#include "platform/capcheck.h"
#include "platform/locale.h"
#include "platform/terminfo.h"

namespace {

TERMDESC description;
QUIRKS decided;

// One capability of the description and where it is kept. Strings are kept
// without their padding: the program writes them straight to the terminal.
struct CAPREAD {
    const char* name = nullptr;
    std::string* str = nullptr;
    int* num = nullptr;
    bool* flag = nullptr;
    bool needed = false;  // the console cannot work without it
    int params = 0;       // the numbers the program expands it with
};

constexpr CAPREAD CAPREADS[] = {
    {.name = "cup", .str = &description.caps.cup, .needed = true, .params = 2},
    {.name = "clear", .str = &description.caps.clear, .needed = true},
    {.name = "cub1", .str = &description.caps.cub1},
    {.name = "cub", .str = &description.caps.cub, .params = 1},
    {.name = "cuf", .str = &description.caps.cuf, .params = 1},
    {.name = "el", .str = &description.caps.el},
    {.name = "sgr0", .str = &description.caps.sgr0},
    {.name = "bold", .str = &description.caps.bold},
    {.name = "smul", .str = &description.caps.smul},
    {.name = "rev", .str = &description.caps.rev},
    {.name = "setaf", .str = &description.caps.setaf, .params = 1},
    {.name = "setab", .str = &description.caps.setab, .params = 1},
    {.name = "civis", .str = &description.caps.civis},
    {.name = "cnorm", .str = &description.caps.cnorm},
    {.name = "colors", .num = &description.caps.colors},
    {.name = "bce", .flag = &description.caps.bce},
    {.name = "am", .flag = &description.caps.am},
    {.name = "xenl", .flag = &description.caps.xenl},
    {.name = "smcup", .str = &description.smcup},
    {.name = "rmcup", .str = &description.rmcup},
    {.name = "smkx", .str = &description.smkx},
    {.name = "rmkx", .str = &description.rmkx},
    {.name = "BE", .str = &description.pasteon},
    {.name = "BD", .str = &description.pasteoff},
};

// Copies the capabilities from the loaded description, and the key strings
// (the decoder copies them from the library's own).
bool readcaps()
{
    for (const CAPREAD& c : CAPREADS) {
        if (c.str != nullptr)
            *c.str = nopadding(tistr(c.name));
        else if (c.num != nullptr)
            *c.num = tinum(c.name);
        else
            *c.flag = tiflag(c.name);
        // A string the library could not expand with the program's
        // parameters is as good as none.
        if (c.str != nullptr && c.params > 0 && !expandable(*c.str, c.params))
            c.str->clear();
        if (c.needed && c.str != nullptr && c.str->empty())
            return false;
    }
    description.keys = terminalkeys(tilookup);
    return true;
}

}  // namespace

int descread(int fd, const char** why)
{
    static std::string reason;
    if (tiload(fd, &reason) != 0) {
        *why = reason.c_str();
        return 1;
    }
    // Read once, into the description: from here on the library's copy
    // would only take memory.
    const bool usable = readcaps();
    tirelease();
    if (!usable) {
        *why = "the terminal cannot place the cursor or clear its screen";
        return 1;
    }
    description.codeset = codesetof(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
    decided = quirksof(description);
    return 0;
}

const TERMDESC& termdesc() { return description; }

const QUIRKS& termquirks() { return decided; }

// The modified-key reports and bracketed paste, as the quirks have them.
MODES runmodes(const TERMDESC& d, const QUIRKS& q)
{
    constexpr const char* MODIFYKEYS_ON = "\x1b[>4;1m";
    constexpr const char* MODIFYKEYS_OFF = "\x1b[>4;0m";
    constexpr const char* PASTEMARKS_ON = "\x1b[?2004h";
    constexpr const char* PASTEMARKS_OFF = "\x1b[?2004l";
    const std::string pasteon = q.ownpaste ? d.pasteon : q.pastemarks ? PASTEMARKS_ON : "";
    const std::string pasteoff = q.ownpaste ? d.pasteoff : q.pastemarks ? PASTEMARKS_OFF : "";
    return {.on = d.smcup + d.smkx + (q.modifykeys ? MODIFYKEYS_ON : "") + pasteon,
            .off = pasteoff + (q.modifykeys ? MODIFYKEYS_OFF : "") + d.rmkx};
}
