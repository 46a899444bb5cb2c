// The end-to-end harness itself, tried on the system shell.
#include "tests/e2e/vtharness.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <array>
#include <system_error>

#include "tests/casetable.h"

namespace {

using namespace std::chrono_literals;
using vt::Exit;
using vt::Io;

// argv for `sh -c script sh args...`, so the script sees args as $1, $2...
std::vector<std::string> sh(std::string script, std::vector<std::string> args = {})
{
    // The fourth word fills $0. Without it the shell would take the first of args as $0, and the
    // script would see the rest one place too low.
    std::vector<std::string> argv = {"/bin/sh", "-c", std::move(script), "sh"};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

// A terminal whose program writes `bytes` and ends.
vt::Options printing(std::string bytes) { return {.argv = sh("printf '%s' \"$1\"", {std::move(bytes)})}; }

// Rows and columns count from 0. The defaults describe an unstyled cell, so a case names just the
// attributes that its bytes change.
struct CELLCASE {
    const char* name;
    std::string bytes;
    int row, col;
    std::string text;
    int fg = -1;  // palette index, -1 for the default colour
    int bg = -1;
    bool bold = false;
    int underline = 0;
    bool reverse = false;
};

// Escape sequences count rows and columns from 1, cells from 0: ESC [3;5H puts the B at row 2,
// column 4, and ESC [25G puts the c at column 24. The bright foreground 91 is palette index 9,
// that is 91 - 90 + 8.
TEST(Harness, CellsShowTextColoursAndAttributes)
{
    // clang-format off
  const CELLCASE cases[] = {
      {.name = "plain", .bytes = "ab", .row = 0, .col = 1, .text = "b"},
      {.name = "bold red", .bytes = "\033[1;31mR", .row = 0, .col = 0, .text = "R", .fg = 1,
       .bold = true},
      {.name = "cursor move, bright fg, blue bg", .bytes = "\033[3;5H\033[91;44mB", .row = 2,
       .col = 4, .text = "B", .fg = 9, .bg = 4},
      {.name = "256 colours", .bytes = "\033[38;5;200;48;5;17mX", .row = 0, .col = 0,
       .text = "X", .fg = 200, .bg = 17},
      {.name = "underline and reverse", .bytes = "\033[4;7mU", .row = 0, .col = 0, .text = "U",
       .underline = 1, .reverse = true},
      {.name = "reset after colour", .bytes = "\033[32mg\033[0mn", .row = 0, .col = 1,
       .text = "n"},
      {.name = "column move", .bytes = "\033[25Gc", .row = 0, .col = 24, .text = "c"},
      {.name = "UTF-8 symbol", .bytes = "\xE2\x98\xBA\xE2\x86\x92", .row = 0, .col = 1,
       .text = "\xE2\x86\x92"},
      {.name = "empty cell", .bytes = "a", .row = 0, .col = 5, .text = " "},
      {.name = "erase keeps background", .bytes = "\033[44m\033[2J", .row = 7, .col = 7,
       .text = " ", .bg = 4},
  };
    // clang-format on
    forcases(cases, [](const CELLCASE& c) {
        // The screen is read after the program has ended, so no case has to wait for its text to
        // appear.
        vt::Term t(printing(c.bytes));
        ASSERT_EQ(t.wait_exit(), Exit::exited(0));
        vt::Cell got = t.cell(c.row, c.col);
        EXPECT_EQ(got.text, c.text) << t.dump();
        EXPECT_EQ(got.fg.index, c.fg);
        // One number in the case stands for two expectations: -1 asks for index -1 with is_default
        // set, 0 or more for that index with is_default clear.
        EXPECT_EQ(got.fg.is_default, c.fg < 0);
        EXPECT_EQ(got.bg.index, c.bg);
        EXPECT_EQ(got.bg.is_default, c.bg < 0);
        EXPECT_EQ(got.bold, c.bold);
        EXPECT_EQ(got.underline, c.underline);
        EXPECT_EQ(got.reverse, c.reverse);
    });
}

TEST(Harness, RgbColourAndWideCharacters)
{
    vt::Term t(printing("\033[38;2;10;20;30mT\033[0m\xE6\xBC\xA2x"));
    ASSERT_EQ(t.wait_exit(), Exit::exited(0));
    vt::Cell rgb = t.cell(0, 0);
    EXPECT_FALSE(rgb.fg.is_default);
    // Index -1 alone does not mean the default colour: a direct RGB colour has it too, and
    // is_default tells the two apart.
    EXPECT_EQ(rgb.fg.index, -1);
    EXPECT_EQ((std::array<int, 3>{rgb.fg.r, rgb.fg.g, rgb.fg.b}), (std::array<int, 3>{10, 20, 30}));
    // The wide character takes columns 1 and 2. Its text and width 2 are in the first cell, the
    // second holds "" rather than a blank, and the x follows in column 3. So three columns from
    // column 1 give two characters.
    EXPECT_EQ(t.cell(0, 1).width, 2);
    EXPECT_EQ(t.cell(0, 2).text, "");
    EXPECT_EQ(t.row_text(0), "T\xE6\xBC\xA2x");
    EXPECT_EQ(t.text_at(0, 1, 3), "\xE6\xBC\xA2x");
}

TEST(Harness, RowsKeepOrTrimTrailingBlanks)
{
    // The script is itself the printf format, so the doubled backslashes leave \033 for the
    // shell's printf to turn into ESC. The z lands in column 7; columns 4 to 6 were not written
    // but read as blanks, which gives five between b and z.
    vt::Term t({.argv = sh("printf 'ab  \\033[1;8Hz\\r\\n  x'"), .cols = 10});
    ASSERT_EQ(t.wait_exit(), Exit::exited(0));
    EXPECT_EQ(t.row_text(0), "ab     z");
    // With trimming off the row is filled up to the terminal's 10 columns: 8 characters and 2
    // blanks.
    EXPECT_EQ(t.row_text(0, false), "ab     z  ");
    EXPECT_EQ(t.row_text(1), "  x");
    EXPECT_EQ(t.row_text(2), "");
}

TEST(Harness, LogHoldsEveryByteAsTheTerminalGotIt)
{
    vt::Term t(printing("a\nb\033[1mc"));
    ASSERT_EQ(t.wait_exit(), Exit::exited(0));
    EXPECT_EQ(t.log(), "a\r\nb\033[1mc");  // the terminal's ONLCR turns \n into \r\n
}

TEST(Harness, NoOutputIsLostWhenTheProgramWritesMoreThanThePtyHolds)
{
    vt::Term t({.argv = {"seq", "20000"}});
    ASSERT_EQ(t.wait_exit(), Exit::exited(0));
    // ONLCR puts a \r before each \n but adds no \n, so the count equals the number of lines.
    EXPECT_EQ(std::count(t.log().begin(), t.log().end(), '\n'), 20000);
    // The line feed after the last number scrolls once more and leaves the bottom row, 24, blank,
    // so the number stands on row 23.
    EXPECT_EQ(t.row_text(23), "20000");
}

TEST(Harness, CursorVisibilityAltScreenAndBell)
{
    // Each read holds the program still while the test looks at the screen, and a Return lets it
    // go on. Echo is off so that this Return draws nothing.
    vt::Term t({.argv = sh("stty -echo; printf '%s' \"$1\"; read x; printf '%s' \"$2\"; read x",
                           {"main\a\033[?1049h\033[2J\033[5;10Halt\033[?25l", "\033[?25h\033[?1049l"})});
    // The hidden cursor comes last, so once it is hidden the rest is drawn.
    ASSERT_TRUE(t.wait_for([](const vt::Term& s) { return !s.cursor().visible; })) << t.dump();
    EXPECT_TRUE(t.altscreen());
    EXPECT_EQ(t.text_at(4, 9, 3), "alt");
    EXPECT_EQ(t.row_text(0), "");
    EXPECT_EQ(t.cursor().row, 4);
    // The text starts in column 9 and is three letters long, so the cursor rests in column 12.
    EXPECT_EQ(t.cursor().col, 12);
    EXPECT_EQ(t.bells(), 1);

    t.send("\r");
    ASSERT_TRUE(t.wait_for([](const vt::Term& s) { return !s.altscreen(); })) << t.dump();
    EXPECT_TRUE(t.wait_text(0, "main")) << t.dump();
    // This needs no wait of its own: the program shows the cursor before it leaves the alternate
    // screen, and the wait above saw it leave.
    EXPECT_TRUE(t.cursor().visible);
    EXPECT_FALSE(t.screen_contains("alt"));
}

// The program reads `n` raw bytes and prints them in hex on the screen.
const char* const raw_reader =
    "old=$(stty -g); stty raw -echo; printf \"$2\"; printf 'ready\\r\\n';"
    "x=$(dd bs=1 count=$1 2>/dev/null | od -An -tx1); stty \"$old\"; echo \"got$x\"";

TEST(Harness, TypedBytesArriveUnchangedInRawModeAndModesComeBack)
{
    vt::Term t({.argv = sh(raw_reader, {"6", ""})});
    // The script prints "ready" after it has set raw mode. Bytes sent earlier could still meet the
    // cooked mode, where Ctrl-C raises a signal and \r becomes \n.
    ASSERT_TRUE(t.wait_contains("ready")) << t.dump();
    ASSERT_TRUE(t.send("\x03\x1a\x1c\r\n\x7f"));
    EXPECT_EQ(t.wait_exit(), Exit::exited(0)) << t.dump();  // Ctrl-C raised no signal
    EXPECT_TRUE(t.screen_contains("got 03 1a 1c 0d 0a 7f")) << t.dump();
    EXPECT_EQ(vt::termios_diff(t.initial_termios(), t.slave_termios()), "");
}

TEST(Harness, ModesLeftChangedShowInTheDiff)
{
    // Nothing in this script puts the modes back. They belong to the terminal, not to the program,
    // so they can still be read after it has ended.
    vt::Term t({.argv = sh("stty raw -echo")});
    ASSERT_EQ(t.wait_exit(), Exit::exited(0));
    std::string diff = vt::termios_diff(t.initial_termios(), t.slave_termios());
    EXPECT_NE(diff.find("-icanon"), std::string::npos) << diff;
    EXPECT_NE(diff.find("-echo"), std::string::npos) << diff;
    EXPECT_NE(diff.find("-isig"), std::string::npos) << diff;
}

TEST(Harness, CookedInputIsEchoedAndRead)
{
    vt::Term t({.argv = sh("read line; echo \"got[$line]\"")});
    // No wait is needed first: the terminal starts in cooked mode and keeps the line until the
    // script reads it. The \r becomes the line feed that ends the line, and the terminal's own
    // echo of it fills row 0.
    ASSERT_TRUE(t.send("hello\r"));
    EXPECT_EQ(t.wait_exit(), Exit::exited(0));
    EXPECT_EQ(t.row_text(0), "hello");
    EXPECT_EQ(t.row_text(1), "got[hello]");
}

// The setup is a printf format for the script, hence its doubled backslashes. In bytes each byte
// read takes three characters, a space and two hex digits.
struct KeyCase {
    const char* what;
    const char* setup;  // written by the program before it reads
    VTermKey key;
    VTermModifier mod;
    const char* bytes;  // what the program read, as od prints it
};

TEST(Harness, KeysFollowTheModesTheProgramSets)
{
    // clang-format off
  const KeyCase cases[] = {
      {"up, normal cursor keys", "", VTERM_KEY_UP, VTERM_MOD_NONE, " 1b 5b 41"},
      {"up, application cursor keys", "\\033[?1h", VTERM_KEY_UP, VTERM_MOD_NONE, " 1b 4f 41"},
      {"page down", "", VTERM_KEY_PAGEDOWN, VTERM_MOD_NONE, " 1b 5b 36 7e"},
      {"shift-tab", "", VTERM_KEY_TAB, VTERM_MOD_SHIFT, " 1b 5b 5a"},
      {"F1", "", static_cast<VTermKey>(VTERM_KEY_FUNCTION(1)), VTERM_MOD_NONE, " 1b 4f 50"},
  };
    // clang-format on
    for (const auto& c : cases) {
        // The script reads exactly this many bytes: " 1b 5b 41" has 9 characters, so 3 bytes. Too
        // high a count would leave it waiting for more, too low a one would cut the key short.
        int n = static_cast<int>(std::string_view(c.bytes).size() / 3);
        vt::Term t({.argv = sh(raw_reader, {std::to_string(n), c.setup})});
        ASSERT_TRUE(t.wait_contains("ready")) << t.dump();
        // The setup is printed before "ready", so the terminal has taken the mode change by the
        // time it encodes this key.
        t.key(c.key, c.mod);
        EXPECT_EQ(t.wait_exit(), Exit::exited(0));
        EXPECT_TRUE(t.screen_contains(std::string("got") + c.bytes)) << t.dump();
    }
}

TEST(Harness, TerminalQueriesAreAnswered)
{
    // Cursor position report for row 3, column 5: ESC [ 3 ; 5 R.
    vt::Term t({.argv = sh(raw_reader, {"6", "\\033[3;5H\\033[6n"})});
    // Nothing is typed here. The script ends when it has read six bytes, and those can come just
    // from the terminal's own answer to ESC [6n.
    EXPECT_EQ(t.wait_exit(), Exit::exited(0)) << t.dump();
    EXPECT_TRUE(t.screen_contains("got 1b 5b 33 3b 35 52")) << t.dump();
}

TEST(Harness, ResizeReachesTheProgram)
{
    // A shell runs a trap after the command in hand has ended, but a trapped signal breaks off
    // wait at once. The sleep in the background gives wait something to wait for, so the loop does
    // not spin.
    vt::Term t({.argv = sh("trap 'stty size' WINCH; stty size; sleep 1000 & while :; do wait; done"),
                .rows = 24,
                .cols = 80});
    // The trap is set before the first size is printed, so a resize after this line cannot come
    // too early for it.
    ASSERT_TRUE(t.wait_text(0, "24 80")) << t.dump();
    t.resize(30, 100);
    ASSERT_TRUE(t.wait_contains("30 100")) << t.dump();
    EXPECT_EQ(t.rows(), 30);
    EXPECT_EQ(t.cols(), 100);
    t.resize(10, 40);
    ASSERT_TRUE(t.wait_contains("10 40")) << t.dump();
    EXPECT_EQ(t.row_text(9, false).size(), 40u);
}

TEST(Harness, ResizeKeepsTheAlternateScreen)
{
    // The trap prints from where the cursor stands and redraws nothing. "formresized" therefore
    // shows that both the text and the cursor position outlived the resize.
    vt::Term t({.argv = sh("trap 'printf resized' WINCH; printf '\\033[?1049hform';"
                           "sleep 1000 & while :; do wait; done")});
    ASSERT_TRUE(t.wait_text(0, "form")) << t.dump();
    t.resize(30, 100);
    ASSERT_TRUE(t.wait_text(0, "formresized")) << t.dump();
    EXPECT_TRUE(t.altscreen());
}

struct ExitCase {
    const char* script = nullptr;
    Exit expected;
};

// The shell signals itself through $$, so these cases tell a death by signal from an ordinary exit
// status.
TEST(Harness, ExitStatusOrSignal)
{
    // clang-format off
  const ExitCase cases[] = {
      {"exit 0", Exit::exited(0)},
      {"exit 3", Exit::exited(3)},
      {"kill -TERM $$", Exit::killed(SIGTERM)},
      {"kill -KILL $$", Exit::killed(SIGKILL)},
  };
    // clang-format on
    for (const auto& c : cases) {
        vt::Term t({.argv = sh(c.script)});
        EXPECT_EQ(t.wait_exit(), c.expected) << c.script;
    }
}

TEST(Harness, SignalsAndHangUpFromOutside)
{
    {
        // With exec the sleep takes over the shell's process, so the signal reaches the sleep
        // itself and no shell is left to turn its death into an exit status.
        vt::Term t({.argv = sh("echo ready; exec sleep 1000")});
        ASSERT_TRUE(t.wait_contains("ready"));
        EXPECT_EQ(t.wait_exit(50ms), Exit{});  // still running
        t.signal(SIGTERM);
        EXPECT_EQ(t.wait_exit(), Exit::killed(SIGTERM));
    }
    {
        vt::Term t({.argv = sh("echo ready; exec sleep 1000")});
        ASSERT_TRUE(t.wait_contains("ready"));
        // Closing the master side hangs up the terminal, for which the kernel sends SIGHUP to the
        // session's leader.
        t.close_master();
        EXPECT_EQ(t.wait_exit(), Exit::killed(SIGHUP));
    }
    {
        // The program ignores SIGHUP and sees the end of its input instead.
        vt::Term t({.argv = sh("trap '' HUP; echo ready; read x; exit 7")});
        // By now the trap is in place, so the hang-up cannot kill the script. Its read then fails
        // at the end of input and the script goes on to exit 7.
        ASSERT_TRUE(t.wait_contains("ready"));
        t.close_master();
        EXPECT_EQ(t.wait_exit(), Exit::exited(7));
    }
}

TEST(Harness, SignalsTheTestProcessIgnoresAreDefaultInTheChild)
{
    // Unlike a handler, an ignored signal stays ignored across fork and exec, so a child would
    // inherit it from the test process unless the harness reset it.
    struct sigaction ign {
    }, old_int{}, old_hup{};
    ign.sa_handler = SIG_IGN;
    sigaction(SIGINT, &ign, &old_int);
    sigaction(SIGHUP, &ign, &old_hup);
    vt::Term t({.argv = sh("echo ready; exec sleep 1000")});
    // The child is already running here, so the test process can take its own settings back. This
    // comes before the first ASSERT, which would leave the test at a failure with the signals
    // still ignored.
    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGHUP, &old_hup, nullptr);
    ASSERT_TRUE(t.wait_contains("ready"));
    t.signal(SIGINT);
    EXPECT_EQ(t.wait_exit(), Exit::killed(SIGINT));
}

// The screen is three rows joined by two bars, so a blank row leaves a bare bar: "to-err||" is one
// line of text and two empty rows.
struct StreamCase {
    const char* what;
    Io in, out, err;
    const char* screen;  // the screen's first rows, joined by '|'
    const char* out_pipe;
    const char* err_pipe;
};

TEST(Harness, StandardStreamsCanBeRedirected)
{
    // The last word tells whether standard input is a terminal, but it is written to standard
    // output and so goes wherever that is sent.
    const char* script =
        "echo to-out; echo to-err >&2; if [ -t 0 ]; then echo in-tty; else echo in-other; fi";
    // clang-format off
  const StreamCase cases[] = {
      {"all on the terminal", Io::pty, Io::pty, Io::pty, "to-out|to-err|in-tty", "", ""},
      {"stdin from /dev/null", Io::null, Io::pty, Io::pty, "to-out|to-err|in-other", "", ""},
      {"stderr captured", Io::pty, Io::pty, Io::pipe, "to-out|in-tty|", "", "to-err\n"},
      {"stdout captured", Io::pty, Io::pipe, Io::pty, "to-err||", "to-out\nin-tty\n", ""},
      {"stdout discarded", Io::pty, Io::null, Io::pipe, "||", "", "to-err\n"},
  };
    // clang-format on
    for (const auto& c : cases) {
        vt::Term t({.argv = sh(script), .in = c.in, .out = c.out, .err = c.err});
        ASSERT_EQ(t.wait_exit(), Exit::exited(0));
        std::string screen = t.row_text(0) + "|" + t.row_text(1) + "|" + t.row_text(2);
        EXPECT_EQ(screen, c.screen);
        // What goes through a pipe does not pass the terminal, so its line ends stay \n.
        EXPECT_EQ(t.out(), c.out_pipe);
        EXPECT_EQ(t.err(), c.err_pipe);
    }
}

TEST(Harness, EnvironmentAndWorkingDirectory)
{
    // The form ${NAME-unset} gives "unset" for a variable that is not set; one that is set but
    // empty would show as [].
    const char* script = "echo \"[$TERM][${LC_ALL-unset}][${LINES-unset}][${VT_X-unset}]\"; pwd";
    {
        vt::Term t({.argv = sh(script), .cwd = "/"});
        ASSERT_EQ(t.wait_exit(), Exit::exited(0));
        EXPECT_EQ(t.row_text(0), "[xterm-256color][C.UTF-8][unset][unset]");
        EXPECT_EQ(t.row_text(1), "/");
    }
    {
        // An entry with a value sets or replaces the variable, and std::nullopt takes it out of
        // the environment, here the harness's own LC_ALL.
        vt::Term t({.argv = sh(script),
                    .env = {{"TERM", "vt220"}, {"LC_ALL", std::nullopt}, {"VT_X", "1"}, {"LINES", "99"}}});
        ASSERT_EQ(t.wait_exit(), Exit::exited(0));
        EXPECT_EQ(t.row_text(0), "[vt220][unset][99][1]");
    }
}

TEST(Harness, FileSizeLimitIsSetAndCanBeRaised)
{
    // The shell's ulimit -f counts blocks of 512 bytes, so the limit of 5120 bytes shows as 10.
    vt::Term t({.argv = sh("ulimit -f; read x; ulimit -f"), .file_size_limit = 10 * 512});
    ASSERT_TRUE(t.wait_text(0, "10")) << t.dump();
    // The limit is changed from outside while the script waits in its first read, so the second
    // ulimit reports the new one.
    ASSERT_TRUE(t.set_file_size_limit(RLIM_INFINITY));
    t.send("\r");
    EXPECT_EQ(t.wait_exit(), Exit::exited(0));
    // Row 0 holds the first answer and row 1 the echoed Return, which puts the second answer on
    // row 2.
    EXPECT_EQ(t.row_text(2), "unlimited") << t.dump();
}

TEST(Harness, SettleWaitsForQuietAndFailsWhileOutputFlows)
{
    {
        vt::Term t({.argv = sh("stty -echo; echo ready; exec cat >/dev/null")});
        ASSERT_TRUE(t.wait_contains("ready"));
        // The mark leaves out what was written before the keys, so the check below sees just the
        // output they caused.
        const std::size_t mark = t.log().size();
        ASSERT_TRUE(t.send("abc"));
        EXPECT_TRUE(t.settle(200ms));
        EXPECT_EQ(t.log().substr(mark), "");
    }
    {
        vt::Term t({.argv = {"yes"}});
        // The program writes without a pause, so the 300 ms of quiet do not come and settle gives
        // up after 1000 ms.
        EXPECT_FALSE(t.settle(300ms, 1000ms));
    }
}

TEST(Harness, WaitsGiveUpAtTheirTimeout)
{
    vt::Term t({.argv = sh("echo ready; exec sleep 1000")});
    ASSERT_TRUE(t.wait_contains("ready"));
    EXPECT_FALSE(t.wait_contains("never", 100ms));
    EXPECT_FALSE(t.wait_text(0, "never", 0ms));
    EXPECT_FALSE(t.wait_text(99, "ready", 0ms));  // a row off the screen never matches
}

TEST(Harness, StartFailuresThrow)
{
    // A program or folder that cannot be used shows up as an exception from the constructor, not
    // as the exit status of a child. An empty argv is a mistake of the caller and has an exception
    // type of its own.
    EXPECT_THROW(vt::Term({.argv = {"/nonexistent/program"}}), std::system_error);
    EXPECT_THROW(vt::Term({.argv = {"/bin/sh"}, .cwd = "/nonexistent/dir"}), std::system_error);
    EXPECT_THROW(vt::Term({.argv = {}}), std::invalid_argument);
}

}  // namespace
