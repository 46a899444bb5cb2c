// Capability strings checked before the terminfo library expands them.
//
// The library's tiparm takes its parameters as the string says they are: a
// parameter that the string prints as a string (%s) or measures (%l) is
// read as a pointer, and one beyond those passed is read from wherever the
// next would be. The program passes only numbers, and only so many for each
// capability (the row and the column for cup, a count or a colour for the
// others), so a string that asks for anything else never reaches the
// library: the description is taken as lacking it.
#pragma once

#include <string_view>

// Whether `cap` is in terminfo's parameter language (terminfo(5)) and can be
// expanded with `params` numbers. Refused: a string parameter (%s, %l); a
// parameter %pN with N above `params`, or, in a string without %p, more
// numbers printed than `params` (such a string takes its parameters in
// order, as termcap's did); a code the language does not have, or one cut
// short by the end of the string; a condition's %t, %e or %; outside a %?
// (a %? left open ends with the string, as the library ends it); a
// division or remainder (%/ %m) by anything but a constant above zero that
// the library's stack has room for, which could divide by zero or overflow;
// a constant beyond int, a width or precision of more than three digits, a
// NUL.
bool expandable(std::string_view cap, int params);
