/*
 * Measures what an idle session costs in memory by holding many of them at once, each a child on
 * its own pseudo-terminal with its own folder. sessionlimits makes room for the descriptors and
 * terminals, so it belongs before idlesessions. That starts sessions in a sliding window, lets
 * takeoutput judge from their output when each has drawn its first frame, and samples memory only
 * after the starting loop has ended. endall then ends and reaps every session, counted or not.
 */
#include "bench/sessions.h"

#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "bench/ptyrun.h"
#include "bench/smaps.h"

namespace {

constexpr int INFLIGHT = 32;            // sessions at most between their start and their first frame
constexpr double FIRST_BYTE_MS = 5000;  // a session that sends nothing for this long is taken as hung
constexpr double HOLD_MS = 120000;      // all sessions not at their first frame by then are not held
constexpr double REAP_MS = 5000;        // a session not ended this long after SIGTERM is killed

// Either flag takes a session out of the window, but its terminal and folder are kept until
// endall.
struct SESSION {
    PTYCHILD c;
    std::string dir;
    double started = 0;
    double last = -1;  // its last byte; -1 before the first
    bool ready = false;
    bool gone = false;
};

// Gives -1 if the file cannot be opened, which sessionlimits takes as a limit it cannot check.
long readnumber(const char* path)
{
    long n = -1;
    std::ifstream(path) >> n;
    return n;
}

// Takes in what the sessions under way have sent; one that has been quiet
// for quietms since its last byte is at its first frame.
void takeoutput(std::vector<SESSION>& all, std::vector<size_t>& underway)
{
    std::vector<pollfd> fds;
    fds.reserve(underway.size());
    for (const size_t i : underway)
        fds.push_back({all[i].c.master, POLLIN, 0});
    // Waits no longer than quietms, so silence is noticed even when no session sends. An
    // interrupted wait goes on to the time checks below.
    if (::poll(fds.data(), fds.size(), quietms) < 0 && errno != EINTR)
        return;
    char buf[65536];
    const double now = nowms();
    for (size_t k = 0; k < fds.size(); ++k) {
        SESSION& s = all[underway[k]];
        if ((fds[k].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            const ssize_t n = ::read(s.c.master, buf, sizeof buf);
            if (n > 0)
                s.last = now;
            else
                s.gone = true;  // it ended before its first frame
        }
        // A session read in this pass has last equal to now, so it becomes ready in a later pass
        // at the earliest.
        if (s.last >= 0 && now - s.last >= quietms)
            s.ready = true;
        else if (s.last < 0 && now - s.started > FIRST_BYTE_MS)
            s.gone = true;
    }
    // Only after the loop, since fds and underway are matched by position.
    std::erase_if(underway, [&](size_t i) { return all[i].ready || all[i].gone; });
}

void endall(std::vector<SESSION>& all)
{
    // All are signalled before any is waited for, so they shut down side by side and share one
    // REAP_MS.
    for (const SESSION& s : all)
        ::kill(s.c.pid, SIGTERM);
    const double giveup = nowms() + REAP_MS;
    size_t left = all.size();
    std::vector<bool> reaped(all.size(), false);
    while (left > 0) {
        const bool late = nowms() > giveup;
        for (size_t i = 0; i < all.size(); ++i) {
            // A reaped pid may belong to another process by now, so it must not be signalled
            // again.
            if (reaped[i])
                continue;
            if (late)
                ::kill(all[i].c.pid, SIGKILL);
            int status = 0;
            // Polls until the deadline; after SIGKILL it blocks, so the late pass leaves none
            // behind.
            if (::waitpid(all[i].c.pid, &status, late ? 0 : WNOHANG) == all[i].c.pid) {
                reaped[i] = true;
                --left;
            }
        }
        if (left > 0 && !late)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (const SESSION& s : all) {
        ::close(s.c.master);
        std::filesystem::remove_all(s.dir);
    }
}

}  // namespace

std::string sessionlimits(int count)
{
    // One descriptor for each session's terminal and 64 for the rest: 1000 sessions need 1064.
    const auto need = static_cast<rlim_t>(count) + 64;
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    if (files.rlim_cur < need) {
        files.rlim_cur = need;
        // A hard limit that already suffices is kept; raising it takes privilege.
        files.rlim_max = std::max(files.rlim_max, need);
        if (::setrlimit(RLIMIT_NOFILE, &files) != 0)
            return "cannot raise the open-file limit to " + std::to_string(need) + ": " +
                   std::strerror(errno);
    }
    const long max = readnumber("/proc/sys/kernel/pty/max");
    const long inuse = readnumber("/proc/sys/kernel/pty/nr");
    // With 10 in use and a maximum of 1024, 1000 sessions need 1074, so the maximum is raised to
    // that.
    if (max >= 0 && inuse >= 0 && inuse + count + 64 > max) {
        const long raised = inuse + count + 64;
        std::ofstream out("/proc/sys/kernel/pty/max");
        out << raised << '\n';
        // Closing flushes the number, so a write the kernel refuses shows in the test below.
        out.close();
        if (!out)
            return "cannot raise the kernel's pseudo-terminals (" + std::to_string(max) + ") to " +
                   std::to_string(raised);
        std::printf("(the kernel's pseudo-terminals raised from %ld to %ld)\n", max, raised);
    }
    return "";
}

SESSIONMEM idlesessions(const std::vector<std::string>& argv, int count)
{
    std::vector<SESSION> all;
    all.reserve(static_cast<size_t>(count));
    // Indexes into all, not pointers, of the sessions still short of their first frame.
    std::vector<size_t> underway;
    const double giveup = nowms() + HOLD_MS;
    while ((all.size() < static_cast<size_t>(count) || !underway.empty()) && nowms() < giveup) {
        while (underway.size() < INFLIGHT && all.size() < static_cast<size_t>(count)) {
            SESSION s;
            s.dir = tempfolder("session");
            s.started = nowms();
            s.c = ptystart(argv, s.dir);
            underway.push_back(all.size());
            all.push_back(s);
        }
        takeoutput(all, underway);
    }
    SESSIONMEM res;
    long uss = 0;
    long pss = 0;
    // PSS divides shared pages among the processes mapping them, so it is read while the sessions
    // are still running together.
    for (const SESSION& s : all) {
        if (!s.ready)
            continue;
        const std::optional<MEM> m = memory(s.c.pid);
        if (!m)
            continue;  // gone since its first frame
        uss += m->usskb;
        pss += m->psskb;
        ++res.held;
    }
    // The averages are over the sessions actually measured, not over count.
    if (res.held > 0) {
        res.usskb = static_cast<double>(uss) / res.held;
        res.psskb = static_cast<double>(pss) / res.held;
    }
    endall(all);
    return res;
}
