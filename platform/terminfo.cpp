#include "platform/terminfo.h"

#include <cstdlib>

#include <term.h>

int tiload(int fd, std::string* why)
{
    int err = 0;
    if (setupterm(nullptr, fd, &err) == 0)
        return 0;
    const char* type = std::getenv("TERM");
    std::string name = type ? type : "";
    if (name.empty())
        *why = "the terminal type is not set (TERM)";
    else if (err == 0)
        *why = "unknown terminal type \"" + name + "\"";
    else
        *why = "no terminal description found for \"" + name + "\"";
    return 1;
}

const char* tilookup(const char* name)
{
    const char* s = tigetstr(name);
    // The library's value for a name that is not a string capability is the
    // address -1, which can only be compared by casting it.
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast,performance-no-int-to-ptr)
    return s == reinterpret_cast<const char*>(-1) ? nullptr : s;
}

std::string tistr(const char* name)
{
    const char* s = tilookup(name);
    return s ? s : "";
}

int tinum(const char* name)
{
    int n = tigetnum(name);
    return n < 0 ? -1 : n;
}

bool tiflag(const char* name) { return tigetflag(name) > 0; }

std::string tiexpand(const std::string& cap, int p1, int p2)
{
    if (cap.empty())
        return {};
    // The library reads as many numbers as it counts in the string, up to
    // nine, whatever the program passes: it is given nine, the rest zeros.
    const char* s = tiparm(cap.c_str(), p1, p2, 0, 0, 0, 0, 0, 0, 0);
    return s ? s : "";
}

void tirelease()
{
    if (cur_term != nullptr)
        del_curterm(cur_term);
}
