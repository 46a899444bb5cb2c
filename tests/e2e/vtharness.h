// A program run in a pseudo-terminal whose screen is read back through
// libvterm, for end-to-end tests.
//
//   vt::Term t({.argv = {TALVEX_BIN}, .cwd = dir});
//   ASSERT_TRUE(t.wait_contains("Name")) << t.dump();
//   t.send("\t");
//   EXPECT_EQ(t.cell(3, 10).fg.index, 10);
//   EXPECT_EQ(t.wait_exit(), vt::Exit::exited(0));
//
// Every wait pumps the terminal: it reads what the program writes, feeds it
// to the emulator, answers the emulator's replies to queries, drains the
// captured pipes and notices when the program ends. Waits end as soon as
// their condition holds; the timeout only bounds a failing test.
//
// Things to know when writing a test:
// - Bytes sent before the program has switched the terminal to raw mode meet
//   the line discipline of a fresh terminal (echo, CR to LF, Ctrl-C raising
//   SIGINT): wait for the first screen before typing.
// - The emulator is libvterm 0.1.4 with bold not brightening colours, so a
//   bold colour keeps its index 0..7. It knows the alternate screen of modes
//   1047 and 1049 but not mode 47 (rxvt's): under TERM=rxvt altscreen() stays
//   false and the program draws on the normal screen.
// - key() sends xterm's forms. For Ctrl-J send "\n" (libvterm sends Ctrl-I,
//   Ctrl-J and Ctrl-M as CSI u), and send other terminal types' key strings
//   with send().
#pragma once

#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>

#include <vterm.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vt {

using std::chrono::milliseconds;

// Long enough for a loaded machine and a sanitizer build; a passing test
// never waits for it.
inline constexpr milliseconds default_timeout{10000};

// Where one of the child's standard streams goes.
enum class Io {
    pty,   // the pseudo-terminal (the default)
    null,  // /dev/null
    pipe,  // a pipe the harness reads; see Term::out() and Term::err(); not for stdin
};

struct Options {
    std::vector<std::string> argv{};  // argv[0] is looked up in PATH when it has no '/'
    std::string cwd{};                // empty: the test's own working directory
    int rows = 25;
    int cols = 80;
    // Applied in order on top of the test's environment and the defaults
    // TERM=xterm-256color, LC_ALL=C.UTF-8, LINES and COLUMNS unset.
    // A value of std::nullopt removes the variable.
    std::vector<std::pair<std::string, std::optional<std::string>>> env{};
    Io in = Io::pty;
    Io out = Io::pty;
    Io err = Io::pty;
    // Soft RLIMIT_FSIZE in bytes, set in the child before exec; the hard limit
    // stays, so a test can raise the soft one later with set_file_size_limit().
    std::optional<rlim_t> file_size_limit{};
};

// How the child ended, or that it had not ended yet.
struct Exit {
    bool done = false;  // false: still running when the wait gave up
    int code = -1;      // exit status if it exited, else -1
    int signal = 0;     // signal that ended it, else 0

    static Exit exited(int c) { return {true, c, 0}; }
    static Exit killed(int s) { return {true, -1, s}; }
    friend bool operator==(const Exit&, const Exit&) = default;
    friend std::ostream& operator<<(std::ostream& os, const Exit& e);
};

struct Color {
    bool is_default = true;            // no colour was set: the terminal's default
    int index = -1;                    // palette index 0..255 when set as indexed, else -1
    std::uint8_t r = 0, g = 0, b = 0;  // the colour as shown, always filled in
};

struct Cell {
    std::string text;  // the character as UTF-8; " " for an empty cell
    int width = 1;     // 2 for the left half of a wide character
    Color fg, bg;
    bool bold = false;
    int underline = 0;  // 0 off, 1 single, 2 double, 3 curly
    bool italic = false;
    bool blink = false;
    bool reverse = false;
};

struct Cursor {
    int row = 0;
    int col = 0;
    bool visible = true;
};

class Term {
public:
    // Starts the program; throws std::system_error when the pseudo-terminal
    // cannot be made or the program cannot be started.
    explicit Term(Options opts);
    ~Term();
    Term(const Term&) = delete;
    Term& operator=(const Term&) = delete;

    // ---- Driving the program
    // Writes bytes to the terminal as typed keys; false if they could not all
    // be written before the timeout (the program does not read) or the
    // terminal is gone.
    bool send(std::string_view bytes, milliseconds timeout = default_timeout);
    // Sends what libvterm's keyboard sends for the key, honouring the modes
    // the program set (application cursor keys, for instance).
    void key(VTermKey k, VTermModifier mod = VTERM_MOD_NONE);
    // The emulator takes the new size, then the kernel tells the program
    // (SIGWINCH to the terminal's foreground process group).
    void resize(int rows, int cols);
    // To the child only; it leads its own session and process group.
    void signal(int sig);
    // Closes the master side: the terminal hangs up under the program, whose
    // session gets SIGHUP and whose reads see end of input.
    void close_master();
    // Sets the child's soft RLIMIT_FSIZE; false if prlimit fails.
    bool set_file_size_limit(rlim_t bytes);

    // ---- Waiting
    // Pumps until pred(*this) holds (true) or the timeout passes (false).
    bool wait_for(const std::function<bool(const Term&)>& pred, milliseconds timeout = default_timeout);
    // Row `row` contains `text`.
    bool wait_text(int row, std::string_view text, milliseconds timeout = default_timeout);
    // `text` stands at (row, col).
    bool wait_text_at(int row, int col, std::string_view text, milliseconds timeout = default_timeout);
    // Some row contains `text`.
    bool wait_contains(std::string_view text, milliseconds timeout = default_timeout);
    // Pumps until nothing has arrived for `quiet`, counted from the call;
    // false if output still flowed when the timeout passed. Only for checks
    // where nothing visible changes (that a key is ignored, say).
    bool settle(milliseconds quiet = milliseconds{200}, milliseconds timeout = default_timeout);
    // Pumps until the child ends and its output is read; Exit{} if it is still
    // running at the timeout. Later calls return the same result at once.
    Exit wait_exit(milliseconds timeout = default_timeout);
    // The same without reading the terminal meanwhile: a terminal that has
    // stopped taking the program's output.
    Exit wait_exit_unread(milliseconds timeout = default_timeout);
    // Holds the program's output back (as a terminal that stops reading), or
    // lets it flow again.
    void hold_output(bool held);
    // Reads whatever has arrived, without waiting.
    void pump() { pump_for(milliseconds{0}); }

    // ---- The screen
    int rows() const { return rows_; }
    int cols() const { return cols_; }
    // The row as UTF-8, one character per cell (a wide character once).
    std::string row_text(int row, bool trim = true) const;
    // `n` cells from (row, col) as UTF-8, nothing trimmed.
    std::string text_at(int row, int col, int n) const;
    // A cell off the screen has empty text.
    Cell cell(int row, int col) const;
    Cursor cursor() const;
    bool altscreen() const { return altscreen_; }
    int bells() const { return bells_; }
    // The whole screen with row numbers and the cursor, for failure messages.
    std::string dump() const;
    bool screen_contains(std::string_view text) const;

    // ---- Everything else
    const std::string& log() const { return log_; }  // every byte the program wrote to the terminal
    const std::string& out() const { return out_; }  // stdout with Io::pipe
    const std::string& err() const { return err_; }  // stderr with Io::pipe
    pid_t pid() const { return pid_; }
    bool running() const { return !status_.done; }
    // The terminal modes before the program started, and now (read through a
    // slave descriptor the harness keeps open, so they stay readable after the
    // program ended; not after close_master()).
    const termios& initial_termios() const { return initial_termios_; }
    termios slave_termios() const;
    // Sets the terminal modes, as a shell does while the program is stopped.
    void set_slave_termios(const termios& t);

    VTerm* vterm() { return vt_; }
    VTermScreen* screen() { return screen_; }

private:
    bool pump_for(milliseconds timeout);
    bool read_master();
    bool read_pipe(int& fd, std::string& into);
    void release();
    void feed(const char* bytes, std::size_t n);
    void flush_replies();
    void reap(bool block);
    static int on_settermprop(VTermProp prop, VTermValue* val, void* user);
    static int on_bell(void* user);
    static void on_output(const char* s, std::size_t len, void* user);

    int rows_, cols_;
    int master_ = -1;
    bool master_hup_ = false;
    int slave_ = -1;
    int out_fd_ = -1;
    int err_fd_ = -1;
    int pidfd_ = -1;
    pid_t pid_ = -1;
    Exit status_;
    termios initial_termios_{};
    std::chrono::steady_clock::time_point last_input_;

    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    bool altscreen_ = false;
    bool cursor_visible_ = true;
    int bells_ = 0;

    std::string log_, out_, err_;
    std::string replies_;  // the emulator's answers not yet written to the master
};

// The differences between two sets of terminal modes, one per line, or ""
// when they are the same; EXPECT_EQ(termios_diff(a, b), "") reads well.
std::string termios_diff(const termios& before, const termios& after);

}  // namespace vt
