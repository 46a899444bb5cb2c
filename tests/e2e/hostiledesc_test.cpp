// The program under terminal descriptions compiled to hurt it: capability
// strings that the terminfo library would expand with parameters the
// program never passes. Each is compiled with tic into a terminfo folder of
// the test's own, which TERMINFO names to the program.
#include <csignal>
#include <string>

#include "tests/e2e/e2e.h"

namespace {

using namespace e2e;

// xterm-256color with one capability changed.
constexpr const char* ENTRIES = R"(talvex-strsetaf|xterm-256color whose setaf prints a string parameter,
	setaf=\E[%p1%sm, use=xterm-256color,
talvex-fullstack|xterm-256color whose setaf divides by what a full stack leaves on top,
	setaf=\E[3%p1%{1}%{1}%{1}%{1}%{1}%{1}%{1}%{1}%{1}%{1}%{1}%{1}%{1}%{1}%{1}%{1}%{1}%{2147483647}%~%{0}%~%{5}%/%d;%p1%dm, use=xterm-256color,
talvex-cup3|xterm-256color whose cup takes a third parameter,
	cup=\E[%i%p3%d;%p2%dH, use=xterm-256color,
)";

// The options of a run under `term`, one of the entries, compiled into a
// folder of the test's own.
vt::Options hostile(const TempDir& dir, const char* term)
{
    const OwnTerminal own(dir, ENTRIES);
    vt::Options o = program(dir, 25, 80, term);
    o.env.emplace_back("TERMINFO", own.folder);
    return o;
}

void withoutcolours(const char* term)
{
    TempDir dir;
    vt::Term t(hostile(dir, term));
    ASSERT_TRUE(showing(t, HEADING));
    ASSERT_TRUE(t.wait_text_at(5, 40, "Optional details")) << t.dump();
    EXPECT_TRUE(t.altscreen());
    // As without colours: bright is bold, yellow underlined too, and no
    // colour is ever set.
    const vt::Cell green = t.cell(0, 0), yellow = t.cell(5, 40), grey = t.cell(2, 2);
    for (const vt::Cell& c : {green, yellow, grey}) {
        EXPECT_TRUE(c.fg.is_default);
        EXPECT_TRUE(c.bg.is_default);
    }
    EXPECT_TRUE(green.bold);
    EXPECT_TRUE(yellow.bold);
    EXPECT_EQ(yellow.underline, 1);
    EXPECT_FALSE(grey.bold);
    t.signal(SIGTERM);
    EXPECT_EQ(t.wait_exit(), vt::Exit::exited(128 + SIGTERM));
    EXPECT_EQ(t.err(), "");
}

// Colours that print a string parameter, or divide the smallest int by -1
// once the library's stack is full: the form is shown without colours.
TEST(HostileDescription, ASetafTheLibraryMustNotExpandLeavesTheFormWithoutColours)
{
    for (const char* term : {"talvex-strsetaf", "talvex-fullstack"}) {
        SCOPED_TRACE(term);
        withoutcolours(term);
    }
}

TEST(HostileDescription, ACupOfThreeParametersIsRefusedBeforeAnythingIsShown)
{
    TempDir dir;
    vt::Term t(hostile(dir, "talvex-cup3"));
    EXPECT_EQ(t.wait_exit(), vt::Exit::exited(2));
    EXPECT_EQ(t.err(), "talvex: the terminal cannot place the cursor or clear its screen\n");
    EXPECT_EQ(t.log(), "") << "nothing is sent to the terminal";
    EXPECT_FALSE(std::filesystem::exists(dir.file())) << "no record file is created";
}

}  // namespace
