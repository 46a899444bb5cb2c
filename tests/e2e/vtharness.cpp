/*
 * Runs a program on a pseudo-terminal and feeds what it writes there to a libvterm screen, so that
 * a caller can send keys and read back cells, cursor and terminal settings. The constructor builds
 * the terminal and the emulator, forks, and returns once exec has succeeded. After that nothing
 * moves by itself: pump_for writes queued input, reads the master and the pipes, and notices the
 * child's end, and most waits are loops around it. Keys and the emulator's own answers share one
 * queue, replies_. The screen getters show the state as of the last pump.
 */
#include "tests/e2e/vtharness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <system_error>

extern char** environ;

namespace vt {

namespace {

using Clock = std::chrono::steady_clock;

// Reads errno, so it has to be called directly after the call that failed, before another one
// overwrites it.
[[noreturn]] void fail(const std::string& what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

void set_nonblock(int fd)
{
    int fl = fcntl(fd, F_GETFL);
    if (fl < 0 || fcntl(fd, F_SETFL, fl | O_NONBLOCK) < 0)
        fail("fcntl O_NONBLOCK");
}

// Takes the descriptor by reference and leaves -1 in it, so a second close is a no-op and pump_for
// stops watching it.
void close_fd(int& fd)
{
    if (fd >= 0)
        close(fd);
    fd = -1;
}

// Rounds up, so that 0.4 ms left gives 1 and not 0, which would make poll spin until the deadline.
// A deadline already past gives 0, and the upper bound keeps the value within poll's int.
int ms_until(Clock::time_point deadline)
{
    auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 1000000));
}

// Appends one code point as one to four bytes. U+00E9 takes the second branch: 0xC0 | 3 = 0xC3,
// then 0x80 | 0x29 = 0xA9.
void put_utf8(std::string& s, std::uint32_t c)
{
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (c >> 18));
        s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// libvterm marks the right half of a wide character with this value.
constexpr std::uint32_t wide_rest = 0xFFFFFFFFu;

// What the child reports through the exec pipe when it cannot start.
struct StartError {
    enum Step : int { redirect, chdir, exec } step;
    int err;
};

// _exit leaves out the exit handlers and the stdio buffers copied from the parent, which would
// otherwise run or be written twice.
[[noreturn]] void child_fail(int pipe_fd, StartError::Step step)
{
    // errno is saved first, as the write may change it.
    StartError e{step, errno};
    ssize_t ignored = write(pipe_fd, &e, sizeof e);
    (void)ignored;
    _exit(127);
}

// Only async-signal-safe calls from here to exec.
[[noreturn]] void run_child(const Options& o, int slave, int out_w, int err_w, int report, char* const* argv,
                            char* const* envp, const rlimit* fsize)
{
    // Ignored signals stay ignored across exec, and so does the signal mask below. Both are reset
    // so that the program starts the same way whatever the test runner had set. The calls for
    // SIGKILL and SIGSTOP fail, which does no harm.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int s = 1; s < NSIG; ++s)
        sigaction(s, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);

    // Only a session leader without a controlling terminal can take one, so setsid comes before
    // TIOCSCTTY. It also makes the child leader of a new process group, which release() relies on.
    setsid();
    ioctl(slave, TIOCSCTTY, 0);

    // Puts the terminal, /dev/null or a pipe's write end on one standard descriptor. dup2 clears
    // close-on-exec on the copy, while the originals keep it and vanish at exec.
    auto place = [&](Io io, int target, int pipe_w) {
        int src = slave;
        if (io == Io::null)
            src = open("/dev/null", (target == 0 ? O_RDONLY : O_WRONLY) | O_CLOEXEC);
        if (io == Io::pipe)
            src = pipe_w;
        if (src < 0)
            child_fail(report, StartError::redirect);
        // dup2 onto itself would keep close-on-exec set.
        if (src == target ? fcntl(src, F_SETFD, 0) < 0 : dup2(src, target) < 0)
            child_fail(report, StartError::redirect);
    };
    place(o.in, 0, -1);
    place(o.out, 1, out_w);
    place(o.err, 2, err_w);

    // The limit is inherited through exec, so it holds from the program's first instruction.
    if (fsize)
        setrlimit(RLIMIT_FSIZE, fsize);
    if (!o.cwd.empty() && chdir(o.cwd.c_str()) < 0)
        child_fail(report, StartError::chdir);
    // Returns only on failure. On success the report pipe's write end closes with exec, and the
    // parent reads end of file.
    execvpe(argv[0], argv, envp);
    child_fail(report, StartError::exec);
}

// The environment of this process with changes applied in order: the defaults first, then the
// caller's, so the later entry wins. A caller's TERM=vt220 erases the TERM=xterm-256color added
// just before it. A change without a value removes the variable.
std::vector<std::string> child_env(const Options& o)
{
    // LINES and COLUMNS are removed because programs that honour them would take them over the
    // size of the pseudo-terminal.
    std::vector<std::pair<std::string, std::optional<std::string>>> changes = {{"TERM", "xterm-256color"},
                                                                               {"LC_ALL", "C.UTF-8"},
                                                                               {"LINES", std::nullopt},
                                                                               {"COLUMNS", std::nullopt}};
    changes.insert(changes.end(), o.env.begin(), o.env.end());

    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    for (const auto& change : changes) {
        const std::string& name = change.first;
        const auto& value = change.second;
        // The '=' must follow the name directly, so changing TERM leaves TERMINFO alone.
        std::erase_if(env, [&name](const std::string& s) {
            return s.size() > name.size() && s.compare(0, name.size(), name) == 0 && s[name.size()] == '=';
        });
        if (value)
            env.push_back(name + "=" + *value);
    }
    return env;
}

// The pointers lead into the strings of v, which must outlive the result and stay unchanged while
// it is in use. The closing null is what exec needs to find the end.
std::vector<char*> c_strings(std::vector<std::string>& v)
{
    std::vector<char*> p;
    p.reserve(v.size() + 1);
    for (auto& s : v)
        p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

// Takes the colour by value because the conversion to RGB overwrites it, which is also why the
// palette index is read first. The index is set only for a palette colour that is not the default.
Color convert(const VTermScreen* screen, VTermColor c, bool is_default)
{
    Color out;
    out.is_default = is_default;
    if (!is_default && VTERM_COLOR_IS_INDEXED(&c))
        out.index = c.indexed.idx;
    vterm_screen_convert_color_to_rgb(screen, &c);
    out.r = c.rgb.red;
    out.g = c.rgb.green;
    out.b = c.rgb.blue;
    return out;
}

}  // namespace

std::ostream& operator<<(std::ostream& os, const Exit& e)
{
    if (!e.done)
        return os << "still running";
    // A signal without a known abbreviation prints as "?"; SIGTERM gives "killed by signal 15
    // (SIGTERM)".
    if (e.signal) {
        const char* name = sigabbrev_np(e.signal);
        return os << "killed by signal " << e.signal << " (SIG" << (name ? name : "?") << ")";
    }
    return os << "exited with status " << e.code;
}

// Sets up everything the child needs before the fork, then waits for the outcome of its exec. A
// program that cannot be started is therefore an exception here, with the child's own errno, and
// not an exit status to be found later.
Term::Term(Options opts) : rows_(opts.rows), cols_(opts.cols)
{
    if (opts.argv.empty())
        throw std::invalid_argument("vt::Term: empty argv");
    if (opts.in == Io::pipe)
        throw std::invalid_argument("vt::Term: stdin cannot be a pipe");
    int out_w = -1, err_w = -1, report[2] = {-1, -1};
    try {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0)
            fail("posix_openpt");
        char name[128];
        if (grantpt(master_) < 0 || unlockpt(master_) < 0 || ptsname_r(master_, name, sizeof name))
            fail("grantpt/unlockpt/ptsname_r");
        // The parent keeps the slave open for its whole life: the settings can then still be read
        // after the child has ended, and the master does not hang up with the child's last
        // descriptor. O_NOCTTY keeps it from becoming this process's controlling terminal.
        slave_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (slave_ < 0)
            fail(std::string("open ") + name);
        // Set before the fork, so that the program finds the right size at its first look.
        winsize ws{};
        ws.ws_row = static_cast<unsigned short>(rows_);
        ws.ws_col = static_cast<unsigned short>(cols_);
        if (ioctl(slave_, TIOCSWINSZ, &ws) < 0)
            fail("TIOCSWINSZ");
        // Taken before the child can change anything; comparing it with slave_termios() later
        // shows what was not restored.
        if (tcgetattr(slave_, &initial_termios_) < 0)
            fail("tcgetattr");
        // flush_replies and read_master rely on this: they go on until the master would block.
        set_nonblock(master_);

        // Only the parent's end becomes non-blocking. The program keeps an ordinary blocking pipe,
        // as it would have from a shell.
        auto make_pipe = [&](Io io, int& parent_end, int& child_end) {
            if (io != Io::pipe)
                return;
            int p[2];
            if (pipe2(p, O_CLOEXEC) < 0)
                fail("pipe2");
            parent_end = p[0];
            child_end = p[1];
            set_nonblock(parent_end);
        };
        make_pipe(opts.out, out_fd_, out_w);
        make_pipe(opts.err, err_fd_, err_w);
        if (pipe2(report, O_CLOEXEC) < 0)
            fail("pipe2");

        vt_ = vterm_new(rows_, cols_);
        if (!vt_)
            throw std::runtime_error("vterm_new failed");
        vterm_set_utf8(vt_, 1);
        // What the emulator sends back, such as answers to queries and encoded keys, goes through
        // on_output into replies_.
        vterm_output_set_callback(vt_, &Term::on_output, this);
        screen_ = vterm_obtain_screen(vt_);
        // Without this libvterm does not switch to a separate alternate screen.
        vterm_screen_enable_altscreen(screen_, 1);
        // clang-format off
    static const VTermScreenCallbacks callbacks = {
        .damage = nullptr,
        .moverect = nullptr,
        .movecursor = nullptr,
        .settermprop = &Term::on_settermprop,
        .bell = &Term::on_bell,
        .resize = nullptr,
        .sb_pushline = nullptr,
        .sb_popline = nullptr,
    };
        // clang-format on
        vterm_screen_set_callbacks(screen_, &callbacks, this);
        // Comes after the callbacks are set, so that the properties announced by the reset reach
        // on_settermprop.
        vterm_screen_reset(screen_, 1);

        // Built before the fork, since allocating memory in the child is not async-signal-safe.
        // The vectors of strings must stay alive as long as argv and envp point into them.
        std::vector<std::string> args = opts.argv;
        std::vector<std::string> env = child_env(opts);
        std::vector<char*> argv = c_strings(args);
        std::vector<char*> envp = c_strings(env);
        std::optional<rlimit> fsize;
        if (opts.file_size_limit) {
            rlimit cur{};
            if (getrlimit(RLIMIT_FSIZE, &cur) < 0)
                fail("getrlimit");
            // Only the soft limit changes. It is capped at the hard limit, as a soft limit above
            // it would be refused.
            cur.rlim_cur = std::min(*opts.file_size_limit, cur.rlim_max);
            fsize = cur;
        }

        // Gives settle() a defined starting time before the first output.
        last_input_ = Clock::now();
        pid_ = fork();
        if (pid_ < 0)
            fail("fork");
        if (pid_ == 0)
            run_child(opts, slave_, out_w, err_w, report[1], argv.data(), envp.data(),
                      fsize ? &*fsize : nullptr);

        // The parent must drop its copies of the write ends: with report[1] open the read below
        // would never see end of file, and the output pipes would never end either.
        close_fd(out_w);
        close_fd(err_w);
        close_fd(report[1]);
        StartError e{};
        // Blocks until exec closes the pipe (0 bytes, started) or the child reports the step that
        // failed.
        ssize_t n = 0;
        do
            n = read(report[0], &e, sizeof e);
        while (n < 0 && errno == EINTR);
        close_fd(report[0]);
        if (n > 0) {
            // The failed child is collected first, then its errno is put in place for fail(),
            // since waitpid may have changed it.
            reap(true);
            errno = e.err;
            fail(e.step == StartError::chdir      ? "chdir " + opts.cwd
                 : e.step == StartError::redirect ? std::string("redirecting standard streams")
                                                  : "exec " + opts.argv[0]);
        }
        // A pidfd becomes readable when the process ends, so poll can wait for output and exit
        // together. If the call fails it is -1, and pump_for asks at short intervals instead.
        pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
    } catch (...) {
        // A constructor that throws gets no destructor call, so everything made so far is given
        // back here. Descriptors already closed or never opened are -1 and skipped.
        close_fd(out_w);
        close_fd(err_w);
        close_fd(report[0]);
        close_fd(report[1]);
        release();
        throw;
    }
}

Term::~Term() { release(); }

// Works on a half-built object too, as the constructor's catch block calls it.
void Term::release()
{
    // The test also keeps the -1 of a failed fork away from kill, where it would not mean one
    // process. Once the child is reaped its number may belong to another process, so no signal is
    // sent then.
    if (pid_ > 0 && !status_.done) {
        kill(-pid_, SIGKILL);  // the child leads its own process group
        kill(pid_, SIGKILL);
        reap(true);
    }
    close_fd(master_);
    close_fd(slave_);
    close_fd(out_fd_);
    close_fd(err_fd_);
    close_fd(pidfd_);
    if (vt_)
        vterm_free(vt_);
    vt_ = nullptr;
}

// Collects the exit status at most once. Without block, a child still running makes waitpid return
// 0 and status_ stays as it is.
void Term::reap(bool block)
{
    if (pid_ <= 0 || status_.done)
        return;
    int st = 0;
    pid_t r = 0;
    do
        r = waitpid(pid_, &st, block ? 0 : WNOHANG);
    while (r < 0 && errno == EINTR);
    if (r != pid_)
        return;
    if (WIFEXITED(st))
        status_ = Exit::exited(WEXITSTATUS(st));
    else
        status_ = Exit::killed(WTERMSIG(st));
    // An ended process leaves its pidfd readable, and every later poll would return at once.
    close_fd(pidfd_);
}

int Term::on_settermprop(VTermProp prop, VTermValue* val, void* user)
{
    auto* t = static_cast<Term*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE)
        t->cursor_visible_ = val->boolean != 0;
    if (prop == VTERM_PROP_ALTSCREEN)
        t->altscreen_ = val->boolean != 0;
    return 1;
}

int Term::on_bell(void* user)
{
    ++static_cast<Term*>(user)->bells_;
    return 1;
}

// Only queues the bytes. It is called from inside libvterm, while feed() or key() is running, and
// flush_replies does the writing.
void Term::on_output(const char* s, std::size_t len, void* user)
{
    static_cast<Term*>(user)->replies_.append(s, len);
}

// The one way in for terminal output: the raw bytes are kept in log_, the time for settle(), and
// the emulator draws them.
void Term::feed(const char* bytes, std::size_t n)
{
    log_.append(bytes, n);
    last_input_ = Clock::now();
    vterm_input_write(vt_, bytes, n);
}

// A write may take only part of the queue, so just what went out is removed and the order of keys
// and replies is kept.
void Term::flush_replies()
{
    while (master_ >= 0 && !replies_.empty()) {
        ssize_t n = write(master_, replies_.data(), replies_.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;  // full: the next pump waits for room
        replies_.erase(0, static_cast<std::size_t>(n));
    }
}

// Takes at most 16 x 4096 = 65536 bytes per call and tells whether there were any. The rest waits
// for the next call.
bool Term::read_master()
{
    bool got = false;
    char buf[4096];
    // Bounded, so that a program that never stops writing cannot hold a wait
    // past its deadline.
    for (int i = 0; i < 16 && master_ >= 0; ++i) {
        ssize_t k = read(master_, buf, sizeof buf);
        if (k > 0) {
            feed(buf, static_cast<std::size_t>(k));
            got = true;
        } else if (k < 0 && errno == EINTR) {
            continue;
        } else {
            break;  // EAGAIN: all read
        }
    }
    return got;
}

// Reads until the pipe is empty for now (EAGAIN) or has ended. At the end fd becomes -1 in the
// caller's member.
bool Term::read_pipe(int& fd, std::string& into)
{
    bool got = false;
    char buf[4096];
    while (fd >= 0) {
        ssize_t k = read(fd, buf, sizeof buf);
        if (k > 0) {
            into.append(buf, static_cast<std::size_t>(k));
            got = true;
        } else if (k < 0 && errno == EINTR) {
            continue;
        } else {
            if (k == 0 || errno != EAGAIN)
                close_fd(fd);  // every writer has gone
            break;
        }
    }
    return got;
}

// Returns true as soon as something was read or the child was found to have ended, and false when
// the time runs out first. It makes one full pass even with a timeout of 0. Callers loop, since
// true says nothing about what arrived.
bool Term::pump_for(milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        flush_replies();
        pollfd fds[4];
        nfds_t n = 0;
        // Adds a descriptor to the poll set and gives its index, or -1 for a closed one, which
        // ready() then treats as quiet.
        auto watch = [&](int fd, short events) {
            if (fd < 0)
                return -1;
            fds[n] = {fd, events, 0};
            return static_cast<int>(n++);
        };
        // POLLOUT is asked for only while input is queued; a master with room is always writable
        // and would wake poll each time.
        const int i_master =
            watch(master_hup_ ? -1 : master_, static_cast<short>(POLLIN | (replies_.empty() ? 0 : POLLOUT)));
        const int i_out = watch(out_fd_, POLLIN);
        const int i_err = watch(err_fd_, POLLIN);
        const int i_pid = watch(pidfd_, POLLIN);
        auto ready = [&](int i) { return i >= 0 && fds[i].revents != 0; };

        int wait_ms = ms_until(deadline);
        // Without a pidfd the end of the child is only seen by asking.
        const bool ask_for_exit = pidfd_ < 0 && !status_.done;
        // Turns of at most 10 ms bound the delay in noticing the exit.
        if (ask_for_exit)
            wait_ms = std::min(wait_ms, 10);
        if (poll(fds, n, wait_ms) < 0) {
            if (errno != EINTR)
                fail("poll");
            // After a signal the loop starts again and works out the remaining time afresh.
            continue;
        }

        bool got = false;
        if (ready(i_master)) {
            got = read_master();
            // A master that reports a hang-up with nothing to read would wake poll at once forever.
            if (!got && (fds[i_master].revents & (POLLHUP | POLLERR)))
                master_hup_ = true;
            // The output just read may have held a query, whose answer is now queued.
            flush_replies();
        }
        if (ready(i_out))
            got |= read_pipe(out_fd_, out_);
        if (ready(i_err))
            got |= read_pipe(err_fd_, err_);
        // The status comes before the last read: once the child is known to have ended, what it
        // wrote is already in the terminal and can be drained.
        if (ready(i_pid) || ask_for_exit) {
            reap(false);
            if (status_.done) {
                // The child's last output is already queued; a left-behind grandchild
                // that keeps writing must not hold us here.
                for (int i = 0; i < 64 && read_master(); ++i) {}
                // The end counts as news even without output, so that a waiting caller looks at
                // its condition again.
                got = true;
            }
        }
        if (got || Clock::now() >= deadline)
            return got;
    }
}

// Appends to the same queue as the emulator's answers, so bytes leave in the order they were made.
// True means the terminal has taken them all, not that the program has read them. On a timeout the
// rest stays queued and goes out with later pumps.
bool Term::send(std::string_view bytes, milliseconds timeout)
{
    if (master_ < 0)
        return false;
    replies_.append(bytes);
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        flush_replies();
        if (replies_.empty())
            return true;
        if (master_ < 0 || Clock::now() >= deadline)
            return false;
        // In short turns: a turn that writes the last bytes would otherwise
        // go on waiting for output that may never come.
        pump_for(milliseconds{std::min(ms_until(deadline), 10)});
    }
}

// libvterm encodes the key according to the modes the program has set, and on_output queues the
// result. The empty send only flushes it.
void Term::key(VTermKey k, VTermModifier mod)
{
    vterm_keyboard_key(vt_, k, mod);
    send({});
}

void Term::resize(int rows, int cols)
{
    pump();  // what was written at the old size is shown at the old size
    rows_ = rows;
    cols_ = cols;
    // The emulator changes first, so that the redraw the program makes on learning the new size
    // meets a screen of that size.
    vterm_set_size(vt_, rows, cols);
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    // The kernel tells the foreground process group of a changed size with SIGWINCH.
    if (master_ >= 0 && ioctl(master_, TIOCSWINSZ, &ws) < 0)
        fail("TIOCSWINSZ");
}

// Signals the child alone, not its group, and does nothing once it has been reaped.
void Term::signal(int sig)
{
    if (pid_ > 0 && !status_.done)
        kill(pid_, sig);
}

// Hangs up the terminal as a closed window would. Output so far is read first; unsent input is
// dropped, and send() returns false from then on.
void Term::close_master()
{
    pump();
    close_fd(master_);
    replies_.clear();
}

// Changes the soft limit of the running child, capped at its hard limit. False if the child has
// ended or the system refuses.
bool Term::set_file_size_limit(rlim_t bytes)
{
    if (status_.done)
        return false;
    rlimit cur{};
    if (prlimit(pid_, RLIMIT_FSIZE, nullptr, &cur) < 0)
        return false;
    cur.rlim_cur = std::min(bytes, cur.rlim_max);
    return prlimit(pid_, RLIMIT_FSIZE, &cur, nullptr) == 0;
}

// The condition is tested before the clock, so one that comes true with the last output still
// counts. It is tested again after each pump that brought something.
bool Term::wait_for(const std::function<bool(const Term&)>& pred, milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    pump();
    for (;;) {
        if (pred(*this))
            return true;
        if (Clock::now() >= deadline)
            return false;
        pump_for(milliseconds{ms_until(deadline)});
    }
}

bool Term::wait_text(int row, std::string_view text, milliseconds timeout)
{
    // The row is read untrimmed, so text with trailing spaces can match. A row off the screen
    // matches nothing and the wait times out.
    return wait_for(
        [&](const Term& t) {
            return row >= 0 && row < t.rows() && t.row_text(row, false).find(text) != std::string::npos;
        },
        timeout);
}

bool Term::wait_text_at(int row, int col, std::string_view text, milliseconds timeout)
{
    return wait_for(
        [&](const Term& t) {
            // Takes the rest of the row, as the length of text counts bytes and text_at counts
            // cells: "é" is two bytes in one cell.
            return row >= 0 && row < t.rows() && col >= 0 && col < t.cols() &&
                   t.text_at(row, col, t.cols() - col).starts_with(text);
        },
        timeout);
}

bool Term::wait_contains(std::string_view text, milliseconds timeout)
{
    return wait_for([&](const Term& t) { return t.screen_contains(text); }, timeout);
}

// Waits for a stretch without terminal output. Silence from before the call does not count: with
// quiet at 50 ms and the last output 30 ms into the call, it returns after 80 ms. Output on the
// pipes does not restart the stretch, since only feed() sets last_input_.
bool Term::settle(milliseconds quiet, milliseconds timeout)
{
    const auto start = Clock::now();
    const auto deadline = start + timeout;
    for (;;) {
        pump();
        auto now = Clock::now();
        auto quiet_since = std::max(start, last_input_);
        if (now - quiet_since >= quiet)
            return true;
        if (now >= deadline)
            return false;
        pump_for(std::min(std::chrono::ceil<milliseconds>(quiet_since + quiet - now),
                          milliseconds{ms_until(deadline)}));
    }
}

// On a timeout the status returned still has done unset, which prints as "still running".
Exit Term::wait_exit(milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    pump();
    while (!status_.done && Clock::now() < deadline)
        pump_for(milliseconds{ms_until(deadline)});
    if (status_.done)
        pump();  // what the pipes still hold
    return status_;
}

// Stops and resumes output on the terminal as Ctrl-S and Ctrl-Q do, so a program writing to it
// while held has to wait.
void Term::hold_output(bool held)
{
    if (slave_ < 0 || tcflow(slave_, held ? TCOOFF : TCOON) < 0)
        fail("tcflow on the slave");
}

// Like wait_exit, but reads neither the master nor the pipes, so whatever the program writes stays
// where it is and can fill them up.
Exit Term::wait_exit_unread(milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    reap(false);
    while (!status_.done && Clock::now() < deadline) {
        if (pidfd_ >= 0) {
            pollfd p{pidfd_, POLLIN, 0};
            poll(&p, 1, std::max(1, ms_until(deadline)));
        } else {
            poll(nullptr, 0, 10);
        }
        reap(false);
    }
    return status_;
}

// A position outside the screen gives a default Cell. A cell never written reads as a space, so
// that columns keep their place in joined text.
Cell Term::cell(int row, int col) const
{
    Cell c;
    VTermScreenCell vc{};
    if (!vterm_screen_get_cell(screen_, VTermPos{row, col}, &vc))
        return c;
    c.text.clear();
    if (vc.chars[0] == 0)
        c.text = " ";
    // A cell holds a base character and any combining marks after it, up to the first 0.
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && vc.chars[i]; ++i) {
        if (vc.chars[i] == wide_rest) {
            c.text.clear();  // right half of a wide character: no text of its own
            break;
        }
        put_utf8(c.text, vc.chars[i]);
    }
    c.width = static_cast<unsigned char>(vc.width);
    c.fg = convert(screen_, vc.fg, VTERM_COLOR_IS_DEFAULT_FG(&vc.fg));
    c.bg = convert(screen_, vc.bg, VTERM_COLOR_IS_DEFAULT_BG(&vc.bg));
    c.bold = vc.attrs.bold;
    c.underline = static_cast<int>(vc.attrs.underline);
    c.italic = vc.attrs.italic;
    c.blink = vc.attrs.blink;
    c.reverse = vc.attrs.reverse;
    return c;
}

// n counts cells, not bytes, and the right edge cuts it short. A wide character appears once, as
// its right half adds an empty string.
std::string Term::text_at(int row, int col, int n) const
{
    std::string s;
    for (int c = col; c < col + n && c < cols_; ++c)
        s += cell(row, c).text;
    return s;
}

std::string Term::row_text(int row, bool trim) const
{
    std::string s = text_at(row, 0, cols_);
    // For a blank row find_last_not_of gives npos, and npos + 1 is 0, so the whole string goes.
    if (trim)
        s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// Searches row by row; text that wraps onto the next row is not found.
bool Term::screen_contains(std::string_view text) const
{
    for (int r = 0; r < rows_; ++r)
        if (row_text(r, false).find(text) != std::string::npos)
            return true;
    return false;
}

// The position comes from libvterm at the time of the call, the visibility from the last
// on_settermprop.
Cursor Term::cursor() const
{
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return {pos.row, pos.col, cursor_visible_};
}

std::string Term::dump() const
{
    std::ostringstream os;
    Cursor c = cursor();
    os << "screen " << rows_ << "x" << cols_ << ", cursor " << c.row << "," << c.col
       << (c.visible ? " visible" : " hidden") << (altscreen_ ? ", alternate screen" : "") << ", " << status_
       << "\n";
    for (int r = 0; r < rows_; ++r) {
        char num[16];
        std::snprintf(num, sizeof num, "%2d|", r);
        os << num << row_text(r) << "\n";
    }
    return os.str();
}

// Reads the settings as the program left them, which also works after its end because slave_ is
// still open.
termios Term::slave_termios() const
{
    termios t{};
    if (slave_ < 0 || tcgetattr(slave_, &t) < 0)
        throw std::system_error(errno, std::generic_category(), "tcgetattr on the slave");
    return t;
}

void Term::set_slave_termios(const termios& t)
{
    if (slave_ < 0 || tcsetattr(slave_, TCSANOW, &t) < 0)
        throw std::system_error(errno, std::generic_category(), "tcsetattr on the slave");
}

namespace {

// bit is a single flag or the mask of a field several bits wide, and diff_flags tells them apart.
struct Flag {
    tcflag_t bit;
    const char* name;
};

// Writes one line for a field that differs and nothing otherwise. Turning canonical mode and echo
// off gives "lflag: -icanon -echo".
void diff_flags(std::ostringstream& os, const char* field, tcflag_t a, tcflag_t b,
                std::initializer_list<Flag> names)
{
    if (a == b)
        return;
    os << field << ":";
    // Holds the differing bits not yet reported; each name printed removes its own.
    tcflag_t rest = a ^ b;
    for (const Flag& f : names) {
        // x & (x - 1) is 0 just for values with at most one bit set, so wider masks are left to
        // the second loop.
        if (!(rest & f.bit) || (f.bit & (f.bit - 1)))
            continue;  // single bits only
        os << ' ' << ((b & f.bit) ? '+' : '-') << f.name;
        rest &= ~f.bit;
    }
    for (const Flag& f : names) {  // multi-bit fields such as CSIZE
        // A field is shown by its values before and after: from 8 to 7 data bits on Linux, "csize
        // 0x30->0x20".
        if (!(f.bit & (f.bit - 1)) || !(rest & f.bit))
            continue;
        os << ' ' << f.name << " 0x" << std::hex << (a & f.bit) << "->0x" << (b & f.bit) << std::dec;
        rest &= ~f.bit;
    }
    // Differing bits without a name in the list still show up, in hexadecimal.
    if (rest)
        os << " bits " << std::hex << "0x" << (a & rest) << "->0x" << (b & rest) << std::dec;
    os << "\n";
}

}  // namespace

// Describes the way from a to b in text, empty when nothing compared here differs, so a test can
// compare it with "" and a failure names the setting.
std::string termios_diff(const termios& a, const termios& b)
{
    std::ostringstream os;
    diff_flags(os, "iflag", a.c_iflag, b.c_iflag,
               {{IGNBRK, "ignbrk"},
                {BRKINT, "brkint"},
                {IGNPAR, "ignpar"},
                {PARMRK, "parmrk"},
                {INPCK, "inpck"},
                {ISTRIP, "istrip"},
                {INLCR, "inlcr"},
                {IGNCR, "igncr"},
                {ICRNL, "icrnl"},
                {IUCLC, "iuclc"},
                {IXON, "ixon"},
                {IXANY, "ixany"},
                {IXOFF, "ixoff"},
                {IMAXBEL, "imaxbel"},
                {IUTF8, "iutf8"}});
    diff_flags(os, "oflag", a.c_oflag, b.c_oflag,
               {{OPOST, "opost"},
                {OLCUC, "olcuc"},
                {ONLCR, "onlcr"},
                {OCRNL, "ocrnl"},
                {ONOCR, "onocr"},
                {ONLRET, "onlret"},
                {OFILL, "ofill"},
                {OFDEL, "ofdel"},
                {NLDLY, "nldly"},
                {CRDLY, "crdly"},
                {TABDLY, "tabdly"},
                {BSDLY, "bsdly"},
                {VTDLY, "vtdly"},
                {FFDLY, "ffdly"}});
    diff_flags(os, "cflag", a.c_cflag, b.c_cflag,
               {{CSTOPB, "cstopb"},
                {CREAD, "cread"},
                {PARENB, "parenb"},
                {PARODD, "parodd"},
                {HUPCL, "hupcl"},
                {CLOCAL, "clocal"},
                {CRTSCTS, "crtscts"},
                {CSIZE, "csize"},
                {CBAUD, "cbaud"}});
    diff_flags(os, "lflag", a.c_lflag, b.c_lflag,
               {{ISIG, "isig"},
                {ICANON, "icanon"},
                {ECHO, "echo"},
                {ECHOE, "echoe"},
                {ECHOK, "echok"},
                {ECHONL, "echonl"},
                {NOFLSH, "noflsh"},
                {TOSTOP, "tostop"},
                {ECHOCTL, "echoctl"},
                {ECHOPRT, "echoprt"},
                {ECHOKE, "echoke"},
                {FLUSHO, "flusho"},
                {PENDIN, "pendin"},
                {IEXTEN, "iexten"},
                {EXTPROC, "extproc"}});
    if (a.c_line != b.c_line)
        os << "line: " << int{a.c_line} << "->" << int{b.c_line} << "\n";
    static const struct {
        int index;
        const char* name;
    } cc[] = {{VINTR, "intr"},       {VQUIT, "quit"},     {VERASE, "erase"}, {VKILL, "kill"},
              {VEOF, "eof"},         {VTIME, "time"},     {VMIN, "min"},     {VSTART, "start"},
              {VSTOP, "stop"},       {VSUSP, "susp"},     {VEOL, "eol"},     {VREPRINT, "rprnt"},
              {VDISCARD, "discard"}, {VWERASE, "werase"}, {VLNEXT, "lnext"}, {VEOL2, "eol2"}};
    // The characters are printed as numbers, since most are control codes: Ctrl-C switched off
    // reads "cc intr: 3->0".
    for (const auto& c : cc)
        if (a.c_cc[c.index] != b.c_cc[c.index])
            os << "cc " << c.name << ": " << int{a.c_cc[c.index]} << "->" << int{b.c_cc[c.index]} << "\n";
    if (cfgetispeed(&a) != cfgetispeed(&b) || cfgetospeed(&a) != cfgetospeed(&b))
        os << "speed differs\n";
    return os.str();
}

}  // namespace vt
