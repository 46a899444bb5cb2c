// Named keys for scripted tests, as the keyboard delivers them.
#pragma once

#include "platform/platform.h"

// Pairs a character code, or a KEY_EXT or KEY_EXT2 mark, with a scan code. Neither half is enough
// alone: Enter and Ctrl-Enter share SCAN_ENTER and differ as 13 and 10.
constexpr KEYINFO K_TAB{9, SCAN_TAB};
constexpr KEYINFO K_SHIFT_TAB{KEY_EXT, SCAN_TAB};
constexpr KEYINFO K_ENTER{13, SCAN_ENTER};
constexpr KEYINFO K_CTRL_ENTER{10, SCAN_ENTER};
constexpr KEYINFO K_BACKSPACE{8, SCAN_BACKSPACE};
constexpr KEYINFO K_ESC{27, SCAN_ESC};
constexpr KEYINFO K_CTRL_C{3, 0x2E};
// The paging, cursor and editing keys carry KEY_EXT2, while Shift-Tab and F1 carry KEY_EXT.
constexpr KEYINFO K_PGUP{KEY_EXT2, SCAN_PGUP};
constexpr KEYINFO K_PGDN{KEY_EXT2, SCAN_PGDN};
constexpr KEYINFO K_LEFT{KEY_EXT2, SCAN_LEFT};
constexpr KEYINFO K_RIGHT{KEY_EXT2, SCAN_RIGHT};
constexpr KEYINFO K_UP{KEY_EXT2, SCAN_UP};
constexpr KEYINFO K_DOWN{KEY_EXT2, SCAN_DOWN};
constexpr KEYINFO K_HOME{KEY_EXT2, SCAN_HOME};
constexpr KEYINFO K_END{KEY_EXT2, SCAN_END};
constexpr KEYINFO K_INS{KEY_EXT2, SCAN_INS};
constexpr KEYINFO K_DEL{KEY_EXT2, SCAN_DEL};
constexpr KEYINFO K_F1{KEY_EXT, SCAN_F1};
