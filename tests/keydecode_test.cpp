#include "platform/keys/keydecode.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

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
        {.key = {.ch = 27, .scan = 0x01}, .name = "Esc"},
        {.key = {.ch = 9, .scan = 0x0F}, .name = "Tab"},
        {.key = {.ch = 0, .scan = 0x0F}, .name = "ShiftTab"},
        {.key = {.ch = 13, .scan = 0x1C}, .name = "Enter"},
        {.key = {.ch = 10, .scan = 0x1C}, .name = "CtrlEnter"},
        {.key = {.ch = 8, .scan = 0x0E}, .name = "Backspace"},
        {.key = {.ch = 0xE0, .scan = 0x48}, .name = "Up"},
        {.key = {.ch = 0xE0, .scan = 0x50}, .name = "Down"},
        {.key = {.ch = 0xE0, .scan = 0x4B}, .name = "Left"},
        {.key = {.ch = 0xE0, .scan = 0x4D}, .name = "Right"},
        {.key = {.ch = 0xE0, .scan = 0x47}, .name = "Home"},
        {.key = {.ch = 0xE0, .scan = 0x4F}, .name = "End"},
        {.key = {.ch = 0xE0, .scan = 0x49}, .name = "PgUp"},
        {.key = {.ch = 0xE0, .scan = 0x51}, .name = "PgDn"},
        {.key = {.ch = 0xE0, .scan = 0x52}, .name = "Ins"},
        {.key = {.ch = 0xE0, .scan = 0x53}, .name = "Del"},
        {.key = {.ch = 0, .scan = 0x85}, .name = "F11"},
        {.key = {.ch = 0, .scan = 0x86}, .name = "F12"},
        {.key = {.ch = 0, .scan = 0x00}, .name = "Unknown"},
        {.key = {.ch = 0, .scan = SCAN_PASTESTART}, .name = "PasteStart"},
        {.key = {.ch = 0, .scan = SCAN_PASTEEND}, .name = "PasteEnd"},
    };
    for (const NAMED& n : names) {
        if (n.key.ch == k.ch && n.key.scan == k.scan)
            return n.name;
    }
    if (k.ch == 0 && k.scan >= 0x3B && k.scan <= 0x44)
        return "F" + std::to_string(k.scan - 0x3B + 1);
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

struct CASE {
    std::string_view bytes;
    std::string keys;
};

// Every key of the editor, in each form terminals send it.
const CASE keyforms[] = {
    {.bytes = "\x1b[A", .keys = "Up"},
    {.bytes = "\x1bOA", .keys = "Up"},
    {.bytes = "\x1b[B", .keys = "Down"},
    {.bytes = "\x1bOB", .keys = "Down"},
    {.bytes = "\x1b[C", .keys = "Right"},
    {.bytes = "\x1bOC", .keys = "Right"},
    {.bytes = "\x1b[D", .keys = "Left"},
    {.bytes = "\x1bOD", .keys = "Left"},
    {.bytes = "\x1b[H", .keys = "Home"},
    {.bytes = "\x1bOH", .keys = "Home"},
    {.bytes = "\x1b[1~", .keys = "Home"},
    {.bytes = "\x1b[7~", .keys = "Home"},
    {.bytes = "\x1b[F", .keys = "End"},
    {.bytes = "\x1bOF", .keys = "End"},
    {.bytes = "\x1b[4~", .keys = "End"},
    {.bytes = "\x1b[8~", .keys = "End"},
    {.bytes = "\x1b[2~", .keys = "Ins"},
    {.bytes = "\x1b[3~", .keys = "Del"},
    {.bytes = "\x1b[5~", .keys = "PgUp"},
    {.bytes = "\x1b[6~", .keys = "PgDn"},
    {.bytes = "\x1bOP", .keys = "F1"},
    {.bytes = "\x1b[11~", .keys = "F1"},
    {.bytes = "\x1b[[A", .keys = "F1"},
    {.bytes = "\x1bOQ", .keys = "F2"},
    {.bytes = "\x1b[12~", .keys = "F2"},
    {.bytes = "\x1b[[B", .keys = "F2"},
    {.bytes = "\x1bOR", .keys = "F3"},
    {.bytes = "\x1b[13~", .keys = "F3"},
    {.bytes = "\x1b[[C", .keys = "F3"},
    {.bytes = "\x1bOS", .keys = "F4"},
    {.bytes = "\x1b[14~", .keys = "F4"},
    {.bytes = "\x1b[[D", .keys = "F4"},
    {.bytes = "\x1b[15~", .keys = "F5"},
    {.bytes = "\x1b[[E", .keys = "F5"},
    {.bytes = "\x1b[17~", .keys = "F6"},
    {.bytes = "\x1b[18~", .keys = "F7"},
    {.bytes = "\x1b[19~", .keys = "F8"},
    {.bytes = "\x1b[20~", .keys = "F9"},
    {.bytes = "\x1b[21~", .keys = "F10"},
    {.bytes = "\x1b[23~", .keys = "F11"},
    {.bytes = "\x1b[24~", .keys = "F12"},
    {.bytes = "\t", .keys = "Tab"},
    {.bytes = "\x1b[Z", .keys = "ShiftTab"},
    {.bytes = "\r", .keys = "Enter"},
    {.bytes = "\x1bOM", .keys = "Enter"},
    {.bytes = "\n", .keys = "CtrlEnter"},
    {.bytes = "\x1b[13;5u", .keys = "CtrlEnter"},
    {.bytes = "\x1b[27;5;13~", .keys = "CtrlEnter"},
    // CSI and SS3 as one character, U+009B and U+008F.
    {.bytes = "\u009bB", .keys = "Down"},
    {.bytes = "\u009b6~", .keys = "PgDn"},
    {.bytes = "\u009b13;5u", .keys = "CtrlEnter"},
    {.bytes = "\u008fP", .keys = "F1"},
    {.bytes = "\u008fD", .keys = "Left"},
    // The markers around a paste.
    {.bytes = "\x1b[200~", .keys = "PasteStart"},
    {.bytes = "\x1b[201~", .keys = "PasteEnd"},
    {.bytes = "\u009b200~", .keys = "PasteStart"},
    {.bytes = "\x7f", .keys = "Backspace"},
    {.bytes = "\b", .keys = "Backspace"},
    // Raw mode: the signal and flow-control keys are characters.
    {.bytes = "\x03", .keys = "^C"},
    {.bytes = "\x1a", .keys = "^Z"},
    {.bytes = "\x1c", .keys = "^\\"},
    {.bytes = "\x11", .keys = "^Q"},
    {.bytes = "\x13", .keys = "^S"},
    {.bytes = "\x01", .keys = "^A"},
    {.bytes = "a", .keys = "'a'"},
    {.bytes = "~", .keys = "'~'"},
    {.bytes = "[", .keys = "'['"},
    {.bytes = "O", .keys = "'O'"},
    // The numeric keypad in application mode types its characters.
    {.bytes = "\x1bOp", .keys = "'0'"},
    {.bytes = "\x1bOy", .keys = "'9'"},
    {.bytes = "\x1bOn", .keys = "'.'"},
    {.bytes = "\x1bOm", .keys = "'-'"},
    {.bytes = "\x1bOj", .keys = "'*'"},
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
    for (const CASE& c : keyforms) {
        EXPECT_EQ(decodeall(c.bytes, WAITING), c.keys) << shown(c.bytes);
        EXPECT_EQ(decodeall(c.bytes, IDLE), c.keys) << shown(c.bytes);
        EXPECT_EQ(decodeall(std::string(c.bytes) + "x", WAITING), c.keys + " 'x'") << shown(c.bytes);
    }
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
    for (const CASE& c : keyforms) {
        if (c.bytes[0] == '\x1b')
            sequences.push_back(c.bytes);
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
            // Once begun, a sequence waits up to its limit from its first
            // byte; a lone ESC (or two, Alt-Esc) only briefly.
            if (prefix != "\x1b" && prefix != "\x1b\x1b") {
                EXPECT_EQ(decodeall(prefix, SEQUENCE_WAIT_MS - 1), "more") << shown(prefix);
            }
        }
    }
}

TEST(KeyDecode, UnfinishedSequenceGivesUpAtTheTimeout)
{
    const CASE cases[] = {
        {.bytes = "\x1b", .keys = "Esc"},
        {.bytes = "\x1b[", .keys = "drop"},
        {.bytes = "\x1b[1;5", .keys = "drop"},
        {.bytes = "\x1bO", .keys = "drop"},
        {.bytes = "\x1bO5", .keys = "drop"},
        {.bytes = "\x1b[[", .keys = "drop"},
        {.bytes = "\x1b\x1b", .keys = "Unknown"},
        {.bytes = "\x1b\x1b[", .keys = "Unknown"},
        {.bytes = "\x1b]0;title", .keys = "drop"},
        {.bytes = "\x1b]0;title\x1b", .keys = "drop"},
        {.bytes = "\xc3", .keys = "drop"},
        {.bytes = "\xe2\x94", .keys = "drop"},
        {.bytes = "a\x1b", .keys = "'a' Esc"},
        {.bytes = "\x1b[A\x1b", .keys = "Up Esc"},
        {.bytes = "\x1b\x1b\x1b", .keys = "Unknown Esc"},
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(decodeall(c.bytes, IDLE), c.keys) << shown(c.bytes);
        EXPECT_EQ(decodeall(c.bytes, IDLE + 1000), c.keys) << shown(c.bytes);
    }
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

TEST(KeyDecode, MalformedSequenceIsDroppedUpToTheStrayByte)
{
    // clang-format off
    const CASE cases[] = {
        {.bytes = "\x1b[1\x03", .keys = "drop ^C"},
        {.bytes = "\x1b[1;5\r", .keys = "drop Enter"},
        {.bytes = "\x1b[\x7f", .keys = "drop Backspace"},
        {.bytes = "\x1b[1\x1b[A", .keys = "drop Up"},
        {.bytes = "\x1b[1 2A", .keys = "drop '2' 'A'"},
        {.bytes = "\x1b[\xc3\xa9", .keys = "drop #130"},
        {.bytes = "\x1bO\t", .keys = "drop Tab"},
        {.bytes = "\x1bO1\x01", .keys = "drop ^A"},
        {.bytes = "\x1b[[\x1b[B", .keys = "drop Down"},
        {.bytes = "\x1b]0;t\x1b[A", .keys = "drop Up"},
        {.bytes = "\x1b]0;t\r", .keys = "drop Enter"},
        {.bytes = "\x1bPab\x1bx", .keys = "drop Unknown"},
    };
    // clang-format on
    for (const CASE& c : cases)
        EXPECT_EQ(decodeall(c.bytes, WAITING), c.keys) << shown(c.bytes);
}

TEST(KeyDecode, ControlStringsAreDroppedWhole)
{
    // clang-format off
    const CASE cases[] = {
        {.bytes = "\x1b]0;title\x07" "ab", .keys = "drop 'a' 'b'"},
        {.bytes = "\x1b]11;rgb:0000/0000/0000\x1b\\" "a", .keys = "drop 'a'"},
        {.bytes = "\x1bP>|xterm(379)\x1b\\" "a", .keys = "drop 'a'"},
        {.bytes = "\x1b_Gi=1;OK\x1b\\" "a", .keys = "drop 'a'"},
        {.bytes = "\x1b^privacy\x1b\\" "a", .keys = "drop 'a'"},
        {.bytes = "\x1bXsos\x1b\\" "a", .keys = "drop 'a'"},
        {.bytes = "\x1b]2;caf\xc3\xa9\x07" "a", .keys = "drop 'a'"},
    };
    // clang-format on
    for (const CASE& c : cases)
        EXPECT_EQ(decodeall(c.bytes, WAITING), c.keys) << shown(c.bytes);
}

TEST(KeyDecode, TypingAroundSequences)
{
    // clang-format off
    const CASE cases[] = {
        {.bytes = "\x1b[13;5u", .keys = "CtrlEnter"},
        {.bytes = "\x1b[99x" "ab", .keys = "Unknown 'a' 'b'"},
        {.bytes = "ab\x1b[Dc\r", .keys = "'a' 'b' Left 'c' Enter"},
        {.bytes = "\x1b[1;5C\x1b[3~x", .keys = "Unknown Del 'x'"},
        {.bytes = "\x1b[A\x1b[A\x1bOB", .keys = "Up Up Down"},
        {.bytes = "1,2\t\x1b[Z", .keys = "'1' ',' '2' Tab ShiftTab"},
        {.bytes = std::string_view("\0a", 2), .keys = "Unknown 'a'"},
    };
    // clang-format on
    for (const CASE& c : cases)
        EXPECT_EQ(decodeall(c.bytes, WAITING), c.keys) << shown(c.bytes);
}

TEST(KeyDecode, CharactersAboveAsciiInTheCodePageOrDropped)
{
    struct CHARCASE {
        std::string_view bytes;
        bool utf8;
        std::string keys;
    };
    // clang-format off
    const CHARCASE cases[] = {
        {.bytes = "\xc3\xa9", .utf8 = true, .keys = "#130"},          // é
        {.bytes = "\xc3\x9c", .utf8 = true, .keys = "#154"},          // Ü
        {.bytes = "\xc2\xa3", .utf8 = true, .keys = "#156"},          // £
        {.bytes = "\xe2\x94\x80", .utf8 = true, .keys = "#196"},      // ─
        {.bytes = "\xce\xb1", .utf8 = true, .keys = "#224"},          // α
        {.bytes = "\xc2\xa0", .utf8 = true, .keys = "#255"},          // no-break space
        {.bytes = "\xc2\xa7", .utf8 = true, .keys = "^U"},            // § is 21
        {.bytes = "\xe2\x98\xba", .utf8 = true, .keys = "^A"},        // ☺ is 1
        {.bytes = "caf\xc3\xa9!", .utf8 = true, .keys = "'c' 'a' 'f' #130 '!'"},
        // Code page 437 lacks these.
        {.bytes = "\xe4\xb8\xad" "a", .utf8 = true, .keys = "drop 'a'"},       // 中
        {.bytes = "\xf0\x9f\x98\x80" "a", .utf8 = true, .keys = "drop 'a'"},   // 😀
        {.bytes = "\xe2\x82\xac", .utf8 = true, .keys = "drop"},              // €
        {.bytes = "\xc2\x85", .utf8 = true, .keys = "drop"},                  // a C1 control
        // Symbols sharing their code with a key would act as that key.
        {.bytes = "\xe2\x97\x98", .utf8 = true, .keys = "drop"},  // ◘ 8, Backspace
        {.bytes = "\xe2\x97\x8b", .utf8 = true, .keys = "drop"},  // ○ 9, Tab
        {.bytes = "\xe2\x97\x99", .utf8 = true, .keys = "drop"},  // ◙ 10, Ctrl-Enter
        {.bytes = "\xe2\x99\xaa", .utf8 = true, .keys = "drop"},  // ♪ 13, Enter
        {.bytes = "\xe2\x86\x90", .utf8 = true, .keys = "drop"},  // ← 27, Esc
        {.bytes = "\xe2\x99\xa5", .utf8 = true, .keys = "drop"},  // ♥ 3, Ctrl-C
        // Invalid UTF-8 is dropped, and what follows decodes on its own.
        {.bytes = "\x80" "a", .utf8 = true, .keys = "drop 'a'"},
        {.bytes = "\xff\xfe", .utf8 = true, .keys = "drop drop"},
        {.bytes = "\xc0\xaf", .utf8 = true, .keys = "drop drop"},              // overlong /
        {.bytes = "\xe0\x80\xaf", .utf8 = true, .keys = "drop drop drop"},     // overlong /
        {.bytes = "\xed\xa0\x80", .utf8 = true, .keys = "drop drop drop"},     // surrogate
        {.bytes = "\xf4\x90\x80\x80", .utf8 = true, .keys = "drop drop drop drop"},
        {.bytes = "\xc3" "a", .utf8 = true, .keys = "drop 'a'"},
        {.bytes = "\xe2\x94" "a", .utf8 = true, .keys = "drop 'a'"},
        {.bytes = "\xe2\x94\x1b[A", .utf8 = true, .keys = "drop Up"},
        // Latin-1.
        {.bytes = "\xe9", .utf8 = false, .keys = "#130"},
        {.bytes = "\xff", .utf8 = false, .keys = "#152"},
        {.bytes = "\xa7", .utf8 = false, .keys = "^U"},
        {.bytes = "\xc3\xa9", .utf8 = false, .keys = "'A' drop"},  // Ã as A; © is no letter
        {.bytes = "\x85", .utf8 = false, .keys = "drop"},
    };
    // clang-format on
    for (const CHARCASE& c : cases)
        EXPECT_EQ(decodeall(c.bytes, WAITING, c.utf8), c.keys) << shown(c.bytes);
}

TEST(KeyDecode, LettersOutsideTheCodePageAsTheirBaseLetter)
{
    // clang-format off
    const CASE cases[] = {
        {.bytes = "S\xc3\xa3o Paulo", .keys = "'S' 'a' 'o' #32 'P' 'a' 'u' 'l' 'o'"},  // São
        {.bytes = "\xc5\x81\xc3\xb3" "d\xc5\xba", .keys = "'L' #162 'd' 'z'"},            // Łódź
        {.bytes = "Dvo\xc5\x99\xc3\xa1k", .keys = "'D' 'v' 'o' 'r' #160 'k'"},          // Dvořák
        {.bytes = "\xc5\x91\xc4\x91\xc3\xb8\xc5\xa7\xc4\xa7", .keys = "'o' 'd' 'o' 't' 'h'"},   // őđøŧħ
        {.bytes = "\xc3\x98\xc4\x90\xc5\x9e\xc8\x9a", .keys = "'O' 'D' 'S' 'T'"},       // ØĐŞȚ
        {.bytes = "\xe1\xba\xbf", .keys = "#136"},  // ế: ê, which the code page has
        {.bytes = "\xc7\x96", .keys = "#129"},       // ǖ: ü
        {.bytes = "\xe2\x84\xab", .keys = "#143"},  // the Angstrom sign: Å
        // Letters the code page has stay as they are.
        {.bytes = "\xc3\xa9\xc3\xbc\xc3\xb1\xc3\x96", .keys = "#130 #129 #164 #153"},  // éüñÖ
        // A combining mark after a letter is composed with it first.
        {.bytes = "e\xcc\x81", .keys = "#130"},              // é
        {.bytes = "U\xcc\x88", .keys = "#154"},              // Ü
        {.bytes = "a\xcc\x83", .keys = "'a'"},               // ã
        {.bytes = "u\xcc\x88\xcc\x84", .keys = "#129"},      // ǖ
        {.bytes = "r\xcc\x8c" "a", .keys = "'r' 'a'"},        // ř
        {.bytes = "e\xcc\xa3\xcc\x81", .keys = "'e'"},       // ẹ and an acute that composes no further
        {.bytes = "1\xcc\x81" "2", .keys = "'1' '2'"},        // a mark on no letter
        // A mark left alone, and what has no Latin base, are dropped.
        {.bytes = "\xcc\x81" "a", .keys = "drop 'a'"},
        {.bytes = "\xe2\x82\xac", .keys = "drop"},           // €
        {.bytes = "\xe4\xb8\xad", .keys = "drop"},           // 中
        {.bytes = "\xd0\xb9", .keys = "drop"},                // й
        {.bytes = "\xf0\x9f\x98\x80", .keys = "drop"},       // 😀
    };
    // clang-format on
    for (const CASE& c : cases)
        EXPECT_EQ(decodeall(c.bytes, WAITING), c.keys) << shown(c.bytes);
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
    const CASE cases[] = {
        {.bytes = "\x1b[224z", .keys = "F1"},
        {.bytes = "\x1b[x1", .keys = "F2"},
        {.bytes = "\x7f", .keys = "Del"},
        {.bytes = "\b", .keys = "Backspace"},
        {.bytes = "q", .keys = "'q'"},
        {.bytes = "\x1b" "\x1b[224z", .keys = "Unknown"},
        // The common forms still hold.
        {.bytes = "\x1b[A\x1bOA\x1b[11~", .keys = "Up Up F1"},
    };
    // clang-format on
    for (const CASE& c : cases)
        EXPECT_EQ(decodeall(c.bytes, WAITING, true, keys), c.keys) << shown(c.bytes);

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
