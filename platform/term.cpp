// The console on a real terminal: the screen buffer is shown at the
// terminal's top-left corner, drawn from the terminal's own description, and
// keys are decoded from the bytes the terminal sends.
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <term.h>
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

namespace {

constexpr int IN = 0;
constexpr int OUT = 1;

// The row under the form on terminals with room for it.
constexpr const char* LEGEND =
    "Tab/Enter next field  Shift-Tab previous field  PgDn next page  PgUp previous page  "
    "Ctrl-J for Ctrl-Enter";
constexpr const char* LEGEND_SHORT =
    "Tab/Enter:next field S-Tab:prev field PgDn:next page PgUp:prev page ^J:Ctrl-Enter";

// Mode strings the terminal's description does not carry: the modified-key
// reports that tell Ctrl-Enter from Ctrl-J, and their reset.
constexpr const char* MODIFYKEYS_ON = "\x1b[>4;1m";
constexpr const char* MODIFYKEYS_OFF = "\x1b[>4;0m";

struct TERMINAL {
    bool opened = false;
    bool closed = false;
    bool raw = false;
    bool hungup = false;
    termios saved{};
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
};

TERMINAL term;

volatile sig_atomic_t endsignal = 0;
volatile sig_atomic_t resized = 0;

void onend(int sig) { endsignal = sig; }
void onresize(int) { resized = 1; }

long nowms()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

std::string capstr(const char* name)
{
    const char* s = tigetstr(name);
    if (s == nullptr || s == reinterpret_cast<const char*>(-1))
        return {};
    return s;
}

const char* keycap(const char* name)
{
    const char* s = tigetstr(name);
    return s == reinterpret_cast<const char*>(-1) ? nullptr : s;
}

// Writes everything, or marks the terminal as gone.
void emit(std::string_view bytes)
{
    while (!bytes.empty() && !term.hungup) {
        ssize_t n = ::write(OUT, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            pollfd p{OUT, POLLOUT, 0};
            ::poll(&p, 1, 100);
        } else {
            term.hungup = true;
        }
    }
}

void readsize()
{
    winsize ws{};
    if (::ioctl(OUT, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
        term.rows = ws.ws_row;
        term.cols = ws.ws_col;
    }
}

bool toosmall() { return term.rows < SCREEN_ROWS || term.cols < SCREEN_COLS; }

void showcursor(std::string& out, bool on)
{
    if (on != term.cursoron) {
        out += on ? term.cnorm : term.civis;
        term.cursoron = on;
    }
}

// Text drawn straight onto the terminal, clipped to its width.
void put(std::string& out, int row, std::string_view text, uint8_t attr)
{
    out += movecursor(term.shown, row, 0, term.caps);
    out += setattr(term.shown, attr, term.caps);
    size_t n = std::min(text.size(), static_cast<size_t>(term.cols));
    for (size_t i = 0; i < n; ++i)
        out += glyph(static_cast<uint8_t>(text[i]), term.caps);
    term.shown.row = -1;
    term.shown.col = -1;
}

void shownotice(std::string& out)
{
    out += setattr(term.shown, 0x07, term.caps);
    out += term.caps.clear;
    term.shown.known = false;
    term.shown.row = 0;
    term.shown.col = 0;
    char line[80];
    std::snprintf(line, sizeof line, "This terminal is %d x %d.", term.cols, term.rows);
    put(out, 0, line, 0x07);
    put(out, 1, "talvex needs 80 x 25:", 0x07);
    put(out, 2, "please enlarge it.", 0x07);
    showcursor(out, false);
    term.notice = true;
    term.legend = false;
}

// Brings the terminal up to date with the screen buffer.
void present()
{
    if (!term.opened || term.hungup)
        return;
    std::string out;
    if (toosmall()) {
        if (!term.notice)
            shownotice(out);
    } else {
        if (term.notice) {
            term.notice = false;
            term.shown.known = false;
        }
        term.shown.rows = term.rows;
        term.shown.cols = term.cols;
        term.shown.cleared = false;
        out += render(term.shown, screen, term.caps);
        if (term.shown.cleared)
            term.legend = false;
        if (term.rows > SCREEN_ROWS && !term.legend) {
            put(out, SCREEN_ROWS, term.cols >= static_cast<int>(std::strlen(LEGEND)) ? LEGEND : LEGEND_SHORT,
                0x07);
            term.legend = true;
            out += render(term.shown, screen, term.caps);  // puts the cursor back
        }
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
    if (resized) {
        resized = 0;
        readsize();
        // What a resized terminal keeps of its screen differs between
        // terminals: draw it anew.
        term.shown.known = false;
        term.notice = false;
        term.legend = false;
        present();
    }
}

// Waits for input bytes; false when the wait timed out. Signals are taken
// only here, where nothing else is under way.
bool waitinput(int timeout_ms)
{
    sigset_t open;
    sigemptyset(&open);
    for (;;) {
        checksignals();
        if (term.hungup)
            endrun(SIGHUP);
        pollfd p{IN, POLLIN, 0};
        timespec ts{timeout_ms / 1000, (timeout_ms % 1000) * 1000000L};
        int r = ::ppoll(&p, 1, timeout_ms < 0 ? nullptr : &ts, &open);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            endrun(SIGHUP);
        if (r == 0)
            return false;
        char buf[256];
        ssize_t n = ::read(IN, buf, sizeof buf);
        if (n > 0) {
            term.input.append(buf, static_cast<size_t>(n));
            term.lastbyte = nowms();
            return true;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        endrun(SIGHUP);  // end of input or a read error: the terminal is gone
    }
}

void setraw(bool on)
{
    if (on == term.raw)
        return;
    if (on) {
        termios t = term.saved;
        t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                              ICRNL | IXON | IXOFF);
        t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
        t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
        t.c_cflag |= CS8;
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
        ::tcsetattr(IN, TCSADRAIN, &t);
    } else {
        ::tcsetattr(IN, TCSADRAIN, &term.saved);
    }
    term.raw = on;
}

void atend() { conclose(); }

}  // namespace

int conopen(const char** why)
{
    if (term.opened)
        return 0;
    if (!::isatty(IN)) {
        *why = "standard input is not a terminal";
        return 1;
    }
    if (!::isatty(OUT)) {
        *why = "standard output is not a terminal";
        return 1;
    }
    const char* type = std::getenv("TERM");
    if (type == nullptr || *type == '\0') {
        *why = "the terminal type is not set (TERM)";
        return 1;
    }
    int err = 0;
    if (setupterm(nullptr, OUT, &err) != OK) {
        static std::string reason;
        reason = err == 0 ? "unknown terminal type \"" + std::string(type) + "\""
                          : "no terminal description found for \"" + std::string(type) + "\"";
        *why = reason.c_str();
        return 1;
    }
    TERMCAPS& c = term.caps;
    c.cup = capstr("cup");
    c.clear = capstr("clear");
    if (c.cup.empty() || c.clear.empty()) {
        *why = "the terminal cannot place the cursor or clear its screen";
        return 1;
    }
    if (::tcgetattr(IN, &term.saved) != 0) {
        *why = "the terminal's modes cannot be read";
        return 1;
    }
    c.sgr0 = capstr("sgr0");
    c.bold = capstr("bold");
    c.smul = capstr("smul");
    c.rev = capstr("rev");
    c.setaf = capstr("setaf");
    c.setab = capstr("setab");
    c.colors = c.setaf.empty() ? 0 : tigetnum("colors");
    c.bce = tigetflag("bce") > 0;
    c.am = tigetflag("am") > 0;
    c.xenl = tigetflag("xenl") > 0;
    std::setlocale(LC_CTYPE, "");
    c.utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    term.smcup = capstr("smcup");
    term.rmcup = capstr("rmcup");
    term.smkx = capstr("smkx");
    term.rmkx = capstr("rmkx");
    term.civis = capstr("civis");
    term.cnorm = capstr("cnorm");
    term.keys = terminalkeys(keycap);

    // Ending signals and resizes are held back and taken while waiting for
    // a key; the break keys and suspension never end the form.
    struct sigaction sa{};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = onend;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    sa.sa_handler = onresize;
    sigaction(SIGWINCH, &sa, nullptr);
    std::signal(SIGTSTP, SIG_IGN);
    std::signal(SIGTTOU, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGTERM);
    sigaddset(&held, SIGHUP);
    sigaddset(&held, SIGWINCH);
    sigprocmask(SIG_BLOCK, &held, nullptr);

    term.opened = true;
    std::atexit(atend);
    readsize();
    emit(term.smcup + term.smkx + MODIFYKEYS_ON);
    return 0;
}

void conclose()
{
    if (!term.opened || term.closed)
        return;
    present();
    term.closed = true;
    std::string out;
    out += MODIFYKEYS_OFF;
    out += term.rmkx;
    out += term.caps.sgr0;
    out += term.cnorm;
    out += term.rmcup;
    emit(out);
    if (term.raw)
        ::tcsetattr(IN, TCSADRAIN, &term.saved);
    term.raw = false;
    if (!term.later.empty())
        std::fputs(term.later.c_str(), stderr);
}

void conlater(const char* text) { term.later += text; }

int KbdGetStatus(KBDSTATUS* status, uint16_t)
{
    *status = KBDSTATUS{};
    status->mask = term.kbdmask;
    return 0;
}

// Binary mode is the terminal's raw mode: every key arrives unprocessed,
// the break keys and the flow-control keys as plain characters.
int KbdSetStatus(const KBDSTATUS* status, uint16_t)
{
    if (!term.opened)
        return 1;
    term.kbdmask = status->mask;
    if (status->mask & KBD_BINARY)
        setraw(true);
    else if (status->mask & KBD_ASCII)
        setraw(false);
    return 0;
}

int KbdCharIn(KEYINFO* key, uint16_t, uint16_t)
{
    if (!term.opened)
        return 1;
    bool waiting = false;  // an unfinished sequence waits for its end
    for (;;) {
        if (!term.input.empty()) {
            int idle = waiting ? static_cast<int>(nowms() - term.lastbyte) : 0;
            DECODED d = decodekey(term.input, idle, term.caps.utf8, term.keys);
            if (d.status != keystatus::more) {
                term.input.erase(0, d.used);
                waiting = false;
                // Keys typed while the terminal is too small are dropped.
                if (d.status == keystatus::key && !term.notice) {
                    *key = d.key;
                    return 0;
                }
                continue;
            }
            waiting = true;
        }
        if (!waiting)
            present();
        int timeout = -1;
        if (waiting)
            timeout = std::max(0, ESC_TIMEOUT_MS - static_cast<int>(nowms() - term.lastbyte));
        if (!waitinput(timeout))
            term.lastbyte -= ESC_TIMEOUT_MS;  // timed out: let the decoder resolve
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
