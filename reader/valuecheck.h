// Checks of a good record's values that do not make the file damaged: each
// fault found is a warning, and the record is still read.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "reader/readrecord.h"

// Appends one message per fault found in rec to warnings, without the file's
// name: a value holding a control character (named by its column), an
// amount that is not a number above 0, a card number that is not 13 to 19
// digits or fails the Luhn check, an expiry that is not MM/YY. No message
// quotes a value. The amount, the card number and the expiry are checked
// when any of them is given (a paid subscription, where an empty one is a
// fault); a free subscription leaves all three empty.
void valuewarnings(const SUBRECORD& rec, std::vector<std::string>& warnings);

// Whether an amount is a plain decimal number: an optional leading '-',
// then digits (one at least) with at most one decimal mark among them.
bool plaindecimal(std::string_view amount);
