#include "platform/capcheck.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/terminfo.h"

namespace {

#define ESC "\x1b"

struct CAPCASE {
    std::string_view cap;
    int params;
    bool accepted;
};

// clang-format off
const CAPCASE capcases[] = {
    // The forms the program meets: xterm's, the Linux console's, rxvt's,
    // xterm-256color's colours, a column before the row, two-digit numbers,
    // characters offset by a blank (ADM-3a), and a condition left open at
    // the end as some descriptions have it.
    {ESC "[%i%p1%d;%p2%dH", 2, true},
    {ESC "[%p1%dD", 1, true},
    {ESC "[3%p1%dm", 1, true},
    {ESC "[38;5;%p1%dm", 1, true},
    {ESC "[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m", 1, true},
    {ESC "&a%p2%dc%p1%dY", 2, true},
    {ESC "&%p2%2dc%p1%2dY", 2, true},
    {ESC "[%i%p1%02d;%p2%03dH", 2, true},
    {ESC "=%p1%' '%+%c%p2%' '%+%c", 2, true},
    {ESC "b%?%p1%{0}%=%t1%e%p1%{7}%=%t0%e%p1%'0'%+%c", 1, true},
    // Every code of the language that takes no string.
    {"%p1%%%c%d%o%x%X%:-5d%:+d%# x%.2d%3.3X%:-#3.2o", 1, true},
    {"%p1%Pa%gA%PZ%gz%'x'%{2147483647}%+%-%*%&%|%^%=%>%<%A%O%!%~%i", 1, true},
    {"%p1%p2%?%p1%t%e%p2%t%e%;", 2, true},
    {"%p1%{10}%/%{16}%*%p1%{10}%m%+%c", 1, true},
    {"%p1%'A'%m%d", 1, true},
    {"plain text", 0, true},
    {"", 0, true},
    // Strings the library would take from a pointer that is a number.
    {ESC "[%p1%sm", 1, false},
    {ESC "[%p1%:-10sm", 1, false},
    {"%p1%l%d", 1, false},
    // More parameters than passed.
    {ESC "[%p3%d;%p1%dH", 2, false},
    {ESC "[%p2%dm", 1, false},
    {ESC "[%p9%dm", 1, false},
    {ESC "[%p0%dm", 1, false},
    {ESC "[%d;%dH", 2, true},
    {ESC "[%d;%d;%dH", 2, false},
    {ESC "[%dm", 0, false},
    // Codes the language does not have, or cut short.
    {"%", 1, false},
    {ESC "[%p1%dm%", 1, false},
    {"%p", 1, false},
    {"%P", 1, false},
    {"%P1", 1, false},
    {"%g%", 1, false},
    {"%p1%z", 1, false},
    {"%p1%u", 1, false},
    {"%p1%5", 1, false},
    {"%p1%:-", 1, false},
    {"%'", 1, false},
    {"%'a", 1, false},
    {"%'ab'", 1, false},
    {"%{", 1, false},
    {"%{}", 1, false},
    {"%{12", 1, false},
    {"%{-1}", 1, false},
    {"%{2147483648}", 1, false},
    {"%{99999999999}", 1, false},
    {"%p1%1234d", 1, false},
    {"%p1%.1234d", 1, false},
    {std::string_view("%p1\0%d", 6), 1, false},
    // A condition's parts outside a condition.
    {"%p1%t1%;", 1, false},
    {"%e", 1, false},
    {"%;", 1, false},
    {"%?%p1%t%;%;", 1, false},
    // Dividing by what may be zero, or -1 under the smallest int.
    {"%p1%p1%/%d", 1, false},
    {"%p1%{0}%/%d", 1, false},
    {"%p1%{0}%m%d", 1, false},
    {"%p1%{1}%{1}%-%/%d", 1, false},
    {"%p1%{1}x%/%d", 1, false},
    {"%p1%'\xff'%/%d", 1, false},
    // A divisor pushed onto the library's full stack of 20 is dropped, and
    // the division is by what was on top: here -1 under the smallest int.
    {"%p1%{1}%{1}%{1}%{1}%{1}%{1}%{1}%{1}%{1}%{1}%{1}%{1}%{1}%{1}%{1}%{1}%{1}%{2147483647}%~%{0}%~%{5}%/%d", 1, false},
    {"%p1%{1}%{1}%{1}%{1}%{1}%{1}%{1}%{1}%{1}%{1}%{1}%{1}%{1}%{1}%{1}%{1}%{1}%{1}%{1}%{5}%/%d", 1, false},
    {"%p1%{1}%{1}%{1}%{1}%{1}%{1}%{1}%{1}%{1}%{1}%{1}%{1}%{1}%{1}%{1}%{1}%{1}%{1}%{5}%/%d", 1, true},
    // Pops that always run make room; those in a condition may not run.
    {"%p1%{1}%{1}%{1}%{1}%{1}%{1}%{1}%{1}%{1}%{1}%{1}%{1}%{1}%{1}%{1}%{1}%{1}%{1}%{1}%+%{5}%/%d", 1, true},
    {"%p1%{1}%{1}%{1}%{1}%{1}%{1}%{1}%{1}%{1}%{1}%{1}%{1}%{1}%{1}%{1}%{1}%{1}%{1}%{1}%?%+%;%{5}%/%d", 1, false},
    // A string that names no parameter starts with the library's pushes of
    // as many as it prints, up to nine.
    {"%{1}%{1}%{1}%{1}%{1}%{1}%{1}%{1}%{1}%{1}%{5}%/%d", 1, true},
    {"%{1}%{1}%{1}%{1}%{1}%{1}%{1}%{1}%{1}%{1}%{1}%{5}%/%d", 1, false},
};
// clang-format on

std::string visible(std::string_view s)
{
    std::string out;
    for (char c : s)
        out += c == '\x1b' ? std::string("\\E") : c == '\0' ? std::string("\\0") : std::string(1, c);
    return out;
}

TEST(CapCheck, RefusesWhatTheLibraryMustNotExpandWithTheProgramsParameters)
{
    for (const CAPCASE& c : capcases) {
        SCOPED_TRACE(visible(c.cap) + " with " + std::to_string(c.params));
        EXPECT_EQ(expandable(c.cap, c.params), c.accepted);
        // What is accepted, the library expands with so many parameters.
        if (c.accepted)
            (void)tiexpand(std::string(c.cap), 1, 2);
    }
}

}  // namespace
