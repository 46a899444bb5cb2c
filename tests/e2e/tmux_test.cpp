// The program in tmux under a terminal type without an alternate screen:
// tmux keeps every screen cleared as a whole in its history (its option
// scroll-on-clear), so a screen with answers must never be cleared that way.
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/e2e.h"

namespace {

using namespace e2e;

// A tmux server of the test's own, on its own socket and without any
// configuration, with one session of 80 x 25 that runs the program.
class Tmux {
public:
    Tmux(const TempDir& dir, const char* term)
        : socket_("talvex-test-" + std::to_string(::getpid()) + "-" + std::to_string(++count_))
    {
        run({"new-session",
             "-d",
             "-s",
             "run",
             "-x",
             "80",
             "-y",
             "25",
             "-c",
             dir.path.string(),
             "env",
             std::string("TERM=") + term,
             TALVEX_BIN,
             ";",
             "set-option",
             "-g",
             "remain-on-exit",
             "on",
             ";",
             "set-option",
             "-g",
             "scroll-on-clear",
             "on"});
    }
    ~Tmux() { run({"kill-server"}); }
    Tmux(const Tmux&) = delete;
    Tmux& operator=(const Tmux&) = delete;
    Tmux(Tmux&&) = delete;
    Tmux& operator=(Tmux&&) = delete;

    // A tmux command's output.
    std::string run(const std::vector<std::string>& command) const
    {
        std::vector<std::string> args = {"tmux", "-L", socket_, "-f", "/dev/null"};
        args.insert(args.end(), command.begin(), command.end());
        std::vector<char*> argv;
        argv.reserve(args.size() + 1);
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // Into a file, not a pipe: the server that the first command starts
        // keeps what it inherits open.
        std::string name = (std::filesystem::temp_directory_path() / "talvex-tmux-XXXXXX").string();
        const int out = ::mkstemp(name.data());
        if (out < 0)
            return {};
        ::unlink(name.c_str());
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out, 1);
        posix_spawn_file_actions_adddup2(&actions, out, 2);
        pid_t pid = -1;
        if (::posix_spawnp(&pid, "tmux", &actions, nullptr, argv.data(), environ) == 0)
            ::waitpid(pid, nullptr, 0);
        posix_spawn_file_actions_destroy(&actions);
        std::string text;
        char buf[4096];
        ssize_t n = 0;
        ::lseek(out, 0, SEEK_SET);
        while ((n = ::read(out, buf, sizeof buf)) > 0)
            text.append(buf, static_cast<size_t>(n));
        ::close(out);
        return text;
    }
    void keys(const std::vector<std::string>& names) const
    {
        std::vector<std::string> command = {"send-keys", "-t", "run"};
        command.insert(command.end(), names.begin(), names.end());
        run(command);
    }
    void type(const std::string& text) const { run({"send-keys", "-t", "run", "-l", text}); }
    // The screen, and the history above it.
    std::string screen() const { return run({"capture-pane", "-p", "-t", "run"}); }
    std::string history() const { return run({"capture-pane", "-p", "-t", "run", "-S", "-", "-E", "-1"}); }
    std::string pane(const char* format) const { return run({"display-message", "-p", "-t", "run", format}); }

    // Waits until the screen holds `text`.
    bool shows(const std::string& text) const
    {
        return waitfor([&] { return screen().find(text) != std::string::npos; });
    }
    // Waits until the program has ended and its output is all on the screen
    // (tmux does not always learn its status: that is checked elsewhere).
    bool ended() const
    {
        const pid_t pid = static_cast<pid_t>(std::stol(pane("#{pane_pid}")));
        return waitfor([&] { return pane("#{pane_dead}") == "1\n" && gone(pid); });
    }

private:
    // The process has ended: it is no more, or a zombie that tmux has not
    // reaped yet.
    static bool gone(pid_t pid)
    {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!std::getline(stat, line))
            return true;
        const size_t name = line.rfind(')');
        return name != std::string::npos && line.compare(name, 3, ") Z") == 0;
    }

    template <class PRED>
    static bool waitfor(PRED pred)
    {
        const auto until = std::chrono::steady_clock::now() + vt::default_timeout;
        while (!pred()) {
            if (std::chrono::steady_clock::now() > until)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds{50});
        }
        return true;
    }

    std::string socket_;
    static inline int count_ = 0;
};

constexpr const char* CARD = "4111 1111 1111 1111";

// From page 1 to page 3 with the No box marked, and the card number typed.
void uptothecard(const Tmux& t)
{
    ASSERT_TRUE(t.shows(HEADING)) << t.screen();
    t.keys(std::vector<std::string>(14, "Tab"));
    t.keys({"x", "NPage"});
    ASSERT_TRUE(t.shows(PAGE2)) << t.screen();
    t.keys({"NPage"});
    ASSERT_TRUE(t.shows("verification code")) << t.screen();
    t.keys({"Tab", "Tab", "Tab"});
    t.type(CARD);
    ASSERT_TRUE(t.shows(CARD)) << t.screen();
}

TEST(Tmux, TheCardNumberIsLeftNeitherOnTheScreenNorInTheHistory)
{
    for (const bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "ended by SIGTERM on page 3" : "a whole run");
        TempDir dir;
        Tmux t(dir, "vt220");
        uptothecard(t);
        if (killed) {
            const pid_t pid = static_cast<pid_t>(std::stol(t.pane("#{pane_pid}")));
            ASSERT_EQ(::kill(pid, SIGTERM), 0);
        } else {
            t.keys({"NPage"});
            ASSERT_TRUE(t.shows(CONFIRM)) << t.screen();
            t.keys({"y", "NPage"});
        }
        ASSERT_TRUE(t.ended()) << t.screen();
        EXPECT_EQ(t.screen().find("1111"), std::string::npos) << t.screen();
        EXPECT_EQ(t.history().find("1111"), std::string::npos) << t.history();
        // The record's lines may cut the number.
        const std::string record = unwrapped(dir.read());
        EXPECT_EQ(record.find(CARD) != std::string::npos, !killed) << "stored only by the whole run";
    }
}

}  // namespace
