#include "platform/termdesc.h"

#include <cstdlib>

#include "platform/capcheck.h"
#include "platform/locale.h"
#include "platform/terminfo.h"

namespace {

TERMDESC description;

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

}  // namespace

int descread(int fd, const char** why)
{
    static std::string reason;
    if (tiload(fd, &reason) != 0) {
        *why = reason.c_str();
        return 1;
    }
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
        if (c.needed && c.str != nullptr && c.str->empty()) {
            *why = "the terminal cannot place the cursor or clear its screen";
            return 1;
        }
    }
    description.caps.rowclear = description.smcup.empty();
    // The decoder copies the key strings it is given from the library's own.
    description.keys = terminalkeys(tilookup);
    const CODESET codeset = codesetof(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
    description.caps.utf8 = codeset == CODESET::utf8;
    // Terminals send UTF-8 even where the locale says nothing of it (the
    // C locale's plain ASCII); an 8-bit locale has its keys sent as such.
    description.keysutf8 = codeset != CODESET::eightbit;
    return 0;
}

const TERMDESC& termdesc() { return description; }

// The modified-key reports (which tell Ctrl-Enter from Ctrl-J) are asked for
// only where the terminal speaks ECMA-48 control sequences, and so is
// bracketed paste when the description has no strings of its own for it.
MODES runmodes(const TERMDESC& d)
{
    constexpr const char* MODIFYKEYS_ON = "\x1b[>4;1m";
    constexpr const char* MODIFYKEYS_OFF = "\x1b[>4;0m";
    constexpr const char* PASTEMARKS_ON = "\x1b[?2004h";
    constexpr const char* PASTEMARKS_OFF = "\x1b[?2004l";
    const bool ecma = d.caps.cup.starts_with("\x1b[");
    const bool ownpaste = !d.pasteon.empty() && !d.pasteoff.empty();
    const std::string pasteon = ownpaste ? d.pasteon : ecma ? PASTEMARKS_ON : "";
    const std::string pasteoff = ownpaste ? d.pasteoff : ecma ? PASTEMARKS_OFF : "";
    return {.on = d.smcup + d.smkx + (ecma ? MODIFYKEYS_ON : "") + pasteon,
            .off = pasteoff + (ecma ? MODIFYKEYS_OFF : "") + d.rmkx};
}
