#include "platform/keys/keydecode.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/casetable.h"

namespace {

constexpr int WAITING = 0;
constexpr int IDLE = SEQUENCE_WAIT_MS;

std::string keyname(KEYINFO k)
{
    struct NAMED {
        KEYINFO key{};
        const char* name{};
    };
    static const NAMED names[] = {
        {.key = K_ESC, .name = "Esc"},
        {.key = K_TAB, .name = "Tab"},
        {.key = K_SHIFT_TAB, .name = "ShiftTab"},
        {.key = K_ENTER, .name = "Enter"},
        {.key = K_CTRL_ENTER, .name = "CtrlEnter"},
        {.key = K_BACKSPACE, .name = "Backspace"},
        {.key = K_UP, .name = "Up"},
        {.key = K_DOWN, .name = "Down"},
        {.key = K_LEFT, .name = "Left"},
        {.key = K_RIGHT, .name = "Right"},
        {.key = K_HOME, .name = "Home"},
        {.key = K_END, .name = "End"},
        {.key = K_PGUP, .name = "PgUp"},
        {.key = K_PGDN, .name = "PgDn"},
        {.key = K_INS, .name = "Ins"},
        {.key = K_DEL, .name = "Del"},
        {.key = K_F1, .name = "F1"},
        {.key = K_F2, .name = "F2"},
        {.key = K_F3, .name = "F3"},
        {.key = K_F4, .name = "F4"},
        {.key = K_F5, .name = "F5"},
        {.key = K_F6, .name = "F6"},
        {.key = K_F7, .name = "F7"},
        {.key = K_F8, .name = "F8"},
        {.key = K_F9, .name = "F9"},
        {.key = K_F10, .name = "F10"},
        {.key = K_F11, .name = "F11"},
        {.key = K_F12, .name = "F12"},
        {.key = K_UNKNOWN, .name = "Unknown"},
        {.key = K_PASTESTART, .name = "PasteStart"},
        {.key = K_PASTEEND, .name = "PasteEnd"},
    };
    for (const NAMED& n : names) {
        if (n.key == k)
            return n.name;
    }
    if (k.scan == 0 && k.ch > 32 && k.ch < 127)
        return std::string("'") + static_cast<char>(k.ch) + "'";
    if (k.scan == 0 && k.ch < 32)
        return std::string("^") + static_cast<char>(k.ch + 64);
    if (k.scan == 0)
        return "#" + std::to_string(k.ch);
    char buf[16];
    std::snprintf(buf, sizeof buf, "{%02X,%02X}", k.ch, k.scan);
    return buf;
}

// Decodes the whole input as one read whose bytes have waited waited_ms:
// the keys by name, "drop" for bytes dropped, and "more" where it stops to
// wait.
std::string decodeall(std::string_view in, int waited_ms, bool utf8 = true,
                      const std::vector<KEYSTRING>& termkeys = {})
{
    std::string out;
    while (!in.empty()) {
        const DECODED d = decodekey(in, waited_ms, utf8, termkeys);
        out += out.empty() ? "" : " ";
        if (d.status == keystatus::more) {
            out += d.used == 0 ? "more" : "more(used " + std::to_string(d.used) + ")";
            break;
        }
        if (d.used == 0 || d.used > in.size())
            return out + "bad used " + std::to_string(d.used);
        out += d.status == keystatus::key ? keyname(d.key) : "drop";
        in.remove_prefix(d.used);
    }
    return out;
}

std::string shown(std::string_view bytes)
{
    std::string s;
    for (char c : bytes) {
        const auto b = static_cast<uint8_t>(c);
        char buf[8];
        if (b == 0x1B)
            s += "ESC";
        else if (b >= 0x21 && b < 0x7F)
            s += c;
        else if (std::snprintf(buf, sizeof buf, "\\x%02X", b) > 0)
            s += buf;
    }
    return s;
}

// Bytes from the terminal and the keys decoded from them.
using KEYCASE = CASE<std::string_view, std::string>;

// Every key of the editor, in each form terminals send it.
const KEYCASE keyforms[] = {
    {.in = "\x1b[A", .want = "Up"},
    {.in = "\x1bOA", .want = "Up"},
    {.in = "\x1b[B", .want = "Down"},
    {.in = "\x1bOB", .want = "Down"},
    {.in = "\x1b[C", .want = "Right"},
    {.in = "\x1bOC", .want = "Right"},
    {.in = "\x1b[D", .want = "Left"},
    {.in = "\x1bOD", .want = "Left"},
    {.in = "\x1b[H", .want = "Home"},
    {.in = "\x1bOH", .want = "Home"},
    {.in = "\x1b[1~", .want = "Home"},
    {.in = "\x1b[7~", .want = "Home"},
    {.in = "\x1b[F", .want = "End"},
    {.in = "\x1bOF", .want = "End"},
    {.in = "\x1b[4~", .want = "End"},
    {.in = "\x1b[8~", .want = "End"},
    {.in = "\x1b[2~", .want = "Ins"},
    {.in = "\x1b[3~", .want = "Del"},
    {.in = "\x1b[5~", .want = "PgUp"},
    {.in = "\x1b[6~", .want = "PgDn"},
    {.in = "\x1bOP", .want = "F1"},
    {.in = "\x1b[11~", .want = "F1"},
    {.in = "\x1b[[A", .want = "F1"},
    {.in = "\x1bOQ", .want = "F2"},
    {.in = "\x1b[12~", .want = "F2"},
    {.in = "\x1b[[B", .want = "F2"},
    {.in = "\x1bOR", .want = "F3"},
    {.in = "\x1b[13~", .want = "F3"},
    {.in = "\x1b[[C", .want = "F3"},
    {.in = "\x1bOS", .want = "F4"},
    {.in = "\x1b[14~", .want = "F4"},
    {.in = "\x1b[[D", .want = "F4"},
    {.in = "\x1b[15~", .want = "F5"},
    {.in = "\x1b[[E", .want = "F5"},
    {.in = "\x1b[17~", .want = "F6"},
    {.in = "\x1b[18~", .want = "F7"},
    {.in = "\x1b[19~", .want = "F8"},
    {.in = "\x1b[20~", .want = "F9"},
    {.in = "\x1b[21~", .want = "F10"},
    {.in = "\x1b[23~", .want = "F11"},
    {.in = "\x1b[24~", .want = "F12"},
    {.in = "\t", .want = "Tab"},
    {.in = "\x1b[Z", .want = "ShiftTab"},
    {.in = "\r", .want = "Enter"},
    {.in = "\x1bOM", .want = "Enter"},
    {.in = "\n", .want = "CtrlEnter"},
    {.in = "\x1b[13;5u", .want = "CtrlEnter"},
    {.in = "\x1b[27;5;13~", .want = "CtrlEnter"},
    // CSI and SS3 as one character, U+009B and U+008F.
    {.in = "\u009bB", .want = "Down"},
    {.in = "\u009b6~", .want = "PgDn"},
    {.in = "\u009b13;5u", .want = "CtrlEnter"},
    {.in = "\u008fP", .want = "F1"},
    {.in = "\u008fD", .want = "Left"},
    // The markers around a paste.
    {.in = "\x1b[200~", .want = "PasteStart"},
    {.in = "\x1b[201~", .want = "PasteEnd"},
    {.in = "\u009b200~", .want = "PasteStart"},
    {.in = "\x7f", .want = "Backspace"},
    {.in = "\b", .want = "Backspace"},
    // Raw mode: the signal and flow-control keys are characters.
    {.in = "\x03", .want = "^C"},
    {.in = "\x1a", .want = "^Z"},
    {.in = "\x1c", .want = "^\\"},
    {.in = "\x11", .want = "^Q"},
    {.in = "\x13", .want = "^S"},
    {.in = "\x01", .want = "^A"},
    {.in = "a", .want = "'a'"},
    {.in = "~", .want = "'~'"},
    {.in = "[", .want = "'['"},
    {.in = "O", .want = "'O'"},
    // The numeric keypad in application mode types its characters.
    {.in = "\x1bOp", .want = "'0'"},
    {.in = "\x1bOy", .want = "'9'"},
    {.in = "\x1bOn", .want = "'.'"},
    {.in = "\x1bOm", .want = "'-'"},
    {.in = "\x1bOj", .want = "'*'"},
};

// Keys the editor has no use for: each is one key, however long.
// clang-format off
const std::string_view unknownforms[] = {
    "\x1b[M !!",          // a mouse report, button and position as bytes
    "\x1b[M\x23\x7f\x21",  // ... of any value
    "\x1b[1;5A",          // Ctrl-Up, xterm
    "\x1b[1;2H",          // Shift-Home
    "\x1b[5;2~",          // Shift-PgUp
    "\x1b[3;5~",          // Ctrl-Del
    "\x1b[27;2;9~",       // Shift-Tab through modifyOtherKeys
    "\x1b[27;5;9~",       // Ctrl-Tab
    "\x1b[9;5u",          // Ctrl-Tab, CSI u form
    "\x1b[1;2P",          // Shift-F1
    "\x1b[15;5~",         // Ctrl-F5
    "\x1bO2P",            // Shift-F1, older xterm
    "\x1bO5A",            // Ctrl-Up, older form
    "\x1b[E",             // keypad 5
    "\x1bOE",             // keypad 5, application mode
    "\x1b[a",             // Shift-Up, rxvt
    "\x1bOa",             // Ctrl-Up, rxvt
    "\x1b[2$",            // Shift-Ins, rxvt
    "\x1b[11^",           // Ctrl-F1, rxvt
    "\x1b[23@",           // Ctrl-Shift-F11, rxvt
    "\x1b[25~",           // F13
    "\x1b[202~",          // not a paste marker
    "\u009b1m",       // CSI as one character
    "\u009bM !!",     // ... with a mouse report
    "\u008f2P",       // SS3 as one character
    "\x1b[<0;10;5M",      // mouse report
    "\x1b[I",             // focus in
    "\x1b[?1;2c",         // device attributes report
    "\x1b[99x",           // nothing at all
    "\x1b[1 q",           // an intermediate byte
    "\x1b\x61",           // Alt-a
    "\x1b\x41",           // Alt-Shift-a
    "\x1b\x31",           // Alt-1
    "\x1b\t",             // Alt-Tab
    "\x1b\r",             // Alt-Enter
    "\x1b\x7f",           // Alt-Backspace
    "\x1b\x03",           // Alt-Ctrl-C
    "\x1b\xc3\xa9",       // Alt-é
    "\x1b\x1b[A",         // Alt-Up, rxvt
    "\x1b\x1bOP",         // Alt-F1
    "\x1b\x1b[1;5A",      // Alt-Ctrl-Up
};
// clang-format on

TEST(KeyDecode, EveryKeyInEveryForm)
{
    forcases(keyforms, [](const KEYCASE& c) {
        EXPECT_EQ(decodeall(c.in, WAITING), c.want);
        EXPECT_EQ(decodeall(c.in, IDLE), c.want);
        EXPECT_EQ(decodeall(std::string(c.in) + "x", WAITING), c.want + " 'x'");
    });
}

TEST(KeyDecode, UnknownSequencesAreOneKey)
{
    for (std::string_view bytes : unknownforms) {
        EXPECT_EQ(decodeall(bytes, WAITING), "Unknown") << shown(bytes);
        EXPECT_EQ(decodeall(std::string(bytes) + "xy", WAITING), "Unknown 'x' 'y'") << shown(bytes);
        EXPECT_EQ(decodeall(std::string(bytes) + "\x1b[A", WAITING), "Unknown Up") << shown(bytes);
    }
}

TEST(KeyDecode, SequenceSplitAcrossReadsWaitsForTheRest)
{
    std::vector<std::string_view> sequences(std::begin(unknownforms), std::end(unknownforms));
    for (const KEYCASE& c : keyforms) {
        if (c.in[0] == '\x1b')
            sequences.push_back(c.in);
    }
    sequences.push_back("\xc3\xa9");
    sequences.push_back("\xe2\x94\x80");
    sequences.push_back("\xf0\x9f\x98\x80");
    sequences.push_back("\x1b]0;title\x07");
    for (std::string_view bytes : sequences) {
        for (size_t n = 1; n < bytes.size(); ++n) {
            const std::string_view prefix = bytes.substr(0, n);
            EXPECT_EQ(decodeall(prefix, WAITING), "more") << shown(prefix);
            EXPECT_EQ(decodeall(prefix, ESC_WAIT_MS - 1), "more") << shown(prefix);
            // Once begun, a sequence waits up to its limit after its last
            // byte; a lone ESC (or two, Alt-Esc) only briefly.
            if (prefix != "\x1b" && prefix != "\x1b\x1b") {
                EXPECT_EQ(decodeall(prefix, SEQUENCE_WAIT_MS - 1), "more") << shown(prefix);
            }
        }
    }
}

TEST(KeyDecode, UnfinishedSequenceGivesUpAtTheTimeout)
{
    const KEYCASE cases[] = {
        {.in = "\x1b", .want = "Esc"},
        {.in = "\x1b[", .want = "drop"},
        {.in = "\x1b[1;5", .want = "drop"},
        {.in = "\x1bO", .want = "drop"},
        {.in = "\x1bO5", .want = "drop"},
        {.in = "\x1b[[", .want = "drop"},
        {.in = "\x1b\x1b", .want = "Unknown"},
        {.in = "\x1b\x1b[", .want = "Unknown"},
        {.in = "\x1b]0;title", .want = "drop"},
        {.in = "\x1b]0;title\x1b", .want = "drop"},
        {.in = "\xc3", .want = "drop"},
        {.in = "\xe2\x94", .want = "drop"},
        {.in = "a\x1b", .want = "'a' Esc"},
        {.in = "\x1b[A\x1b", .want = "Up Esc"},
        {.in = "\x1b\x1b\x1b", .want = "Unknown Esc"},
    };
    forcases(cases, [](const KEYCASE& c) {
        EXPECT_EQ(decodeall(c.in, IDLE), c.want);
        EXPECT_EQ(decodeall(c.in, IDLE + 1000), c.want);
    });
    // An Esc waits only while another byte may still come.
    EXPECT_EQ(decodeall("\x1b", WAITING), "more");
    EXPECT_EQ(decodeall("\x1b", ESC_WAIT_MS - 1), "more");
    EXPECT_EQ(decodeall("\x1b", ESC_WAIT_MS), "Esc");
    EXPECT_EQ(decodeall("a\x1b", WAITING), "'a' more");
    // A begun sequence waits on past the Esc key's limit.
    for (std::string_view begun :
         {"\x1b[", "\x1b[6", "\x1bO", "\x1b]0;t", "\x1bP", "\u009b", "\u009b1", "\xc2", "\xe2\x94"}) {
        EXPECT_EQ(decodeall(begun, ESC_WAIT_MS), "more") << shown(begun);
        EXPECT_EQ(decodeall(begun, SEQUENCE_WAIT_MS), "drop") << shown(begun);
    }
}

TEST(KeyDecode, SlowLineTimings)
{
    struct TIMEDCASE {
        const char* name = nullptr;
        std::string_view in;
        int idle_ms = 0;  // since the last byte
        std::string want;
    };
    // clang-format off
    const TIMEDCASE cases[] = {
        {.name = "a lone ESC waits briefly", .in = "\x1b", .idle_ms = 99, .want = "more"},
        {.name = "... then is Esc", .in = "\x1b", .idle_ms = 100, .want = "Esc"},
        {.name = "a begun CSI waits past it", .in = "\x1b[", .idle_ms = 150, .want = "more"},
        {.name = "a CSI 900 ms after its last byte", .in = "\x1b[1;", .idle_ms = 900, .want = "more"},
        {.in = "\x1b[1;5", .idle_ms = 999, .want = "more"},
        {.name = "a CSI 1.1 s after its last byte", .in = "\x1b[1;5", .idle_ms = 1100, .want = "drop"},
        {.name = "an SS3", .in = "\x1bO", .idle_ms = 900, .want = "more"},
        {.name = "a control string", .in = "\x1bP>|", .idle_ms = 900, .want = "more"},
        {.name = "a UTF-8 character", .in = "\xe2\x94", .idle_ms = 900, .want = "more"},
        {.in = "\xe2\x94", .idle_ms = 1100, .want = "drop"},
        {.name = "a complete key is one, however late", .in = "\x1b[D", .idle_ms = 400, .want = "Left"},
        {.name = "ESC and a byte that starts no sequence: Alt", .in = "\x1b" "a", .idle_ms = 0, .want = "Unknown"},
    };
    // clang-format on
    forcases(cases, [](const TIMEDCASE& c) { EXPECT_EQ(decodeall(c.in, c.idle_ms), c.want); });
}

TEST(KeyDecode, BytesThatContinueAnEscapeSequence)
{
    using CONTINUES = CASE<char, bool>;
    // clang-format off
    const CONTINUES cases[] = {
        {.in = '[', .want = true}, {.in = 'O', .want = true}, {.in = ']', .want = true},
        {.in = 'P', .want = true}, {.in = '_', .want = true}, {.in = '^', .want = true},
        {.in = 'X', .want = true},
        {.in = 'a', .want = false}, {.in = 'o', .want = false}, {.in = '1', .want = false},
        {.in = 'M', .want = false}, {.in = '\t', .want = false}, {.in = '\\', .want = false},
    };
    // clang-format on
    expectcases(cases, escapecontinues);
    // Each opens a sequence right after ESC, not Alt with a key.
    for (const CONTINUES& c : cases) {
        const std::string bytes = std::string("\x1b") + c.in;
        EXPECT_EQ(decodeall(bytes, 0) == "more", c.want) << shown(bytes);
    }
}

TEST(KeyDecode, MalformedSequenceIsDroppedUpToTheStrayByte)
{
    // clang-format off
    const KEYCASE cases[] = {
        {.in = "\x1b[1\x03", .want = "drop ^C"},
        {.in = "\x1b[1;5\r", .want = "drop Enter"},
        {.in = "\x1b[\x7f", .want = "drop Backspace"},
        {.in = "\x1b[1\x1b[A", .want = "drop Up"},
        {.in = "\x1b[1 2A", .want = "drop '2' 'A'"},
        {.in = "\x1b[\xc3\xa9", .want = "drop #130"},
        {.in = "\x1bO\t", .want = "drop Tab"},
        {.in = "\x1bO1\x01", .want = "drop ^A"},
        {.in = "\x1b[[\x1b[B", .want = "drop Down"},
        {.in = "\x1b]0;t\x1b[A", .want = "drop Up"},
        {.in = "\x1b]0;t\r", .want = "drop Enter"},
        {.in = "\x1bPab\x1bx", .want = "drop Unknown"},
    };
    // clang-format on
    expectcases(cases, [](std::string_view in) { return decodeall(in, WAITING); });
}

TEST(KeyDecode, ControlStringsAreDroppedWhole)
{
    // clang-format off
    const KEYCASE cases[] = {
        {.in = "\x1b]0;title\x07" "ab", .want = "drop 'a' 'b'"},
        {.in = "\x1b]11;rgb:0000/0000/0000\x1b\\" "a", .want = "drop 'a'"},
        {.in = "\x1bP>|xterm(379)\x1b\\" "a", .want = "drop 'a'"},
        {.in = "\x1b_Gi=1;OK\x1b\\" "a", .want = "drop 'a'"},
        {.in = "\x1b^privacy\x1b\\" "a", .want = "drop 'a'"},
        {.in = "\x1bXsos\x1b\\" "a", .want = "drop 'a'"},
        {.in = "\x1b]2;caf\xc3\xa9\x07" "a", .want = "drop 'a'"},
    };
    // clang-format on
    expectcases(cases, [](std::string_view in) { return decodeall(in, WAITING); });
}

TEST(KeyDecode, TypingAroundSequences)
{
    // clang-format off
    const KEYCASE cases[] = {
        {.in = "\x1b[13;5u", .want = "CtrlEnter"},
        {.in = "\x1b[99x" "ab", .want = "Unknown 'a' 'b'"},
        {.in = "ab\x1b[Dc\r", .want = "'a' 'b' Left 'c' Enter"},
        {.in = "\x1b[1;5C\x1b[3~x", .want = "Unknown Del 'x'"},
        {.in = "\x1b[A\x1b[A\x1bOB", .want = "Up Up Down"},
        {.in = "1,2\t\x1b[Z", .want = "'1' ',' '2' Tab ShiftTab"},
        {.in = std::string_view("\0a", 2), .want = "Unknown 'a'"},
    };
    // clang-format on
    expectcases(cases, [](std::string_view in) { return decodeall(in, WAITING); });
}

TEST(KeyDecode, CharactersAboveAsciiInTheCodePageOrDropped)
{
    struct CHARCASE {
        const char* name = nullptr;
        std::string_view in;
        bool utf8 = true;
        std::string want;
    };
    // clang-format off
    const CHARCASE cases[] = {
        {.in = "\xc3\xa9", .utf8 = true, .want = "#130"},          // é
        {.in = "\xc3\x9c", .utf8 = true, .want = "#154"},          // Ü
        {.in = "\xc2\xa3", .utf8 = true, .want = "#156"},          // £
        {.in = "\xe2\x94\x80", .utf8 = true, .want = "#196"},      // ─
        {.in = "\xce\xb1", .utf8 = true, .want = "#224"},          // α
        {.in = "\xc2\xa0", .utf8 = true, .want = "#255"},          // no-break space
        {.in = "\xc2\xa7", .utf8 = true, .want = "^U"},            // § is 21
        {.in = "\xe2\x98\xba", .utf8 = true, .want = "^A"},        // ☺ is 1
        {.in = "caf\xc3\xa9!", .utf8 = true, .want = "'c' 'a' 'f' #130 '!'"},
        // Code page 437 lacks these.
        {.in = "\xe4\xb8\xad" "a", .utf8 = true, .want = "drop 'a'"},       // 中
        {.in = "\xf0\x9f\x98\x80" "a", .utf8 = true, .want = "drop 'a'"},   // 😀
        {.in = "\xe2\x82\xac", .utf8 = true, .want = "drop"},              // €
        {.in = "\xc2\x85", .utf8 = true, .want = "drop"},                  // a C1 control
        // Symbols sharing their code with a key would act as that key.
        {.in = "\xe2\x97\x98", .utf8 = true, .want = "drop"},  // ◘ 8, Backspace
        {.in = "\xe2\x97\x8b", .utf8 = true, .want = "drop"},  // ○ 9, Tab
        {.in = "\xe2\x97\x99", .utf8 = true, .want = "drop"},  // ◙ 10, Ctrl-Enter
        {.in = "\xe2\x99\xaa", .utf8 = true, .want = "drop"},  // ♪ 13, Enter
        {.in = "\xe2\x86\x90", .utf8 = true, .want = "drop"},  // ← 27, Esc
        {.in = "\xe2\x99\xa5", .utf8 = true, .want = "drop"},  // ♥ 3, Ctrl-C
        // Invalid UTF-8 is dropped, and what follows decodes on its own.
        {.in = "\x80" "a", .utf8 = true, .want = "drop 'a'"},
        {.in = "\xff\xfe", .utf8 = true, .want = "drop drop"},
        {.in = "\xc0\xaf", .utf8 = true, .want = "drop drop"},              // overlong /
        {.in = "\xe0\x80\xaf", .utf8 = true, .want = "drop drop drop"},     // overlong /
        {.in = "\xed\xa0\x80", .utf8 = true, .want = "drop drop drop"},     // surrogate
        {.in = "\xf4\x90\x80\x80", .utf8 = true, .want = "drop drop drop drop"},
        {.in = "\xc3" "a", .utf8 = true, .want = "drop 'a'"},
        {.in = "\xe2\x94" "a", .utf8 = true, .want = "drop 'a'"},
        {.in = "\xe2\x94\x1b[A", .utf8 = true, .want = "drop Up"},
        // Latin-1.
        {.in = "\xe9", .utf8 = false, .want = "#130"},
        {.in = "\xff", .utf8 = false, .want = "#152"},
        {.in = "\xa7", .utf8 = false, .want = "^U"},
        {.in = "\xc3\xa9", .utf8 = false, .want = "'A' drop"},  // Ã as A; © is no letter
        {.in = "\x85", .utf8 = false, .want = "drop"},
    };
    // clang-format on
    forcases(cases, [](const CHARCASE& c) { EXPECT_EQ(decodeall(c.in, WAITING, c.utf8), c.want); });
}

TEST(KeyDecode, LettersOutsideTheCodePageAsTheirBaseLetter)
{
    // clang-format off
    const KEYCASE cases[] = {
        {.in = "S\xc3\xa3o Paulo", .want = "'S' 'a' 'o' #32 'P' 'a' 'u' 'l' 'o'"},  // São
        {.in = "\xc5\x81\xc3\xb3" "d\xc5\xba", .want = "'L' #162 'd' 'z'"},            // Łódź
        {.in = "Dvo\xc5\x99\xc3\xa1k", .want = "'D' 'v' 'o' 'r' #160 'k'"},          // Dvořák
        {.in = "\xc5\x91\xc4\x91\xc3\xb8\xc5\xa7\xc4\xa7", .want = "'o' 'd' 'o' 't' 'h'"},   // őđøŧħ
        {.in = "\xc3\x98\xc4\x90\xc5\x9e\xc8\x9a", .want = "'O' 'D' 'S' 'T'"},       // ØĐŞȚ
        {.in = "\xe1\xba\xbf", .want = "#136"},  // ế: ê, which the code page has
        {.in = "\xc7\x96", .want = "#129"},       // ǖ: ü
        {.in = "\xe2\x84\xab", .want = "#143"},  // the Angstrom sign: Å
        // Letters the code page has stay as they are.
        {.in = "\xc3\xa9\xc3\xbc\xc3\xb1\xc3\x96", .want = "#130 #129 #164 #153"},  // éüñÖ
        // A combining mark after a letter is composed with it first.
        {.in = "e\xcc\x81", .want = "#130"},              // é
        {.in = "U\xcc\x88", .want = "#154"},              // Ü
        {.in = "a\xcc\x83", .want = "'a'"},               // ã
        {.in = "u\xcc\x88\xcc\x84", .want = "#129"},      // ǖ
        {.in = "r\xcc\x8c" "a", .want = "'r' 'a'"},        // ř
        {.in = "e\xcc\xa3\xcc\x81", .want = "'e'"},       // ẹ and an acute that composes no further
        {.in = "1\xcc\x81" "2", .want = "'1' '2'"},        // a mark on no letter
        // A mark left alone, and what has no Latin base, are dropped.
        {.in = "\xcc\x81" "a", .want = "drop 'a'"},
        {.in = "\xe2\x82\xac", .want = "drop"},           // €
        {.in = "\xe4\xb8\xad", .want = "drop"},           // 中
        {.in = "\xd0\xb9", .want = "drop"},                // й
        {.in = "\xf0\x9f\x98\x80", .want = "drop"},       // 😀
    };
    // clang-format on
    expectcases(cases, [](std::string_view in) { return decodeall(in, WAITING); });
    // In Latin-1 too.
    EXPECT_EQ(decodeall("S\xe3o \xd8", WAITING, false), "'S' 'a' 'o' #32 'O'");
}

// A description that gives the editor's own control bytes to other keys, as
// some old ones do: Left as ^H, Down as ^J, and more.
const char* collidingterm(const char* cap)
{
    const std::string_view name = cap;
    if (name == "kcub1")
        return "\x08";
    if (name == "kcud1")
        return "\n";
    if (name == "kcuf1")
        return "\t";
    if (name == "kent")
        return "\r";
    if (name == "khome")
        return "\x1b";
    if (name == "kbs")
        return "\b";
    if (name == "kcuu1")
        return "\x0b";
    if (name == "kdch1")
        return "\x7f";
    return nullptr;
}

TEST(KeyDecode, TheEditorsControlBytesKeepTheirMeaning)
{
    const std::vector<KEYSTRING> keys = terminalkeys(collidingterm);
    EXPECT_EQ(decodeall("\b\n\t\r", WAITING, true, keys), "Backspace CtrlEnter Tab Enter");
    EXPECT_EQ(decodeall("\x1b", IDLE, true, keys), "Esc");
    // Its other key strings hold.
    EXPECT_EQ(decodeall("\x0b\x7f", WAITING, true, keys), "Up Del");
}

// A terminal description of our own: Backspace sends ^H, Del sends DEL, F1 a
// sequence no common form has, Home a complete CSI sequence that F2 extends.
const char* faketerm(const char* cap)
{
    const std::string_view name = cap;
    if (name == "kbs")
        return "\x08";
    if (name == "kdch1")
        return "\x7f";
    if (name == "kf1")
        return "\x1b[224z";
    if (name == "kf2")
        return "\x1b[x1";
    if (name == "kcuu1")
        return "\x1bOA";
    if (name == "khome")
        return "\x1b[x";
    if (name == "kf3")
        return "";
    if (name == "kf4")
        return "q";
    return nullptr;
}

TEST(KeyDecode, TerminalKeysFromTheDescription)
{
    const std::vector<KEYSTRING> keys = terminalkeys(faketerm);
    std::vector<std::string> got;
    got.reserve(keys.size());
    for (const KEYSTRING& k : keys)
        got.push_back(shown(k.bytes) + "=" + keyname(k.key));
    EXPECT_EQ(got,
              (std::vector<std::string>{"ESCOA=Up", "ESC[x=Home", "\\x7F=Del", "ESC[224z=F1", "ESC[x1=F2"}))
        << "^H is Backspace whatever the description says";

    // clang-format off
    const KEYCASE cases[] = {
        {.in = "\x1b[224z", .want = "F1"},
        {.in = "\x1b[x1", .want = "F2"},
        {.in = "\x7f", .want = "Del"},
        {.in = "\b", .want = "Backspace"},
        {.in = "q", .want = "'q'"},
        {.in = "\x1b" "\x1b[224z", .want = "Unknown"},
        // The common forms still hold.
        {.in = "\x1b[A\x1bOA\x1b[11~", .want = "Up Up F1"},
    };
    // clang-format on
    expectcases(cases, [&](std::string_view in) { return decodeall(in, WAITING, true, keys); });

    // Home is complete, but F2 goes on from it: wait, then take Home once
    // nothing more comes.
    EXPECT_EQ(decodeall("\x1b[x", WAITING, true, keys), "more");
    EXPECT_EQ(decodeall("\x1b[x", IDLE, true, keys), "Home");
    EXPECT_EQ(decodeall("\x1b[x2", WAITING, true, keys), "Home '2'");
    EXPECT_EQ(decodeall("\x1b[224", WAITING, true, keys), "more");

    // An empty key string made by hand matches nothing.
    EXPECT_EQ(decodeall("a", WAITING, true, {{.bytes = "", .key = {}}}), "'a'");
}

}  // namespace
