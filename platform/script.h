// Scripted console for tests: keys are taken from a list, and the screen
// and the messages are read back.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "platform/screen.h"

// Thrown by KbdCharIn when the script has no key left: the scripted
// console's way of ending the run, as a hang-up ends it on a terminal, for
// KbdCharIn never returns without a key. A test whose keys do not end the
// form fails with it instead of waiting for ever; a test that means to stop
// part-way catches it.
struct script_exhausted {};

// Empties the key list and the messages; the screen becomes blanks in 0x07.
void script_reset();
void script_key(KEYINFO key);
void script_keys(std::initializer_list<KEYINFO> keys);
// Each byte of text as a typed character (scan code 0).
void script_type(std::string_view text);
size_t script_pending();

// Text for standard error, as conlater collected it.
const std::string& script_later();
// Signals that DosSetSigHandler was asked to ignore, one bit per signal number.
uint32_t script_ignored();

// One row of the screen as text (bytes), and its attributes as two hex
// digits per cell, for comparing whole rows in tests.
std::string screen_row(int row);
std::string screen_attrs(int row);
