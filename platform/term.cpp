// The console on a real terminal: the screen buffer is shown at the
// terminal's top-left corner, drawn from the terminal's own description, and
// keys are decoded from the bytes the terminal sends.
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/keydecode.h"
#include "platform/render.h"
#include "platform/screen.h"
#include "platform/terminfo.h"

namespace {

constexpr int IN = 0;
constexpr int OUT = 1;
constexpr size_t INPUT_MAX = 4096;  // bytes kept of one unfinished sequence
constexpr size_t REDRAW_BYTES = 256;  // an update larger than this draws much of the screen

// The row under the form on terminals with room for it.
constexpr const char* LEGEND =
    "Tab/Enter next field  Shift-Tab previous field  PgDn next page  PgUp previous page  "
    "Ctrl-J for Ctrl-Enter";
constexpr const char* LEGEND_SHORT =
    "Tab/Enter:next field S-Tab:previous PgDn:next page PgUp:prev page ^J:Ctrl-Enter";

// Mode strings the terminal's description does not carry: the modified-key
// reports that tell Ctrl-Enter from Ctrl-J, and their reset.
constexpr const char* MODIFYKEYS_ON = "\x1b[>4;1m";
constexpr const char* MODIFYKEYS_OFF = "\x1b[>4;0m";

struct CONSOLE {
    bool opened = false;
    bool closed = false;
    bool raw = false;
    bool hungup = false;   // the terminal is gone
    bool stalled = false;  // the terminal stopped taking output while the run was ending
    int out = OUT;         // the terminal, opened again without blocking for writes
    termios saved{};
    termios rawmodes{};
    std::string modeson, modesoff;  // the screen and keyboard modes of the run
    TERMCAPS caps;
    std::string smcup, rmcup, smkx, rmkx, civis, cnorm;
    std::vector<KEYSTRING> keys;
    TERMSTATE shown;
    int rows = SCREEN_ROWS;
    int cols = SCREEN_COLS;
    bool notice = false;  // the too-small notice is on the terminal
    bool legend = false;  // the key legend is on the terminal
    bool cursoron = true;
    std::string input;    // bytes read and not yet decoded
    long lastbyte = 0;    // when the last byte came, in ms
    std::string later;
    uint16_t kbdmask = KBD_ASCII | KBD_ECHO_ON;
    bool keysutf8 = true;
};

CONSOLE con;

volatile sig_atomic_t endsignal = 0;
volatile sig_atomic_t resized = 0;
volatile sig_atomic_t continued = 0;

void onend(int sig) { endsignal = sig; }
void onresize(int) { resized = 1; }
void oncontinue(int) { continued = 1; }

long nowms()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

// Strings the console writes itself, ready to send.
std::string capstr(const char* name) { return nopadding(tistr(name)); }

// Key strings live as long as the run: the decoder's table is built once.
const char* keycap(const char* name)
{
    static std::string s;
    s = tistr(name);
    return s.empty() ? nullptr : s.c_str();
}

// The run is the terminal's foreground job (or the terminal has none).
bool front()
{
    pid_t group = ::tcgetpgrp(IN);
    return group < 0 || group == ::getpgrp();
}

// Writes everything, or marks the terminal as gone. Writes never block:
// the wait for room is where a terminal that stops reading would hold the
// program, so ending signals are let in there, and once one has come a
// terminal that takes nothing for a second is given up.
void emit(std::string_view bytes)
{
    sigset_t open;
    sigemptyset(&open);
    long giveup = -1;
    while (!bytes.empty() && !con.hungup && !con.stalled) {
        ssize_t n = ::write(con.out, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno != EINTR && errno != EAGAIN) {
            con.hungup = true;
            break;
        }
        if (endsignal != 0 && giveup < 0)
            giveup = nowms() + 1000;
        timespec left{};
        if (giveup >= 0) {
            long ms = std::max(0L, giveup - nowms());
            left = {ms / 1000, (ms % 1000) * 1000000L};
        }
        pollfd p{con.out, POLLOUT, 0};
        int r = ::ppoll(&p, 1, giveup >= 0 ? &left : nullptr, &open);
        if (r < 0 && errno == EINTR)
            continue;
        if (r == 0)
            con.stalled = true;
        else if (r < 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
            con.hungup = true;
    }
}

void readsize()
{
    winsize ws{};
    if (::ioctl(OUT, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
        con.rows = ws.ws_row;
        con.cols = ws.ws_col;
    }
}

bool toosmall() { return con.rows < SCREEN_ROWS || con.cols < SCREEN_COLS; }

void showcursor(std::string& out, bool on)
{
    if (on != con.cursoron) {
        out += on ? con.cnorm : con.civis;
        con.cursoron = on;
    }
}

// Text drawn straight onto the terminal, clipped to its width.
void put(std::string& out, int row, std::string_view text, uint8_t attr)
{
    out += movecursor(con.shown, row, 0, con.caps);
    out += setattr(con.shown, attr, con.caps);
    size_t n = std::min(text.size(), static_cast<size_t>(con.cols));
    // The last cell of a terminal that wraps at once would scroll it.
    if (row == con.rows - 1 && n == static_cast<size_t>(con.cols) && con.caps.am && !con.caps.xenl)
        --n;
    for (size_t i = 0; i < n; ++i)
        out += glyph(static_cast<uint8_t>(text[i]), con.caps);
    con.shown.row = -1;
    con.shown.col = -1;
}

void shownotice(std::string& out)
{
    out += setattr(con.shown, 0x07, con.caps);
    out += con.caps.clear;
    con.shown.known = false;
    con.shown.row = 0;
    con.shown.col = 0;
    char line[80];
    std::snprintf(line, sizeof line, "Terminal: %d x %d", con.cols, con.rows);
    put(out, 0, line, 0x07);
    put(out, 1, "talvex needs 80 x 25.", 0x07);
    put(out, 2, "Please enlarge it.", 0x07);
    showcursor(out, false);
    con.notice = true;
    con.legend = false;
}

// Brings the terminal up to date with the screen buffer.
void present()
{
    if (!con.opened || con.hungup || con.stalled || !front())
        return;
    std::string out;
    if (toosmall()) {
        if (!con.notice)
            shownotice(out);
    } else {
        if (con.notice) {
            con.notice = false;
            con.shown.known = false;
        }
        con.shown.rows = con.rows;
        con.shown.cols = con.cols;
        con.shown.cleared = false;
        out += render(con.shown, screen, con.caps);
        if (con.shown.cleared)
            con.legend = false;
        if (con.rows > SCREEN_ROWS && !con.legend) {
            put(out, SCREEN_ROWS, con.cols >= static_cast<int>(std::strlen(LEGEND)) ? LEGEND : LEGEND_SHORT,
                0x07);
            con.legend = true;
            out += render(con.shown, screen, con.caps);  // puts the cursor back
        }
        // A cursor that races across the screen while a page is drawn is
        // hidden for as long as that takes.
        if (out.size() > REDRAW_BYTES && con.cursoron && !con.civis.empty())
            out = con.civis + out + con.cnorm;
        showcursor(out, true);
    }
    emit(out);
}

// Ends the run from outside: the terminal is given back and the status says
// which signal ended it. A terminal that went away counts as a hang-up.
[[noreturn]] void endrun(int sig)
{
    conclose();
    std::exit(128 + sig);
}

void checksignals()
{
    if (endsignal != 0)
        endrun(endsignal);
    if (continued && front()) {
        // Stopped and continued in front: the shell has had the terminal
        // meanwhile and set its own modes and screen.
        continued = 0;
        resized = 1;
        if (con.raw)
            ::tcsetattr(IN, TCSANOW, &con.rawmodes);
        emit(con.modeson + con.cnorm);
        con.cursoron = true;
    }
    if (resized) {
        resized = 0;
        readsize();
        // What a resized terminal keeps of its screen differs between
        // terminals: draw it anew.
        con.shown.known = false;
        con.notice = false;
        con.legend = false;
        present();
    }
}

// In the background (continued there, or left there by its shell) the run
// stops, as a job that wants its terminal does, until it is brought to the
// front, which continues it. A job that cannot be stopped has no shell left
// to bring it back (an orphan): it ends as if the terminal had hung up.
void leavefront()
{
    sigset_t pending;
    sigpending(&pending);
    if (sigismember(&pending, SIGTERM) || sigismember(&pending, SIGHUP))
        return;  // an ending signal is waiting to be taken: no stop before it
    ::kill(0, SIGTTOU);
    sigpending(&pending);
    if (!sigismember(&pending, SIGCONT) && !front())
        endrun(SIGHUP);
}

// Waits for input bytes; false when the wait timed out. Signals are taken
// only here, where nothing else is under way.
bool waitinput(int timeout_ms)
{
    sigset_t open;
    sigemptyset(&open);
    const long deadline = timeout_ms < 0 ? -1 : nowms() + timeout_ms;
    for (;;) {
        checksignals();
        if (con.hungup || con.stalled)
            endrun(endsignal != 0 ? endsignal : SIGHUP);
        timespec left{};
        if (deadline >= 0) {
            long ms = std::max(0L, deadline - nowms());
            left = {ms / 1000, (ms % 1000) * 1000000L};
        }
        if (!front())
            leavefront();
        pollfd p{IN, POLLIN, 0};
        int r = ::ppoll(&p, 1, deadline >= 0 ? &left : nullptr, &open);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            endrun(SIGHUP);
        if (r == 0)
            return false;
        char buf[256];
        ssize_t n = ::read(IN, buf, sizeof buf);
        if (n > 0) {
            con.input.append(buf, static_cast<size_t>(n));
            con.lastbyte = nowms();
            return true;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        endrun(SIGHUP);  // end of input or a read error: the terminal is gone
    }
}

void setraw(bool on)
{
    if (on == con.raw)
        return;
    if (on) {
        termios& t = con.rawmodes;
        t = con.saved;
        t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                              ICRNL | IXON | IXOFF);
        t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
        t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
        t.c_cflag |= CS8;
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
        ::tcsetattr(IN, TCSANOW, &t);
    } else {
        ::tcsetattr(IN, TCSANOW, &con.saved);
    }
    con.raw = on;
}

void atend() { conclose(); }

}  // namespace

int conopen(const char** why)
{
    if (con.opened)
        return 0;
    if (!::isatty(IN)) {
        *why = "standard input is not a terminal";
        return 1;
    }
    if (!::isatty(OUT)) {
        *why = "standard output is not a terminal";
        return 1;
    }
    static std::string reason;
    if (tiload(OUT, &reason) != 0) {
        *why = reason.c_str();
        return 1;
    }
    TERMCAPS& c = con.caps;
    c.cup = capstr("cup");
    c.clear = capstr("clear");
    c.cub1 = capstr("cub1");
    if (c.cup.empty() || c.clear.empty()) {
        *why = "the terminal cannot place the cursor or clear its screen";
        return 1;
    }
    // Started in the background, the run stops here, as a job that wants
    // the terminal does, until it is brought to the front; only then are
    // the terminal's modes its own to read.
    // A job that no shell controls any more (an orphan) is never stopped
    // and never brought to the front: it cannot have the terminal.
    std::signal(SIGTTOU, SIG_DFL);
    struct sigaction cont{};
    sigemptyset(&cont.sa_mask);
    cont.sa_handler = oncontinue;
    sigaction(SIGCONT, &cont, nullptr);
    sigset_t jobsignals;
    sigemptyset(&jobsignals);
    sigaddset(&jobsignals, SIGTTOU);
    sigaddset(&jobsignals, SIGCONT);
    sigprocmask(SIG_UNBLOCK, &jobsignals, nullptr);
    while (!front()) {
        continued = 0;
        ::kill(0, SIGTTOU);
        if (!continued) {
            *why = "the terminal belongs to another job";
            return 1;
        }
    }
    continued = 0;
    if (::tcgetattr(IN, &con.saved) != 0) {
        *why = "the terminal's modes cannot be read";
        return 1;
    }
    c.sgr0 = capstr("sgr0");
    c.bold = capstr("bold");
    c.smul = capstr("smul");
    c.rev = capstr("rev");
    c.setaf = capstr("setaf");
    c.setab = capstr("setab");
    c.colors = c.setaf.empty() ? 0 : tinum("colors");
    c.bce = tiflag("bce");
    c.am = tiflag("am");
    c.xenl = tiflag("xenl");
    std::setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    c.utf8 = std::strcmp(codeset, "UTF-8") == 0;
    // Terminals send UTF-8 even where the locale says nothing of it (the
    // C locale's plain ASCII); an 8-bit locale has its keys sent as such.
    con.keysutf8 = c.utf8 || std::strcmp(codeset, "ANSI_X3.4-1968") == 0;
    con.smcup = capstr("smcup");
    con.rmcup = capstr("rmcup");
    con.smkx = capstr("smkx");
    con.rmkx = capstr("rmkx");
    con.civis = capstr("civis");
    con.cnorm = capstr("cnorm");
    con.keys = terminalkeys(keycap);

    // Ending signals and resizes are held back and taken while waiting for
    // a key; the break keys and suspension never end the form.
    struct sigaction sa{};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = onend;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    sa.sa_handler = onresize;
    sigaction(SIGWINCH, &sa, nullptr);
    sa.sa_handler = oncontinue;
    sigaction(SIGCONT, &sa, nullptr);
    std::signal(SIGTSTP, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGTERM);
    sigaddset(&held, SIGHUP);
    sigaddset(&held, SIGWINCH);
    sigaddset(&held, SIGCONT);
    sigaddset(&held, SIGINT);   // until the program says to ignore them
    sigaddset(&held, SIGQUIT);
    sigprocmask(SIG_BLOCK, &held, nullptr);

    // Output goes through a descriptor of its own that never blocks, so that
    // the shell's open terminal keeps its modes.
    if (const char* name = ::ttyname(OUT)) {
        int fd = ::open(name, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd >= 0)
            con.out = fd;
    }
    con.opened = true;
    std::atexit(atend);
    readsize();
    // The modified-key reports are asked for only where the terminal speaks
    // ECMA-48 control sequences.
    const bool ecma = c.cup.starts_with("\x1b[");
    con.modeson = con.smcup + con.smkx + (ecma ? MODIFYKEYS_ON : "");
    con.modesoff = std::string(ecma ? MODIFYKEYS_OFF : "") + con.rmkx;
    emit(con.modeson);
    return 0;
}

void conclose()
{
    if (!con.opened || con.closed)
        return;
    present();
    con.closed = true;
    const std::string restore = con.modesoff + con.caps.sgr0 + con.cnorm + con.rmcup;
    if (!front()) {
        // Ended in the background: the screen modes are still the run's, so
        // they are reset, but the terminal's line modes are the shell's now.
        std::signal(SIGTTOU, SIG_IGN);
        [[maybe_unused]] ssize_t n = ::write(con.out, restore.data(), restore.size());
    } else if (con.stalled) {
        // What the terminal has not taken is dropped, so that the restore is
        // the first thing it reads when it reads again.
        ::tcflush(con.out, TCOFLUSH);
        [[maybe_unused]] ssize_t n = ::write(con.out, restore.data(), restore.size());
    } else {
        emit(restore);
    }
    // Not waiting for the output to drain: a terminal that has stopped
    // reading must not keep the program from ending.
    if (con.raw && front())
        ::tcsetattr(IN, TCSANOW, &con.saved);
    con.raw = false;
    if (!con.later.empty())
        std::fputs(con.later.c_str(), stderr);
}

void conlater(const char* text) { con.later += text; }

int KbdGetStatus(KBDSTATUS* status, uint16_t)
{
    *status = KBDSTATUS{};
    status->mask = con.kbdmask;
    return 0;
}

// Binary mode is the terminal's raw mode: every key arrives unprocessed,
// the break keys and the flow-control keys as plain characters.
int KbdSetStatus(const KBDSTATUS* status, uint16_t)
{
    if (!con.opened)
        return 1;
    con.kbdmask = status->mask;
    if (status->mask & KBD_BINARY)
        setraw(true);
    else if (status->mask & KBD_ASCII)
        setraw(false);
    return 0;
}

int KbdCharIn(KEYINFO* key, uint16_t, uint16_t)
{
    if (!con.opened)
        return 1;
    bool waiting = false;   // an unfinished sequence waits for its end
    bool timedout = false;  // ... and nothing more came in time
    for (;;) {
        if (!con.input.empty()) {
            int idle = timedout ? ESC_TIMEOUT_MS : 0;
            DECODED d = decodekey(con.input, idle, con.keysutf8, con.keys);
            if (d.status != keystatus::more) {
                con.input.erase(0, d.used);
                waiting = false;
                timedout = false;
                // Keys typed while the terminal is too small are dropped.
                if (d.status == keystatus::key && !con.notice) {
                    *key = d.key;
                    return 0;
                }
                continue;
            }
            waiting = true;
            // An unfinished sequence is all that is left to decode. One that
            // goes on and on keeps only its introducer and its last byte: it
            // still waits for its end, in bounded memory, and is swallowed
            // whole when the end comes.
            if (con.input.size() >= INPUT_MAX)
                con.input.erase(2, con.input.size() - 3);
        }
        if (!waiting)
            present();
        int timeout = -1;
        if (waiting)
            timeout = std::max(0, ESC_TIMEOUT_MS - static_cast<int>(nowms() - con.lastbyte));
        timedout = !waitinput(timeout);
    }
}

// Ctrl-C is the interrupt signal; Ctrl-Break stands for the quit signal.
int DosSetSigHandler(void (*)(), void (**)(), uint16_t*, uint16_t action, uint16_t sig)
{
    if (action != SIGA_IGNORE)
        return 1;
    if (sig == SIG_CTRLC)
        std::signal(SIGINT, SIG_IGN);
    else if (sig == SIG_CTRLBREAK)
        std::signal(SIGQUIT, SIG_IGN);
    else
        return 1;
    return 0;
}
