#include "platform/capcheck.h"

#include <climits>
#include <cstddef>

namespace {

constexpr bool digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The most digits of a printed number's width or precision: more only make
// an expansion long.
constexpr size_t FIELD_DIGITS = 3;
// The most digits of a constant that still fits an int.
constexpr size_t CONSTANT_DIGITS = 10;
// The library's stack of numbers holds this many; a push onto a full stack
// is dropped, and what is on top stays there.
constexpr int LIBRARY_STACK = 20;
// The most parameters the library pushes itself for a string that names
// none (%p), as termcap's strings did.
constexpr int TERMCAP_PUSHES = 9;

// One string read code by code.
struct SCAN {
    std::string_view cap;
    int params = 0;       // the numbers the program passes
    size_t at = 0;        // the next byte
    int open = 0;         // conditions begun (%?) and not ended (%;)
    bool pushes = false;  // the string names its parameters (%p)
    int printed = 0;      // numbers printed
    long constant = -1;   // the constant the code just read pushed; -1: it was none
    // The most numbers the library's stack can hold at this point: every
    // push counted, a pop only where it always runs (outside a condition).
    int depth = 0;
};

void push(SCAN& s) { ++s.depth; }
void pop(SCAN& s)
{
    if (s.open == 0 && s.depth > 0)
        --s.depth;
}

bool more(const SCAN& s) { return s.at < s.cap.size(); }
char peek(const SCAN& s) { return more(s) ? s.cap[s.at] : '\0'; }

// Skips at most `most` digits; false if there are more.
bool digits(SCAN& s, size_t most)
{
    for (size_t n = 0; digit(peek(s)); ++n, ++s.at) {
        if (n == most)
            return false;
    }
    return true;
}

// A number printed as printf prints it, [[:]flags][width[.precision]]
// followed by d, o, x or X, from the byte after the '%'. Without the ':'
// a '-' or a '+' is the arithmetic operator, not a flag.
bool printcode(SCAN& s)
{
    const bool colon = peek(s) == ':';
    if (colon)
        ++s.at;
    for (char c = peek(s); c == '#' || c == ' ' || (colon && (c == '-' || c == '+')); c = peek(s))
        ++s.at;
    if (!digits(s, FIELD_DIGITS))
        return false;
    if (peek(s) == '.') {
        ++s.at;
        if (!digits(s, FIELD_DIGITS))
            return false;
    }
    const char conversion = peek(s);
    ++s.at;
    ++s.printed;
    pop(s);
    // %s, with or without flags, prints a string parameter.
    return conversion == 'd' || conversion == 'o' || conversion == 'x' || conversion == 'X';
}

// %{nn}, from the byte after the '{'.
bool integer(SCAN& s)
{
    long value = 0;
    size_t n = 0;
    for (; digit(peek(s)); ++n, ++s.at) {
        if (n == CONSTANT_DIGITS)
            return false;
        value = value * 10 + (peek(s) - '0');
    }
    if (n == 0 || peek(s) != '}' || value > INT_MAX)
        return false;
    ++s.at;
    s.constant = value;
    push(s);
    return true;
}

// %'c', from the byte after the first quote. A byte above ASCII may be
// taken as negative: it is no divisor.
bool character(SCAN& s)
{
    if (s.at + 2 > s.cap.size() || s.cap[s.at + 1] != '\'')
        return false;
    const auto c = static_cast<unsigned char>(s.cap[s.at]);
    s.constant = c < 0x80 ? c : 0;
    s.at += 2;
    push(s);
    return true;
}

// A parameter (%pN) or a variable (%P stores one, %g fetches it), from the
// byte after the '%'.
bool named(SCAN& s, char c)
{
    const char n = peek(s);
    ++s.at;
    if (c == 'p') {
        s.pushes = true;
        push(s);
        return n >= '1' && n <= '9' && n - '0' <= s.params;
    }
    if (c == 'P')
        pop(s);
    else
        push(s);
    return letter(n);
}

// A division or a remainder by `divisor`, the constant pushed just before
// (-1: none). It must be that constant: on a full stack its push was
// dropped, and the divisor is whatever was on top.
bool divides(SCAN& s, long divisor)
{
    if (divisor <= 0 || s.depth > LIBRARY_STACK)
        return false;
    pop(s);
    return true;
}

// The code after a '%'; false if the library must not be given it.
bool code(SCAN& s)
{
    if (!more(s))
        return false;
    const char c = s.cap[s.at++];
    const long divisor = s.constant;
    s.constant = -1;
    // A literal '%', %i and the operators on one number change nothing on
    // the stack; the others but for the two that divide take two numbers and
    // leave one.
    constexpr std::string_view PLAIN = "%i!~";
    constexpr std::string_view BINARY = "+-*&|^=><AO";
    if (PLAIN.find(c) != std::string_view::npos)
        return true;
    if (BINARY.find(c) != std::string_view::npos) {
        pop(s);
        return true;
    }
    switch (c) {
    case 'c':
        ++s.printed;
        pop(s);
        return true;
    case 'p':
    case 'P':
    case 'g':
        return named(s, c);
    case '\'':
        return character(s);
    case '{':
        return integer(s);
    case '/':
    case 'm':
        return divides(s, divisor);
    case '?':
        ++s.open;
        return true;
    case 't':
    case 'e':
        return s.open > 0;
    case ';':
        return s.open-- > 0;
    default:
        --s.at;
        return (c == ':' || c == '#' || c == ' ' || c == '.' || digit(c) || letter(c)) && printcode(s);
    }
}

// Reads the whole string; false at the first code the library must not be
// given.
bool scan(SCAN& s)
{
    while (more(s)) {
        const char c = s.cap[s.at++];
        if (c == '\0')
            return false;
        if (c != '%')
            s.constant = -1;
        else if (!code(s))
            return false;
    }
    return true;
}

}  // namespace

bool expandable(std::string_view cap, int params)
{
    SCAN s{.cap = cap, .params = params};
    if (!scan(s))
        return false;
    // A string that names no parameter has the library push the ones it
    // prints before it starts, nine at the most: read again from there.
    if (!s.pushes) {
        SCAN again{.cap = cap, .params = params, .depth = TERMCAP_PUSHES};
        if (!scan(again))
            return false;
    }
    // A condition still open ends with the string, as the library ends it
    // (some descriptions leave out the last %;).
    return s.pushes || s.printed <= params;
}
