// Input a person does not type key by key: pastes, and key sequences whose
// bytes arrive apart over a slow line.
#include <csignal>
#include <cstdlib>
#include <random>
#include <thread>

#include "platform/keys/keyinput.h"
#include "tests/e2e/e2e.h"

namespace {

using namespace e2e;
using InputFromPageOne = FromPageOne;
using namespace std::chrono_literals;

size_t count(const std::string& s, std::string_view part)
{
    size_t n = 0;
    for (size_t at = s.find(part); at != std::string::npos; at = s.find(part, at + 1))
        ++n;
    return n;
}

TEST_F(InputFromPageOne, APastedNameWithTabAndEnterLandsInOneField)
{
    // The Tab between the words is a space, the line end after them nothing.
    t.send(std::string(PASTE_START) + "ann\tmarie\r\n" + DOWN + PGDN + PASTE_END);
    ASSERT_TRUE(t.wait_text_at(2, 14, "ANN MARIE___")) << t.dump();
    EXPECT_TRUE(cursorat(t, 2, 23)) << "the cursor stays in the field";
    t.send(TAB);
    EXPECT_TRUE(cursorat(t, 2, 38)) << "keys act again after the paste";
}

TEST_F(InputFromPageOne, APasteOfRandomBytesNeverLeavesThePage)
{
    // The same bytes on every run, so that a failure can be repeated.
    std::mt19937 gen(20261224);  // NOLINT(cert-msc32-c,cert-msc51-cpp)
    std::uniform_int_distribution<int> byte(0, 255);
    std::string junk;
    for (int i = 0; i < 100 * 1024; ++i)
        junk += static_cast<char>(byte(gen));
    for (size_t at = junk.find(PASTE_END); at != std::string::npos; at = junk.find(PASTE_END))
        junk[at] = 'x';
    // Plain letters close the paste, so that no sequence cut short at its end
    // can reach into the closing marker.
    ASSERT_TRUE(t.send(PASTE_START + junk + "zzzzzzzz" + PASTE_END));
    ASSERT_TRUE(t.settle(500ms, 30s)) << t.dump();
    EXPECT_TRUE(t.running());
    EXPECT_TRUE(showing(t, HEADING));
    EXPECT_EQ(dir.read(), "") << "no record is written";
    // Keys act again: the first field takes a letter.
    t.send(repeat(BACKSPACE, 30) + "q");
    EXPECT_TRUE(t.wait_text_at(2, 14, "Q___")) << t.dump();
}

TEST_F(InputFromPageOne, SequencesSplitByASlowLineTypeNothing)
{
    t.send("ab");
    ASSERT_TRUE(t.wait_text_at(2, 14, "AB_")) << t.dump();
    // Left split after its ESC, Ctrl-Right and a CSI of one character split
    // inside, each byte group 80 ms after the one before.
    for (const std::vector<std::string>& parts : {std::vector<std::string>{"\x1b", "[D"},
                                                  {"\x1b[", "1;5", "C"},
                                                  {"\u009b", "1m"},
                                                  {"\x1b", "O", "Q"}}) {
        for (const std::string& p : parts) {
            t.send(p);
            std::this_thread::sleep_for(80ms);
        }
    }
    t.send("c");
    EXPECT_TRUE(t.wait_text_at(2, 14, "ACB_")) << t.dump();
    // PgDn split after its 6: page 1 again, with no box marked, the cursor
    // after the value of the first field.
    t.send("\x1b[6");
    std::this_thread::sleep_for(80ms);
    t.send("~");
    ASSERT_TRUE(cursorat(t, 2, 17)) << t.dump();
    EXPECT_TRUE(t.wait_text_at(2, 14, "ACB_")) << t.dump();
}

TEST_F(InputFromPageOne, KeysOverAJitteryLineStayKeys)
{
    t.send("ab");
    ASSERT_TRUE(t.wait_text_at(2, 14, "AB_")) << t.dump();
    // Left whose ESC came 400 ms early (an Esc to the form first), and Left
    // with 700 ms inside it: the cursor goes back twice, nothing is typed.
    t.send("\x1b");
    std::this_thread::sleep_for(400ms);
    t.send("[D");
    t.send("\x1b[");
    std::this_thread::sleep_for(700ms);
    t.send("D");
    t.send("c");
    EXPECT_TRUE(t.wait_text_at(2, 14, "CAB_")) << t.dump();
}

TEST_F(InputFromPageOne, LettersOutsideTheCodePageAreTypedAsTheirBaseLetter)
{
    // Dvořák and Łódź into the names, São Paulo (its ã as a and a combining
    // tilde) into the city; the letters the code page has stay.
    t.send("Dvo\xc5\x99\xc3\xa1k\t\xc5\x81\xc3\xb3"
           "d\xc5\xba" +
           repeat(TAB, 5) + "S\xc3\xa3o Pa\xcc\x83ulo");
    ASSERT_TRUE(t.wait_text_at(7, 14, "SAO PAULO______")) << t.dump();
    EXPECT_EQ(t.text_at(2, 14, 12), "DVOR\u00e1K______");
    EXPECT_EQ(t.text_at(2, 38, 5), "L\u00f3DZ_");
}

TEST_F(InputFromPageOne, ACombiningMarkInTheNextReadIsComposedWithItsLetter)
{
    // The letter ends the program's first read, its mark begins the next.
    // The Tabs of the paste move nowhere.
    const std::string start(PASTE_START);
    const std::string head = start + std::string(READ_BYTES - start.size() - 1, '\t') + "e";
    ASSERT_EQ(head.size(), READ_BYTES);
    t.send(head + "\xcc\x81" + "x" + PASTE_END);
    EXPECT_TRUE(t.wait_text_at(2, 14, "\u00e9X__")) << t.dump();
}

TEST(Input, PasteMarkingIsOnWhileTheFormRunsAndOffOnTheWayOut)
{
    // The description's own strings where it has them, else CSI ? 2004 h
    // and l where the cursor is placed by an ECMA-48 sequence, else none.
    const struct {
        const char* term;
        const char* source;  // a description of its own; nullptr: the system's
        const char* on;
        const char* off;
    } cases[] = {
        {"xterm-256color", nullptr, "\x1b[?2004h", "\x1b[?2004l"},
        {"screen", nullptr, "\x1b[?2004h", "\x1b[?2004l"},
        {"talvex-paste",
         "talvex-paste|marks pastes its own way,\n\tBE=\\E[?2004;2004h, BD=\\E[?2004;2004l, "
         "use=xterm-256color,\n",
         "\x1b[?2004;2004h", "\x1b[?2004;2004l"},
    };
    for (const auto& c : cases) {
        for (bool bysignal : {false, true}) {
            SCOPED_TRACE(std::string(c.term) +
                         (bysignal ? ", ended by a signal" : ", ended with the record"));
            TempDir dir;
            vt::Options o = program(dir, 25, 80, c.term);
            if (c.source) {
                const OwnTerminal own(dir, c.source);
                o.env.push_back({"TERMINFO", own.folder});
            }
            vt::Term t(o);
            ASSERT_TRUE(showing(t, HEADING));
            EXPECT_EQ(count(t.log(), c.on), 1u);
            EXPECT_EQ(count(t.log(), c.off), 0u);
            if (bysignal) {
                t.signal(SIGTERM);
                EXPECT_EQ(t.wait_exit(), vt::Exit::exited(128 + SIGTERM));
            } else {
                t.send(markbox(14) + PGDN + PGDN + PGDN + "y" + PGDN);
                EXPECT_EQ(t.wait_exit(), vt::Exit::exited(0));
            }
            EXPECT_EQ(count(t.log(), c.off), 1u);
            EXPECT_GT(t.log().rfind(c.off), t.log().rfind(c.on));
        }
    }
}

TEST(Input, NoPasteMarkingWhereTheTerminalSpeaksNoEcma48)
{
    TempDir dir;
    vt::Term t(program(dir, 25, 80, "vt52"));
    ASSERT_TRUE(t.settle(300ms)) << t.dump();
    ASSERT_TRUE(t.running());
    t.signal(SIGTERM);
    EXPECT_EQ(t.wait_exit(), vt::Exit::exited(128 + SIGTERM));
    EXPECT_EQ(t.log().find("2004"), std::string::npos);
}

}  // namespace
