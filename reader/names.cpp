#include "reader/names.h"

#include <locale.h>
#include <wctype.h>

#include <cstdint>

namespace {

constexpr char REPLACEMENT[] = "\xEF\xBF\xBD";  // U+FFFD

constexpr uint8_t byteof(char c) { return static_cast<uint8_t>(c); }

// The length of the valid UTF-8 sequence that begins at s[at], its code
// point in cp; 0 when the byte there begins none (a stray continuation
// byte, an overlong form, a surrogate, a code point above U+10FFFF, or a
// sequence cut short).
size_t utf8at(std::string_view s, size_t at, char32_t& cp)
{
    const uint8_t lead = byteof(s[at]);
    size_t n = 0;
    char32_t least = 0;
    if (lead < 0x80) {
        cp = lead;
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        n = 2, cp = lead & 0x1Fu, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        n = 3, cp = lead & 0x0Fu, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        n = 4, cp = lead & 0x07u, least = 0x10000;
    } else {
        return 0;
    }
    if (s.size() - at < n)
        return 0;
    for (size_t i = 1; i < n; ++i) {
        const uint8_t b = byteof(s[at + i]);
        if ((b & 0xC0u) != 0x80u)
            return 0;
        cp = cp << 6 | (b & 0x3Fu);
    }
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

// The control characters of both sets: C0, DEL and C1.
constexpr bool control(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

// Whether a message must quote the name: it holds a control character, a
// space or a byte that is not UTF-8.
bool needsquoting(std::string_view name)
{
    for (size_t at = 0; at < name.size();) {
        char32_t cp = 0;
        const size_t n = utf8at(name, at, cp);
        if (n == 0 || cp == ' ' || control(cp))
            return true;
        at += n;
    }
    return false;
}

// Whether a character outside ASCII is printable, as the C library's UTF-8
// locale says (and so as ls says in one).
bool printable(char32_t cp)
{
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    if (utf8 == nullptr)
        return !control(cp);
    return iswprint_l(static_cast<wint_t>(cp), utf8) != 0;
}

// A name being quoted for the shell: single-quoted, with its unprintable
// bytes in $'...' segments.
struct QUOTING {
    std::string out;
    bool escaping = false;  // the last thing written was in a $'...' segment, still open
    bool quote = false;     // the name holds a single quote
    bool doublable = true;  // every character stands as it is in double quotes too
};

void plain(QUOTING& q, std::string_view s)
{
    if (q.escaping)
        q.out += "''";  // ends the $'...' segment and opens a quoted one
    q.escaping = false;
    q.out += s;
}

void escaped(QUOTING& q, std::string_view s)
{
    if (!q.escaping)
        q.out += "'$'";
    q.escaping = true;
    q.out += '\\';
    q.out += s;
}

void octal(QUOTING& q, uint8_t b)
{
    const char digits[] = {static_cast<char>('0' + (b >> 6)), static_cast<char>('0' + (b >> 3 & 7)),
                           static_cast<char>('0' + (b & 7))};
    escaped(q, {digits, 3});
}

// The letter of a control character's escape (\a for BEL), 0 for those
// written in octal.
char escapeletter(char c)
{
    switch (c) {
    case '\a':
        return 'a';
    case '\b':
        return 'b';
    case '\t':
        return 't';
    case '\n':
        return 'n';
    case '\v':
        return 'v';
    case '\f':
        return 'f';
    case '\r':
        return 'r';
    default:
        return 0;
    }
}

// Whether an ASCII character may stand unescaped in double quotes as well
// as in single ones; '#' and '~' count only first, as ls counts them, and
// '{' and '}' only as the whole name.
bool doublable(std::string_view name, size_t at)
{
    const char c = name[at];
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
        return true;
    switch (c) {
    case ' ':
    case '%':
    case '+':
    case ',':
    case '-':
    case '.':
    case '/':
    case ':':
    case ']':
    case '_':
    case '@':
    case '\'':
        return true;
    case '#':
    case '~':
        return at == 0;
    case '{':
    case '}':
        return name.size() == 1;
    default:
        return false;
    }
}

// One character of the name at name[at], or the one byte there that begins
// none; returns how many bytes it takes.
size_t quoteone(QUOTING& q, std::string_view name, size_t at)
{
    char32_t cp = 0;
    const size_t n = utf8at(name, at, cp);
    const char letter = n == 1 ? escapeletter(name[at]) : '\0';
    if (n == 1 && cp == '\'') {
        q.out += "'\\''";  // ends the quoted part, a quote, opens another
        q.escaping = false;
        q.quote = true;
    } else if (n == 1 && !control(cp)) {
        plain(q, name.substr(at, 1));
        q.doublable = q.doublable && doublable(name, at);
    } else if (n > 1 && printable(cp)) {
        plain(q, name.substr(at, n));
    } else if (letter != 0) {
        escaped(q, {&letter, 1});
        q.doublable = false;
    } else {
        // Every byte of an unprintable character, or the one byte that
        // begins no character, in octal.
        for (size_t i = 0; i < (n == 0 ? 1 : n); ++i)
            octal(q, byteof(name[at + i]));
        q.doublable = false;
    }
    return n == 0 ? 1 : n;
}

void quotepass(QUOTING& q, std::string_view name)
{
    q.out += '\'';
    for (size_t at = 0; at < name.size();)
        at += quoteone(q, name, at);
}

}  // namespace

std::string messagename(std::string_view name)
{
    if (!needsquoting(name))
        return std::string(name);
    QUOTING q;
    quotepass(q, name);
    if (q.quote && q.doublable) {
        std::string quoted(1, '"');
        quoted.append(name).push_back('"');
        return quoted;
    }
    if (q.quote) {
        // As ls does, a name with a single quote is written a second time,
        // and the state the first time left is kept: a $'...' segment still
        // open at its end counts as open at the start. Where the name then
        // begins with an escaped character, ls writes what a shell reads as
        // other characters; there the second time starts afresh.
        QUOTING first;
        quoteone(first, name, 0);
        q.escaping = q.escaping && !first.escaping;
        q.out.clear();
        quotepass(q, name);
    }
    q.out += '\'';
    return q.out;
}

bool utf8name(std::string& out, std::string_view name)
{
    bool valid = true;
    for (size_t at = 0; at < name.size();) {
        char32_t cp = 0;
        const size_t n = utf8at(name, at, cp);
        if (n == 0) {
            out += REPLACEMENT;
            valid = false;
            ++at;
        } else {
            out.append(name.substr(at, n));
            at += n;
        }
    }
    return valid;
}
