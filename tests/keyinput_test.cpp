// The keyboard's input on a terminal: bytes arriving over time, with pastes.
#include "platform/keys/keyinput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/casetable.h"

namespace {

// Plays timed chunks of terminal bytes into the input code on a simulated clock and compares the
// keys that come out, written as one string, with what each case expects. The case tables hand
// their chunks to keysof, which moves the clock, feeds inputadd, polls inputkey and turns each key
// into text through keyname. No real time passes, so waits of 100 ms and of a second are tested to
// the millisecond. Each run starts from a fresh KEYINPUT, so nothing carries over from one case to
// the next.
std::string keyname(KEYINFO k)
{
    if (typedchar(k))
        return std::string(1, static_cast<char>(k.ch));
    struct NAMED {
        KEYINFO key{};
        const char* name{};
    };
    // Only keys listed here get a name; a case that expects another one needs a row here or must
    // spell out its numbers.
    static const NAMED names[] = {
        {K_TAB, "<Tab>"},      {K_ENTER, "<Enter>"}, {K_CTRL_ENTER, "<CtrlEnter>"},
        {K_BACKSPACE, "<Bs>"}, {K_ESC, "<Esc>"},     {K_DOWN, "<Down>"},
        {K_PGDN, "<PgDn>"},    {K_LEFT, "<Left>"},   {K_UNKNOWN, "<Unknown>"},
    };
    for (const NAMED& n : names) {
        if (n.key == k)
            return n.name;
    }
    // A key without a name still shows in the result, so a stray one fails the comparison
    // readably: K_CTRL_C would give "<3,46>".
    return "<" + std::to_string(k.ch) + "," + std::to_string(k.scan) + ">";
}

// Bytes that arrive gap ms after the ones before.
struct CHUNK {
    // Counted from the arrival of the chunk before, not from the start of the run. 0 means the
    // bytes are there already, so they can also be taken in when the input asks for more.
    long gap;
    std::string bytes;
};

// Runs the key loop over the chunks, asking for keys whenever bytes come and
// at every time the input asks to be asked again; gives the keys in order.
std::string keysof(const std::vector<CHUNK>& chunks, bool utf8 = true, size_t* most = nullptr)
{
    KEYINPUT in;
    long now = 5000;
    std::string out;
    size_t next = 0;
    // Moves the clock up to end, collecting the keys that fall due on the way. It may also use up
    // chunks, since it advances next when the input asks for more bytes.
    auto until = [&](long end) {
        for (;;) {
            const NEXTKEY n = inputkey(in, now, utf8, {});
            if (most)
                *most = std::max(*most, in.bytes.size());
            if (n.takein) {
                // Bytes that come with no gap have come already.
                if (next < chunks.size() && chunks[next].gap == 0)
                    inputadd(in, chunks[next++].bytes, now);
                // Asks again at the same time whether or not bytes were added; the clock stands
                // still while the input wants more.
                continue;
            }
            if (n.have) {
                out += keyname(n.key);
                continue;
            }
            // A wake time equal to end is still served, so a wait that runs out just as bytes
            // arrive runs out first. With ESC [ 6 at 5000, a "~" at 5999 completes PgDn, while one
            // at 6000 finds the sequence ended and is typed as "~".
            if (n.wakeat < 0 || n.wakeat > end)
                break;
            // A wake time already past must not turn the clock back.
            now = std::max(now, n.wakeat);
        }
        now = end;
    };
    while (next < chunks.size()) {
        until(now + chunks[next].gap);
        // Tested again because until may have taken the last chunk itself.
        if (next < chunks.size())
            inputadd(in, chunks[next++].bytes, now);
    }
    // A minute after the last bytes, pending waits have run out, so a lone ESC or an unclosed
    // paste is settled before the result is read.
    until(now + 60000);
    return out;
}

// The bytes arriving one at a time, gap ms apart.
std::vector<CHUNK> bytewise(const std::string& bytes, long gap)
{
    std::vector<CHUNK> chunks;
    // The first byte has no gap before it: "ab" with 300 gives {0, "a"}, {300, "b"}.
    for (char c : bytes)
        chunks.push_back({chunks.empty() ? 0 : gap, std::string(1, c)});
    return chunks;
}

// The bytes as they arrive, and the keys that come of them.
using INPUTCASE = CASE<std::vector<CHUNK>, std::string>;

TEST(KeyInput, SplitSequencesTypeNothing)
{
    // The gaps lie on both sides of the Esc key's wait, with 99 and 100 at its edge, and all stay
    // under the second that ends a begun sequence. So the gap may add an <Esc> in front but never
    // changes the key that follows.
    for (long gap : {0L, 1L, 30L, 80L, 99L, 100L, 150L, 500L, 999L}) {
        SCOPED_TRACE("gap " + std::to_string(gap));
        // An ESC alone for its wait is the Esc key first, then taken up again.
        const std::string esc = gap >= ESC_WAIT_MS ? "<Esc>" : "";
        // clang-format off
        const INPUTCASE cases[] = {
            {"PgDn", {{0, "\x1b[6"}, {gap, "~"}}, "<PgDn>"},
            {"Down", {{0, "\x1b"}, {gap, "[B"}}, esc + "<Down>"},
            {"Down, byte by byte", {{0, "\x1b"}, {gap, "["}, {gap, "B"}}, esc + "<Down>"},
            {"SS3 Down", {{0, "\x1b"}, {gap, "O"}, {gap, "B"}}, esc + "<Down>"},
            {"CSI as one character", {{0, "\u009b"}, {gap, "1m"}, {0, "a"}}, "<Unknown>a"},
            {"CSI split inside its character", {{0, "\xc2"}, {gap, "\x9b"}, {gap, "6~"}}, "<PgDn>"},
            {"Ctrl-Left", {{0, "\x1b["}, {gap, "1;5"}, {gap, "D"}}, "<Unknown>"},
            {"a title report", {{0, "\x1b]0;ti"}, {gap, "tle"}, {gap, "\x07"}, {gap, "x"}}, "x"},
            {"a title report split after its ESC", {{0, "\x1b"}, {gap, "]0;t"}, {gap, "\x07"}, {0, "x"}}, esc + "x"},
            {"a device control string", {{0, "\x1bP>|term"}, {gap, "\x1b\\"}}, ""},
            {"e acute", {{0, "\xc3"}, {gap, "\xa9"}}, "\x82"},
        };
        // clang-format on
        expectcases(cases, [](const std::vector<CHUNK>& chunks) { return keysof(chunks); });
    }
    // No bytes follow, so this Esc can come from the wait running out alone.
    EXPECT_EQ(keysof({{0, "\x1b"}}), "<Esc>");
    // 50 ms is too short for a lone Esc, so the ESC joins "[D" as Left and the keys around it keep
    // their order.
    EXPECT_EQ(keysof({{0, "a\x1b"}, {50, "[D"}, {0, "b"}}), "a<Left>b");
}

// The wait starts afresh with each byte. The CSI with two 900 ms gaps takes 1800 ms and still
// gives its key. PgDn at 300 ms a byte has its ESC at 5000, gives Esc at 5100, and is completed by
// the "~" at 5900.
TEST(KeyInput, KeysSurviveASlowLine)
{
    // clang-format off
    const INPUTCASE cases[] = {
        // A begun sequence waits a second from its last byte, however long it
        // has taken so far; a longer gap ends it.
        {"a CSI with a 900 ms gap in the middle", {{0, "\x1b[1;"}, {900, "5"}, {900, "D"}, {0, "x"}}, "<Unknown>x"},
        {"PgDn 300 ms a byte", {{0, "\x1b"}, {300, "["}, {300, "6"}, {300, "~"}}, "<Esc><PgDn>"},
        {"PgDn with a 999 ms gap", {{0, "\x1b[6"}, {999, "~"}}, "<PgDn>"},
        {"a gap of a second ends it", {{0, "\x1b[6"}, {1000, "~"}}, "~"},
        {"a gap of 1.1 s ends it", {{0, "\x1b[1;"}, {1100, "5D"}}, "5D"},
        {"a UTF-8 character with a 900 ms gap", {{0, "\xc3"}, {900, "\xa9"}}, "\x82"},
        {"a UTF-8 character with a 1.1 s gap", {{0, "\xc3"}, {1100, "\xa9"}, {0, "a"}}, "a"},
        // A lone ESC is the Esc key after 100 ms, and taken up again by what
        // continues a sequence within a second of it.
        {"ESC, [D 200 ms later", {{0, "\x1b"}, {200, "[D"}}, "<Esc><Left>"},
        {"ESC, [D 400 ms later", {{0, "\x1b"}, {400, "[D"}}, "<Esc><Left>"},
        {"ESC, O and D 400 ms apart", {{0, "\x1b"}, {400, "O"}, {400, "D"}}, "<Esc><Left>"},
        {"ESC, [D 999 ms later", {{0, "\x1b"}, {999, "[D"}}, "<Esc><Left>"},
        {"ESC, [D a second later", {{0, "\x1b"}, {1000, "[D"}}, "<Esc>[D"},
        {"ESC, a device control string later", {{0, "\x1b"}, {400, "P>|term"}, {300, "\x1b\\"}, {0, "x"}}, "<Esc>x"},
        {"ESC, a 150 ms later", {{0, "\x1b"}, {150, "a"}}, "<Esc>a"},
        {"ESC, a 150 ms later, then [D", {{0, "\x1b"}, {150, "a"}, {100, "[D"}}, "<Esc>a[D"},
        {"ESC, another ESC and [D 200 ms apart", {{0, "\x1b"}, {200, "\x1b"}, {200, "[D"}}, "<Esc><Esc><Left>"},
        {"ESC a within 100 ms: Alt-a", {{0, "\x1b"}, {99, "a"}, {0, "b"}}, "<Unknown>b"},
        {"ESC 1 within 100 ms: Alt-1", {{0, "\x1b"}, {50, "1"}}, "<Unknown>"},
    };
    // clang-format on
    expectcases(cases, [](const std::vector<CHUNK>& chunks) { return keysof(chunks); });
}

TEST(KeyInput, AnEndlessSequenceKeepsMemoryBounded)
{
    std::vector<CHUNK> chunks{{0, "\x1b["}};
    // 400 chunks of 256 digits make 102400 bytes inside one sequence. The 1 ms gaps have the input
    // polled between chunks and stay far below the wait that would end the sequence.
    for (int i = 0; i < 400; ++i)
        chunks.push_back({1, std::string(256, '1')});
    // The "~" finishes the sequence and the x shows that typing works again right after it.
    chunks.push_back({1, "~x"});
    size_t most = 0;
    EXPECT_EQ(keysof(chunks, true, &most), "x") << "swallowed whole";
    // The size is sampled after each poll, and the bound leaves room for one chunk of 256 on top
    // of INPUT_MAX.
    EXPECT_LE(most, INPUT_MAX + 256);
}

TEST(KeyInput, APasteTypesItsCharactersAndActsAsNoKey)
{
    // The markers a terminal puts around a bracketed paste. This one is six bytes long, which the
    // READ_BYTES case below counts on: 6 for the marker, 4 for "R\xc3\xa9n", READ_BYTES - 11 Tabs
    // and 1 for the "e" fill one read exactly. The input then asks for more before giving the "e",
    // and the accent joins it.
    const std::string start = "\x1b[200~";
    const std::string end = "\x1b[201~";
    // clang-format off
    const INPUTCASE cases[] = {
        {"every key inside a paste is dropped, its Tabs and line ends give spaces",
         {{0, start + "a\tb\rc\nd\x7f" "e\b" "f\x1b[Bg\x1b[6~h\x1bOPi\x1bxj\x1b\x1bk\x03l\x1a" "m\x1bOp" + end + "n\t"}},
         "a b c defghijklmn<Tab>"},
        {"control strings and C1 sequences inside it too",
         {{0, start + "a\x1b]0;t\x07" "b\u009b" "B" "c\u008f" "Pd\x1b[13;5ue\x1b[27;5;13~f" + end}}, "abcdef"},
        {"a Tab and an Enter in a name", {{0, start + "Ann\tMarie\r" + end + "\t"}}, "Ann Marie<Tab>"},
        {"characters above ASCII, composed", {{0, start + "Jos\xc3\xa9 Ren" "e\xcc\x81" " S\xc3\xa3o" + end}},
         "Jos\x82 Ren\x82 Sao"},
        {"symbols that share a key's code", {{0, start + "a\xe2\x99\xaa\xe2\x97\x99\xe2\x86\x92" "b" + end}}, "ab"},
        {"the markers split across reads",
         {{0, "\x1b[20"}, {50, "0~a\t"}, {0, "b\x1b[2"}, {50, "01~"}, {0, "\t"}}, "a b<Tab>"},
        {"the markers in CSI as one character", {{0, "\u009b200~a\r\u009b" "201~\r"}}, "a<Enter>"},
        {"an Esc before the closing marker", {{0, start + "a\x1b" + end + "\t"}}, "a<Tab>"},
        {"an unfinished sequence before the closing marker", {{0, start + "a\x1b[1;" + end + "\t"}}, "a<Tab>"},
        {"an Alt-Esc before the closing marker", {{0, start + "a\x1b\x1b" + end + "\t"}}, "a<Tab>"},
        {"a combining mark that ends up in the next read",
         {{0, start + "R\xc3\xa9n" + std::string(READ_BYTES - start.size() - 5, '\t') + "e"}, {0, "\xcc\x81" + end}},
         "R\x82n \x82"},
        {"... which a read that did not fill its buffer cannot leave behind",
         {{0, start + "R\xc3\xa9n" + std::string(20, '\t') + "e"}, {0, "\xcc\x81" + end}}, "R\x82n e"},
        {"... or comes later on its own", {{0, start + "e"}, {5, "\xcc\x81" + end}}, "e"},
        {"a paste in pieces", {{0, start + "ab"}, {300, "\tc"}, {900, "d\r"}, {10, end + "\r"}}, "ab cd<Enter>"},
        {"a second opening marker starts it anew", {{0, start + "a" + start + "\tb" + end + "\t"}}, "ab<Tab>"},
        {"a closing marker without a paste", {{0, end + "a\t"}}, "a<Tab>"},
        {"a closing marker that never comes: a second without a byte ends the paste, and its last Tab",
         {{0, start + "ab"}, {999, "c\t"}, {1000, "d\t"}}, "abcd<Tab>"},
        {"... with an unfinished sequence at its end",
         {{0, start + "ab\x1b[2"}, {2500, "\t"}}, "ab<Tab>"},
    };
    // clang-format on
    expectcases(cases, [](const std::vector<CHUNK>& chunks) { return keysof(chunks); });
}

// A run of Tabs and line ends becomes one space only once another character of the paste follows
// it, so runs at either end vanish. In the byte by byte case the opening marker's ESC stands alone
// for 300 ms and gives <Esc> before it is taken up again; the closing marker's ESC, inside the
// paste, gives nothing.
TEST(KeyInput, APastesTabsAndLineEndsKeepItsWordsApart)
{
    const std::string start = "\x1b[200~";
    const std::string end = "\x1b[201~";
    // clang-format off
    const INPUTCASE cases[] = {
        {"a Tab and a CR LF between words give one space each",
         {{0, start + "Senior\tword-smith\r\nsecond line" + end}}, "Senior word-smith second line"},
        {"a run at the start and at the end is dropped",
         {{0, start + "\r\n\t\tab\t\n\r" + end + "c"}}, "abc"},
        {"a run that is all the paste", {{0, start + "\t\r\n" + end + "a"}}, "a"},
        {"what a run holds besides is dropped and does not split it",
         {{0, start + "a\t\x01\r\x1b[B\x7f\nb" + end}}, "a b"},
        {"typed spaces stay beside the run's", {{0, start + "a \tb" + end}}, "a  b"},
        {"a run split across reads", {{0, start + "a\r"}, {300, "\n"}, {300, "b" + end}}, "a b"},
        {"a paste that ends by its timeout drops its last run", {{0, start + "a\r\n"}, {1000, "b"}}, "ab"},
        {"the keypad's Enter is a sequence, dropped", {{0, start + "a\x1bOMb" + end}}, "ab"},
        {"a paste of 300 ms a byte, its markers too",
         bytewise("x" + start + "ab\tc\r\n" + end + "\t", 300), "x<Esc>ab c<Tab>"},
    };
    // clang-format on
    expectcases(cases, [](const std::vector<CHUNK>& chunks) { return keysof(chunks); });
}

}  // namespace
