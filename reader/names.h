// File names as messages write them and as the output shows them.
#pragma once

#include <string>
#include <string_view>

// The name as a message writes it: as it is, unless it holds a control
// character, a space or a byte that is not UTF-8; then quoted for a POSIX
// shell the way `ls --quoting-style=shell-escape` quotes it.
std::string messagename(std::string_view name);

// Appends the name to out in UTF-8, each byte that is not part of a valid
// UTF-8 sequence as U+FFFD. Returns false when there was any.
bool utf8name(std::string& out, std::string_view name);
