// The console on a real terminal: the screen buffer is shown at the
// terminal's top-left corner, drawn from the terminal's own description, and
// keys are decoded from the bytes the terminal sends. Output, the terminal's
// description, and signals with job control are parts of their own; this is
// the console that opens, closes and runs the key loop with them.
#include <malloc.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/clock.h"
#include "platform/keys/keyinput.h"
#include "platform/output.h"
#include "platform/screen.h"
#include "platform/screen/writer.h"
#include "platform/signals.h"
#include "platform/termdesc.h"

namespace {

constexpr int IN = 0;
constexpr int OUT = 1;

struct CONSOLE {
    bool opened = false;
    bool closed = false;
    bool raw = false;
    termios saved{};
    termios rawmodes{};
    std::string modeson, modesoff;  // the screen and keyboard modes of the run
    TERMSTATE shown;
    WRITER writer;           // made once the description is read
    int rows = SCREEN_ROWS;  // the terminal's size
    int cols = SCREEN_COLS;
    KEYINPUT input;  // bytes read and not yet decoded, and the paste under way
    std::string later;
    CONWORDS words{};  // the legend's and the notice's
    uint16_t kbdmask = KBD_ASCII | KBD_ECHO_ON;
    // The run is the terminal's foreground job, as the terminal said at the
    // last wake-up: whatever moves the run out of the front (a stop, a
    // continue in the background, a hang-up) comes with a signal, which
    // wakes the key loop, so one look at each wake-up is enough.
    bool front = true;
    bool started = false;  // the first key has been waited for
};

CONSOLE con;

void readsize()
{
    winsize ws{};
    if (::ioctl(OUT, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
        con.rows = ws.ws_row;
        con.cols = ws.ws_col;
    }
}

// The bytes that give the terminal back: the run's modes off, colours
// reset, the cursor shown, the alternate screen left; where there is none,
// every row erased at the terminal's size, so that nothing the user typed
// stays readable. The same bytes put it back after a crash.
std::string restorebytes()
{
    const TERMDESC& d = termdesc();
    std::string out = con.modesoff + d.caps.sgr0 + d.caps.cnorm + d.rmcup;
    if (d.rmcup.empty())
        out += eraserows(d.caps, termquirks(), con.rows, con.cols);
    return out;
}

void armcrashrestore() { setcrashrestore(&con.saved, outfd(), restorebytes()); }

// Brings the terminal up to date with the screen buffer.
void present()
{
    if (!con.opened || outgone() || !con.front)
        return;
    const FRAME frame = frameof(screen, con.rows, con.cols, con.words);
    emit(render(con.writer, con.shown, frame));
    // The terminal now shows every row of the buffer.
    screen.lastempty = frame.emptyrows;
    screen.written = 0;
}

// Ends the run from outside: the terminal is given back, a record file that
// holds no stored record is removed, and the status says which signal ended
// it. A terminal that went away counts as a hang-up.
[[noreturn]] void endrun(int sig)
{
    conclose();
    dropunstored();
    std::exit(128 + sig);
}

void checksignals()
{
    if (endingsignal() != 0)
        endrun(endingsignal());
    bool redraw = takeresized();
    if (con.front && takecontinued()) {
        // Stopped and continued in front: the shell has had the terminal
        // meanwhile and set its own modes and screen, and maybe hidden the
        // cursor.
        if (con.raw)
            ::tcsetattr(IN, TCSANOW, &con.rawmodes);
        emit(con.modeson);
        con.shown.cursor = -1;
        redraw = true;
    }
    if (redraw) {
        readsize();
        armcrashrestore();
        // What a resized terminal keeps of its screen differs between
        // terminals: draw it anew.
        forget(con.shown);
        present();
    }
}

// Waits for input bytes until the deadline (a time of nowms; -1: none) and
// takes them in with the time they came, from which a key's rest is waited
// for (over a slow line, up to a second after each byte). Signals are taken
// only here, where nothing else is under way.
void waitinput(long deadline)
{
    for (;;) {
        checksignals();
        if (outgone())
            endrun(endingsignal() != 0 ? endingsignal() : SIGHUP);
        if (!con.front && !leavefront())
            endrun(SIGHUP);  // no shell is left to bring the run back
        pollfd p{IN, POLLIN, 0};
        int r = pollsignals(p, deadline);
        con.front = front();
        if ((r < 0 && errno == EINTR) || (r > 0 && !con.front))
            continue;
        if (r < 0)
            endrun(SIGHUP);
        if (r == 0)
            return;
        char buf[READ_BYTES];
        ssize_t n = ::read(IN, buf, sizeof buf);
        if (n > 0) {
            inputadd(con.input, std::string_view(buf, static_cast<size_t>(n)), nowms());
            return;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        endrun(SIGHUP);  // end of input or a read error: the terminal is gone
    }
}

// Start-up is over once the first key is waited for. What it freed in
// large blocks (the directory buffers of a spool's sweep) goes back to the
// system: freed heap is as much part of the run's memory as heap in use.
void startedup()
{
    if (!con.started)
        ::malloc_trim(0);
    con.started = true;
}

void setraw(bool on)
{
    if (on == con.raw)
        return;
    if (on) {
        termios& t = con.rawmodes;
        t = con.saved;
        t.c_iflag &=
            ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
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
    if (descread(OUT, why) != 0)
        return 1;
    if (!waitfront()) {
        *why = "the terminal belongs to another job";
        return 1;
    }
    if (::tcgetattr(IN, &con.saved) != 0) {
        *why = "the terminal's modes cannot be read";
        return 1;
    }
    signalsopen();
    outopen();
    con.opened = true;
    std::atexit(atend);
    readsize();
    const TERMDESC& d = termdesc();
    con.writer = writerof(d.caps, termquirks());
    // Room for the longest sequence kept and a read after it: taking keys
    // allocates nothing, however many come at once.
    con.input.bytes.reserve(INPUT_MAX + READ_BYTES);
    const MODES modes = runmodes(d, termquirks());
    con.modeson = modes.on;
    con.modesoff = modes.off;
    armcrashrestore();
    emit(con.modeson);
    return 0;
}

void conclose()
{
    if (!con.opened || con.closed)
        return;
    present();
    con.closed = true;
    const std::string restore = restorebytes();
    if (!front()) {
        // Ended in the background: the screen modes are still the run's, so
        // they are reset, but the terminal's line modes are the shell's now.
        writefrombackground();
        emitnow(restore);
    } else if (outstalled()) {
        // What the terminal has not taken is dropped, so that the restore is
        // the first thing it reads when it reads again.
        outdrop();
        emitnow(restore);
    } else {
        emit(restore);
    }
    // Not waiting for the output to drain: a terminal that has stopped
    // reading must not keep the program from ending.
    if (con.raw && front())
        ::tcsetattr(IN, TCSANOW, &con.saved);
    con.raw = false;
    // The terminal is the shell's again: nothing to put back after this.
    setcrashrestore(nullptr, -1, {});
    if (!con.later.empty())
        std::fputs(con.later.c_str(), stderr);
}

void conlater(const char* text) { con.later += text; }

void conwords(const CONWORDS& words) { con.words = words; }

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

// Returns only with a key. When none can come any more the run ends in
// waitinput, as on a hang-up. Without an open console there is no key to
// wait for: before conopen the keyboard is not set up (and main never gets
// this far when conopen fails), after conclose the terminal is the shell's
// again. Such a read is a fault of the program, not of the terminal: a
// return would hand the caller a key that was never typed, and ending as on
// a hang-up would blame the terminal and hide the fault, so the run is
// aborted, which leaves nothing to restore.
int KbdCharIn(KEYINFO* key, uint16_t, uint16_t)
{
    if (!con.opened || con.closed) {
        std::fputs("talvex: a key was read without an open console\n", stderr);
        std::abort();
    }
    for (;;) {
        const NEXTKEY next = inputkey(con.input, nowms(), termquirks().keysutf8, termdesc().keys);
        if (next.takein) {
            waitinput(nowms());
            continue;
        }
        if (next.have) {
            // Keys typed while the notice shows are dropped.
            if (!con.shown.notice) {
                *key = next.key;
                return 0;
            }
            continue;
        }
        // Nothing is drawn while a sequence waits for its end.
        if (con.input.bytes.empty())
            present();
        startedup();
        waitinput(next.wakeat);
    }
}
