#include "platform/locale.h"

#include <cctype>
#include <cstring>
#include <string_view>

namespace {

// A codeset's name as the C library compares it: letters and digits only,
// in lower case ("UTF-8", "utf8" and "UTF_8" are one).
bool samecodeset(std::string_view name, std::string_view plain)
{
    size_t i = 0;
    for (char c : name) {
        if (std::isalnum(static_cast<unsigned char>(c)) == 0)
            continue;
        if (i == plain.size() || std::tolower(static_cast<unsigned char>(c)) != plain[i])
            return false;
        ++i;
    }
    return i == plain.size();
}

}  // namespace

// The locale is read from its name rather than by loading it (setlocale):
// loading reads the locale archive and its tables, a good part of the
// program's start, for no more than this answer; and a UTF-8 name whose
// locale is not installed still says what the terminal speaks.
CODESET codesetof(const char* lc_all, const char* lc_ctype, const char* lang)
{
    const char* name = "";
    for (const char* v : {lc_all, lc_ctype, lang}) {
        if (v != nullptr && *v != '\0') {
            name = v;
            break;
        }
    }
    std::string_view locale(name);
    locale = locale.substr(0, locale.find('@'));
    const size_t dot = locale.find('.');
    if (dot == std::string_view::npos)
        return locale.empty() || locale == "C" || locale == "POSIX" ? CODESET::ascii : CODESET::eightbit;
    const std::string_view codeset = locale.substr(dot + 1);
    if (samecodeset(codeset, "utf8"))
        return CODESET::utf8;
    if (samecodeset(codeset, "ansix341968") || samecodeset(codeset, "ascii") ||
        samecodeset(codeset, "usascii"))
        return CODESET::ascii;
    return CODESET::eightbit;
}
