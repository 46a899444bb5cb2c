// The program in the terminals users start it in: sizes and resizes, signals
// and hang-ups, no terminal at all, and the common terminal types.
#include <poll.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "tests/e2e/e2e.h"

namespace {

using namespace e2e;
using RealTerminalFromPageOne = FromPageOne;
using std::chrono::milliseconds;

constexpr const char* NOTICE = "Please enlarge it.";

// One terminal row as it looks: its text, then each cell's colours and boldness.
std::string look(const vt::Term& t, int row)
{
    std::string out = t.text_at(row, 0, t.cols()) + "|";
    for (int c = 0; c < t.cols(); ++c) {
        vt::Cell cell = t.cell(row, c);
        out += std::to_string(cell.fg.index) + "/" + std::to_string(cell.bg.index) + (cell.bold ? "b " : " ");
    }
    return out;
}

// What the terminal shows, row by row, with the cursor.
struct SHOWN {
    std::vector<std::string> rows;
    int currow = 0;
    int curcol = 0;
};

SHOWN shownon(vt::Term& t)
{
    EXPECT_TRUE(t.settle());
    SHOWN s{{}, t.cursor().row, t.cursor().col};
    for (int r = 0; r < t.rows(); ++r)
        s.rows.push_back(look(t, r));
    return s;
}

// The 80 x 25 screen less some of its rows, as a shorter terminal must show it.
SHOWN without(const SHOWN& full, std::initializer_list<int> rows)
{
    SHOWN s{{}, full.currow, full.curcol};
    for (int r = 0; r < static_cast<int>(full.rows.size()); ++r) {
        if (std::find(rows.begin(), rows.end(), r) == rows.end())
            s.rows.push_back(full.rows[r]);
        else if (r < full.currow)
            --s.currow;
    }
    return s;
}

void expectsame(const SHOWN& got, const SHOWN& want)
{
    ASSERT_EQ(got.rows.size(), want.rows.size());
    for (size_t r = 0; r < got.rows.size(); ++r)
        EXPECT_EQ(got.rows[r], want.rows[r]) << "terminal row " << r;
    EXPECT_EQ(got.currow, want.currow);
    EXPECT_EQ(got.curcol, want.curcol);
}

// Every screen of a run with only the No box marked, as a terminal of the
// given height shows it: page 1, 2, 3 and the confirmation.
std::vector<SHOWN> screensat(int rows)
{
    TempDir dir;
    vt::Term t(program(dir, rows, 80));
    std::vector<SHOWN> screens;
    const std::pair<const char*, std::string> steps[] = {
        {HEADING, markbox(14) + PGDN}, {PAGE2, PGDN}, {PAGE3, PGDN}, {CONFIRM, ""}};
    for (const auto& [heading, keys] : steps) {
        EXPECT_TRUE(showing(t, heading));
        screens.push_back(shownon(t));
        t.send(keys);
    }
    return screens;
}

// A shell with job control that starts the program in the background, waits
// until the program has stopped for want of the terminal, then runs `then`.
std::vector<std::string> inbackground(const std::string& then)
{
    return {"/bin/sh", "-c",
            "set -m; " TALVEX_BIN
            " & until [ \"$(cut -d' ' -f3 /proc/$!/stat)\" = T ]; do sleep 0.05; done; " +
                then};
}

// The shell's end of such a run: TERM and CONT to the job, then its status
// once it has ended.
const std::string ENDJOB = "kill -TERM $!; kill -CONT $!; "
                           "while [ -e /proc/$!/stat ] && [ \"$(cut -d' ' -f3 /proc/$!/stat)\" != Z ]; "
                           "do sleep 0.05; done; wait $!; echo STATUS=$?";

TEST(RealTerminal, TooSmallShowsANoticeUntilResizedAndKeepsTheForm)
{
    TempDir dir;
    vt::Term t(program(dir, 21, 80));
    ASSERT_TRUE(t.wait_contains(NOTICE)) << t.dump();
    EXPECT_EQ(t.row_text(0), "Terminal: 80 x 21");
    EXPECT_EQ(t.row_text(1), "talvex needs 80 x 22.") << "page 1 has three blank rows";
    t.send("lost");  // keys typed while the notice shows are dropped
    ASSERT_TRUE(t.settle());

    t.resize(25, 80);
    ASSERT_TRUE(showing(t, HEADING));
    EXPECT_EQ(t.text_at(2, 14, 4), "____");
    EXPECT_FALSE(t.screen_contains(NOTICE));
    t.send("ann" + repeat(TAB, 2));
    ASSERT_TRUE(cursorat(t, 3, 14)) << t.dump();

    t.resize(30, 100);
    ASSERT_TRUE(t.wait_text(25, "next field")) << t.dump();
    for (const char* key :
         {"Tab/Enter", "S-Tab:previous", "PgDn:next page", "PgUp:prev page", "^J:Ctrl-Enter"})
        EXPECT_NE(t.row_text(25).find(key), std::string::npos) << key;
    t.resize(30, 120);
    ASSERT_TRUE(t.wait_text(25, "Tab/Enter next field  Shift-Tab previous field  PgDn next page"))
        << t.dump();
    EXPECT_NE(t.row_text(25).find("Ctrl-J for Ctrl-Enter"), std::string::npos);
    EXPECT_EQ(t.cell(25, 0).fg.index, 7);
    EXPECT_EQ(t.text_at(2, 14, 4), "ANN_");
    EXPECT_TRUE(cursorat(t, 3, 14));

    t.resize(20, 60);
    ASSERT_TRUE(t.wait_contains(NOTICE)) << t.dump();
    t.resize(25, 80);
    ASSERT_TRUE(t.wait_text_at(2, 14, "ANN_")) << t.dump();
    EXPECT_TRUE(cursorat(t, 3, 14)) << "editing goes on where it was";
    EXPECT_EQ(t.row_text(24).substr(0, 18), "H) Systems analyst");
    t.send("x");
    EXPECT_TRUE(t.wait_text_at(3, 14, "X__")) << t.dump();
}

TEST(RealTerminal, At80x24EachScreenLosesItsFirstBlankRow)
{
    const std::vector<SHOWN> full = screensat(25);
    const std::vector<SHOWN> short1 = screensat(24);
    ASSERT_EQ(full.size(), 4u);
    ASSERT_EQ(short1.size(), 4u);
    const int firstblank[] = {1, 6, 3, 1};  // page 1, 2, 3, the confirmation
    for (size_t i = 0; i < full.size(); ++i) {
        SCOPED_TRACE("screen " + std::to_string(i + 1));
        expectsame(short1[i], without(full[i], {firstblank[i]}));
    }
}

TEST(RealTerminal, At80x22PageOneStillShowsAllItsText)
{
    TempDir full, short3;
    vt::Term a(program(full, 25, 80));
    vt::Term b(program(short3, 22, 80));
    ASSERT_TRUE(showing(a, HEADING));
    ASSERT_TRUE(showing(b, HEADING));
    expectsame(shownon(b), without(shownon(a), {1, 11, 15}));
}

TEST(RealTerminal, TypingAt80x24)
{
    TempDir dir;
    vt::Term t(program(dir, 24, 80));
    ASSERT_TRUE(showing(t, HEADING));
    t.send("ann");
    ASSERT_TRUE(t.wait_text_at(1, 14, "ANN_")) << t.dump();  // page 1 row 2
    EXPECT_TRUE(cursorat(t, 1, 17));
    t.send(markbox(14) + PGDN);
    ASSERT_TRUE(showing(t, PAGE2));
    // Page 2's bottom row, the last box of the first column, on terminal row 23.
    t.send(repeat(TAB, 9) + "x");
    ASSERT_TRUE(t.wait_text_at(23, 0, "X No networks, mainframes, or minis")) << t.dump();
    EXPECT_TRUE(cursorat(t, 23, 1));
    EXPECT_EQ(t.cell(23, 0).fg.index, 11);
    EXPECT_EQ(t.row_text(0), PAGE2 + std::string("_"));
}

TEST_F(RealTerminalFromPageOne, ResizedBelowAndBackTheFormStandsAsItWas)
{
    t.send("ann" + repeat(TAB, 2) + "x");
    ASSERT_TRUE(t.wait_text_at(3, 14, "X__")) << t.dump();
    const SHOWN full = shownon(t);
    t.resize(24, 80);
    ASSERT_TRUE(t.wait_text_at(2, 14, "X__")) << t.dump();
    const SHOWN at24 = shownon(t);
    expectsame(at24, without(full, {1}));
    t.resize(21, 80);
    ASSERT_TRUE(t.wait_contains(NOTICE)) << t.dump();
    EXPECT_EQ(t.row_text(1), "talvex needs 80 x 22.");
    t.resize(24, 80);
    ASSERT_TRUE(t.wait_text_at(2, 14, "X__")) << t.dump();
    expectsame(shownon(t), at24);
    t.send("y");
    EXPECT_TRUE(t.wait_text_at(2, 14, "XY_")) << t.dump();
}

TEST(RealTerminal, TheKeyLegendFitsTheRowUnderTheForm)
{
    const char* SHORT = "Tab/Enter:next field S-Tab:previous PgDn:next page PgUp:prev page ^J:Ctrl-Enter";
    const char* LONG = "Tab/Enter next field  Shift-Tab previous field  PgDn next page  PgUp previous page  "
                       "Ctrl-J for Ctrl-Enter";
    const struct {
        int rows, cols;
        const char* term;
        const char* legend;
    } cases[] = {
        {26, 80, "xterm-256color", SHORT},
        {26, 80, "ansi", SHORT},  // wraps at once in the last column
        {40, 120, "xterm-256color", LONG},
        {25, 80, "xterm-256color", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.term) + " " + std::to_string(c.cols) + "x" + std::to_string(c.rows));
        TempDir dir;
        vt::Term t(program(dir, c.rows, c.cols, c.term));
        ASSERT_TRUE(t.wait_text_at(24, 0, "H) Systems analyst")) << t.dump();
        if (c.rows > 25) {
            EXPECT_TRUE(t.wait_text(25, c.legend)) << t.dump();
            EXPECT_EQ(t.row_text(25), c.legend);
        }
        ASSERT_TRUE(t.settle());
        EXPECT_EQ(t.row_text(0), HEADING) << "nothing scrolled";
        EXPECT_EQ(t.cursor().row, 2);
    }
}

// Every ending from outside puts the terminal back and removes the run's
// empty record file, so that the next run starts: SIGTERM and SIGHUP end it
// with 128 + the signal; a crash, or any other signal whose default ends the
// process, ends it by that very signal.
TEST(RealTerminal, EndingsFromOutsideGiveTheTerminalBack)
{
    // No core files from the signals that leave one.
    const rlimit nocore{0, 0};
    ASSERT_EQ(::setrlimit(RLIMIT_CORE, &nocore), 0);
    std::vector<std::pair<int, vt::Exit>> endings = {{SIGTERM, vt::Exit::exited(128 + SIGTERM)},
                                                     {SIGHUP, vt::Exit::exited(128 + SIGHUP)}};
    for (int sig : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGUSR1, SIGALRM, SIGXCPU, SIGPOLL, SIGRTMIN + 3})
        endings.emplace_back(sig, vt::Exit::killed(sig));
    for (const auto& [sig, ends] : endings) {
        SCOPED_TRACE(::strsignal(sig));
        TempDir dir;
        vt::Term t(program(dir));
        ASSERT_TRUE(showing(t, HEADING));
        t.send("abc");
        ASSERT_TRUE(t.wait_text_at(2, 14, "ABC")) << t.dump();
        ASSERT_TRUE(t.altscreen());
        t.signal(sig);
        EXPECT_EQ(t.wait_exit(), ends);
        EXPECT_FALSE(t.altscreen());
        EXPECT_TRUE(t.cursor().visible);
        EXPECT_EQ(vt::termios_diff(t.initial_termios(), t.slave_termios()), "");
        EXPECT_FALSE(std::filesystem::exists(dir.file())) << "the run's empty record file is removed";

        vt::Term again(program(dir));
        EXPECT_TRUE(showing(again, HEADING));
    }
}

// Without an alternate screen the run's own screen is the shell's: every
// ending blanks it all, at the size the terminal has by then.
TEST(RealTerminal, WithoutAnAlternateScreenEveryEndingBlanksTheScreen)
{
    const rlimit nocore{0, 0};
    ASSERT_EQ(::setrlimit(RLIMIT_CORE, &nocore), 0);
    for (int sig : {SIGTERM, SIGUSR1, SIGSEGV}) {
        SCOPED_TRACE(::strsignal(sig));
        TempDir dir;
        vt::Term t(program(dir, 24, 80, "vt220"));
        ASSERT_TRUE(showing(t, HEADING));
        t.send("abc");
        ASSERT_TRUE(t.wait_text_at(1, 14, "ABC")) << t.dump();
        t.resize(26, 80);
        ASSERT_TRUE(t.wait_text(25, "next field")) << t.dump();
        t.signal(sig);
        EXPECT_EQ(t.wait_exit(), sig == SIGTERM ? vt::Exit::exited(128 + sig) : vt::Exit::killed(sig));
        for (int r = 0; r < t.rows(); ++r)
            EXPECT_EQ(t.row_text(r), "") << "row " << r << "\n" << t.dump();
        EXPECT_TRUE(t.cursor().visible);
        EXPECT_EQ(vt::termios_diff(t.initial_termios(), t.slave_termios()), "");
    }
}

TEST_F(RealTerminalFromPageOne, OnlyTheFileTheRunCreatedIsRemoved)
{
    // Meanwhile the file is removed by hand and another takes its name.
    std::filesystem::remove(dir.file());
    std::ofstream(dir.file()) << "another run's";
    t.signal(SIGTERM);
    EXPECT_EQ(t.wait_exit(), vt::Exit::exited(128 + SIGTERM));
    EXPECT_EQ(dir.read(), "another run's");
}

TEST_F(RealTerminalFromPageOne, BreakAndSuspendSignalsAreIgnored)
{
    for (int sig : {SIGINT, SIGQUIT, SIGTSTP})
        t.signal(sig);
    t.send("\x03\x1a\x1cz");
    ASSERT_TRUE(t.wait_text_at(2, 14, "Z_")) << t.dump();
    EXPECT_TRUE(t.running());
}

TEST_F(RealTerminalFromPageOne, StoppedAndContinuedTakesTheTerminalBack)
{
    t.send("ab");
    ASSERT_TRUE(t.wait_text_at(2, 14, "AB_")) << t.dump();
    const termios raw = t.slave_termios();

    // Meanwhile the shell gives the terminal its own modes and writes on it.
    t.signal(SIGSTOP);
    t.set_slave_termios(t.initial_termios());
    const char shell[] = "\x1b[2J\x1b[H[1]+  Stopped   talvex\r\n$ fg\r\n";
    vterm_input_write(t.vterm(), shell, sizeof shell - 1);
    t.signal(SIGCONT);

    ASSERT_TRUE(showing(t, HEADING));
    ASSERT_TRUE(t.wait_text_at(2, 14, "AB_")) << t.dump();
    EXPECT_TRUE(cursorat(t, 2, 16));
    EXPECT_EQ(vt::termios_diff(raw, t.slave_termios()), "") << "raw mode again";
    t.send(std::string(CTRL_C) + "c");
    EXPECT_TRUE(t.wait_text_at(2, 14, "ABC_")) << t.dump();
}

TEST(RealTerminal, StartedInTheBackgroundWaitsForTheFront)
{
    TempDir dir;
    vt::Options o = program(dir);
    o.argv = inbackground("echo WAITING; read x; fg %1");
    vt::Term t(o);
    ASSERT_TRUE(t.wait_contains("WAITING")) << t.dump();
    EXPECT_FALSE(t.altscreen()) << "nothing is drawn from the background";
    EXPECT_FALSE(t.screen_contains(HEADING));
    t.send("\r");
    ASSERT_TRUE(showing(t, HEADING));
    t.send("zed");
    EXPECT_TRUE(t.wait_text_at(2, 14, "ZED_")) << t.dump();
}

TEST(RealTerminal, OutsideAUtf8LocaleTheScreenIsAsciiAndKeysStayUtf8)
{
    TempDir dir;
    vt::Options o = program(dir);
    o.env.push_back({"LC_ALL", "C"});
    o.env.push_back({"LANG", std::nullopt});
    vt::Term t(o);
    ASSERT_TRUE(showing(t, HEADING));
    t.send("a\xc3\xa9\xe2\x82\xac"
           "b\x1a");  // a, e acute, the euro sign (not in the code page), b, Ctrl-Z
    ASSERT_TRUE(t.wait_text_at(2, 14, "A?B_")) << t.dump();
    t.send(markbox(14) + PGDN + PGDN + PGDN + "y" + PGDN);
    EXPECT_EQ(t.wait_exit(), vt::Exit::exited(0));
    EXPECT_NE(dir.read().find("\"A\x82"
                              "B\""),
              std::string::npos);
}

TEST(RealTerminal, ATerminalThatStopsReadingCannotHoldTheRun)
{
    for (bool resize : {false, true}) {
        SCOPED_TRACE(resize ? "stalled in a redraw after a resize" : "stalled in a key's update");
        TempDir dir;
        vt::Term t(program(dir));
        ASSERT_TRUE(showing(t, HEADING));
        t.hold_output(true);
        if (resize)
            t.resize(30, 100);
        else
            ASSERT_TRUE(t.send("x"));
        t.signal(SIGTERM);
        EXPECT_EQ(t.wait_exit_unread(milliseconds{5000}), vt::Exit::exited(128 + SIGTERM));
        t.hold_output(false);
        t.wait_exit();
        EXPECT_EQ(vt::termios_diff(t.initial_termios(), t.slave_termios()), "");
    }
}

TEST(RealTerminal, EndedInTheBackgroundItLeavesTheTerminalAlone)
{
    TempDir dir;
    vt::Options o = program(dir);
    o.argv = inbackground(ENDJOB);
    vt::Term t(o);
    ASSERT_TRUE(t.wait_contains("STATUS=143")) << t.dump();
    EXPECT_FALSE(t.altscreen());
    EXPECT_EQ(t.log().find("\x1b[?1049"), std::string::npos) << "nothing was drawn";
}

// The program's own pid, as the shell of inbackground() printed it.
pid_t printedpid(const vt::Term& t)
{
    size_t at = t.log().find("PID=");
    return at == std::string::npos ? -1
                                   : static_cast<pid_t>(std::strtol(t.log().c_str() + at + 4, nullptr, 10));
}

TEST(RealTerminal, StoppedThenContinuedInTheBackgroundWaitsForTheFrontAgain)
{
    TempDir dir;
    vt::Options o = program(dir);
    o.argv = inbackground("echo PID=$!; fg; bg; "
                          "until [ \"$(cut -d' ' -f3 /proc/$!/stat)\" = T ]; do sleep 0.05; done; fg");
    vt::Term t(o);
    ASSERT_TRUE(showing(t, HEADING));
    const pid_t pid = printedpid(t);
    ASSERT_GT(pid, 0);
    t.send("zed");
    ASSERT_TRUE(t.wait_text_at(2, 14, "ZED_")) << t.dump();
    ::kill(pid, SIGSTOP);  // the shell then continues it in the background, and at last in front
    ASSERT_TRUE(t.wait_for([](const vt::Term& x) {
        return x.row_text(3) == "       Title: _________________________";
    })) << t.dump();
    EXPECT_EQ(t.row_text(0), HEADING);
    EXPECT_TRUE(cursorat(t, 2, 17));
    t.send(std::string(CTRL_C) + "x");
    EXPECT_TRUE(t.wait_text_at(2, 14, "ZEDX_")) << t.dump();
}

TEST(RealTerminal, EndedWhileStoppedItResetsTheScreenModes)
{
    TempDir dir;
    vt::Options o = program(dir);
    o.argv = inbackground("echo PID=$!; fg; " + ENDJOB);
    vt::Term t(o);
    ASSERT_TRUE(showing(t, HEADING));
    ASSERT_TRUE(t.altscreen());
    ::kill(printedpid(t), SIGSTOP);
    ASSERT_TRUE(t.wait_contains("STATUS=143")) << t.dump();
    EXPECT_FALSE(t.altscreen()) << "back on the shell's screen";
}

TEST(RealTerminal, AnOrphanedJobCannotHaveTheTerminal)
{
    TempDir dir;
    vt::Options o = program(dir);
    // The subshell that starts the job ends at once, which leaves the job
    // without a shell to bring it to the front. The job starts the program
    // only once the shell has taken the terminal back; the sleep keeps the
    // session.
    o.argv = {"/bin/sh", "-c",
              R"(set -m; ( sh -c 'while :; do set -- $(cat /proc/$$/stat); [ "$5" != "$8" ] && break; )"
              R"(sleep 0.02; done; exec )" TALVEX_BIN R"( </dev/tty 2>&1' & ); sleep 5)"};
    vt::Term t(o);
    ASSERT_TRUE(t.wait_contains("talvex: the terminal belongs to another job")) << t.dump();
    EXPECT_FALSE(t.altscreen());
}

TEST_F(RealTerminalFromPageOne, AClosedTerminalEndsTheRunAtOnce)
{
    t.close_master();
    vt::Exit e = t.wait_exit(milliseconds{1000});
    EXPECT_TRUE(e.done) << "still running a second after the hang-up";
    EXPECT_EQ(e, vt::Exit::exited(128 + SIGHUP));
    EXPECT_FALSE(std::filesystem::exists(dir.file()));
}

TEST(RealTerminal, WithoutATerminalNothingHappens)
{
    const struct {
        const char* name;
        vt::Io in, out;
        const char* term;
        const char* message;
        // clang-format off
    } cases[] = {
        {"stdin from /dev/null", vt::Io::null, vt::Io::pty, "xterm", "talvex: standard input is not a terminal\n"},
        {"stdout to a pipe", vt::Io::pty, vt::Io::pipe, "xterm", "talvex: standard output is not a terminal\n"},
        {"unknown type", vt::Io::pty, vt::Io::pty, "no-such-terminal",
         "talvex: unknown terminal type \"no-such-terminal\"\n"},
        {"no type", vt::Io::pty, vt::Io::pty, "", "talvex: the terminal type is not set (TERM)\n"},
    };
    // clang-format on
    forcases(cases, [](const auto& c) {
        TempDir dir;
        vt::Options o = program(dir, 25, 80, c.term);
        o.in = c.in;
        o.out = c.out;
        vt::Term t(o);
        EXPECT_EQ(t.wait_exit(), vt::Exit::exited(2));
        EXPECT_EQ(t.err(), c.message);
        EXPECT_EQ(t.log(), "") << "nothing is sent to the terminal";
        EXPECT_EQ(t.out(), "");
        EXPECT_FALSE(std::filesystem::exists(dir.file())) << "no record file is created";
    });
}

// What each terminal type sends for the keys whose form differs between them.
struct TermType {
    const char* term;
    const char* home;
    const char* f1;
    const char* backspace;
    const char* shifttab;
};

TEST(RealTerminal, EditorKeysWorkInEveryTerminalType)
{
    // clang-format off
    const TermType types[] = {
        {.term = "xterm", .home = "\x1bOH", .f1 = "\x1bOP", .backspace = "\x7f", .shifttab = "\x1b[Z"},
        {.term = "xterm-256color", .home = "\x1bOH", .f1 = "\x1bOP", .backspace = "\x7f", .shifttab = "\x1b[Z"},
        {.term = "tmux-256color", .home = "\x1b[1~", .f1 = "\x1bOP", .backspace = "\x7f", .shifttab = "\x1b[Z"},
        {.term = "screen", .home = "\x1b[1~", .f1 = "\x1bOP", .backspace = "\x7f", .shifttab = "\x1b[Z"},
        {.term = "linux", .home = "\x1b[1~", .f1 = "\x1b[[A", .backspace = "\x7f", .shifttab = "\x1b\t"},
        {.term = "vt220", .home = "\x1b[1~", .f1 = "\x1bOP", .backspace = "\x08", .shifttab = "\x1b[Z"},
        {.term = "rxvt", .home = "\x1b[7~", .f1 = "\x1b[11~", .backspace = "\x7f", .shifttab = "\x1b[Z"},
        {.term = "rxvt-unicode", .home = "\x1b[7~", .f1 = "\x1b[11~", .backspace = "\x7f", .shifttab = "\x1b[Z"},
    };
    // clang-format on
    for (const TermType& tt : types) {
        SCOPED_TRACE(tt.term);
        TempDir dir;
        vt::Term t(program(dir, 25, 80, tt.term));
        ASSERT_TRUE(showing(t, HEADING));
        // Left in both cursor-key forms, the terminal's own Home and F1, and
        // keys no terminal of these has: none of them types anything.
        t.send(std::string("ab") + LEFT + "\x1bOD" + "c" + tt.home + tt.f1 + "\x1b[15~" + "\x1b[1;5C" +
               "\x1b[99x" + "\x1bO2P" + "\x1b[27;2;9~" + "\x1bx");
        t.send(std::string(DEL) + "d" + tt.backspace + "e" + "\x1bOq");  // Del, Backspace, keypad 1
        ASSERT_TRUE(t.wait_text_at(2, 14, "CE1B_")) << t.dump();
        t.send(TAB);
        ASSERT_TRUE(cursorat(t, 2, 38)) << t.dump();
        t.send(tt.shifttab);
        ASSERT_TRUE(cursorat(t, 2, 18)) << t.dump();
        t.send(PGDN);  // PgDn with no box marked: page 1 again
        ASSERT_TRUE(t.settle());
        EXPECT_TRUE(cursorat(t, 2, 18));
        EXPECT_TRUE(t.running());
    }
}

TEST(RealTerminal, EachColourDepthShowsTheThreeAttributesApart)
{
    const struct {
        const char* term;
        int green, yellow, grey;  // foreground palette index, -1: the default colour
        bool boldgreen, boldyellow;
        int underyellow;
    } cases[] = {
        {"xterm-256color", 10, 11, 7, false, false, 0},
        {"xterm", 2, 3, 7, true, true, 0},
        {"vt220", -1, -1, -1, true, true, 1},
        {"xterm-mono", -1, -1, -1, true, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.term);
        TempDir dir;
        vt::Term t(program(dir, 25, 80, c.term));
        ASSERT_TRUE(showing(t, HEADING));
        ASSERT_TRUE(t.wait_text_at(5, 40, "Optional details")) << t.dump();
        vt::Cell green = t.cell(0, 0), yellow = t.cell(5, 40), grey = t.cell(2, 2);
        EXPECT_EQ(green.fg.index, c.green);
        EXPECT_EQ(yellow.fg.index, c.yellow);
        EXPECT_EQ(grey.fg.index, c.grey);
        EXPECT_EQ(green.bold, c.boldgreen);
        EXPECT_EQ(yellow.bold, c.boldyellow);
        EXPECT_FALSE(grey.bold);
        EXPECT_EQ(yellow.underline, c.underyellow);
        EXPECT_EQ(green.underline, 0);
        EXPECT_EQ(grey.underline, 0);
    }
}

}  // namespace
