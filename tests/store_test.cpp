// Storing the record on the scripted console: the spool's names, what is
// left in its tmp/, a name already in new/; and the run's memory kept out
// of core files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/record.h"
#include "platform/platform.h"
#include "platform/script.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> names(const fs::path& folder)
{
    std::vector<std::string> v;
    for (const auto& e : fs::directory_iterator(folder))
        v.push_back(e.path().filename().string());
    std::sort(v.begin(), v.end());
    return v;
}

std::string contents(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void age(const fs::path& p, int hours)
{
    const timespec then{std::time(nullptr) - hours * 3600L, 0};
    const timespec times[2] = {then, then};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << p;
}

// A spool of its own for each test, which the record goes to.
class SpoolStore : public testing::Test {
protected:
    void SetUp() override
    {
        script_reset();
        std::string tmpl = (fs::temp_directory_path() / "talvex-spool-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        for (const char* part : {"tmp", "new", "cur"})
            fs::create_directory(dir / part);
        spool = dir.string();
        delivery.spool = spool.c_str();
    }
    void TearDown() override
    {
        delivery.spool = nullptr;
        fs::remove_all(dir);
    }
    fs::path dir;
    std::string spool;
};

const std::string TEXT = "a record\r\n";

TEST_F(SpoolStore, ANameAlreadyInNewIsNeverReplaced)
{
    HFILE file = -1;
    ASSERT_EQ(createrecord(&file), 0);
    const std::vector<std::string> drawn = names(dir / "tmp");
    ASSERT_EQ(drawn.size(), 1u);
    std::ofstream(dir / "new" / drawn[0]) << "another run's";
    storerecord(file, TEXT.data(), TEXT.size());
    EXPECT_EQ(script_pending(), 0u) << "stored at once, under a new name";
    EXPECT_TRUE(names(dir / "tmp").empty());
    const std::vector<std::string> stored = names(dir / "new");
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(contents(dir / "new" / drawn[0]), "another run's");
    const std::string mine = stored[0] == drawn[0] ? stored[1] : stored[0];
    EXPECT_EQ(contents(dir / "new" / mine), TEXT);
    EXPECT_TRUE(mine.ends_with(".sub")) << mine;
}

// Only plain files older than 36 hours whose lock can be taken are
// removed: not a run's that is still open, not a folder, a link or a name
// that begins with a dot.
TEST_F(SpoolStore, OnlyStaleUnlockedFilesAreRemovedFromTmp)
{
    const fs::path tmp = dir / "tmp";
    for (const char* name : {"stale.sub", "held.sub", "recent.sub", ".hidden", "other"})
        std::ofstream(tmp / name).flush();
    fs::create_directory(tmp / "folder");
    fs::create_symlink("other", tmp / "link");
    for (const char* name : {"stale.sub", "held.sub", ".hidden", "other", "folder", "link"})
        age(tmp / name, 37);
    age(tmp / "recent.sub", 35);
    const int held = ::open((tmp / "held.sub").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    HFILE file = -1;
    ASSERT_EQ(createrecord(&file), 0);
    std::vector<std::string> left = names(tmp);
    std::erase_if(left,
                  [](const std::string& n) { return n.ends_with(".sub") && n[0] >= '0' && n[0] <= '9'; });
    EXPECT_EQ(left, (std::vector<std::string>{".hidden", "folder", "held.sub", "link", "recent.sub"}));
    ::close(held);
    dropunstored();
    DosClose(file);
}

// A start looks at a bounded number of tmp/'s entries; what it leaves, the
// starts after it remove.
TEST_F(SpoolStore, EachStartRemovesABoundedNumber)
{
    constexpr int LEFT = 1000;
    for (int i = 0; i < LEFT; ++i) {
        const fs::path p = dir / "tmp" / (std::to_string(i) + ".sub");
        std::ofstream(p).flush();
        age(p, 40);
    }
    size_t before = LEFT;
    for (int start = 0; start < 10 && before > 0; ++start) {
        HFILE file = -1;
        ASSERT_EQ(createrecord(&file), 0);
        dropunstored();
        DosClose(file);
        const size_t now = names(dir / "tmp").size();
        EXPECT_LT(now, before) << "start " << start;
        EXPECT_GE(now + 300, before) << "start " << start << " removed too many";
        before = now;
    }
    EXPECT_EQ(before, 0u);
}

// The host's name as the kernel has it may hold any byte but a NUL; in the
// file's name it stays one path component.
TEST_F(SpoolStore, AnyHostNameStaysOnePathComponent)
{
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        // A host name of its own needs a namespace of its own.
        if (::unshare(CLONE_NEWUTS) != 0 || ::sethostname("../a/b:c d", 10) != 0)
            ::_exit(2);
        HFILE file = -1;
        if (createrecord(&file) != 0)
            ::_exit(1);
        const std::vector<std::string> v = names(dir / "tmp");
        const std::string name = v.empty() ? "" : v[0];
        [[maybe_unused]] ssize_t n = ::write(out[1], name.data(), name.size());
        dropunstored();
        ::_exit(0);
    }
    ::close(out[1]);
    char buf[512];
    const ssize_t n = ::read(out[0], buf, sizeof buf);
    ::close(out[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 2)
        GTEST_SKIP() << "no namespace of its own for the host name";
    ASSERT_EQ(status, 0);
    const std::string name(buf, static_cast<size_t>(std::max<ssize_t>(n, 0)));
    EXPECT_TRUE(name.ends_with("R" + name.substr(name.find('R') + 1, 16) + "..._a_b_c_d.sub")) << name;
    EXPECT_EQ(name.find('/'), std::string::npos) << name;
    EXPECT_NE(name[0], '.') << name;
}

TEST(Memory, IsKeptOutOfCoreFiles)
{
    ASSERT_EQ(DosHideMemory(), 0);
    EXPECT_EQ(::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 0);
    rlimit core{};
    ASSERT_EQ(::getrlimit(RLIMIT_CORE, &core), 0);
    EXPECT_EQ(core.rlim_cur, 0u);
    EXPECT_EQ(core.rlim_max, 0u) << "nothing the run starts can raise it again";
}

}  // namespace
