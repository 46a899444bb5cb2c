// The program on a real terminal backend, read back through a terminal
// emulator: drawing, colours, the cursor, keys as terminals send them, and
// the terminal given back as it was.
#include "tests/e2e/e2e.h"

namespace {

using namespace e2e;
using TerminalFromPageOne = FromPageOne;

TEST_F(TerminalFromPageOne, DrawsTheFirstPageWithItsColoursAndCursor)
{
    ASSERT_TRUE(cursorat(t, 2, 14)) << t.dump();
    EXPECT_TRUE(t.altscreen());
    EXPECT_TRUE(t.cursor().visible);
    EXPECT_EQ(t.text_at(2, 2, 24), "First name: ____________");
    EXPECT_EQ(t.text_at(7, 34, 12), "_______-____");

    // 0x0A bright green, 0x07 light grey, 0x0E yellow, all on black.
    const struct {
        int row, col, fg;
    } colours[] = {{0, 0, 10}, {2, 2, 7}, {2, 14, 10}, {3, 14, 7}, {5, 5, 11}, {5, 14, 11}, {24, 0, 7}};
    for (auto c : colours) {
        vt::Cell cell = t.cell(c.row, c.col);
        EXPECT_EQ(cell.fg.index, c.fg) << c.row << "," << c.col;
        EXPECT_EQ(cell.bg.index, 0) << c.row << "," << c.col;
        EXPECT_FALSE(cell.bold) << "16 colours need no bold";
    }
}

TEST_F(TerminalFromPageOne, KeysArriveAsTheEditorExpects)
{
    ASSERT_TRUE(t.wait_text_at(2, 2, "First name: ")) << t.dump();

    // Raw mode: Ctrl-Z, Ctrl-\, Ctrl-C, Ctrl-S and Ctrl-Q raise no signal and
    // reach the editor, which types none of them; nor the code page's symbols
    // that share their codes (U+2192 is 26, U+221F is 28).
    t.send("ab\x1a\x1c\x03\x13\x11\xe2\x86\x92\xe2\x88\x9f"
           "c");
    ASSERT_TRUE(t.wait_text_at(2, 14, "ABC_")) << t.dump();
    // Unknown and modified sequences are swallowed whole; UTF-8 is mapped to
    // the code page, and what it lacks is dropped.
    t.send(std::string(BACKSPACE) + "\x1b[99x"
                                    "\x1b[1;5D"
                                    "\x1bOD"
                                    "\xc3\xa9"
                                    "\xe4\xb8\xad"
                                    "\x1b[2~"
                                    "z");
    ASSERT_TRUE(t.wait_text_at(2, 14, "A\u00e9ZB_")) << t.dump();
    EXPECT_EQ(t.cursor().col, 17);

    // A lone Esc is a key of its own, ignored by the editor.
    t.send(ESC);
    ASSERT_TRUE(t.settle());
    t.send("q");
    ASSERT_TRUE(t.wait_text_at(2, 14, "A\u00e9ZQB")) << t.dump();

    // Tab and Shift-Tab, in both their forms.
    t.send(TAB);
    ASSERT_TRUE(cursorat(t, 2, 38)) << t.dump();
    t.send(SHIFT_TAB);
    ASSERT_TRUE(t.wait_for([](const vt::Term& x) { return x.cursor().col == 19; })) << t.dump();
    EXPECT_TRUE(t.running());
}

TEST_F(TerminalFromPageOne, AnEndlessSequenceIsSwallowedWhole)
{
    ASSERT_TRUE(t.wait_text_at(2, 2, "First name: ")) << t.dump();
    t.send("\x1b[" + std::string(20000, '1') + "x" + "\x1b]" + std::string(20000, 'o') + "\x07" + "z");
    ASSERT_TRUE(t.wait_text_at(2, 14, "Z_")) << t.dump();
    EXPECT_EQ(t.text_at(2, 14, 3), "Z__");
}

TEST_F(TerminalFromPageOne, TypingACharacterSendsOnlyThatCharacter)
{
    ASSERT_TRUE(t.wait_text_at(2, 14, "____")) << t.dump();
    t.send("j");  // the field's colour is now the one in force
    ASSERT_TRUE(t.wait_text_at(2, 14, "J___")) << t.dump();
    ASSERT_TRUE(t.settle());
    size_t before = t.log().size();
    t.send("k");
    ASSERT_TRUE(t.wait_text_at(2, 14, "JK__")) << t.dump();
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(t.log().substr(before), "K");
}

TEST(Terminal, GivesTheTerminalBackOnTheWayOut)
{
    TempDir dir;
    {
        std::ofstream(dir.file()) << "";
    }
    vt::Term t(program(dir));
    EXPECT_EQ(t.wait_exit(), vt::Exit::exited(1));
    EXPECT_FALSE(t.altscreen());
    EXPECT_TRUE(t.cursor().visible);
    EXPECT_EQ(vt::termios_diff(t.initial_termios(), t.slave_termios()), "");
    EXPECT_EQ(t.err(),
              "Could not create file, make sure TALVEX.SUB does not already exist\n"
              "talvex: talvex.sub is empty: a run ended before its answers were stored; remove it to "
              "start again\n");
}

}  // namespace
