// Storing the record, end to end: delivery into a spool (--spool) under
// failing calls, what runs killed outright leave in it, the record found at
// its name before it counts as stored, and the sealed record (--seal).
#include <fcntl.h>
#include <sodium.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <ctime>
#include <optional>
#include <random>
#include <regex>
#include <thread>
#include <vector>

#include "tests/e2e/e2e.h"

namespace {

using namespace e2e;
namespace fs = std::filesystem;

std::vector<fs::path> entries(const fs::path& folder)
{
    std::vector<fs::path> v;
    for (const auto& e : fs::directory_iterator(folder))
        v.push_back(e.path());
    std::sort(v.begin(), v.end());
    return v;
}

// The fault shim preloaded into the program with the faults to make. Under
// the sanitizers their runtime would refuse to start behind the shim; it
// is told that the order is meant.
void preload(vt::Options& o, const std::string& faults)
{
    o.env.emplace_back("LD_PRELOAD", FAULTS_SO);
    o.env.emplace_back("TALVEX_FAULTS", faults);
#if defined(__SANITIZE_ADDRESS__)
    o.env.emplace_back("ASAN_OPTIONS", "verify_asan_link_order=0");
#endif
}

// A spool of tmp/, new/ and cur/ in a fresh folder, and runs of the program
// that deliver into it.
struct Spool {
    TempDir dir;
    fs::path root = dir.path / "spool";
    Spool()
    {
        for (const char* part : {"tmp", "new", "cur"})
            fs::create_directories(root / part);
    }
    vt::Options run(const std::string& faults = "") const
    {
        vt::Options o = program(dir);
        o.argv.push_back("--spool=" + root.string());
        if (!faults.empty())
            preload(o, faults);
        return o;
    }
    std::vector<fs::path> tmp() const { return entries(root / "tmp"); }
    std::vector<fs::path> fresh() const { return entries(root / "new"); }
    // The record stored: one whole file in new/, nothing left in tmp/.
    testing::AssertionResult stored(const std::string& record = ONLY_NO) const
    {
        if (!tmp().empty())
            return testing::AssertionFailure() << "tmp/ holds " << tmp().front();
        if (fresh().size() != 1)
            return testing::AssertionFailure() << "new/ holds " << fresh().size() << " files";
        if (contents(fresh().front()) != record)
            return testing::AssertionFailure() << "new/ holds \"" << contents(fresh().front()) << "\"";
        return testing::AssertionSuccess();
    }
    // Whatever new/ holds is a whole record.
    testing::AssertionResult whole() const
    {
        for (const fs::path& p : fresh())
            if (contents(p) != ONLY_NO)
                return testing::AssertionFailure() << "a partial file in new/: \"" << contents(p) << "\"";
        return testing::AssertionSuccess();
    }
};

// Sets a file's times back by `hours`.
void age(const fs::path& p, int hours)
{
    const timespec then{std::time(nullptr) - hours * 3600L, 0};
    const timespec times[2] = {then, then};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << p;
}

TEST(Spool, TheRecordGoesIntoNewWholeUnderANameOfItsOwn)
{
    Spool s;
    // The bureau's group on its folders; the umask of the user would give
    // the group nothing.
    const gid_t bureau = ::geteuid() == 0 ? 4242 : ::getegid();
    for (const char* part : {"tmp", "new"})
        ASSERT_EQ(::chown((s.root / part).c_str(), static_cast<uid_t>(-1), bureau), 0);
    const mode_t mask = ::umask(077);
    vt::Term t(s.run());
    ::umask(mask);
    ASSERT_TRUE(showing(t, HEADING));
    ASSERT_EQ(s.tmp().size(), 1u);
    EXPECT_TRUE(s.fresh().empty());
    t.send(markbox(14));
    finish(t);
    EXPECT_EQ(t.wait_exit(), vt::Exit::exited(0));
    ASSERT_TRUE(s.stored());
    const fs::path file = s.fresh().front();
    EXPECT_TRUE(
        std::regex_match(file.filename().string(),
                         std::regex(R"([0-9]+\.M[0-9]{6}P[0-9]+R[0-9a-f]{16}\.[A-Za-z0-9._-]+\.sub)")))
        << file;
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "the bureau's group reads it, whatever the umask";
    EXPECT_EQ(st.st_gid, bureau);
    EXPECT_TRUE(fs::is_empty(s.root / "cur"));
}

TEST(Spool, AMissingFolderStopsTheRunAndNoneIsCreated)
{
    const struct {
        const char* name;
        const char* remove;  // under the spool; "" for the spool itself
        const char* why;     // after the spool's path
    } cases[] = {
        {"no spool", "", ": No such file or directory\n"},
        {"no tmp/", "tmp", ": tmp/: No such file or directory\n"},
        {"no new/", "new", ": new/: No such file or directory\n"},
    };
    forcases(cases, [](const auto& c) {
        Spool s;
        fs::remove_all(s.root / c.remove);
        const std::vector<fs::path> before = entries(s.dir.path);
        vt::Term t(s.run());
        EXPECT_EQ(t.wait_exit(), vt::Exit::exited(1));
        EXPECT_EQ(t.err(), "Could not create file, make sure TALVEX.SUB does not already exist\n"
                           "talvex: cannot create a record file in the spool " +
                               s.root.string() + c.why);
        EXPECT_EQ(entries(s.dir.path), before) << "no folder is made";
        if (fs::exists(s.root / "tmp")) {
            EXPECT_TRUE(s.tmp().empty());
        }
    });
}

std::string fail(const char* call, int err, int count = -1)
{
    return std::string(call) + "=" + std::to_string(err) + (count >= 0 ? "*" + std::to_string(count) : "");
}

// Each fault once: the screen says what failed while new/ holds nothing
// partial, and a key stores the record. The same fault every time: the run
// ended from outside leaves nothing in new/ or tmp/.
TEST(Spool, FailuresLeaveNoPartialFileInNewAndAKeyTriesAgain)
{
    const std::string MOVE = "Could not move the spool's record file: ";
    const std::string WRITE = "Could not write the spool's record file: ";
    const struct {
        const char* name;
        std::string once, always;
        std::optional<rlim_t> sizelimit;  // the file-size limit instead of a fault
        std::string screen;               // empty: stored without a retry
    } cases[] = {
        {"a failed write", fail("write", EIO, 1), fail("write", EIO), {}, WRITE + "Input/output error"},
        {"a short write, then the size limit", "", "", 100, WRITE + "File too large"},
        {"a failed flush of the file",
         fail("fsync", EIO, 1),
         fail("fsync", EIO),
         {},
         WRITE + "Input/output error"},
        {"a failed rename",
         fail("renameat2", EIO, 1),
         fail("renameat2", EIO),
         {},
         MOVE + "Input/output error"},
        {"no rename without replacing: a link instead", fail("renameat2", EINVAL), "", {}, ""},
        {"no rename without replacing, a failed link",
         fail("renameat2", EINVAL) + "," + fail("link", EIO, 1),
         fail("renameat2", EINVAL) + "," + fail("link", EIO),
         {},
         MOVE + "Input/output error"},
        {"no renameat2, a link to a full disk",
         fail("renameat2", ENOSYS) + "," + fail("link", ENOSPC, 1),
         fail("renameat2", ENOSYS) + "," + fail("link", ENOSPC),
         {},
         MOVE + "No space left on device"},
        {"a failed flush of new/",
         fail("fsyncdir", EIO, 1),
         fail("fsyncdir", EIO),
         {},
         MOVE + "Input/output error"},
    };
    forcases(cases, [](const auto& c) {
        for (const bool lasting : {false, true}) {
            if (lasting && c.screen.empty())
                continue;
            SCOPED_TRACE(lasting ? "every time" : "once");
            Spool s;
            vt::Options o = s.run(lasting ? c.always : c.once);
            o.file_size_limit = c.sizelimit;
            vt::Term t(o);
            ASSERT_TRUE(showing(t, HEADING));
            t.send(markbox(14));
            finish(t);
            if (!c.screen.empty()) {
                ASSERT_TRUE(t.wait_text_at(0, 0, c.screen)) << t.dump();
                EXPECT_TRUE(s.whole());
                if (c.sizelimit && !lasting) {
                    ASSERT_TRUE(t.set_file_size_limit(RLIM_INFINITY));
                }
                if (lasting) {
                    t.send(" ");
                    ASSERT_TRUE(t.settle());
                    EXPECT_EQ(t.row_text(0), c.screen);
                    EXPECT_TRUE(s.whole());
                    t.signal(SIGTERM);
                    EXPECT_EQ(t.wait_exit(), vt::Exit::exited(128 + SIGTERM));
                    EXPECT_TRUE(s.fresh().empty()) << "new/ holds nothing of a run that did not store";
                    EXPECT_TRUE(s.tmp().empty());
                    continue;
                }
                t.send(" ");
            }
            EXPECT_EQ(t.wait_exit(), vt::Exit::exited(0));
            EXPECT_TRUE(s.stored());
        }
    });
}

// The bureau's collector may take a record from new/ as soon as it is
// there, before the run has seen it stored (here: while the flush of new/
// failed once and the screen asks for a key). The record still counts as
// stored, and is not delivered a second time.
TEST(Spool, ARecordTakenFromNewAtOnceIsStoredOnce)
{
    Spool s;
    vt::Term t(s.run(fail("fsyncdir", EIO, 1)));
    ASSERT_TRUE(showing(t, HEADING));
    t.send(markbox(14));
    finish(t);
    ASSERT_TRUE(t.wait_text_at(0, 0, "Could not move the spool's record file: Input/output error"))
        << t.dump();
    ASSERT_EQ(s.fresh().size(), 1u);
    const fs::path taken = s.root / "cur" / s.fresh().front().filename();
    fs::rename(s.fresh().front(), taken);
    t.send(" ");
    EXPECT_EQ(t.wait_exit(), vt::Exit::exited(0));
    EXPECT_TRUE(s.fresh().empty()) << "delivered a second time";
    EXPECT_TRUE(s.tmp().empty());
    EXPECT_EQ(contents(taken), ONLY_NO);
}

// A run killed outright leaves its empty file in tmp/. A later run removes
// such files once they are older than 36 hours, and only those whose lock
// it can take: a run still open holds its own.
TEST(Spool, WhatAKilledRunLeftIsRemovedOnceStaleAndUnlocked)
{
    Spool s;
    {
        vt::Term killed(s.run());
        ASSERT_TRUE(showing(killed, HEADING));
        killed.signal(SIGKILL);
        EXPECT_EQ(killed.wait_exit(), vt::Exit::killed(SIGKILL));
    }
    ASSERT_EQ(s.tmp().size(), 1u);
    const fs::path left = s.tmp().front();
    const auto startandend = [&] {
        vt::Term t(s.run());
        ASSERT_TRUE(showing(t, HEADING));
        t.signal(SIGTERM);
        EXPECT_EQ(t.wait_exit(), vt::Exit::exited(128 + SIGTERM));
    };
    startandend();
    EXPECT_EQ(s.tmp(), std::vector<fs::path>{left}) << "not stale yet";

    const fs::path recent = s.root / "tmp" / "recent.sub";
    const fs::path held = s.root / "tmp" / "held.sub";
    std::ofstream(recent).flush();
    std::ofstream(held).flush();
    age(left, 37);
    age(recent, 35);
    age(held, 37);
    const int lock = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    startandend();
    EXPECT_EQ(s.tmp(), (std::vector<fs::path>{held, recent}));
    ::close(lock);
    startandend();
    EXPECT_EQ(s.tmp(), std::vector<fs::path>{recent});

    // A run still open holds the lock of its own file, however old it looks.
    vt::Term open(s.run());
    ASSERT_TRUE(showing(open, HEADING));
    std::vector<fs::path> files = s.tmp();
    std::erase(files, recent);
    ASSERT_EQ(files.size(), 1u);
    age(files.front(), 37);
    startandend();
    EXPECT_TRUE(fs::exists(files.front())) << "an open run's file was removed";
    open.signal(SIGTERM);
    EXPECT_EQ(open.wait_exit(), vt::Exit::exited(128 + SIGTERM));
    EXPECT_EQ(s.tmp(), std::vector<fs::path>{recent});
    EXPECT_TRUE(s.fresh().empty());
}

// A run killed outright at any instant of storing leaves in new/ nothing
// or the whole record, never a part of it; with nothing in new/, tmp/ holds
// at most the killed run's own file (which a later run removes once it is
// stale), and with the record there, nothing.
// The instants are drawn from a fixed seed, from the storing key (the PgDn
// after the Y) to half as long again as an unkilled run takes from that key
// to its end; writes and flushes are slowed to widen the moment.
TEST(Spool, AKillAtAnyInstantOfStoringLeavesNewEmptyOrWhole)
{
    using clock = std::chrono::steady_clock;
    using std::chrono::microseconds;
    const std::string SLOW = "slow=25";
    constexpr unsigned SEED = 20240611;
    constexpr int KILLS = 20;
    // Up to the confirmation answered Y, the storing key still to send.
    const auto answered = [](vt::Term& t) {
        if (!showing(t, HEADING))
            return false;
        t.send(markbox(14));
        for (const char* page : {PAGE2, PAGE3, CONFIRM}) {
            t.send(PGDN);
            if (!showing(t, page))
                return false;
        }
        t.send("y");
        return t.wait_text_at(0, 42, "Y");
    };

    microseconds unkilled{};
    {
        Spool s;
        vt::Term t(s.run(SLOW));
        ASSERT_TRUE(answered(t)) << t.dump();
        const clock::time_point key = clock::now();
        t.send(PGDN);
        ASSERT_EQ(t.wait_exit(), vt::Exit::exited(0));
        unkilled = std::chrono::duration_cast<microseconds>(clock::now() - key);
        ASSERT_TRUE(s.stored());
    }

    // The same instants every run, so that a failure can be run again.
    std::mt19937 random(SEED);  // NOLINT(cert-msc32-c,cert-msc51-cpp)
    std::uniform_int_distribution<long> within(0, unkilled.count() * 3 / 2);
    for (int i = 0; i < KILLS; ++i) {
        const microseconds at{within(random)};
        SCOPED_TRACE("seed " + std::to_string(SEED) + ": killed " + std::to_string(at.count()) +
                     " us after the key; an unkilled run ends " + std::to_string(unkilled.count()) +
                     " us after it");
        Spool s;
        vt::Term t(s.run(SLOW));
        ASSERT_TRUE(answered(t)) << t.dump();
        const clock::time_point key = clock::now();
        t.send(PGDN);
        std::this_thread::sleep_until(key + at);
        t.signal(SIGKILL);
        const vt::Exit end = t.wait_exit();
        EXPECT_TRUE(end == vt::Exit::killed(SIGKILL) || end == vt::Exit::exited(0)) << end;
        EXPECT_TRUE(s.whole());
        const std::vector<fs::path> fresh = s.fresh();
        const std::vector<fs::path> tmp = s.tmp();
        if (fresh.empty()) {
            EXPECT_EQ(end, vt::Exit::killed(SIGKILL)) << "ended without its record stored";
            ASSERT_LE(tmp.size(), 1u);
            if (!tmp.empty()) {
                const std::string own = "P" + std::to_string(t.pid()) + "R";
                EXPECT_NE(tmp.front().filename().string().find(own), std::string::npos)
                    << tmp.front() << " is not the killed run's";
            }
        } else {
            EXPECT_TRUE(s.stored());
        }
    }
}

// A file whose status could not be read where it was created is still the
// run's, and removed when the run ends without its record.
TEST(Spool, AFileWhoseStatusFailedIsStillRemoved)
{
    for (const bool spooled : {false, true}) {
        SCOPED_TRACE(spooled ? "in the spool" : "talvex.sub");
        Spool s;
        const fs::path log = s.dir.path / "faults.log";
        const std::string faults = fail("fstat", EIO, 1) + ",log=" + log.string();
        vt::Options o = spooled ? s.run(faults) : program(s.dir);
        if (!spooled)
            preload(o, faults);
        vt::Term t(o);
        ASSERT_TRUE(showing(t, HEADING));
        // The fault struck the record file itself.
        const std::string struck = contents(log);
        EXPECT_NE(struck.find(spooled ? (s.root / "tmp/").string() : s.dir.file().string()),
                  std::string::npos)
            << "the failed fstat was of " << struck;
        t.signal(SIGTERM);
        EXPECT_EQ(t.wait_exit(), vt::Exit::exited(128 + SIGTERM));
        EXPECT_TRUE(s.tmp().empty());
        EXPECT_FALSE(fs::exists(s.dir.file()));
    }
}

// The record counts as stored only where its name still leads to the file
// written: a file removed meanwhile is created anew, a name that another
// file holds or a folder that is gone is waited out, key by key, and never
// touched.
// What is done to the record file in its folder `root`, and undone.
void removed(const fs::path&, const fs::path& file) { fs::remove(file); }
void replaced(const fs::path&, const fs::path& file)
{
    fs::remove(file);
    std::ofstream(file) << "other";
}
void movedaside(const fs::path& root, const fs::path& file) { fs::rename(file, root / "other"); }

TEST(StoredRecord, IsFoundAtItsNameOrTheScreenSaysWhy)
{
    using PLACEFN = void (*)(const fs::path& root, const fs::path& file);
    const struct {
        const char* name;
        bool spooled;
        PLACEFN tamper;  // while page 1 shows; file is talvex.sub or the spool's tmp/ file
        const char* screen;
        PLACEFN mend;  // after a key has shown the same screen again; null: the key mends it
        bool stored;   // after the mend and a key; else the run is ended from outside
    } cases[] = {
        {"talvex.sub removed", false, removed, "talvex.sub was removed while the form was open", nullptr,
         true},
        {"talvex.sub replaced", false, replaced,
         "talvex.sub is now another file; move it away, then press a key", movedaside, true},
        {"the current folder gone", false,
         [](const fs::path& root, const fs::path& f) {
             fs::remove(f);
             fs::remove(root);
         },
         "The folder of talvex.sub is gone; put it back, then press a key",
         [](const fs::path&, const fs::path&) {}, false},
        {"the spool's file removed", true, removed,
         "The spool's record file was removed while the form was open", nullptr, true},
        {"the spool's file replaced", true, replaced,
         "The spool's record file is now another file; move it away, then press a key", movedaside, true},
        {"the spool moved away", true,
         [](const fs::path& root, const fs::path&) { fs::rename(root, root.string() + ".away"); },
         "The folder of the spool's record file is gone; put it back, then press a key",
         [](const fs::path& root, const fs::path&) { fs::rename(root.string() + ".away", root); }, true},
    };
    forcases(cases, [](const auto& c) {
        Spool s;
        // Where a run without the spool starts: a folder that can go.
        const fs::path here = s.dir.path / "here";
        fs::create_directory(here);
        vt::Options o = c.spooled ? s.run() : program(s.dir);
        if (!c.spooled)
            o.cwd = here.string();
        vt::Term t(o);
        ASSERT_TRUE(showing(t, HEADING));
        const fs::path root = c.spooled ? s.root : here;
        const fs::path file = c.spooled ? s.tmp().front() : here / "talvex.sub";
        c.tamper(root, file);
        t.send(markbox(14));
        finish(t);
        ASSERT_TRUE(t.wait_text_at(0, 0, c.screen)) << t.dump();
        EXPECT_TRUE(t.wait_text_at(3, 0, "Press any key to try again")) << t.dump();
        if (c.mend != nullptr) {
            t.send(" ");
            ASSERT_TRUE(t.settle());
            EXPECT_EQ(t.row_text(0), c.screen) << "each key tries again";
            c.mend(root, file);
        }
        if (!c.stored) {
            t.signal(SIGTERM);
            EXPECT_EQ(t.wait_exit(), vt::Exit::exited(128 + SIGTERM));
            return;
        }
        t.send(" ");
        EXPECT_EQ(t.wait_exit(), vt::Exit::exited(0));
        if (c.spooled) {
            EXPECT_TRUE(s.stored());
        } else {
            EXPECT_EQ(contents(file), ONLY_NO);
        }
        if (fs::exists(root / "other")) {
            EXPECT_EQ(contents(root / "other"), "other") << "another file is never touched";
        }
    });
}

// A key pair of the test's own; the public key in a key file.
struct KEYPAIR {
    unsigned char pub[crypto_box_PUBLICKEYBYTES] = {};
    unsigned char secret[crypto_box_SECRETKEYBYTES] = {};
    explicit KEYPAIR(const fs::path& keyfile)
    {
        EXPECT_GE(sodium_init(), 0);
        crypto_box_keypair(pub, secret);
        char hex[2 * crypto_box_PUBLICKEYBYTES + 1];
        sodium_bin2hex(hex, sizeof hex, pub, sizeof pub);
        std::ofstream(keyfile) << hex << "\n";
    }
    // The record a sealed file holds; "" where it does not open.
    std::string open(const std::string& file) const
    {
        const std::string magic = "TVXSEAL1";
        if (file.size() < magic.size() + crypto_box_SEALBYTES || !file.starts_with(magic))
            return "";
        std::string plain(file.size() - magic.size() - crypto_box_SEALBYTES, '\0');
        const auto* box =
            static_cast<const unsigned char*>(static_cast<const void*>(file.data() + magic.size()));
        auto* out = static_cast<unsigned char*>(static_cast<void*>(plain.data()));
        if (crypto_box_seal_open(out, box, file.size() - magic.size(), pub, secret) != 0)
            return "";
        return plain;
    }
};

TEST(StoredRecord, IsSealedToTheKeyFileUnderSeal)
{
    for (const bool spooled : {false, true}) {
        SCOPED_TRACE(spooled ? "in the spool" : "talvex.sub");
        Spool s;
        const fs::path keyfile = s.dir.path / "bureau.key";
        const KEYPAIR keys(keyfile);
        vt::Options o = program(s.dir);
        o.argv.push_back("--seal=" + keyfile.string());
        if (spooled)  // the options in either order
            o.argv.insert(o.argv.begin() + 1, "--spool=" + s.root.string());
        vt::Term t(o);
        ASSERT_TRUE(showing(t, HEADING));
        t.send(markbox(14));
        finish(t);
        EXPECT_EQ(t.wait_exit(), vt::Exit::exited(0));
        const std::string file = spooled ? contents(s.fresh().at(0)) : s.dir.read();
        EXPECT_EQ(file.find("KOR DATA"), std::string::npos) << "no answer in the clear";
        EXPECT_EQ(keys.open(file), ONLY_NO);
        EXPECT_EQ(spooled, !fs::exists(s.dir.file()));
    }
}

}  // namespace
